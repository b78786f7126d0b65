#pragma once
// Reference types: a kind chosen from a registry that another subsystem fills
// at run time, with a data block laid out by the definition the kind brings
// along. "Predicate" and "Script" refer to the AI manager's predicate kinds
// and action scripts, "ParticleMod" to the particle system's modules.
//
// A value is the kind's index (-1 none) and a pointer to its data block,
// which the value owns. In the editor the reference is transparent: its
// children are the data's. Text form, at indent n:
//   {
//   <n+1 tabs>type = "Kind"
//   <n+1 tabs>data = <the data's own text>     (only for a kind with data)
//   <n tabs>}

#include "core/params/ParamDef.h"

class C3DScrollListBox;
class C3DUIElement;
class C3DUITextField;

// The record laid over a reference (and a "Function") value.
#pragma pack(push, 1)
struct ParamReferenceValue {
  int32_t m_Kind;
  void* m_Data;
};
#pragma pack(pop)
static_assert(sizeof(ParamReferenceValue) == sizeof(int32_t) + sizeof(void*), "reference value has no gaps");

class CReferenceParamDef : public CParamDef {
 public:
  uint32_t GetValueSize() override { return sizeof(ParamReferenceValue); }
  void ReleaseValue(void* value) override;
  uint32_t GetNumChildren(void* value) override;
  CParamDef* GetChildType(void* value, uint32_t index) override;
  void* GetChildValue(void* value, uint32_t index) override;
  bool IsChildHidden(void* value, uint32_t index) override;
  const char* GetChildHelp(void* value, uint32_t index) override;
  void GetChildLabel(void* value, uint32_t index, std::string& out) override;
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;
  void GetDisplayText(void* value, std::string& out) override;
  const char* GetEditType() override { return "EnumEdit"; }
  void BuildEditPanel(void* value) override;
  bool UpdateEditPanel(void* value, float elapsedSeconds) override;

  static ParamReferenceValue Get(const void* value) { return LoadBlock<ParamReferenceValue>(value); }
  static void Set(void* value, const ParamReferenceValue& v) { StoreBlock(value, v); }

  // The registry as the type sees it.
  virtual int32_t GetNumKinds() const = 0;
  // Null outside the registry.
  virtual const char* GetKindName(int32_t kind) const = 0;
  // The kind's data definition; null for none or outside the registry.
  virtual CParamDef* GetKindDef(int32_t kind) const = 0;
  // -1 when no kind bears the name.
  virtual int32_t FindKind(const char* name) const = 0;

 protected:
  CReferenceParamDef(int32_t typeId, const char* typeName);

  // Whether the kind's data is one single value rather than a group.
  virtual bool IsSingleValue(int32_t kind, CParamDef* definition) const;
  virtual const char* GetSingleValueHelp(CParamDef* definition);
  // Whether the editor's list starts with a "NULL" line for -1.
  virtual bool HasNullLine() const { return true; }
  // Whether a block without "data" still reads its data from an empty text.
  virtual bool ReadsMissingData() const { return true; }
  // Whether the new kind's data has taken over the old value.
  virtual bool AdoptPrevious(int32_t kind, void* newData, void* oldValue);

  // The kind's name, "NULL" for -1 or a kind the registry no longer has.
  const char* GetNameOrNull(int32_t kind) const;

  C3DScrollListBox* m_ListBox = nullptr;
  C3DUITextField* m_CurrentValue = nullptr;
  C3DUIElement* m_ChangeButton = nullptr;
};

class CPredicateParamDef : public CReferenceParamDef {
 public:
  CPredicateParamDef();
  // Index 1 without data: "Always", the second kind the AI manager registers.
  void InitValue(void* value) override;
  int32_t GetNumKinds() const override;
  const char* GetKindName(int32_t kind) const override;
  CParamDef* GetKindDef(int32_t kind) const override;
  int32_t FindKind(const char* name) const override;

 protected:
  bool HasNullLine() const override { return false; }
  bool AdoptPrevious(int32_t kind, void* newData, void* oldValue) override;
};

class CScriptParamDef : public CReferenceParamDef {
 public:
  CScriptParamDef();
  void InitValue(void* value) override;
  int32_t GetNumKinds() const override;
  const char* GetKindName(int32_t kind) const override;
  CParamDef* GetKindDef(int32_t kind) const override;
  int32_t FindKind(const char* name) const override;

 protected:
  bool AdoptPrevious(int32_t kind, void* newData, void* oldValue) override;
};

class CParticleModParamDef : public CReferenceParamDef {
 public:
  CParticleModParamDef();
  void InitValue(void* value) override;
  int32_t GetNumKinds() const override;
  const char* GetKindName(int32_t kind) const override;
  CParamDef* GetKindDef(int32_t kind) const override;
  int32_t FindKind(const char* name) const override;
  uint32_t GetNumChildren(void* value) override;
  void DrawInWorld(CRenderContext* context, void* value) override;

 protected:
  bool IsSingleValue(int32_t kind, CParamDef* definition) const override;
  const char* GetSingleValueHelp(CParamDef*) override { return nullptr; }
  bool ReadsMissingData() const override { return false; }
};

// The quoted "type" of a reference block: the block's own key, never one
// inside its data. Empty when absent.
std::string GetReferenceTypeName(const char* text);
