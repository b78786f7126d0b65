#pragma once
// Helpers shared by the test programs.

#include <string>
#include <string_view>
#include <vector>

namespace vntest {

// A fresh temporary folder that becomes the current directory for the life of
// the object; the previous current directory is restored and the folder
// removed afterwards.
class ScopedTempDir {
 public:
  ScopedTempDir();
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  const std::string& Path() const { return m_Path; }

 private:
  std::string m_Path;
  std::string m_Previous;
};

// Collects everything sent to the developer channel while it lives and keeps
// standard error quiet.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  const std::string& Text() const { return m_Text; }
  bool Contains(std::string_view needle) const { return m_Text.find(needle) != std::string::npos; }
  void Clear() { m_Text.clear(); }

 private:
  int m_Id;
  std::string m_Text;
};

// Limits the size of files this process may write while it lives (writes
// past it fail short, the signal ignored): a write that runs out of room.
class ScopedFileSizeLimit {
 public:
  explicit ScopedFileSizeLimit(unsigned long bytes);
  ~ScopedFileSizeLimit();
  ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
  ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

 private:
  unsigned long m_SavedCurrent;
  void (*m_SavedHandler)(int);
};

// Whole-file helpers for fixtures.
void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);
void WriteText(const std::string& path, std::string_view text);
std::vector<unsigned char> ReadBytes(const std::string& path);

// Names of the writers' temporary files left in a folder, sorted (a whole
// file write that finished or failed leaves none).
std::vector<std::string> TemporaryFiles(const std::string& folder = ".");

}  // namespace vntest
