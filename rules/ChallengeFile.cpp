/*
 * Reads a settings file once and derives what a level needs from that one text. An unreadable file
 * returns early with found still false; a text that yields no challenge still has its camera keys
 * scanned.
 */
#include "rules/ChallengeFile.h"

#include <string_view>

#include "core/files/FileUtils.h"
#include "core/params/ParamManager.h"

// The null tests come first because building a std::string from a null pointer is undefined.
std::string ChallengeFile::ScenarioFile() const {
  return challenge != nullptr && challenge->ScenarioFile != nullptr ? challenge->ScenarioFile : "";
}

std::string ChallengeFile::DefaultSavegame() const {
  return challenge != nullptr && challenge->DefaultSavegame != nullptr ? challenge->DefaultSavegame : "";
}

ChallengeFile ReadChallengeFile(const std::string& path) {
  ChallengeFile file;
  file.path = path;
  uint32_t size = 0;
  uint8_t* bytes = path.empty() ? nullptr : ReadFileRange(path.c_str(), &size, 0);
  if (bytes == nullptr) return file;
  file.found = true;
  // Copied out, since the buffer is released right after.
  file.text.assign(reinterpret_cast<const char*>(bytes), size);
  ReleaseFileBuffer(bytes);
  // The text ends at its first NUL, as every reader of it expects.
  file.text.resize(std::char_traits<char>::length(file.text.c_str()));
  CParamDef* type = RegisterChallengeTypes();
  CParamManager* manager = GetParamManager();
  if (type != nullptr && manager != nullptr)
    file.challenge.reset(static_cast<ChallengeRecord*>(manager->ReadParamText(type, file.text.c_str(), false)));
  file.camera = ScanCameraKeys(file.text);
  return file;
}
