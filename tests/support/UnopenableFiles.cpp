/*
 * Builds tables of cases, each pairing a description and an expected log cause with a function
 * that plants the obstacle at a path. The plant functions capture nothing, so they convert to the
 * plain function pointers the struct holds.
 */
#include "UnopenableFiles.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "TestSupport.h"

namespace vntest {

std::vector<UnopenableFile> UnopenableFiles() {
  std::vector<UnopenableFile> files = {
      {"a folder in its place", "it is a folder, not a file",
       [](const std::string& path) { std::filesystem::create_directories(path); }},
      // Opening a socket's name fails for every user, root too.
      {"a socket in its place", "it cannot be read (No such device or address)",
       [](const std::string& path) {
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // The copy below includes the terminator, so a path must be shorter than sun_path: at
         // most 107 characters where it holds 108 bytes.
         if (path.size() >= sizeof(address.sun_path)) return;
         std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
         const int handle = socket(AF_UNIX, SOCK_STREAM, 0);
         if (handle < 0) return;
         bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
         // Closing the handle leaves the bound name in the file system.
         close(handle);
       }},
  };
  if (geteuid() != 0) {
    files.push_back(
        {"no permission to read it", "it cannot be read (Permission denied)", [](const std::string& path) {
           WriteText(path, "x");
           // Replaces the whole mode, leaving no read bit.
           std::filesystem::permissions(path, std::filesystem::perms::owner_write);
         }});
  }
  return files;
}

std::vector<UnopenableFile> MissingOrUnopenableFiles(const char* missing) {
  std::vector<UnopenableFile> files = {{"missing", missing, [](const std::string&) {}}};
  for (const UnopenableFile& file : UnopenableFiles()) files.push_back(file);
  return files;
}

}  // namespace vntest
