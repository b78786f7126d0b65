#pragma once
// The world's table of data files, registered by normalised path (lower case,
// '/' separators) and addressed by index. So far it registers and keeps the
// order of registration, which the sound ids follow; loading comes with the
// resource table issue.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CResourceTable {
 public:
  CResourceTable() = default;
  ~CResourceTable() = default;

  // Index of the path (registered now when new); -1 for an empty path.
  int32_t Register(const char* path);
  void* Get(int32_t) { return nullptr; }
  const char* GetPath(int32_t index) const;
  int32_t GetCount() const { return static_cast<int32_t>(m_Paths.size()); }
  void Mininuke() {}
  void Clear();

 private:
  std::map<std::string, int32_t> m_Index;
  std::vector<std::string> m_Paths;
};

// Every file matching the pattern in the folder (and its subfolders when
// recursive), as "folder/name" paths, sorted without regard to case.
void ScanDirectorySorted(const char* folder, const char* pattern, std::vector<std::string>& out,
                         bool recursive);
