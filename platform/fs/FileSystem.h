#pragma once
// Files and folders. The game's data names files in Windows style
// ("Data\UI\Shell\x.bin", "data/ui/global/x.bin", any letter case); every open,
// existence test and folder search goes through ResolvePath, which accepts
// both separators and finds each path element whatever its letter case.
// Files are created with the letter case given. In an installed copy the
// player's roots are set (InstallRoots.h): then a game path is read from the
// player's folders first and the install root after, and written to the
// player's folders only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::fs {

// Host path for a game path. When every element exists (matched without
// regard to case) the result names that entry and *exists is true; otherwise
// the existing leading elements are resolved, the rest kept as given, and
// *exists is false. Separators become '/'; an absolute path stays absolute.
// When several entries of a folder differ from an element only in letter
// case, the exact spelling wins, otherwise the first in byte order (and the
// choice is logged). Folder listings are cached and checked against the
// folder's modification time, so a path resolved again costs one stat per
// element. With the player's roots set, a game path the player's folders hold
// resolves to that file (an absolute path), any other to the install's.
std::string ResolvePath(std::string_view path, bool* exists = nullptr);

// Where a game path leads once every link in it is followed, for names that
// come from outside the program (a peer, a data file) and must stay inside
// the working folder (the install folder). The path is resolved in the
// working folder alone, as a build folder's open resolves it; kInside gives
// its real path relative to the working folder's real path
// ("data/levels/a.ini", each element spelt as on disk, no link left in it),
// which is the name to open. kMissing: nothing there (a dangling link
// included); kOutside: it exists but lies outside ("..", an absolute path or
// a link that leads out).
enum class PathPlace { kInside, kMissing, kOutside };
PathPlace ConfinePath(std::string_view path, std::string* inside);

enum class Access { Read, Write, ReadWrite };
enum class Disposition {
  OpenExisting,  // fail when missing
  CreateAlways,  // create or truncate
  OpenAlways,    // open, creating when missing; never truncates
};

class File {
 public:
  File() = default;
  ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;

  bool Open(std::string_view path, Access access, Disposition disposition);
  bool IsOpen() const { return m_Fd >= 0; }
  void Close();

  // Size in bytes, or -1 when it cannot be had.
  int64_t Size() const;
  // Moves to an absolute position; false on failure.
  bool Seek(uint64_t offset);
  // Bytes actually transferred (short on end of file or error).
  size_t Read(void* buffer, size_t count);
  size_t Write(const void* buffer, size_t count);
  // The open descriptor (-1 when closed), for writers that stream through
  // stdio; the file keeps owning it.
  int Descriptor() const { return m_Fd; }

 private:
  friend bool WriteFileAtomically(std::string_view path, const std::function<bool(File& file)>& write);
  int m_Fd = -1;
};

// An empty path names nothing.
bool Exists(std::string_view path);
bool IsDirectory(std::string_view path);

// Last-write time as 100-ns intervals since 1601-01-01 (the unit stored by
// caches that compare file times). False when the entry is missing.
bool GetLastWriteTime(std::string_view path, uint64_t* fileTime);
bool SetLastWriteTime(std::string_view path, uint64_t fileTime);

// Creates one folder; its parent must exist. False when it cannot be created
// (an existing folder also answers false, as the callers expect).
bool CreateDirectory(std::string_view path);

// True when both paths name one existing file (however each is spelt).
bool SameFile(std::string_view a, std::string_view b);

// True when an existing file may be written by this process (a read-only
// file answers false, as the game's save paths expect).
bool IsWritable(std::string_view path);

bool DeleteFile(std::string_view path);
// Removes an empty folder; false when it is missing or still holds entries.
bool RemoveDirectory(std::string_view path);

// Renames over an existing target.
bool RenameFile(std::string_view from, std::string_view to);

// Writes a whole file so that its name never shows a half-written or foreign
// file: the writer fills a new temporary file beside the target (created
// exclusively under an unpredictable name, never through a link), which is
// flushed to disk and renamed over the target. When the writer answers false
// or anything fails, the temporary is removed and the old file stays as it
// was. A new file takes the permissions of the one it replaces. Every writer
// of whole files (file utilities, parameter texts, settings, caches, the
// settings store) goes through here.
bool WriteFileAtomically(std::string_view path, const std::function<bool(File& file)>& write);
bool WriteFileAtomically(std::string_view path, const void* data, size_t size);

// Removes what whole-file writes of the file left beside it when they were
// cut short (the program ended mid-write): the "<path>.vntmp.*" files. A
// wildcard in the last element covers every file of a folder ("profiles/a/*").
// Only for files that no write is under way on. Answers how many went.
size_t RemoveInterruptedWrites(std::string_view path);

// The error number (errno) of this thread's last failed open, read, write or
// whole-file write; 0 when none failed since ClearLastError. Lets a caller say
// what went wrong (a full disk, a permission) instead of guessing.
int GetLastError();
void ClearLastError();

// For tests: suffixes to use for the next temporary names, before the random
// ones (so a test can plant a file at the name a writer will try first).
void SetTemporarySuffixesForTests(std::vector<std::string> suffixes);

// For tests: how many folders the resolver has listed so far (each costs a
// full read of the folder; repeated look-ups are served from a cache).
uint64_t GetFolderListingCountForTests();

std::string GetCurrentDirectory();
bool SetCurrentDirectory(std::string_view path);

// Folder of the running program, without a trailing separator.
std::string GetExecutableFolder();

struct FindData {
  std::string name;  // entry name only, as stored on disk
  bool isDirectory = false;
  uint64_t size = 0;
  uint64_t writeTime = 0;  // as GetLastWriteTime
};

// Entries of a folder that match a wildcard pattern in the last path element
// ('*' and '?', without regard to case); a pattern without wildcards finds
// that one entry. Names starting with '.' are skipped. Order: as the folder
// lists them (callers sort when they need an order).
std::vector<FindData> FindFiles(std::string_view pattern);

// Wildcard match of one name, without regard to case.
bool MatchWildcard(std::string_view pattern, std::string_view name);

// Case-insensitive comparison of ASCII texts (<0, 0, >0), as the game's
// sorts and name lookups use it.
int CompareNoCase(std::string_view a, std::string_view b);

}  // namespace plat::fs
