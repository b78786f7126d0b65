#include "core/resources/ResourceTable.h"

#include <algorithm>
#include <cctype>

#include "platform/fs/FileSystem.h"

namespace {

std::string Normalise(const char* path) {
  std::string out;
  for (const char* p = path; *p != '\0'; ++p) {
    char c = *p == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    out.push_back(c);
  }
  return out;
}

void Scan(const std::string& folder, const char* pattern, std::vector<std::string>& out, bool recursive,
          int depth) {
  // Deep enough for any data tree; a loop of links cannot run away.
  if (depth > 32) return;
  for (const plat::fs::FindData& entry : plat::fs::FindFiles(folder + "/" + pattern)) {
    if (!entry.isDirectory) out.push_back(folder + "/" + entry.name);
  }
  if (!recursive) return;
  for (const plat::fs::FindData& entry : plat::fs::FindFiles(folder + "/*")) {
    if (entry.isDirectory) Scan(folder + "/" + entry.name, pattern, out, true, depth + 1);
  }
}

}  // namespace

int32_t CResourceTable::Register(const char* path) {
  if (path == nullptr || path[0] == '\0') return -1;
  std::string key = Normalise(path);
  auto found = m_Index.find(key);
  if (found != m_Index.end()) return found->second;
  int32_t index = static_cast<int32_t>(m_Paths.size());
  m_Paths.push_back(key);
  m_Index.emplace(key, index);
  return index;
}

const char* CResourceTable::GetPath(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(m_Paths.size())) return nullptr;
  return m_Paths[static_cast<size_t>(index)].c_str();
}

void CResourceTable::Clear() {
  m_Index.clear();
  m_Paths.clear();
}

void ScanDirectorySorted(const char* folder, const char* pattern, std::vector<std::string>& out,
                         bool recursive) {
  if (folder == nullptr || pattern == nullptr) return;
  std::string resolved = folder;
  if (!plat::fs::IsDirectory(resolved)) return;
  Scan(resolved, pattern, out, recursive, 0);
  std::sort(out.begin(), out.end(),
            [](const std::string& a, const std::string& b) { return plat::fs::CompareNoCase(a, b) < 0; });
}
