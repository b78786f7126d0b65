/*
 * Describes a boolean parameter type without holding a value: the caller passes the address of the
 * byte to each method that needs it.
 */
#pragma once
// "Boolean": one byte, 0 false, 1 true.

#include "core/params/ParamDef.h"

class C3DUIElement;
class C3DUITextField;

class CBoolParamDef : public CParamDef {
 public:
  CBoolParamDef();

  uint32_t GetValueSize() override { return 1; }
  void InitValue(void* value) override;
  void WriteText(void* value, std::string& out, int indent) override;
  // True when the text begins with "true" in any letter case.
  void ReadText(void* value, const char* text) override;
  void GetDisplayText(void* value, std::string& out) override;
  const char* GetEditType() override { return "BooleanEdit"; }
  void BuildEditPanel(void* value) override;
  bool UpdateEditPanel(void* value, float elapsedSeconds) override;

  // Any non-zero byte reads as true, though Set stores only 0 or 1. Neither checks for null.
  static bool Get(const void* value) { return *static_cast<const uint8_t*>(value) != 0; }
  static void Set(void* value, bool on) { *static_cast<uint8_t*>(value) = on ? 1 : 0; }

 private:
  // Null until BuildEditPanel finds it; UpdateEditPanel does nothing while it is null.
  C3DUIElement* m_Checkbox = nullptr;
  C3DUITextField* m_Label = nullptr;
};
