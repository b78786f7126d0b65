/*
 * Represents an enumeration value as an index into the list of names held by its type object, so
 * turning it into text or back is a lookup in that list. Create answers the type already
 * registered under a name, or builds one and hands it to the manager. The panel methods share the
 * widget pointers: BuildEditPanel finds them and UpdateEditPanel polls them, and until a panel
 * with a change button has been built an update does nothing.
 */
#include "core/params/EnumParamTypes.h"

#include "core/params/ParamManager.h"
#include "core/params/ParamPanels.h"
#include "core/text/Tokenizer.h"
#include "core/ui3d/3DScrollListBox.h"

// Enumerations carry the type id 11, the same as "File".
CEnumParamDef::CEnumParamDef() : CParamDef(11, "Enum") {}

CParamDef* CEnumParamDef::Create(const char* name, std::initializer_list<const char*> items,
                                 CParamManager* manager) {
  if (manager == nullptr) manager = GetParamManager();
  if (manager == nullptr || name == nullptr) return nullptr;
  if (CParamDef* known = manager->Find(name)) return known;
  auto* type = new CEnumParamDef();
  type->SetName(name);
  for (const char* item : items) type->AddItem(item);
  // A refused registration leaves the new object with this function, so it is deleted here and the
  // manager's entry of that name, if there is one, is answered instead.
  if (!manager->Register(type)) {
    delete type;
    return manager->Find(name);
  }
  return type;
}

int32_t CEnumParamDef::FindItem(const char* text) const {
  if (text == nullptr) return -1;
  for (size_t i = 0; i < m_Items.size(); ++i) {
    // The first match wins: with the items "Low" and "LOW", both texts give index 0.
    if (EqualNoCase(m_Items[i].c_str(), text)) return static_cast<int32_t>(i);
  }
  return -1;
}

const char* CEnumParamDef::GetItemName(int32_t index) const {
  // The cast turns a negative index into a very large one (-1 becomes 4294967295), so one
  // comparison rejects both ends of the range.
  if (static_cast<uint32_t>(index) >= m_Items.size()) return "INVALID";
  return m_Items[static_cast<size_t>(index)].c_str();
}

void CEnumParamDef::InitValue(void* value) {
  if (value != nullptr) Set(value, 0);
}

void CEnumParamDef::WriteText(void* value, std::string& out, int) {
  out += GetItemName(Get(value));
}

void CEnumParamDef::ReadText(void* value, const char* text) {
  // Text that matches no item stores -1, not the default 0, and is written back as "INVALID".
  if (value != nullptr) Set(value, FindItem(text));
}

void CEnumParamDef::GetDisplayText(void* value, std::string& out) {
  out += GetItemName(Get(value));
}

void CEnumParamDef::BuildEditPanel(void* value) {
  C3DUIContainer* widget = GetEditWidget();
  m_ListBox = widget != nullptr ? dynamic_cast<C3DScrollListBox*>(widget->FindChild("ListBox")) : nullptr;
  m_CurrentValue = FindPanelField(widget, "CurrentValue");
  m_ChangeButton = widget != nullptr ? widget->FindChild("ChangeButton") : nullptr;
  int32_t index = value != nullptr ? Get(value) : -1;
  if (m_ListBox != nullptr) {
    C3DUITextField* lines = GetPanelMainField(m_ListBox);
    if (lines != nullptr) {
      lines->SetNumLines(lines->GetMaxLines());
      for (const std::string& item : m_Items) lines->AddLine(item.c_str());
    }
    m_ListBox->SetCurrentLine(index);
  }
  SetPanelFieldText(m_CurrentValue, GetItemName(index));
  if (m_ChangeButton != nullptr) m_ChangeButton->SetState(C3DUIElement::kStateNormal);
}

bool CEnumParamDef::UpdateEditPanel(void* value, float) {
  if (value == nullptr || m_ChangeButton == nullptr || !m_ChangeButton->IsSelected()) return false;
  m_ChangeButton->SetState(C3DUIElement::kStateNormal);
  int32_t line = m_ListBox != nullptr ? m_ListBox->GetCurrentLine() : -1;
  if (line == Get(value)) return false;
  Set(value, line);
  SetPanelFieldText(m_CurrentValue, GetItemName(line));
  return true;
}
