#include "platform/registry/Registry.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"

// File format, one item a line:
//   [Software\QuorlwickGames\Varnholt]    a key
//   sz:InstallDirectory=/opt/varnholt     a string value of the key above
//   dword:Count=42                        a 32-bit value (decimal)
// In names and values '\\', '\n', '\r' and '=' in names are escaped with a
// backslash so any text survives a round trip.

namespace plat::registry {
namespace {

std::mutex g_Lock;

struct Value {
  std::string name;
  bool isDword = false;
  std::string text;
  uint32_t dword = 0;
};

struct KeyData {
  std::string path;
  std::vector<Value> values;
};

std::string NormaliseKey(std::string_view path) {
  std::string result;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      if (!result.empty() && result.back() != '\\') result.push_back('\\');
    } else {
      result.push_back(c);
    }
  }
  while (!result.empty() && result.back() == '\\') result.pop_back();
  return result;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && plat::fs::CompareNoCase(a, b) == 0;
}

std::string Escape(std::string_view text, bool isName) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '=':
        out += isName ? "\\e" : "=";
        break;
      case ']':
        out += isName ? "\\b" : "]";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\\' || i + 1 == text.size()) {
      out.push_back(c);
      continue;
    }
    char next = text[++i];
    switch (next) {
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 'e':
        out.push_back('=');
        break;
      case 'b':
        out.push_back(']');
        break;
      default:
        out.push_back(next);
        break;
    }
  }
  return out;
}

std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/varnholt";
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    struct passwd* entry = getpwuid(getuid());
    home = entry != nullptr ? entry->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') return std::string();
  return std::string(home) + "/.config/varnholt";
}

// Creates the folder and its missing parents.
bool MakeFolders(const std::string& folder) {
  for (size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && folder[i] != '/') continue;
    std::string part = folder.substr(0, i);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  struct stat st;
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What identifies one version of the store file: every save renames a new
// file into place, so a change shows in the inode even when size and time
// happen to match.
struct Stamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  struct timespec modified = {};

  bool operator==(const Stamp& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
  }
};

Stamp StampOf(const struct stat& st) {
  Stamp stamp;
  stamp.exists = true;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.modified = st.st_mtim;
  return stamp;
}

Stamp StampOfFile(const std::string& file) {
  struct stat st;
  return stat(file.c_str(), &st) == 0 ? StampOf(st) : Stamp{};
}

// The store as last read, kept between calls.
struct Store {
  std::string file;  // the file it was read from
  bool loaded = false;
  // The file is there but could not be read: the defaults apply and it is
  // never written over, so the user's settings in it are not lost.
  bool unreadable = false;
  Stamp stamp;
  std::vector<KeyData> keys;
};

Store g_Store;

// Parses the store text; false when any line is not one the store writes
// (which includes a last line cut short).
bool Parse(const std::string& content, std::vector<KeyData>* keys) {
  if (!content.empty() && content.back() != '\n') return false;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    std::string_view line(content.data() + start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      std::string path = NormaliseKey(Unescape(line.substr(1, line.size() - 2)));
      if (path.empty()) return false;
      keys->push_back(KeyData{std::move(path), {}});
      continue;
    }
    if (keys->empty()) return false;  // a value before any key
    size_t colon = line.find(':');
    size_t equals = line.find('=');
    if (colon == std::string_view::npos || equals == std::string_view::npos || equals < colon) return false;
    std::string_view type = line.substr(0, colon);
    Value value;
    value.name = Unescape(line.substr(colon + 1, equals - colon - 1));
    std::string text = Unescape(line.substr(equals + 1));
    if (type == "sz") {
      value.text = text;
    } else if (type == "dword") {
      char* stop = nullptr;
      errno = 0;
      unsigned long long parsed = std::strtoull(text.c_str(), &stop, 10);
      if (text.empty() || text[0] < '0' || text[0] > '9' || *stop != '\0' || errno != 0 ||
          parsed > UINT32_MAX) {
        return false;
      }
      value.isDword = true;
      value.dword = static_cast<uint32_t>(parsed);
    } else {
      return false;
    }
    keys->back().values.push_back(std::move(value));
  }
  return true;
}

// Reads the store file into g_Store. Called with the lock file held, so a
// damaged file can be moved aside without racing a writer.
void Log(const std::string& line) {
  plat::debug::OutputDebugString(line.c_str());
}

