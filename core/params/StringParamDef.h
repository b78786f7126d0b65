#pragma once
// "String": a pointer to a NUL-terminated heap text owned by the value;
// never null once initialised.

#include "core/params/ParamDef.h"

class C3DUITextField;

class CStringParamDef : public CParamDef {
 public:
  CStringParamDef();

  uint32_t GetValueSize() override { return sizeof(char*); }
  void InitValue(void* value) override;
  void ReleaseValue(void* value) override;
  // Quoted, nothing escaped.
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;
  void GetDisplayText(void* value, std::string& out) override;
  const char* GetEditType() override { return "SingleValue"; }
  void BuildEditPanel(void* value) override;
  bool UpdateEditPanel(void* value, float elapsedSeconds) override;

  // The text of a value ("" for a value that holds none).
  static const char* Get(const void* value);
  // Replaces the text by a copy of text.
  static void Set(void* value, const char* text);

 protected:
  CStringParamDef(int32_t typeId, const char* typeName);

 private:
  C3DUITextField* m_Field = nullptr;
};
