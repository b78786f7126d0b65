/*
 * Describes a four-byte float value and serves as the base for restricted numbers, which override
 * Limit and inherit the storage, text and editing code.
 */
#pragma once
// "Number": a 32-bit float.

#include "core/params/ParamDef.h"

class C3DUIElement;
class C3DUITextField;

class CNumberParamDef : public CParamDef {
 public:
  CNumberParamDef();

  uint32_t GetValueSize() override { return 4; }
  void InitValue(void* value) override;
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;
  void GetDisplayText(void* value, std::string& out) override;
  const char* GetEditType() override { return "SingleValue"; }
  void BuildEditPanel(void* value) override;
  bool UpdateEditPanel(void* value, float elapsedSeconds) override;

  // What a value may hold; the plain number takes every float.
  virtual float Limit(float v) { return v; }

  static float Get(const void* value) { return LoadBlock<float>(value); }
  // Stores the float as given, without calling Limit; a caller that needs the limits kept must
  // apply them first.
  static void Set(void* value, float v) { StoreBlock(value, v); }

 private:
  // Belongs to the definition, not to a value, so it refers to the panel built last.
  C3DUITextField* m_Field = nullptr;
  C3DUIElement* m_IncButton = nullptr;
  C3DUIElement* m_DecButton = nullptr;
};