void Reload(const std::string& file) {
  g_Store.file = file;
  g_Store.loaded = true;
  g_Store.unreadable = false;
  g_Store.keys.clear();
  g_Store.stamp = Stamp{};
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) return;  // no store yet: the defaults
  int error = fd < 0 ? errno : 0;
  struct stat st;
  std::string content;
  if (fd >= 0) {
    if (fstat(fd, &st) != 0) {
      error = errno;
    } else if (S_ISDIR(st.st_mode)) {
      error = EISDIR;
    }
    char buffer[4096];
    while (error == 0) {
      ssize_t n = ::read(fd, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      if (n <= 0) break;
      content.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
  }
  if (error != 0) {
    // Only a missing store means "none yet". One that is there but cannot be
    // read still holds the user's settings: leave it alone for this session.
    g_Store.unreadable = true;
    g_Store.stamp = StampOfFile(file);
    Log("Registry: the settings store '" + file + "' cannot be read (" + std::strerror(error) +
        "); the defaults apply and it is left as it is\n");
    return;
  }
  g_Store.stamp = StampOf(st);
  if (Parse(content, &g_Store.keys)) return;

  // A damaged store would lose the user's settings on the next save without a
  // trace: keep it aside for inspection and start from the defaults.
  g_Store.keys.clear();
  std::string bad = file + ".bad";
  bool kept = ::rename(file.c_str(), bad.c_str()) == 0;
  std::string line = "Registry: the settings store '" + file + "' is damaged; " +
                     (kept ? "kept as '" + bad + "'" : "it could not be moved aside") +
                     ", the defaults apply\n";
  Log(line);
  g_Store.stamp = StampOfFile(file);
}

// The advisory lock that orders every process's changes to the store; held
// while it lives.
class StoreLock {
 public:
  explicit StoreLock(const std::string& file) {
    m_Fd = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_Fd < 0) return;
    while (flock(m_Fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        ::close(m_Fd);
        m_Fd = -1;
        return;
      }
    }
  }
  ~StoreLock() {
    if (m_Fd >= 0) ::close(m_Fd);  // closing releases the lock
  }
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;
  bool Held() const { return m_Fd >= 0; }

 private:
  int m_Fd = -1;
};

// Brings g_Store up to date for reading: re-read only when the file changed.
std::vector<KeyData>& Current() {
  std::string file = GetStoreFile();
  if (file.empty()) {
    g_Store = Store{};
    return g_Store.keys;
  }
  if (g_Store.loaded && g_Store.file == file && g_Store.stamp == StampOfFile(file)) return g_Store.keys;
  struct stat st;
  std::string folder = file.substr(0, file.find_last_of('/'));
  if (stat(folder.c_str(), &st) != 0) {
    // No folder, no store: nothing to lock.
    Reload(file);
    return g_Store.keys;
  }
  StoreLock lock(file);
  Reload(file);
  return g_Store.keys;
}

bool Save(const std::string& file, const std::vector<KeyData>& keys) {
  std::string content;
  for (const KeyData& key : keys) {
    // Appended piece by piece: g++ 12 at -O3 warns falsely on "[" + text.
    content += '[';
    content += Escape(key.path, true);
    content += "]\n";
    for (const Value& value : key.values) {
      content += value.isDword ? "dword:" : "sz:";
      content += Escape(value.name, true);
      content += '=';
      content += value.isDword ? std::to_string(value.dword) : Escape(value.text, false);
      content += '\n';
    }
  }
  return plat::fs::WriteFileAtomically(file, content.data(), content.size());
}

// Applies one change under the lock file: the store is re-read when another
// process changed it since, changed, and written back before the lock goes.
// The change answers whether anything needs writing.
bool Change(const std::function<bool(std::vector<KeyData>& keys)>& change) {
  std::string folder = ConfigFolder();
  if (folder.empty()) {
    Log("Registry: no home folder for the settings store; the change is not kept\n");
    return false;
  }
  if (!MakeFolders(folder)) {
    Log("Registry: the settings folder '" + folder + "' cannot be made (" + std::strerror(errno) +
        "); the change is not kept\n");
    return false;
  }
  std::string file = folder + "/registry.txt";
  StoreLock lock(file);
  if (!lock.Held()) {
    Log("Registry: the settings store's lock '" + file + ".lock' cannot be taken (" + std::strerror(errno) +
        "); the change is not kept\n");
    return false;
  }
  if (!g_Store.loaded || g_Store.file != file || !(g_Store.stamp == StampOfFile(file))) Reload(file);
  // Saving would replace the unread settings with the few values of this
  // session; the load already said so.
  if (g_Store.unreadable) return false;
  std::vector<KeyData> keys = g_Store.keys;
  if (!change(keys)) return true;
  if (!Save(file, keys)) {
    Log("Registry: the settings store '" + file + "' cannot be written (" +
        std::strerror(plat::fs::GetLastError()) + "); it is left as it was and the change is not kept\n");
    return false;
  }
  g_Store.keys = std::move(keys);
  g_Store.stamp = StampOfFile(file);
  return true;
}

