/*
 * Describes a four-byte integer value to the parameter system: the definition holds no number
 * itself, and its methods work on the block passed in.
 */
#pragma once
// "Integer": a signed 32-bit integer.

#include "core/params/ParamDef.h"

class C3DUIElement;
class C3DUITextField;

class CIntegerParamDef : public CParamDef {
 public:
  CIntegerParamDef();

  uint32_t GetValueSize() override { return 4; }
  void InitValue(void* value) override;
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;
  void GetDisplayText(void* value, std::string& out) override;
  const char* GetEditType() override { return "SingleValue"; }
  void BuildEditPanel(void* value) override;
  bool UpdateEditPanel(void* value, float elapsedSeconds) override;

  // Copies bytes, so the value may sit at an unaligned offset; the pointer must not be null.
  static int32_t Get(const void* value) { return LoadBlock<int32_t>(value); }
  static void Set(void* value, int32_t v) { StoreBlock(value, v); }

 private:
  // Set again by each BuildEditPanel call and shared by all values of this definition.
  C3DUITextField* m_Field = nullptr;
  C3DUIElement* m_IncButton = nullptr;
  C3DUIElement* m_DecButton = nullptr;
};
