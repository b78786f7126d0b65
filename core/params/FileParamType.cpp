/*
 * Converts between a path and its index in the resource table, so the value itself is only a
 * number. Text input and the edit field both go through RegisterFile, and text output goes through
 * GetFileName.
 */
#include "core/params/FileParamType.h"

#include "core/params/ParamPanels.h"
#include "core/resources/ResourceTable.h"

namespace {

int32_t RegisterFile(const char* path) {
  CResourceTable* table = GetResourceTable();
  return table != nullptr ? table->Register(path) : -1;
}

}  // namespace

CFileParamDef::CFileParamDef() : CParamDef(kParamTypeFile, "File") {}

const char* CFileParamDef::GetFileName(const void* value) {
  CResourceTable* table = GetResourceTable();
  // A missing table, a null value and an index without a path all end in the same message, so
  // callers can append the result unchecked.
  const char* path = table != nullptr && value != nullptr ? table->GetPath(Get(value)) : nullptr;
  return path != nullptr ? path : "File Not Found!";
}

void CFileParamDef::InitValue(void* value) {
  if (value != nullptr) Set(value, -1);
}

void CFileParamDef::WriteText(void* value, std::string& out, int) {
  out += GetFileName(value);
}

void CFileParamDef::ReadText(void* value, const char* text) {
  if (value != nullptr) Set(value, RegisterFile(text));
}

void CFileParamDef::GetDisplayText(void* value, std::string& out) {
  out += GetFileName(value);
}

void CFileParamDef::BuildEditPanel(void* value) {
  m_Field = GetPanelMainField(GetEditWidget());
  if (m_Field == nullptr) return;
  m_Field->SetNumbersOnly(false);
  SetPanelFieldText(m_Field, GetFileName(value));
}

bool CFileParamDef::UpdateEditPanel(void* value, float) {
  if (value == nullptr || m_Field == nullptr) return false;
  // The field's path is registered on each call; a text that resolves to the stored index counts
  // as no change.
  int32_t index = RegisterFile(m_Field->GetLine(0));
  if (index == Get(value)) return false;
  Set(value, index);
  return true;
}