KeyData* FindKey(std::vector<KeyData>& keys, const std::string& path) {
  for (KeyData& key : keys) {
    if (SameName(key.path, path)) return &key;
  }
  return nullptr;
}

const Value* FindValue(const std::vector<KeyData>& keys, const Key& key, std::string_view name) {
  if (!key.IsOpen()) return nullptr;
  for (const KeyData& data : keys) {
    if (!SameName(data.path, key.Path())) continue;
    for (const Value& value : data.values) {
      if (SameName(value.name, name)) return &value;
    }
  }
  return nullptr;
}

bool StoreValue(const Key& key, std::string_view name, Value value) {
  if (!key.IsOpen()) return false;
  std::lock_guard<std::mutex> guard(g_Lock);
  return Change([&](std::vector<KeyData>& keys) {
    KeyData* data = FindKey(keys, key.Path());
    if (data == nullptr) {
      // The key was deleted behind our back (the file removed): bring it
      // back, as a store that still holds the open key would.
      keys.push_back(KeyData{key.Path(), {}});
      data = &keys.back();
    }
    for (Value& existing : data->values) {
      if (SameName(existing.name, name)) {
        value.name = existing.name;
        existing = std::move(value);
        return true;
      }
    }
    value.name = std::string(name);
    data->values.push_back(std::move(value));
    return true;
  });
}

}  // namespace

std::string GetStoreFile() {
  std::string folder = ConfigFolder();
  return folder.empty() ? std::string() : folder + "/registry.txt";
}

size_t RemoveInterruptedWrites() {
  std::lock_guard<std::mutex> guard(g_Lock);
  const std::string file = GetStoreFile();
  struct stat st;
  if (file.empty() || stat(file.substr(0, file.find_last_of('/')).c_str(), &st) != 0) return 0;
  StoreLock lock(file);
  return lock.Held() ? plat::fs::RemoveInterruptedWrites(file) : 0;
}

bool CreateKey(std::string_view path, Key* key) {
  if (key == nullptr) return false;
  std::string normalised = NormaliseKey(path);
  if (normalised.empty()) return false;
  std::lock_guard<std::mutex> guard(g_Lock);
  if (const KeyData* existing = FindKey(Current(), normalised)) {
    key->m_Path = existing->path;
    key->m_Open = true;
    return true;
  }
  std::string stored = normalised;
  bool ok = Change([&](std::vector<KeyData>& keys) {
    if (KeyData* existing = FindKey(keys, normalised)) {  // created meanwhile by another process
      stored = existing->path;
      return false;
    }
    keys.push_back(KeyData{normalised, {}});
    return true;
  });
  if (!ok) return false;
  key->m_Path = stored;
  key->m_Open = true;
  return true;
}

bool OpenKey(std::string_view path, Key* key) {
  if (key == nullptr) return false;
  std::string normalised = NormaliseKey(path);
  if (normalised.empty()) return false;
  std::lock_guard<std::mutex> guard(g_Lock);
  const KeyData* existing = FindKey(Current(), normalised);
  if (existing == nullptr) return false;
  key->m_Path = existing->path;
  key->m_Open = true;
  return true;
}

void CloseKey(Key* key) {
  if (key == nullptr) return;
  key->m_Path.clear();
  key->m_Open = false;
}

bool SetString(const Key& key, std::string_view name, std::string_view value) {
  Value stored;
  stored.text = std::string(value);
  return StoreValue(key, name, std::move(stored));
}

bool SetDword(const Key& key, std::string_view name, uint32_t value) {
  Value stored;
  stored.isDword = true;
  stored.dword = value;
  return StoreValue(key, name, std::move(stored));
}

bool GetString(const Key& key, std::string_view name, std::string* value) {
  std::lock_guard<std::mutex> guard(g_Lock);
  const Value* found = FindValue(Current(), key, name);
  if (found == nullptr || found->isDword) return false;
  if (value != nullptr) *value = found->text;
  return true;
}

bool GetDword(const Key& key, std::string_view name, uint32_t* value) {
  std::lock_guard<std::mutex> guard(g_Lock);
  const Value* found = FindValue(Current(), key, name);
  if (found == nullptr || !found->isDword) return false;
  if (value != nullptr) *value = found->dword;
  return true;
}

}  // namespace plat::registry
