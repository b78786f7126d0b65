/*
 * Specialises the string value for table keys: outside key mode, reading replaces the key by its
 * translation, so the value then holds the translated text.
 */
#include "core/params/TranslatedStringParamDef.h"

#include "core/params/ParamHooks.h"

CTranslatedStringParamDef::CTranslatedStringParamDef()
    : CStringParamDef(kParamTypeStringTableID, "StringTableID") {}

void CTranslatedStringParamDef::InitValue(void* value) {
  if (value == nullptr) return;
  // Set frees the old pointer, so the uninitialised block must hold null first.
  StoreBlock<char*>(value, nullptr);
  Set(value, "TableIDNotSet");
}

void CTranslatedStringParamDef::ReadText(void* value, const char* text) {
  if (value == nullptr) return;
  // The editor shows and saves keys, never their translations.
  if (GetParamHooks().showStringKeys) {
    Set(value, text);
    return;
  }
  std::string translated;
  if (LookupParamString(text, translated)) {
    Set(value, translated.c_str());
  } else {
    // A failed lookup leaves a visible message instead of an empty text.
    Set(value, "String Entry Not Found!");
  }
}

void CTranslatedStringParamDef::GetDisplayText(void* value, std::string& out) {
  std::string translated;
  out += LookupParamString(Get(value), translated) ? translated : std::string("Not Found!");
}
