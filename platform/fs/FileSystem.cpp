#include "platform/fs/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <sys/time.h>

namespace plat::fs {
namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDifference = 116444736000000000ull;

uint64_t ToFileTime(const struct timespec& ts) {
  return kEpochDifference + static_cast<uint64_t>(ts.tv_sec) * 10000000ull +
         static_cast<uint64_t>(ts.tv_nsec) / 100ull;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

std::string Join(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (base == "/") return "/" + name;
  return base + "/" + name;
}

// Finds the entry of a folder whose name matches without regard to case;
// an exact match wins.
bool FindInFolder(const std::string& folder, const std::string& name, std::string* found) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  bool ok = false;
  while (struct dirent* entry = readdir(dir)) {
    std::string_view entryName(entry->d_name);
    if (entryName == name) {
      *found = name;
      ok = true;
      break;
    }
    if (!ok && EqualNoCase(entryName, name)) {
      *found = std::string(entryName);
      ok = true;  // keep looking for an exact match
    }
  }
  closedir(dir);
  return ok;
}

}  // namespace

int CompareNoCase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int ca = std::tolower(static_cast<unsigned char>(a[i]));
    int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca - cb;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string ResolvePath(std::string_view path, bool* exists) {
  bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
  std::vector<std::string> parts = SplitPath(path);
  std::string result;
  if (absolute) result.push_back('/');
  bool allFound = true;
  for (const std::string& part : parts) {
    if (!allFound || part == "." || part == "..") {
      result = Join(result, part);
      continue;
    }
    std::string candidate = Join(result, part);
    struct stat st;
    if (lstat(candidate.c_str(), &st) == 0) {
      result = candidate;
      continue;
    }
    std::string found;
    if (FindInFolder(result, part, &found)) {
      result = Join(result, found);
    } else {
      allFound = false;
      result = candidate;
    }
  }
  if (result.empty()) result.push_back('.');
  if (exists != nullptr) {
    struct stat st;
    *exists = (!parts.empty() || absolute) && allFound && stat(result.c_str(), &st) == 0;
  }
  return result;
}

File::~File() { Close(); }

File::File(File&& other) noexcept : m_Fd(other.m_Fd) { other.m_Fd = -1; }

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    m_Fd = other.m_Fd;
    other.m_Fd = -1;
  }
  return *this;
}

bool File::Open(std::string_view path, Access access, Disposition disposition) {
  Close();
  std::string host = ResolvePath(path);
  int flags = O_CLOEXEC;
  switch (access) {
    case Access::Read: flags |= O_RDONLY; break;
    case Access::Write: flags |= O_WRONLY; break;
    case Access::ReadWrite: flags |= O_RDWR; break;
  }
  switch (disposition) {
    case Disposition::OpenExisting: break;
    case Disposition::CreateAlways: flags |= O_CREAT | O_TRUNC; break;
    case Disposition::OpenAlways: flags |= O_CREAT; break;
  }
  int fd = ::open(host.c_str(), flags, 0644);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  m_Fd = fd;
  return true;
}

void File::Close() {
  if (m_Fd >= 0) ::close(m_Fd);
  m_Fd = -1;
}

