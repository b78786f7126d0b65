#include "ui/StringTable.h"

const char* CStringTable::GetText(const char* key) const {
  if (key == nullptr) return nullptr;
  auto found = m_Entries.find(key);
  return found != m_Entries.end() ? found->second.c_str() : key;
}

void CStringTable::SetText(const char* key, const char* text) {
  if (key == nullptr || text == nullptr) return;
  m_Entries[key] = text;
}

bool CStringTable::Find(const char* key, std::string& out) const {
  if (key == nullptr) return false;
  auto found = m_Entries.find(key);
  if (found == m_Entries.end()) return false;
  out = found->second;
  return true;
}
