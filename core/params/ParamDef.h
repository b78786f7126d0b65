#pragma once
// Parameter definitions: type objects that describe raw value blocks.
//
// A value of a type is a block of exactly GetValueSize bytes. A group's block
// holds its members' blocks end to end in declaration order with no gaps and
// no alignment; game records laid over a block are declared packed and each
// member has its width on this platform (pointers are 8 bytes). Pointers
// inside a block are read and written with memcpy (LoadBlock/StoreBlock),
// since they may sit at any byte offset.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

class C3DUIContainer;
class CRenderContext;
struct UIInputEvent;

// Type ids of the parameter types.
enum ParamTypeId : int32_t {
  kParamTypeNotSet = -1,
  kParamTypeGroup = 0,
  kParamTypeVector = 1,
  kParamTypeBoolean = 2,
  kParamTypeInteger = 3,
  kParamTypeNumber = 4,
  kParamTypeString = 5,
  kParamType3DVector = 6,
  kParamType4DVector = 7,
  kParamTypeOrientation = 8,
  kParamTypeBox = 9,
  kParamTypePath = 10,
  kParamTypeFile = 11,
  kParamTypePredicate = 12,
  kParamTypeScript = 13,
  kParamTypeParticleMod = 14,
  kParamTypeColor = 15,
  kParamTypeFunction = 16,
  kParamTypeStringTableID = 17,
};

// Unaligned access to a value stored inside a block.
template <typename T>
inline T LoadBlock(const void* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}

template <typename T>
inline void StoreBlock(void* at, const T& value) {
  std::memcpy(at, &value, sizeof(T));
}

class CParamDef {
 public:
  CParamDef();
  CParamDef(int32_t typeId, const char* typeName);
  virtual ~CParamDef();
  CParamDef(const CParamDef&) = delete;
  CParamDef& operator=(const CParamDef&) = delete;

  // Children (members of a group, elements of a vector).
  virtual uint32_t GetNumChildren(void* value);
  virtual CParamDef* GetChildType(void* value, uint32_t index);
  virtual void* GetChildValue(void* value, uint32_t index);
  virtual bool IsChildHidden(void* value, uint32_t index);

  virtual uint32_t GetValueSize() = 0;
  // Puts the type's default into a block (which owns nothing yet).
  virtual void InitValue(void* value);
  // Frees what the block owns; the block itself stays.
  virtual void ReleaseValue(void* value);

  virtual const char* GetTypeHelp();
  virtual const char* GetChildHelp(void* value, uint32_t index);

  // Text form: appends the value to out; indent is the nesting depth.
  virtual void WriteText(void* value, std::string& out, int indent);
  // Reads the value from the text extracted for its key.
  virtual void ReadText(void* value, const char* text);
  virtual void GetChildLabel(void* value, uint32_t index, std::string& out);
  virtual void GetDisplayText(void* value, std::string& out);

  // In-game editing. The editor binds the widget named by GetEditType to the
  // type (SetEditWidget) while one of its values is selected.
  virtual const char* GetEditType();
  virtual void BuildEditPanel(void* value);
  // True when the edit changed the value.
  virtual bool UpdateEditPanel(void* value, float elapsedSeconds);
  virtual bool NeedsRebuild(void* value);
  virtual void HandleEditInput(void* value, const UIInputEvent& event);
  virtual void EndEdit(void* value);
  virtual bool AllowsCameraControl();
  virtual bool ShowsCursor();
  virtual void DrawPanel(CRenderContext* context, void* value);
  virtual void DrawInWorld(CRenderContext* context, void* value);

  // A new block with the type's default; release it with ReleaseParamValue.
  void* NewParamValue();
  // Releases and frees *value, then nulls it; nothing for null.
  void ReleaseParamValue(void** value);

  int32_t GetTypeId() const { return m_TypeId; }
  const char* GetTypeName() const { return m_TypeName.c_str(); }

  C3DUIContainer* GetEditWidget() const { return m_EditWidget; }
  void SetEditWidget(C3DUIContainer* widget) { m_EditWidget = widget; }

 protected:
  void SetTypeName(const char* name) { m_TypeName = name != nullptr ? name : ""; }

 private:
  C3DUIContainer* m_EditWidget = nullptr;
  int32_t m_TypeId = kParamTypeNotSet;
  std::string m_TypeName;
};

// One member of a group.
struct CParamEntry {
  CParamEntry(CParamDef* type, const char* name, const char* help, bool hidden);

  CParamDef* m_Type;
  std::string m_Name;
  std::string m_Help;
  // Left out of the editor's tree; written and read like any other member.
  bool m_Hidden;
};

// A group of named members whose values lie end to end.
class CMultiParamDef : public CParamDef {
 public:
  explicit CMultiParamDef(const char* name);
  ~CMultiParamDef() override;

  // Appends a member. The group does not own the member's type.
  void AddParam(CParamDef* type, const char* name, const char* help = nullptr, bool hidden = false);
  // Member types that the group makes for itself (limited numbers, private
  // vectors) are kept here and freed with the group.
  template <typename T>
  T* AdoptType(std::unique_ptr<T> type) {
    T* raw = type.get();
    m_OwnedTypes.push_back(std::move(type));
    return raw;
  }

  uint32_t GetNumMembers() const { return static_cast<uint32_t>(m_Members.size()); }
  const CParamEntry& GetMember(uint32_t index) const { return m_Members[index]; }
  // Byte offset of a member inside the block (sum of the sizes before it).
  uint32_t GetMemberOffset(uint32_t index);

  uint32_t GetNumChildren(void* value) override;
  CParamDef* GetChildType(void* value, uint32_t index) override;
  void* GetChildValue(void* value, uint32_t index) override;
  bool IsChildHidden(void* value, uint32_t index) override;
  uint32_t GetValueSize() override;
  void InitValue(void* value) override;
  void ReleaseValue(void* value) override;
  const char* GetChildHelp(void* value, uint32_t index) override;
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;
  void GetChildLabel(void* value, uint32_t index, std::string& out) override;
  void GetDisplayText(void* value, std::string& out) override;

 private:
  std::vector<CParamEntry> m_Members;
  std::vector<std::unique_ptr<CParamDef>> m_OwnedTypes;
};

// Start-up check of a record that the game lays over a type's values: true
// when the record is exactly as large as a value, else a debug-log line and
// false (the record and the type's members disagree).
bool CheckParamRecordSize(CParamDef* type, size_t recordSize, const char* recordName);

// Appends n tab characters.
void AppendTabs(std::string& out, int n);
