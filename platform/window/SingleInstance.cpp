#include "platform/window/SingleInstance.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/debug/Debug.h"

namespace plat::window::SingleInstance {

namespace {

int g_LockFd = -1;
std::string g_LockPath;
int g_ListenFd = -1;
std::string g_SocketPath;

void Log(const std::string& text) {
  plat::debug::OutputDebugString(text.c_str());
}

// A folder only this user can use: the session's runtime folder, or a private
// one in /tmp that must really be ours (not a link, owned by us, mode 0700).
bool PrivateFolder(std::string* out) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat st;
  if (runtime != nullptr && runtime[0] == '/' && lstat(runtime, &st) == 0 && S_ISDIR(st.st_mode) &&
      st.st_uid == getuid()) {
    *out = runtime;
    return true;
  }
  std::string folder = "/tmp/varnholt-" + std::to_string(getuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
      (st.st_mode & 077) != 0) {
    Log("SingleInstance: refusing an unsafe folder " + folder + "\n");
    return false;
  }
  *out = folder;
  return true;
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  if (path.size() >= sizeof(address->sun_path)) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Asks the first copy to restore its window. It may still be starting and not
// listen yet, so connecting is tried for a short while.
void AskFirstCopy(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, &address)) return;
  for (int attempt = 0; attempt < 40; ++attempt) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
      const char request[] = "restore\n";
      // The first copy may accept and close before the request is written;
      // a plain write would then end this copy by SIGPIPE instead of letting
      // it leave normally.
      ssize_t written = send(fd, request, sizeof(request) - 1, MSG_NOSIGNAL);
      (void)written;
      close(fd);
      return;
    }
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  Log("SingleInstance: the running copy did not answer\n");
}

void Listen(const std::string& path) {
  sockaddr_un address;
  if (!FillAddress(path, &address)) return;
  // We hold the lock, so a socket file left here belongs to a copy that died.
  unlink(path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd, 4) != 0) {
    Log("SingleInstance: cannot listen on " + path + "\n");
    close(fd);
    return;
  }
  chmod(path.c_str(), 0600);
  g_ListenFd = fd;
  g_SocketPath = path;
}

}  // namespace

bool FindOtherCopyAndRestore(const char* name) {
  if (g_LockFd >= 0) return false;
  std::string folder;
  if (name == nullptr || !PrivateFolder(&folder)) return false;
  std::string base = folder + "/varnholt-" + name;
  const std::string lockPath = base + ".lock";
  // The copy that leaves removes its lock file while it still holds the
  // lock. A start that opened the file just before that holds a lock on a
  // file no longer in the folder, so a lock counts only while its file is
  // still the one the name leads to; otherwise it is taken again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      Log("SingleInstance: cannot open the lock file " + lockPath + "\n");
      return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      close(fd);
      if (error == EWOULDBLOCK) {
        AskFirstCopy(base + ".sock");
        return true;
      }
      return false;
    }
    struct stat held, named;
    if (fstat(fd, &held) != 0 || lstat(lockPath.c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
      close(fd);
      continue;
    }
    g_LockFd = fd;
    g_LockPath = lockPath;
    Listen(base + ".sock");
    return false;
  }
  Log("SingleInstance: the lock file " + lockPath + " keeps changing\n");
  return false;
}

bool TakeRestoreRequest() {
  if (g_ListenFd < 0) return false;
  bool any = false;
  // Any connection is a request; what the peer sends is never read, so a
  // misbehaving local client can do no more than raise the window.
  for (;;) {
    int client = accept4(g_ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) break;
    close(client);
    any = true;
  }
  return any;
}

void Release() {
  if (g_ListenFd >= 0) {
    close(g_ListenFd);
    g_ListenFd = -1;
    unlink(g_SocketPath.c_str());
  }
  if (g_LockFd >= 0) {
    // Removed while still held: a start that opens the name from now on
    // makes a new file and finds it free (see FindOtherCopyAndRestore).
    unlink(g_LockPath.c_str());
    close(g_LockFd);
    g_LockFd = -1;
  }
}

}  // namespace plat::window::SingleInstance
