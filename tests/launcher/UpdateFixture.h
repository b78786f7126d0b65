/*
 * Builds a small server-side release and serves it from a child process. A list of entries becomes
 * a packed version file, which is written together with the packed files into a folder tree at the
 * paths the updater asks for. The Python server is given that tree's root and reports its port
 * through a file beside it, so the root's parent folder must exist and take writes. A tree can be
 * changed while its server runs, and some tests rely on this between updates.
 */
#pragma once
// Fixtures of the updater's tests: version files and compressed files built
// from a list of entries, and the test's own update servers (HTTP and FTP,
// /usr/bin/python3 on 127.0.0.1, on free ports), stopped when the object
// goes.

#include <arpa/inet.h>
#include <bzlib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "core/files/Crc32.h"

namespace vntest {

inline std::vector<unsigned char> Bzip2(const std::vector<unsigned char>& data) {
  // bzip2 asks for room for the input plus one percent plus 600 bytes, so 1000 bytes get 1610. On
  // success size comes back as the length really written, and on failure the result is empty.
  unsigned int size = static_cast<unsigned int>(data.size() + data.size() / 100 + 600);
  std::vector<unsigned char> out(size);
  if (BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &size,
                               const_cast<char*>(reinterpret_cast<const char*>(data.data())),
                               static_cast<unsigned int>(data.size()), 1, 0, 0) != BZ_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

inline std::vector<unsigned char> Bytes(const std::string& text) {
  return std::vector<unsigned char>(text.begin(), text.end());
}

inline uint32_t CrcOf(const std::vector<unsigned char>& data) {
  return Crc32Update(0, data.data(), static_cast<int32_t>(data.size()));
}

// The fields are not tied to any content, so a test can list a size or CRC that its file does not
// have.
struct FixtureEntry {
  std::string name;  // backslash-separated
  int32_t size = 0;  // negative: a folder
  uint32_t crc = 0;
};

inline FixtureEntry EntryFor(const std::string& name, const std::vector<unsigned char>& content) {
  return {name, static_cast<int32_t>(content.size()), CrcOf(content)};
}

// Low byte first whatever the host's order: 0x9A01B210 goes out as 10 B2 01 9A.
inline void PutLE(std::vector<unsigned char>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// Each entry is its name, a zero byte, then size and CRC as four bytes each: "VNUpdater" takes 9 +
// 1 + 8 = 18 bytes. A folder's size of -1 is stored as FF FF FF FF.
inline std::vector<unsigned char> VersionBody(const std::vector<FixtureEntry>& entries) {
  std::vector<unsigned char> body;
  for (const FixtureEntry& e : entries) {
    body.insert(body.end(), e.name.begin(), e.name.end());
    body.push_back(0);
    PutLE(body, static_cast<uint32_t>(e.size));
    PutLE(body, e.crc);
  }
  return body;
}

// The header is 16 bytes: magic at 0, count at 4, unpacked length at 8, CRC of the unpacked body
// at 12. Count and magic are parameters so that a test can make either disagree with a good body.
inline std::vector<unsigned char> VersionFile(const std::vector<unsigned char>& body, int32_t count,
                                              uint32_t magic = 0x9A01B210u) {
  std::vector<unsigned char> out;
  PutLE(out, magic);
  PutLE(out, static_cast<uint32_t>(count));
  PutLE(out, static_cast<uint32_t>(body.size()));
  PutLE(out, CrcOf(body));
  const std::vector<unsigned char> packed = Bzip2(body);
  out.insert(out.end(), packed.begin(), packed.end());
  return out;
}

inline std::vector<unsigned char> VersionFile(const std::vector<FixtureEntry>& entries) {
  return VersionFile(VersionBody(entries), static_cast<int32_t>(entries.size()));
}

// A server tree: ROOT/Varnholt/UpdaterV2/version.bin and the compressed
// files below ROOT/Varnholt/UpdaterV2/compressed/.
class ServerTree {
 public:
  explicit ServerTree(std::string root) : m_Root(std::move(root)) {
    std::filesystem::create_directories(Compressed());
  }
  const std::string& Root() const { return m_Root; }
  std::string Compressed() const { return m_Root + "/Varnholt/UpdaterV2/compressed"; }
  void PutVersion(const std::vector<unsigned char>& bytes) const {
    WriteBytes(m_Root + "/Varnholt/UpdaterV2/version.bin", bytes);
  }
  // name with slashes below the compressed folder.
  void PutFile(const std::string& name, const std::vector<unsigned char>& bytes) const {
    const std::string path = Compressed() + "/" + name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteBytes(path, bytes);
  }
  void PutCompressed(const std::string& name, const std::vector<unsigned char>& content) const {
    PutFile(name + ".bz2", Bzip2(content));
  }

 private:
  std::string m_Root;
};

class TestServer {
 public:
  // kind "http" or "ftp"; extra arguments as update_server.py takes them.
  TestServer(const std::string& kind, const std::string& root, const std::vector<std::string>& extra = {}) {
    // The process id keeps test programs running side by side apart, and removing the file first
    // keeps an old port from being read.
    const std::string portFile = root + "/../" + kind + "-port-" + std::to_string(getpid());
    std::filesystem::remove(portFile);
    std::vector<std::string> args = {"/usr/bin/python3", VN_SOURCE_DIR "/tests/launcher/update_server.py",
                                     kind, root, portFile};
    args.insert(args.end(), extra.begin(), extra.end());
    // The pointers lead into the strings of args, so args must not change after this loop.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&m_Pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) m_Pid = -1;
    // Up to half a minute: python starts slowly on a loaded machine.
    for (int i = 0; i < 1200 && m_Pid > 0; ++i) {
      std::ifstream in(portFile);
      if (in >> m_Port) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    std::filesystem::remove(portFile);
  }
  ~TestServer() {
    if (m_Pid > 0) {
      // Waiting after the signal reaps the child, so the server is gone when the destructor
      // returns.
      kill(m_Pid, SIGTERM);
      int status = 0;
      waitpid(m_Pid, &status, 0);
    }
  }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  int Port() const { return m_Port; }

 private:
  pid_t m_Pid = -1;
  int m_Port = 0;
};

// A port nothing listens on (a socket bound and closed at once).
inline int UnusedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  int port = 0;
  // The port was left 0, so the system picks a free one and getsockname tells which. If either
  // call fails the answer is 0.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

}  // namespace vntest
