#include "core/params/TranslatedStringParamDef.h"

#include "editors/paramedit/EditNavigator.h"

namespace {

// The text of a key in the game world's string table. The string table
// belongs to the game world; while no world offers one there is no table,
// and every key is not found.
bool LookupStringTableText(const char* /*key*/, std::string& /*out*/) {
  return false;
}

}  // namespace

CTranslatedStringParamDef::CTranslatedStringParamDef()
    : CStringParamDef(kParamTypeStringTableID, "StringTableID") {}

void CTranslatedStringParamDef::InitValue(void* value) {
  if (value == nullptr) return;
  StoreBlock<char*>(value, nullptr);
  Set(value, "TableIDNotSet");
}

void CTranslatedStringParamDef::ReadText(void* value, const char* text) {
  if (value == nullptr) return;
  // The editor shows and saves keys, never their translations.
  if (CEditNavigator::GetInstance() != nullptr) {
    Set(value, text);
    return;
  }
  std::string translated;
  if (LookupStringTableText(text, translated)) {
    Set(value, translated.c_str());
  } else {
    Set(value, "String Entry Not Found!");
  }
}

void CTranslatedStringParamDef::GetDisplayText(void* value, std::string& out) {
  std::string translated;
  out += LookupStringTableText(Get(value), translated) ? translated : std::string("Not Found!");
}
