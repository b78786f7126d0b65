/*
 * Keeps a text as a malloc'ed copy whose pointer is the whole value. Reading and editing both go
 * through Set, which swaps in a new copy and frees the old one, so a value must be initialised
 * before its first Set. Get turns a missing text into "", which spares its callers a null check.
 */
#include "core/params/StringParamDef.h"

#include <cstdlib>
#include <cstring>

#include "core/params/ParamPanels.h"

namespace {

char* CopyString(const char* text) {
  if (text == nullptr) text = "";
  size_t n = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(n + 1));
  // The extra byte carries the terminating NUL.
  if (copy != nullptr) std::memcpy(copy, text, n + 1);
  return copy;
}

}  // namespace

CStringParamDef::CStringParamDef() : CParamDef(kParamTypeString, "String") {}

CStringParamDef::CStringParamDef(int32_t typeId, const char* typeName) : CParamDef(typeId, typeName) {}

const char* CStringParamDef::Get(const void* value) {
  if (value == nullptr) return "";
  const char* text = LoadBlock<const char*>(value);
  return text != nullptr ? text : "";
}

void CStringParamDef::Set(void* value, const char* text) {
  if (value == nullptr) return;
  char* old = LoadBlock<char*>(value);
  // Copy first: text may be the old string itself.
  char* copy = CopyString(text);
  // If the copy could not be allocated, null is stored and Get then returns "".
  StoreBlock(value, copy);
  std::free(old);
}

void CStringParamDef::InitValue(void* value) {
  // Stored directly, because Set would free whatever bytes the uninitialised block holds.
  if (value != nullptr) StoreBlock(value, CopyString(""));
}

void CStringParamDef::ReleaseValue(void* value) {
  if (value == nullptr) return;
  std::free(LoadBlock<char*>(value));
  // With the pointer cleared, a second release frees nothing.
  StoreBlock<char*>(value, nullptr);
}

void CStringParamDef::WriteText(void* value, std::string& out, int) {
  out += '"';
  out += Get(value);
  out += '"';
}

void CStringParamDef::ReadText(void* value, const char* text) {
  Set(value, text);
}

void CStringParamDef::GetDisplayText(void* value, std::string& out) {
  out += Get(value);
}

void CStringParamDef::BuildEditPanel(void* value) {
  m_Field = GetPanelMainField(GetEditWidget());
  if (m_Field != nullptr) m_Field->SetNumbersOnly(false);
  if (value != nullptr) SetPanelFieldText(m_Field, Get(value));
}

bool CStringParamDef::UpdateEditPanel(void* value, float) {
  if (value == nullptr || m_Field == nullptr) return false;
  const char* line = m_Field->GetLine(0);
  // An unchanged line reports no edit and avoids a new allocation on each update.
  if (std::strcmp(line, Get(value)) == 0) return false;
  Set(value, line);
  return true;
}
