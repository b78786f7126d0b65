#pragma once
// Enumeration types: a fixed list of named choices, stored as the index of
// one (a signed 32-bit value, 0 by default). Each enumeration is its own type
// object registered under its own name; the text form is the item's name,
// and an index without an item is written "INVALID".

#include <initializer_list>
#include <string>
#include <vector>

#include "core/params/ParamDef.h"

class C3DScrollListBox;
class C3DUIElement;
class C3DUITextField;
class CParamManager;

class CEnumParamDef : public CParamDef {
 public:
  // Built under the name "Enum"; the creator renames it before registering.
  CEnumParamDef();

  // The creator's steps: nothing when a type of the name exists (that type is
  // answered); otherwise a new enumeration with the items, registered in the
  // manager (the game world's when none is given).
  static CParamDef* Create(const char* name, std::initializer_list<const char*> items,
                           CParamManager* manager = nullptr);

  void SetName(const char* name) { SetTypeName(name); }
  void AddItem(const char* name) { m_Items.emplace_back(name != nullptr ? name : ""); }
  uint32_t GetNumItems() const { return static_cast<uint32_t>(m_Items.size()); }

  // The first item equal to the text apart from letter case; -1 when none.
  int32_t FindItem(const char* text) const;
  // "INVALID" for an index outside the list.
  const char* GetItemName(int32_t index) const;

  uint32_t GetValueSize() override { return 4; }
  void InitValue(void* value) override;
  void WriteText(void* value, std::string& out, int indent) override;
  void ReadText(void* value, const char* text) override;
  void GetDisplayText(void* value, std::string& out) override;
  const char* GetEditType() override { return "EnumEdit"; }
  void BuildEditPanel(void* value) override;
  bool UpdateEditPanel(void* value, float elapsedSeconds) override;

  static int32_t Get(const void* value) { return LoadBlock<int32_t>(value); }
  static void Set(void* value, int32_t v) { StoreBlock(value, v); }

 protected:
  C3DScrollListBox* m_ListBox = nullptr;
  C3DUITextField* m_CurrentValue = nullptr;
  C3DUIElement* m_ChangeButton = nullptr;

 private:
  std::vector<std::string> m_Items;
};
