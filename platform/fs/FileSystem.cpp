#include "platform/fs/FileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/debug/Debug.h"
#include "platform/fs/InstallRoots.h"

namespace plat::fs {
namespace {

// The error of this thread's last failed file operation.
thread_local int g_LastError = 0;

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr uint64_t kEpochDifference = 116444736000000000ull;

uint64_t ToFileTime(const struct timespec& ts) {
  return kEpochDifference + static_cast<uint64_t>(ts.tv_sec) * 10000000ull +
         static_cast<uint64_t>(ts.tv_nsec) / 100ull;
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

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Listings of folders in which a path element had to be matched without
// regard to case. A listing is trusted while the folder's identity and its
// modification and change times stay as they were; a listing taken while the
// folder's times were close to the clock's reading is not kept, because a
// change within the same timestamp tick would leave the times unchanged.
struct FolderListing {
  std::string folder;  // as the resolver spelt it (relative or absolute)
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec modified = {};
  struct timespec changed = {};
  // (lower-case name, name) pairs sorted, so that names differing only in
  // case sit together in byte order.
  std::vector<std::pair<std::string, std::string>> names;
  std::vector<std::string> reported;  // ambiguous names already logged
  uint64_t lastUse = 0;
};

constexpr size_t kListingCacheSize = 32;
constexpr int64_t kRacyMarginNs = 100'000'000;  // far above any timestamp tick

std::mutex g_ListingLock;
std::vector<FolderListing> g_Listings;
uint64_t g_ListingUse = 0;
std::atomic<uint64_t> g_ListingCount{0};

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

int64_t Nanoseconds(const struct timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool ListFolder(const std::string& folder, const struct stat& st, FolderListing* listing) {
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  g_ListingCount.fetch_add(1, std::memory_order_relaxed);
  listing->folder = folder;
  listing->device = st.st_dev;
  listing->inode = st.st_ino;
  listing->modified = st.st_mtim;
  listing->changed = st.st_ctim;
  listing->names.clear();
  listing->reported.clear();
  while (struct dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    listing->names.emplace_back(Lower(name), std::string(name));
  }
  closedir(dir);
  std::sort(listing->names.begin(), listing->names.end());
  return true;
}

// Finds the entry of a listed folder whose name matches without regard to
// case: the exact spelling, otherwise the first in byte order.
bool PickName(FolderListing& listing, const std::string& name, std::string* found) {
  std::string lower = Lower(name);
  auto first = std::lower_bound(listing.names.begin(), listing.names.end(), lower,
                                [](const auto& entry, const std::string& key) { return entry.first < key; });
  auto last = first;
  while (last != listing.names.end() && last->first == lower) ++last;
  if (first == last) return false;
  for (auto it = first; it != last; ++it) {
    if (it->second == name) {
      *found = name;
      return true;
    }
  }
  *found = first->second;
  if (last - first > 1 &&
      std::find(listing.reported.begin(), listing.reported.end(), lower) == listing.reported.end()) {
    listing.reported.push_back(lower);
    std::string line = "FileSystem: '" + Join(listing.folder, name) + "' matches " +
                       std::to_string(last - first) + " entries that differ only in letter case; took '" +
                       *found + "'\n";
    plat::debug::OutputDebugString(line.c_str());
  }
  return true;
}

// One path element inside a folder the resolver has reached: the name on
// disk, or false when the folder holds nothing of that name.
bool FindInFolder(const std::string& folder, const std::string& name, std::string* found) {
  std::lock_guard<std::mutex> guard(g_ListingLock);
  const char* host = folder.empty() ? "." : folder.c_str();
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct stat st;
  auto cached = std::find_if(g_Listings.begin(), g_Listings.end(),
                             [&](const FolderListing& listing) { return listing.folder == folder; });
  if (cached != g_Listings.end()) {
    if (stat(host, &st) == 0 && cached->device == st.st_dev && cached->inode == st.st_ino &&
        SameTime(cached->modified, st.st_mtim) && SameTime(cached->changed, st.st_ctim)) {
      cached->lastUse = ++g_ListingUse;
      return PickName(*cached, name, found);
    }
    g_Listings.erase(cached);  // the folder changed, or the name now means another folder
  }
  // The common case costs one lstat: the element is spelt as on disk.
  std::string candidate = Join(folder, name);
  if (lstat(candidate.c_str(), &st) == 0) {
    *found = name;
    return true;
  }
  if (stat(host, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  FolderListing fresh;
  if (!ListFolder(folder, st, &fresh)) return false;
  int64_t settled = Nanoseconds(now) - kRacyMarginNs;
  if (Nanoseconds(st.st_mtim) >= settled || Nanoseconds(st.st_ctim) >= settled) {
    return PickName(fresh, name, found);  // too fresh to be trusted later
  }
  fresh.lastUse = ++g_ListingUse;
  FolderListing* slot;
  if (g_Listings.size() < kListingCacheSize) {
    slot = &g_Listings.emplace_back();
  } else {
    slot = &*std::min_element(
        g_Listings.begin(), g_Listings.end(),
        [](const FolderListing& a, const FolderListing& b) { return a.lastUse < b.lastUse; });
  }
  *slot = std::move(fresh);
  return PickName(*slot, name, found);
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

namespace {

// The resolver itself, against the working folder (the install root) alone.
std::string ResolveHost(std::string_view path, bool* exists) {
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
    std::string found;
    if (FindInFolder(result, part, &found)) {
      result = Join(result, found);
    } else {
      allFound = false;
      result = Join(result, part);
    }
  }
  if (result.empty()) result.push_back('.');
  if (exists != nullptr) {
    struct stat st;
    *exists = (!parts.empty() || absolute) && allFound && stat(result.c_str(), &st) == 0;
  }
  return result;
}

// ---- The player's roots (InstallRoots.h) ----

// The game path of a path while the player's roots are set: '/' separators,
// no "." elements, ".." folded; an absolute path inside the install root
// gives the rest of it. False for another absolute path, a path that climbs
// out of the install root, or when no roots are set.
bool PlayerRelative(std::string_view path, const PlayerRoots& roots, std::string* relative) {
  if (!roots.IsSet() || path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\') {
    const std::string install = GetMappedInstallRoot();
    if (install.size() < 2 || path.size() <= install.size() ||
        path.compare(0, install.size(), install) != 0 ||
        (path[install.size()] != '/' && path[install.size()] != '\\'))
      return false;
    path.remove_prefix(install.size() + 1);
  }
  std::vector<std::string> kept;
  for (std::string& part : SplitPath(path)) {
    if (part == ".") continue;
    if (part == "..") {
      if (kept.empty()) return false;
      kept.pop_back();
      continue;
    }
    kept.push_back(std::move(part));
  }
  relative->clear();
  for (const std::string& part : kept) *relative = Join(*relative, part);
  return true;
}

const std::string& RootOf(const PlayerRoots& roots, PlayerRootKind kind) {
  switch (kind) {
    case PlayerRootKind::Config:
      return roots.config;
    case PlayerRootKind::Cache:
      return roots.cache;
    case PlayerRootKind::Data:
      break;
  }
  return roots.data;
}

// The player's roots in the order a read looks: the one the name belongs to
// first.
std::vector<const std::string*> ReadOrder(const PlayerRoots& roots, const std::string& relative) {
  const std::string* first = &RootOf(roots, ClassifyPlayerPath(relative));
  std::vector<const std::string*> order{first};
  for (const std::string* root : {&roots.data, &roots.cache, &roots.config})
    if (root != first) order.push_back(root);
  return order;
}

// The path inside a root, spelt as the install spells the elements it has.
std::string InRoot(const std::string& root, const std::string& spelt, bool* exists) {
  return ResolveHost(spelt.empty() || spelt == "." ? root : root + "/" + spelt, exists);
}

// Where a read finds a game path: the first player root that holds it, else
// the install root.
std::string ReadHost(std::string_view path, bool* exists) {
  const PlayerRoots roots = GetPlayerRoots();
  std::string relative;
  if (!PlayerRelative(path, roots, &relative)) return ResolveHost(path, exists);
  bool installed = false;
  std::string spelt =
      ResolveHost(relative.empty() ? std::string_view(".") : std::string_view(relative), &installed);
  for (const std::string* root : ReadOrder(roots, relative)) {
    bool found = false;
    std::string host = InRoot(*root, spelt, &found);
    if (found) {
      if (exists != nullptr) *exists = true;
      return host;
    }
  }
  if (exists != nullptr) *exists = installed;
  // An absolute path stays absolute.
  if (path[0] == '/' || path[0] == '\\') return GetMappedInstallRoot() + (spelt == "." ? "" : "/" + spelt);
  return spelt;
}

// Where a change of a game path happens: the first player root that holds it
// (*exists true), else the root the name belongs to (*exists false). With
// `makeFolders` the root and the folders of the path that the game sees
// (in any root) are created there first.
std::string PlayerHost(const std::string& relative, const PlayerRoots& roots, bool makeFolders,
                       bool* exists) {
  bool installed = false;
  const std::string spelt = ResolveHost(relative.empty() ? "." : relative, &installed);
  for (const std::string* root : ReadOrder(roots, relative)) {
    bool found = false;
    std::string host = InRoot(*root, spelt, &found);
    if (found) {
      *exists = true;
      return host;
    }
  }
  *exists = false;
  const std::string& root = RootOf(roots, ClassifyPlayerPath(relative));
  if (makeFolders) {
    // The root and its missing parents, private to the player.
    for (size_t i = 1; i <= root.size(); ++i) {
      if (i < root.size() && root[i] != '/') continue;
      ::mkdir(root.substr(0, i).c_str(), 0700);
    }
    // Every folder along the path that the game sees somewhere.
    const std::vector<std::string> parts = SplitPath(spelt);
    std::string prefix;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
      prefix = Join(prefix, parts[i]);
      bool here = false;
      const std::string host = InRoot(root, prefix, &here);
      if (here) continue;
      bool seen = false;
      const std::string elsewhere = ReadHost(prefix, &seen);
      struct stat st;
      if (!seen || stat(elsewhere.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) break;
      if (::mkdir(host.c_str(), 0755) != 0 && errno != EEXIST) break;
    }
  }
  return InRoot(root, spelt, nullptr);
}

// Where a write of a path goes.
std::string WriteHost(std::string_view path, bool makeFolders, bool* exists = nullptr) {
  const PlayerRoots roots = GetPlayerRoots();
  std::string relative;
  bool found = false;
  std::string host = PlayerRelative(path, roots, &relative) ? PlayerHost(relative, roots, makeFolders, &found)
                                                            : ResolveHost(path, &found);
  if (exists != nullptr) *exists = found;
  return host;
}

// True when a write of the path goes to a player's root.
bool Mapped(std::string_view path, std::string* relative = nullptr) {
  std::string ignored;
  return PlayerRelative(path, GetPlayerRoots(), relative != nullptr ? relative : &ignored);
}

// A file the game sees elsewhere (the install root) copied to where a write
// of it goes, before it is opened to be changed in place.
bool CopyUp(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat st;
  const int out = fstat(in, &st) == 0 && S_ISREG(st.st_mode)
                      ? ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)
                      : -1;
  bool ok = out >= 0;
  char buffer[65536];
  while (ok) {
    const ssize_t n = ::read(in, buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = ::write(out, buffer, static_cast<size_t>(n)) == n;
  }
  ::close(in);
  if (out >= 0) {
    ok = ::close(out) == 0 && ok;
    if (!ok) ::unlink(to.c_str());
  }
  return ok;
}

}  // namespace

std::string ResolvePath(std::string_view path, bool* exists) {
  return ReadHost(path, exists);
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
  std::string host;
  if (access == Access::Read && disposition == Disposition::OpenExisting) {
    host = ReadHost(path, nullptr);
  } else {
    bool here = false;
    host = WriteHost(path, true, &here);
    // A change in place starts from the file the game sees; a new file
    // replaces it anyway.
    if (!here && disposition != Disposition::CreateAlways && Mapped(path)) {
      bool seen = false;
      const std::string from = ReadHost(path, &seen);
      if (seen && from != host) CopyUp(from, host);
    }
  }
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
  if (fd < 0) {
    g_LastError = errno;
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    g_LastError = S_ISDIR(st.st_mode) ? EISDIR : errno;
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
    if (n < 0) g_LastError = errno;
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
    if (n <= 0) {
      g_LastError = n < 0 ? errno : ENOSPC;
      break;
    }
    done += static_cast<size_t>(n);
  }
  return done;
}

PathPlace ConfinePath(std::string_view path, std::string* inside) {
  if (inside != nullptr) inside->clear();
  bool exists = false;
  const std::string host = ResolveHost(path, &exists);
  if (!exists || host.empty()) return PathPlace::kMissing;
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(host.c_str(), nullptr), &std::free);
  if (real == nullptr) return errno == ENOENT || errno == ENOTDIR ? PathPlace::kMissing : PathPlace::kOutside;
  std::unique_ptr<char, decltype(&std::free)> root(::realpath(".", nullptr), &std::free);
  if (root == nullptr) return PathPlace::kOutside;
  const std::string_view target(real.get());
  std::string_view base(root.get());
  if (base == "/") base = "";
  std::string relative;
  if (target == base) {
    relative = ".";
  } else if (target.size() > base.size() && target.compare(0, base.size(), base) == 0 &&
             target[base.size()] == '/') {
    relative = std::string(target.substr(base.size() + 1));
  } else {
    return PathPlace::kOutside;
  }
  if (inside != nullptr) *inside = std::move(relative);
  return PathPlace::kInside;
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
  std::string host = WriteHost(path, false, &exists);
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
  // A folder the game sees already (in any root) is there.
  if (Mapped(path) && Exists(path)) return false;
  std::string host = WriteHost(path, true);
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
  if (!exists) return false;
  std::string relative;
  if (Mapped(path, &relative)) {
    // Seen only in the install root: a write goes to the player's root.
    bool here = false;
    const std::string target = WriteHost(path, true, &here);
    if (!here) {
      const PlayerRoots roots = GetPlayerRoots();
      const std::string& root = RootOf(roots, ClassifyPlayerPath(relative));
      return ::access(root.c_str(), W_OK) == 0;
    }
    host = target;
  }
  return ::access(host.c_str(), W_OK) == 0;
}

bool DeleteFile(std::string_view path) {
  bool exists = false;
  std::string host = WriteHost(path, false, &exists);
  return exists && ::unlink(host.c_str()) == 0;
}

bool RemoveDirectory(std::string_view path) {
  bool exists = false;
  std::string host = WriteHost(path, false, &exists);
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  return exists && ::rmdir(host.c_str()) == 0;
}

namespace {

std::mutex g_SuffixLock;
std::vector<std::string> g_TestSuffixes;

// Twelve characters from the kernel's random source: 60 bits that another
// writer or an attacker cannot guess.
std::string RandomSuffix() {
  {
    std::lock_guard<std::mutex> guard(g_SuffixLock);
    if (!g_TestSuffixes.empty()) {
      std::string suffix = std::move(g_TestSuffixes.front());
      g_TestSuffixes.erase(g_TestSuffixes.begin());
      return suffix;
    }
  }
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz012345";
  unsigned char bytes[12];
  size_t have = 0;
  while (have < sizeof(bytes)) {
    ssize_t n = getrandom(bytes + have, sizeof(bytes) - have, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<size_t>(n);
  }
  if (have < sizeof(bytes)) {
    // No random source: the clock and a counter still give a name that
    // O_EXCL keeps exclusive.
    static std::atomic<uint64_t> serial{0};
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t mix =
        static_cast<uint64_t>(Nanoseconds(now)) ^ (++serial << 40) ^ static_cast<uint64_t>(getpid());
    for (unsigned char& b : bytes) {
      b = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005ull + 1442695040888963407ull;
    }
  }
  std::string suffix;
  for (unsigned char b : bytes) suffix.push_back(kAlphabet[b & 31]);
  return suffix;
}

// Creates a new temporary file beside the host path; never opens an existing
// entry and never follows a link. -1 when no name could be created.
int CreateTemporaryBeside(const std::string& target, mode_t mode, std::string* name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    *name = target + ".vntmp." + RandomSuffix();
    int fd = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST && errno != EINTR) return -1;
  }
  return -1;
}

}  // namespace

size_t RemoveInterruptedWrites(std::string_view path) {
  const std::string text(path);
  const size_t slash = text.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? std::string() : text.substr(0, slash + 1);
  size_t removed = 0;
  for (const FindData& entry : FindFiles(text + ".vntmp.*")) {
    if (!entry.isDirectory && DeleteFile(folder + entry.name)) ++removed;
  }
  return removed;
}

bool WriteFileAtomically(std::string_view path, const std::function<bool(File& file)>& write) {
  std::string target = WriteHost(path, true);
  mode_t mode = 0644;
  struct stat old;
  bool replacing = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  // A replaced file keeps its permissions, but always stays readable and
  // writable by its owner: a file we could not read would be rebuilt (and
  // written unreadable again) on every start.
  if (replacing) mode = (old.st_mode & 0777) | S_IRUSR | S_IWUSR;
  std::string temporary;
  File file;
  file.m_Fd = CreateTemporaryBeside(target, mode, &temporary);
  if (!file.IsOpen()) {
    g_LastError = errno;
    return false;
  }
  int error = 0;
  auto failed = [&error](int code) {
    if (error == 0) error = code != 0 ? code : EIO;
    return false;
  };
  // The creation mode passes through the umask; a replaced file keeps its own.
  bool ok = !replacing || fchmod(file.m_Fd, mode) == 0 || failed(errno);
  if (ok) {
    g_LastError = 0;
    ok = write(file) || failed(g_LastError);
  }
  ok = ok && (fsync(file.m_Fd) == 0 || failed(errno));
  ok = (::close(file.m_Fd) == 0 || failed(errno)) && ok;
  file.m_Fd = -1;
  ok = ok && (::rename(temporary.c_str(), target.c_str()) == 0 || failed(errno));
  if (!ok) {
    ::unlink(temporary.c_str());
    g_LastError = error;
  }
  return ok;
}

bool WriteFileAtomically(std::string_view path, const void* data, size_t size) {
  if (data == nullptr && size != 0) return false;
  return WriteFileAtomically(path, [&](File& file) { return size == 0 || file.Write(data, size) == size; });
}

void SetTemporarySuffixesForTests(std::vector<std::string> suffixes) {
  std::lock_guard<std::mutex> guard(g_SuffixLock);
  g_TestSuffixes = std::move(suffixes);
}

uint64_t GetFolderListingCountForTests() {
  return g_ListingCount.load(std::memory_order_relaxed);
}

bool RenameFile(std::string_view from, std::string_view to) {
  bool exists = false;
  std::string source = WriteHost(from, false, &exists);
  if (!exists) return false;
  std::string target = WriteHost(to, true);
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
  std::string host = ResolveHost(path, &exists);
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

namespace {

// Adds the matching entries of one host folder that the result does not name
// yet (a player's file hides the install's file of the same name).
void ListMatches(const std::string& folder, std::string_view namePattern, bool skipKnown,
                 std::vector<FindData>& result) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const size_t before = result.size();
  while (struct dirent* entry = readdir(dir)) {
    std::string_view name(entry->d_name);
    if (name.empty() || name[0] == '.') continue;
    if (!MatchWildcard(namePattern, name)) continue;
    if (skipKnown && std::any_of(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(before),
                                 [&](const FindData& known) { return CompareNoCase(known.name, name) == 0; }))
      continue;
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
}

}  // namespace

std::vector<FindData> FindFiles(std::string_view pattern) {
  std::vector<FindData> result;
  size_t cut = pattern.find_last_of("/\\");
  std::string_view folderPart =
      cut == std::string_view::npos ? std::string_view() : pattern.substr(0, cut + 1);
  std::string_view namePattern = cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
  if (namePattern.empty()) return result;

  const PlayerRoots roots = GetPlayerRoots();
  std::string relative;
  if (PlayerRelative(folderPart.empty() ? std::string_view(".") : folderPart, roots, &relative)) {
    // The folder as the game sees it: the player's roots, then the install.
    bool installed = false;
    const std::string spelt = ResolveHost(relative.empty() ? "." : relative, &installed);
    for (const std::string* root : ReadOrder(roots, relative)) {
      bool found = false;
      const std::string folder = InRoot(*root, spelt, &found);
      if (found) ListMatches(folder, namePattern, true, result);
    }
    if (installed) ListMatches(spelt, namePattern, true, result);
    return result;
  }

  bool exists = false;
  std::string folder = folderPart.empty() ? std::string(".") : ResolveHost(folderPart, &exists);
  if (!folderPart.empty() && !exists) return result;
  ListMatches(folder, namePattern, false, result);
  return result;
}

int GetLastError() {
  return g_LastError;
}

void ClearLastError() {
  g_LastError = 0;
}

}  // namespace plat::fs
