/*
 * Converts a parameter value between a path pointer and the path's name, with text resolved to a
 * pointer by the AI manager's LoadPath.
 */
#include "units/PathParamValue.h"

#include "core/text/Tokenizer.h"
#include "units/AIManager.h"
#include "units/AIPathLoader.h"

CPathValueParamDef::CPathValueParamDef() : CParamDef(kParamTypePath, "Path") {}

void CPathValueParamDef::InitValue(void* value) {
  if (value != nullptr) Set(value, nullptr);
}

void CPathValueParamDef::ReleaseValue(void* value) {
  // The AI manager owns every path; the value only forgets it.
  if (value != nullptr) Set(value, nullptr);
}

void CPathValueParamDef::WriteText(void* value, std::string& out, int) {
  out += GetAIPathName(value != nullptr ? Get(value) : nullptr);
}

// Null or empty text, NULL in either letter case and an absent manager each store a null pointer,
// so an earlier pointer does not outlast a read into a value.
void CPathValueParamDef::ReadText(void* value, const char* text) {
  if (value == nullptr) return;
  if (text == nullptr || text[0] == '\0' || EqualNoCase(text, "NULL")) {
    Set(value, nullptr);
    return;
  }
  CAIManager* manager = GetPathManager();
  Set(value, manager != nullptr ? manager->LoadPath(text) : nullptr);
}

void CPathValueParamDef::GetDisplayText(void* value, std::string& out) {
  WriteText(value, out, 0);
}

CAIManager* CPathValueParamDef::GetPathManager() {
  return GetAIPathManager();
}
