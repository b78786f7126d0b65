/*
 * Fixture helpers for the test programs: guards that change process-wide state in their
 * constructors and undo it in their destructors, and whole-file helpers that work on plain paths.
 * A relative path given to the file helpers resolves against the current directory, which the
 * folder guard moves.
 */
#include "TestSupport.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/debug/Debug.h"

namespace vntest {

ScopedTempDir::ScopedTempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/vntest-XXXXXX";
  std::vector<char> buffer(base.begin(), base.end());
  // mkdtemp rewrites the six X's in place, so it needs a writable, null-terminated copy.
  buffer.push_back('\0');
  char* made = mkdtemp(buffer.data());
  m_Path = made != nullptr ? made : std::filesystem::temp_directory_path().string();
  m_Previous = std::filesystem::current_path().string();
  std::filesystem::current_path(m_Path);
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  // The folder is left before it is removed; the error codes keep this destructor from throwing.
  std::filesystem::current_path(m_Previous, ec);
  std::filesystem::remove_all(m_Path, ec);
}

LogCapture::LogCapture() {
  plat::debug::SetEchoToStderr(false);
  m_Id = plat::debug::AddSink([this](std::string_view text) { m_Text.append(text); });
}

LogCapture::~LogCapture() {
  plat::debug::RemoveSink(m_Id);
  plat::debug::SetEchoToStderr(true);
}

ScopedFileSizeLimit::ScopedFileSizeLimit(unsigned long bytes) {
  struct rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  m_SavedCurrent = limit.rlim_cur;
  // Ignored before the limit drops, because the signal's default action ends the process; an
  // oversized write then fails with EFBIG.
  m_SavedHandler = std::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit moves, so the destructor may raise it again without privileges.
  limit.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &limit);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
  struct rlimit limit;
  getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = m_SavedCurrent;
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, m_SavedHandler);
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> TemporaryFiles(const std::string& folder) {
  std::vector<std::string> found;
  std::error_code error;
  // A folder that cannot be opened sets the error and yields no entries, hence an empty list.
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    std::string name = entry.path().filename().string();
    if (name.find(".vntmp") != std::string::npos) found.push_back(name);
  }
  // Directory order is unspecified; sorting lets tests compare whole lists.
  std::sort(found.begin(), found.end());
  return found;
}

}  // namespace vntest