int64_t File::Size() const {
  if (m_Fd < 0) return -1;
  struct stat st;
  if (fstat(m_Fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool File::Seek(uint64_t offset) {
  if (m_Fd < 0 || offset > static_cast<uint64_t>(INT64_MAX)) return false;
  return lseek(m_Fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

size_t File::Read(void* buffer, size_t count) {
  if (m_Fd < 0) return 0;
  size_t done = 0;
  auto* bytes = static_cast<unsigned char*>(buffer);
  while (done < count) {
    ssize_t n = ::read(m_Fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

size_t File::Write(const void* buffer, size_t count) {
  if (m_Fd < 0) return 0;
  size_t done = 0;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  while (done < count) {
    ssize_t n = ::write(m_Fd, bytes + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

bool Exists(std::string_view path) {
  bool exists = false;
  ResolvePath(path, &exists);
  return exists;
}

bool IsDirectory(std::string_view path) {
  bool exists = false;
  std::string host = ResolvePath(path, &exists);
  struct stat st;
  return exists && stat(host.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool GetLastWriteTime(std::string_view path, uint64_t* fileTime) {
  bool exists = false;
  std::string host = ResolvePath(path, &exists);
  struct stat st;
  if (!exists || stat(host.c_str(), &st) != 0) return false;
  if (fileTime != nullptr) *fileTime = ToFileTime(st.st_mtim);
  return true;
}

bool SetLastWriteTime(std::string_view path, uint64_t fileTime) {
  bool exists = false;
  std::string host = ResolvePath(path, &exists);
  if (!exists || fileTime < kEpochDifference) return false;
  uint64_t since = fileTime - kEpochDifference;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(since / 10000000ull);
  times[1].tv_nsec = static_cast<long>((since % 10000000ull) * 100ull);
  return utimensat(AT_FDCWD, host.c_str(), times, 0) == 0;
}

bool CreateDirectory(std::string_view path) {
  std::string host = ResolvePath(path);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  return ::mkdir(host.c_str(), 0755) == 0;
}

bool SameFile(std::string_view a, std::string_view b) {
  bool existsA = false, existsB = false;
  std::string hostA = ResolvePath(a, &existsA);
  std::string hostB = ResolvePath(b, &existsB);
  if (!existsA || !existsB) return false;
  struct stat stA, stB;
  if (stat(hostA.c_str(), &stA) != 0 || stat(hostB.c_str(), &stB) != 0) return false;
  return stA.st_dev == stB.st_dev && stA.st_ino == stB.st_ino;
}

bool IsWritable(std::string_view path) {
  bool exists = false;
  std::string host = ResolvePath(path, &exists);
  return exists && ::access(host.c_str(), W_OK) == 0;
}

bool DeleteFile(std::string_view path) {
  bool exists = false;
  std::string host = ResolvePath(path, &exists);
  return exists && ::unlink(host.c_str()) == 0;
}

std::string TemporaryNameBeside(std::string_view path) {
  static std::atomic<uint32_t> serial{0};
  std::string host = ResolvePath(path);
  return host + ".vntmp" + std::to_string(static_cast<long>(getpid())) + "_" + std::to_string(++serial);
}

bool RenameFile(std::string_view from, std::string_view to) {
  bool exists = false;
  std::string source = ResolvePath(from, &exists);
  if (!exists) return false;
  std::string target = ResolvePath(to);
  return ::rename(source.c_str(), target.c_str()) == 0;
}

std::string GetCurrentDirectory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE || buffer.size() > (1u << 20)) return std::string();
    buffer.resize(buffer.size() * 2);
  }
}

bool SetCurrentDirectory(std::string_view path) {
  bool exists = false;
  std::string host = ResolvePath(path, &exists);
  return exists && ::chdir(host.c_str()) == 0;
}

std::string GetExecutableFolder() {
  char buffer[PATH_MAX + 1];
  ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
  if (n <= 0) return GetCurrentDirectory();
  buffer[n] = '\0';
  std::string path(buffer);
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return GetCurrentDirectory();
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool MatchWildcard(std::string_view pattern, std::string_view name) {
  // Iterative match with one backtrack point for the last '*'.
  size_t p = 0, n = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' ||
                std::tolower(static_cast<unsigned char>(pattern[p])) ==
                    std::tolower(static_cast<unsigned char>(name[n])))) {
      ++p;
      ++n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<FindData> FindFiles(std::string_view pattern) {
  std::vector<FindData> result;
  size_t cut = pattern.find_last_of("/\\");
  std::string_view folderPart = cut == std::string_view::npos ? std::string_view() : pattern.substr(0, cut + 1);
  std::string_view namePattern = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
  if (namePattern.empty()) return result;

  bool exists = false;
  std::string folder = folderPart.empty() ? std::string(".") : ResolvePath(folderPart, &exists);
  if (!folderPart.empty() && !exists) return result;

  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return result;
  while (struct dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name.empty() || name[0] == '.') continue;
    if (!MatchWildcard(namePattern, name)) continue;
    FindData data;
    data.name = std::string(name);
    struct stat st;
    std::string full = folder + "/" + data.name;
    if (stat(full.c_str(), &st) == 0) {
      data.isDirectory = S_ISDIR(st.st_mode);
      data.size = static_cast<uint64_t>(st.st_size);
      data.writeTime = ToFileTime(st.st_mtim);
    }
    result.push_back(std::move(data));
  }
  closedir(dir);
  return result;
}

}  // namespace plat::fs
