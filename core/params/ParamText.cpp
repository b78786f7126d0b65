// The parameter text format: the manager's entry points that write and read
// whole entries and files.

#include <cstring>
#include <string>

#include "core/diag/DebugLog.h"
#include "core/files/FileUtils.h"
#include "core/params/ParamManager.h"
#include "core/text/KeyValueParser.h"
#include "core/text/Tokenizer.h"
#include "platform/fs/FileSystem.h"

namespace {

// The first word of a text with the separators of a top-level line.
std::string FirstToken(const char* text) {
  CTokenizer tokenizer(text, ",=", kTextCommentMarker, kTextMaxTokenLength);
  return tokenizer.NextToken();
}

// Reads the entry named by the type into a value that holds the defaults.
void ReadEntry(CParamDef* type, void* value, const char* text) {
  std::string valueText;
  ParseKeyValueBlock(text, type->GetTypeName(), valueText);
  type->ReadText(value, valueText.c_str());
}

}  // namespace

bool ParamTextIsOfType(const CParamDef* type, const char* text) {
  return type != nullptr && text != nullptr && EqualNoCase(FirstToken(text).c_str(), type->GetTypeName());
}

void CParamManager::WriteParamLine(CParamDef* type, void* value, std::string& out) {
  if (type == nullptr || value == nullptr) return;
  out += type->GetTypeName();
  out += " = ";
  type->WriteText(value, out, 0);
  out += "\r\n\r\n";
}

bool CParamManager::SaveParamFile(CParamDef* type, void* value, const char* fileName) {
  if (fileName == nullptr || type == nullptr || value == nullptr) return false;
  std::string text;
  WriteParamLine(type, value, text);
  if (text.size() >= UINT32_MAX) return false;

  char folder[1024];
  GetPathFolder(fileName, folder, sizeof(folder));
  if (!plat::fs::IsDirectory(folder)) plat::fs::CreateDirectory(folder);
  if (!plat::fs::IsDirectory(folder)) {
    ReportCreateError(fileName);
    return false;
  }
  // Written beside the file and put in place in one step, so a failed or
  // short write (or a read-only file) leaves the old text intact.
  return ReplaceFileContents(fileName, text.c_str(), static_cast<uint32_t>(text.size() + 1));
}

void* CParamManager::LoadParamFile(CParamDef* type, const char* fileName, bool createDefault) {
  if (type == nullptr || fileName == nullptr) return nullptr;
  uint32_t size = 0;
  uint8_t* buffer = ReadFileRange(fileName, &size, 0);
  if (buffer == nullptr) {
    // ReadFileRange has reported a file that cannot be opened.
    return ReadParamText(type, nullptr, createDefault);
  }
  // A private copy: reading a value may read further files through the
  // one-file cache, which would overwrite the cached text under the reader.
  std::string text(reinterpret_cast<const char*>(buffer), size);
  ReleaseFileBuffer(buffer);
  if (!EqualNoCase(FirstToken(text.c_str()).c_str(), type->GetTypeName())) {
    // An empty or damaged file would otherwise give the defaults (or
    // nothing) without a word.
    DebugPrintf("LoadParamFile: '%s' is %s; %s.\n", fileName,
                FirstToken(text.c_str()).empty()
                    ? "empty"
                    : ("damaged or of another kind (it does not start with '" + std::string(type->GetTypeName()) +
                       "')").c_str(),
                createDefault ? "its defaults apply" : "nothing is read");
  }
  return ReadParamText(type, text.c_str(), createDefault);
}

void* CParamManager::ReadParamText(CParamDef* type, const char* text, bool createDefault) {
  if (type == nullptr) return nullptr;
  if (text == nullptr || !EqualNoCase(FirstToken(text).c_str(), type->GetTypeName())) {
    return createDefault ? type->NewParamValue() : nullptr;
  }
  void* value = type->NewParamValue();
  if (value == nullptr) return nullptr;
  ReadEntry(type, value, text);
  return value;
}

CParamDef* CParamManager::ParseParamText(void** value, const char* text) {
  if (value == nullptr) return nullptr;
  *value = nullptr;
  if (text == nullptr) return nullptr;
  CParamDef* type = Find(FirstToken(text).c_str());
  if (type == nullptr) return nullptr;
  void* result = type->NewParamValue();
  if (result == nullptr) return nullptr;
  ReadEntry(type, result, text);
  *value = result;
  return type;
}

bool CParamManager::ParseParamBlock(CParamDef* type, void* value, const char* text) {
  if (type == nullptr || value == nullptr || text == nullptr) return false;
  std::string valueText;
  if (!ParseKeyValueBlock(text, type->GetTypeName(), valueText)) return false;
  type->ReleaseValue(value);
  type->InitValue(value);
  type->ReadText(value, valueText.c_str());
  return true;
}
