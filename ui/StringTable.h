#pragma once
// Every user-visible text by key. The tables' files are read by the user
// interface; here the lookup answers what was added, else the key itself.

#include <map>
#include <string>

class CStringTable {
 public:
  CStringTable() = default;
  ~CStringTable() = default;
  const char* GetText(const char* key) const;
  void SetText(const char* key, const char* text);
  // The text of a key that was added; false (out untouched) otherwise.
  bool Find(const char* key, std::string& out) const;

 private:
  std::map<std::string, std::string> m_Entries;
};
