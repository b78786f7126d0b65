#pragma once
// Vector types: a variable number of values of one element type.
//
// Value (12 bytes here): unsigned 32-bit element count, then a pointer to
// the element array (null when the count is 0), owned by the value.

#include "core/params/ParamDef.h"

class C3DUIElement;
class C3DUITextField;

// The record laid over a vector value.
#pragma pack(push, 1)
struct ParamVectorValue {
  uint32_t m_Count;
  uint8_t* m_Elements;
};
#pragma pack(pop)
static_assert(sizeof(ParamVectorValue) == sizeof(uint32_t) + sizeof(void*), "vector value has no gaps");

class CVectorParamDef : public CParamDef {
 public:
  // The type name is the element type's name followed by "Vector".
  explicit CVectorParamDef(CParamDef* elementType);

  CParamDef* GetElementType() const { return m_ElementType; }

  // Inserts a default element at index; an index at or past the end appends.
  void InsertElement(void* value, uint32_t index);
  // Removes the element at index; nothing when the index is not below the count.
  void RemoveElement(void* value, uint32_t index);
  void Clear(void* value);

  static uint32_t GetCount(const void* value);
  static uint8_t* GetElements(const void* value);

  uint32_t GetNumChildren(void* value) override;
  CParamDef* GetChildType(void* value, uint32_t index) override;
  void* GetChildValue(void* value, uint32_t index) override;
  bool IsChildHidden(void*, uint32_t) override { return false; }
  uint32_t GetValueSize() override { return sizeof(ParamVectorValue); }
  void InitValue(void* value) override;
  void ReleaseValue(void* value) override;
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;
  void GetChildLabel(void* value, uint32_t index, std::string& out) override;
  void GetDisplayText(void* value, std::string& out) override;
  const char* GetEditType() override { return "VectorEdit"; }
  void BuildEditPanel(void* value) override;
  bool UpdateEditPanel(void* value, float elapsedSeconds) override;

 private:
  static void SetCount(void* value, uint32_t count);
  static void SetElements(void* value, uint8_t* elements);
  void WriteCountLabel(void* value);

  CParamDef* m_ElementType;
  C3DUITextField* m_CountLabel = nullptr;
  C3DUITextField* m_InsertPosition = nullptr;
  C3DUITextField* m_DeletePosition = nullptr;
  C3DUIElement* m_InsertButton = nullptr;
  C3DUIElement* m_DeleteButton = nullptr;
  C3DUIElement* m_ClearButton = nullptr;
};
