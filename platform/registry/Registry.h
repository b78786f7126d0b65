#pragma once
// The current user's settings store: keys named by backslash paths
// ("Software\QuorlwickGames\Varnholt\") holding named string and 32-bit
// values. Kept in a small text file, "$XDG_CONFIG_HOME/varnholt/registry.txt"
// (~/.config/varnholt/ when the variable is unset or not absolute). Key paths
// and value names match without regard to letter case and accept either
// separator; they are stored with the case first given.
//
// The store is read once and kept; a call re-reads it only when the file
// changed (another process wrote it). Each change takes an advisory lock on
// "registry.txt.lock" beside the store, re-reads a changed file, and writes
// the whole store through a temporary file before the lock goes, so two
// processes changing the store at once lose nothing. A damaged store file is
// kept aside as "registry.txt.bad" (with a log line) and the defaults apply.
// Failures answer false; nothing throws.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plat::registry {

// An open key: only its normalised path; closing it is a no-op kept for the
// callers' open/close pairs.
class Key {
 public:
  Key() = default;
  bool IsOpen() const { return m_Open; }
  const std::string& Path() const { return m_Path; }

 private:
  friend bool CreateKey(std::string_view, Key*);
  friend bool OpenKey(std::string_view, Key*);
  friend void CloseKey(Key*);
  std::string m_Path;
  bool m_Open = false;
};

// Opens a key, creating it (and storing it) when missing.
bool CreateKey(std::string_view path, Key* key);
// Opens an existing key; false when it does not exist.
bool OpenKey(std::string_view path, Key* key);
void CloseKey(Key* key);

bool SetString(const Key& key, std::string_view name, std::string_view value);
bool SetDword(const Key& key, std::string_view name, uint32_t value);
// False when the value is missing or of the other type.
bool GetString(const Key& key, std::string_view name, std::string* value);
bool GetDword(const Key& key, std::string_view name, uint32_t* value);

// The file that holds the store (for diagnostics and tests); empty when no
// configuration folder can be found.
std::string GetStoreFile();

// Removes the temporaries that writes of the store left when they were cut
// short, under the store's lock (so no write of another process is under
// way). Answers how many went.
size_t RemoveInterruptedWrites();

}  // namespace plat::registry
