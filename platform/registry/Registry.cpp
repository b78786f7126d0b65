#include "platform/registry/Registry.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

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

std::vector<KeyData> Load() {
  std::vector<KeyData> keys;
  std::string file = GetStoreFile();
  if (file.empty()) return keys;
  FILE* in = std::fopen(file.c_str(), "rb");
  if (in == nullptr) return keys;
  std::string content;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), in)) > 0) content.append(buffer, n);
  std::fclose(in);

  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string_view line(content.data() + start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      keys.push_back(KeyData{NormaliseKey(Unescape(line.substr(1, line.size() - 2))), {}});
      continue;
    }
    if (keys.empty()) continue;  // a value before any key: ignored
    size_t colon = line.find(':');
    size_t equals = line.find('=');
    if (colon == std::string_view::npos || equals == std::string_view::npos || equals < colon) continue;
    std::string_view type = line.substr(0, colon);
    Value value;
    value.name = Unescape(line.substr(colon + 1, equals - colon - 1));
    std::string text = Unescape(line.substr(equals + 1));
    if (type == "sz") {
      value.text = text;
    } else if (type == "dword") {
      char* stop = nullptr;
      unsigned long parsed = std::strtoul(text.c_str(), &stop, 10);
      if (text.empty() || *stop != '\0' || parsed > UINT32_MAX) continue;
      value.isDword = true;
      value.dword = static_cast<uint32_t>(parsed);
    } else {
      continue;
    }
    keys.back().values.push_back(std::move(value));
  }
  return keys;
}

bool Save(const std::vector<KeyData>& keys) {
  std::string folder = ConfigFolder();
  if (folder.empty() || !MakeFolders(folder)) return false;
  std::string content;
  for (const KeyData& key : keys) {
    content += "[" + Escape(key.path, true) + "]\n";
    for (const Value& value : key.values) {
      if (value.isDword) {
        content += "dword:" + Escape(value.name, true) + "=" + std::to_string(value.dword) + "\n";
      } else {
        content += "sz:" + Escape(value.name, true) + "=" + Escape(value.text, false) + "\n";
      }
    }
  }
  std::string file = folder + "/registry.txt";
  std::string temporary = file + ".tmp" + std::to_string(static_cast<long>(getpid()));
  FILE* out = std::fopen(temporary.c_str(), "wb");
  if (out == nullptr) return false;
  bool ok = std::fwrite(content.data(), 1, content.size(), out) == content.size();
  ok = std::fclose(out) == 0 && ok;
  if (ok) ok = std::rename(temporary.c_str(), file.c_str()) == 0;
  if (!ok) std::remove(temporary.c_str());
  return ok;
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
  std::vector<KeyData> keys = Load();
  KeyData* data = FindKey(keys, key.Path());
  if (data == nullptr) {
    // The key was deleted behind our back (the file removed): bring it back,
    // as a store that still holds the open key would.
    keys.push_back(KeyData{key.Path(), {}});
    data = &keys.back();
  }
  for (Value& existing : data->values) {
    if (SameName(existing.name, name)) {
      value.name = existing.name;
      existing = std::move(value);
      return Save(keys);
    }
  }
  value.name = std::string(name);
  data->values.push_back(std::move(value));
  return Save(keys);
}

}  // namespace

std::string GetStoreFile() {
  std::string folder = ConfigFolder();
  return folder.empty() ? std::string() : folder + "/registry.txt";
}

bool CreateKey(std::string_view path, Key* key) {
  if (key == nullptr) return false;
  std::string normalised = NormaliseKey(path);
  if (normalised.empty()) return false;
  std::lock_guard<std::mutex> guard(g_Lock);
  std::vector<KeyData> keys = Load();
  if (KeyData* existing = FindKey(keys, normalised)) {
    key->m_Path = existing->path;
  } else {
    keys.push_back(KeyData{normalised, {}});
    if (!Save(keys)) return false;
    key->m_Path = normalised;
  }
  key->m_Open = true;
  return true;
}

bool OpenKey(std::string_view path, Key* key) {
  if (key == nullptr) return false;
  std::string normalised = NormaliseKey(path);
  if (normalised.empty()) return false;
  std::lock_guard<std::mutex> guard(g_Lock);
  std::vector<KeyData> keys = Load();
  KeyData* existing = FindKey(keys, normalised);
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
  std::vector<KeyData> keys = Load();
  const Value* found = FindValue(keys, key, name);
  if (found == nullptr || found->isDword) return false;
  if (value != nullptr) *value = found->text;
  return true;
}

bool GetDword(const Key& key, std::string_view name, uint32_t* value) {
  std::lock_guard<std::mutex> guard(g_Lock);
  std::vector<KeyData> keys = Load();
  const Value* found = FindValue(keys, key, name);
  if (found == nullptr || !found->isDword) return false;
  if (value != nullptr) *value = found->dword;
  return true;
}

}  // namespace plat::registry
