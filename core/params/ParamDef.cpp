/*
 * Supplies the neutral defaults of a parameter type, the life cycle of its value blocks, and
 * groups that combine member types into one block. A group stores no layout: each operation walks
 * the members in declaration order and advances by their value sizes. Initialising, releasing,
 * writing and reading therefore have to skip and advance in the same way, or they would disagree
 * on where a member lies. Nested groups work through the same virtual calls.
 */
#include "core/params/ParamDef.h"

#include <cstdlib>

#include "core/diag/DebugLog.h"
#include "core/text/KeyValueParser.h"

void AppendTabs(std::string& out, int n) {
  if (n > 0) out.append(static_cast<size_t>(n), '\t');
}

// Compares total sizes only, so two swapped members of equal width still pass. A null type fails
// without a log line.
bool CheckParamRecordSize(CParamDef* type, size_t recordSize, const char* recordName) {
  if (type == nullptr) return false;
  uint32_t valueSize = type->GetValueSize();
  if (valueSize == recordSize) return true;
  DebugPrintf("CParamDef: Record %s has %u bytes but values of %s have %u!\n",
              recordName != nullptr ? recordName : "", static_cast<unsigned>(recordSize), type->GetTypeName(),
              static_cast<unsigned>(valueSize));
  return false;
}

// ---------------------------------------------------------------------------
// CParamDef

CParamDef::CParamDef() = default;

// A null name becomes an empty one, since a std::string cannot be built from a null pointer.
CParamDef::CParamDef(int32_t typeId, const char* typeName)
    : m_TypeId(typeId), m_TypeName(typeName != nullptr ? typeName : "") {}

CParamDef::~CParamDef() = default;

uint32_t CParamDef::GetNumChildren(void*) {
  return 0;
}
CParamDef* CParamDef::GetChildType(void*, uint32_t) {
  return nullptr;
}
void* CParamDef::GetChildValue(void*, uint32_t) {
  return nullptr;
}
bool CParamDef::IsChildHidden(void*, uint32_t) {
  return false;
}
void CParamDef::InitValue(void*) {}
void CParamDef::ReleaseValue(void*) {}
const char* CParamDef::GetTypeHelp() {
  return nullptr;
}
const char* CParamDef::GetChildHelp(void*, uint32_t) {
  return nullptr;
}
void CParamDef::WriteText(void*, std::string&, int) {}
void CParamDef::ReadText(void*, const char*) {}
void CParamDef::GetChildLabel(void*, uint32_t, std::string&) {}
void CParamDef::GetDisplayText(void*, std::string&) {}
const char* CParamDef::GetEditType() {
  return nullptr;
}
void CParamDef::BuildEditPanel(void*) {}
bool CParamDef::UpdateEditPanel(void*, float) {
  return false;
}
bool CParamDef::NeedsRebuild(void*) {
  return false;
}
void CParamDef::HandleEditInput(void*, const UIInputEvent&) {}
void CParamDef::EndEdit(void*) {}
bool CParamDef::AllowsCameraControl() {
  return true;
}
bool CParamDef::ShowsCursor() {
  return true;
}
void CParamDef::DrawPanel(CRenderContext*, void*) {}
void CParamDef::DrawInWorld(CRenderContext*, void*) {}

// Returns null if the allocation fails. The caller owns the block and hands it back to
// ReleaseParamValue of the same type, which knows what the block owns.
void* CParamDef::NewParamValue() {
  // Zeroed, so that a member type without a default of its own leaves
  // defined bytes; one byte at least, so an empty group still gets a block.
  uint32_t size = GetValueSize();
  void* value = std::calloc(size != 0 ? size : 1, 1);
  if (value == nullptr) return nullptr;
  InitValue(value);
  return value;
}

void CParamDef::ReleaseParamValue(void** value) {
  if (value == nullptr || *value == nullptr) return;
  // What the block owns goes first, because the pointers to it are stored inside the block.
  ReleaseValue(*value);
  std::free(*value);
  *value = nullptr;
}

// ---------------------------------------------------------------------------
// CParamEntry

CParamEntry::CParamEntry(CParamDef* type, const char* name, const char* help, bool hidden)
    : m_Type(type),
      m_Name(name != nullptr ? name : ""),
      m_Help(help != nullptr ? help : ""),
      m_Hidden(hidden) {}

// ---------------------------------------------------------------------------
// CMultiParamDef

CMultiParamDef::CMultiParamDef(const char* name) : CParamDef(kParamTypeGroup, name) {}

CMultiParamDef::~CMultiParamDef() = default;

