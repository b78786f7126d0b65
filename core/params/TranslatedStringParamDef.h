#pragma once
// "StringTableID": a string-table key, read as the text the game's string
// table holds for it (as the key itself while the edit navigator is open).

#include "core/params/StringParamDef.h"

class CTranslatedStringParamDef : public CStringParamDef {
 public:
  CTranslatedStringParamDef();

  void InitValue(void* value) override;
  void ReadText(void* value, const char* text) override;
  void GetDisplayText(void* value, std::string& out) override;
};