// Add all members before making any values: a later member enlarges the block size, and blocks
// already allocated do not grow. It may also move the entries, which invalidates references
// obtained from GetMember.
void CMultiParamDef::AddParam(CParamDef* type, const char* name, const char* help, bool hidden) {
  m_Members.emplace_back(type, name, help, hidden);
}

uint32_t CMultiParamDef::GetMemberOffset(uint32_t index) {
  // Offsets are never stored: member types may be groups or vectors that
  // are sized by walking their own members.
  uint32_t offset = 0;
  // A member without a type takes no bytes. For members of 4, 4 and 12 bytes, index 2 gives 8; any
  // index from 3 up gives the full 20, which GetValueSize relies on.
  for (uint32_t i = 0; i < index && i < m_Members.size(); ++i) {
    if (m_Members[i].m_Type != nullptr) offset += m_Members[i].m_Type->GetValueSize();
  }
  return offset;
}

uint32_t CMultiParamDef::GetNumChildren(void*) {
  return GetNumMembers();
}

CParamDef* CMultiParamDef::GetChildType(void*, uint32_t index) {
  return index < m_Members.size() ? m_Members[index].m_Type : nullptr;
}

void* CMultiParamDef::GetChildValue(void* value, uint32_t index) {
  if (value == nullptr || index >= m_Members.size()) return nullptr;
  return static_cast<uint8_t*>(value) + GetMemberOffset(index);
}

bool CMultiParamDef::IsChildHidden(void*, uint32_t index) {
  return index < m_Members.size() && m_Members[index].m_Hidden;
}

uint32_t CMultiParamDef::GetValueSize() {
  return GetMemberOffset(static_cast<uint32_t>(m_Members.size()));
}

void CMultiParamDef::InitValue(void* value) {
  if (value == nullptr) return;
  // A running pointer gives the same addresses as GetMemberOffset without summing the earlier
  // sizes again for each member.
  uint8_t* at = static_cast<uint8_t*>(value);
  for (const CParamEntry& member : m_Members) {
    if (member.m_Type == nullptr) continue;
    member.m_Type->InitValue(at);
    at += member.m_Type->GetValueSize();
  }
}

// Leaves the members' bytes in place, so the block needs InitValue before it is used again, as
// ReadText does.
void CMultiParamDef::ReleaseValue(void* value) {
  if (value == nullptr) return;
  uint8_t* at = static_cast<uint8_t*>(value);
  for (const CParamEntry& member : m_Members) {
    if (member.m_Type == nullptr) continue;
    member.m_Type->ReleaseValue(at);
    at += member.m_Type->GetValueSize();
  }
}

const char* CMultiParamDef::GetChildHelp(void*, uint32_t index) {
  return index < m_Members.size() ? m_Members[index].m_Help.c_str() : nullptr;
}

// The opening brace gets no tabs because it follows the "name = " written by the enclosing group.
// At indent 0 the members get one tab; a nested group's members get two and its closing brace one.
void CMultiParamDef::WriteText(void* value, std::string& out, int indent) {
  out += "{\r\n";
  uint8_t* at = static_cast<uint8_t*>(value);
  for (const CParamEntry& member : m_Members) {
    if (member.m_Type == nullptr) continue;
    AppendTabs(out, indent + 1);
    out += member.m_Name;
    out += " = ";
    member.m_Type->WriteText(at, out, indent + 1);
    out += "\r\n";
    at += member.m_Type->GetValueSize();
  }
  AppendTabs(out, indent);
  out += "}";
}

// The block must already be initialised, since its old contents are released first. Null text
// leaves the defaults in place.
void CMultiParamDef::ReadText(void* value, const char* text) {
  if (value == nullptr) return;
  // Every read starts from the defaults, so members missing from the text
  // never keep what the value held before.
  ReleaseValue(value);
  InitValue(value);
  if (text == nullptr) return;
  uint8_t* at = static_cast<uint8_t*>(value);
  std::string memberText;
  for (const CParamEntry& member : m_Members) {
    if (member.m_Type == nullptr) continue;
    if (ParseKeyValueBlock(text, member.m_Name.c_str(), memberText)) {
      member.m_Type->ReadText(at, memberText.c_str());
    }
    // Advances even if the key was not found, so that later members still land at their own
    // offsets.
    at += member.m_Type->GetValueSize();
  }
}

void CMultiParamDef::GetChildLabel(void*, uint32_t index, std::string& out) {
  if (index >= m_Members.size()) return;
  out += m_Members[index].m_Name;
  out += ": ";
}

void CMultiParamDef::GetDisplayText(void*, std::string& out) {
  out += "<";
  out += GetTypeName();
  out += ">";
}
