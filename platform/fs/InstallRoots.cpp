/*
 * Works out where the program finds its data and where the player's files go, and sorts a game
 * path into one of three writable roots. The roots are built from environment variables, with the
 * home folder as fallback, and SetPlayerRoots stores them together with the working folder of that
 * moment. One mutex guards these stored values, and the getters return copies. Path classification
 * and the install layout search use none of that state, so they do not depend on the roots being
 * set.
 */
#include "platform/fs/InstallRoots.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

#ifndef VN_DATA_FROM_PROGRAMS
// FindInstallLayout appends this after the programs folder and a slash, so it has to be a relative
// path.
#define VN_DATA_FROM_PROGRAMS "../share/varnholt"
#endif

namespace plat::fs {
namespace {

std::mutex g_RootsLock;
PlayerRoots g_Roots;
std::string g_InstallRoot;

// A relative HOME counts as missing, and the user's passwd entry is used instead. An empty result
// leaves BaseFolder without a fallback.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    struct passwd* entry = getpwuid(getuid());
    home = entry != nullptr ? entry->pw_dir : nullptr;
  }
  return home != nullptr && home[0] == '/' ? std::string(home) : std::string();
}

std::string BaseFolder(const char* variable, const std::string& home, const char* fallback) {
  const char* value = std::getenv(variable);
  std::string base;
  if (value != nullptr && value[0] == '/') {
    base = value;
  } else if (!home.empty()) {
    base = home + fallback;
  } else {
    return std::string();
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // A lone "/" survives the trimming, so it is joined without a second slash; "/tmp/x//" gives
  // "/tmp/x/varnholt".
  return base == "/" ? "/varnholt" : base + "/varnholt";
}

// Folds the case of `text` alone, so `end` must already be lower case, as the tables below are.
bool EndsWithNoCase(std::string_view text, std::string_view end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    const auto a = static_cast<unsigned char>(text[text.size() - end.size() + i]);
    if (std::tolower(a) != static_cast<unsigned char>(end[i])) return false;
  }
  return true;
}

bool EqualsNoCase(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() && EndsWithNoCase(text, lower);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Names of the caches the game rebuilds when they are missing.
constexpr std::string_view kCacheNames[] = {
    "inicache.bin",      "maprender.tga",       "fuelcoverage.dat",
    "collisiondata.dat", "cachedimposters.bin", "cachedenvironmentmaps.mob",
};
// Endings of cache files: converted textures, rendered texture fonts and
// ground caches.
constexpr std::string_view kCacheEndings[] = {".tex", ".qwf", ".map"};
// Folders that hold nothing but caches: the linked shaders.
constexpr std::string_view kCacheFolders[] = {"compiled_pc"};

}  // namespace

PlayerRoots PlayerRootsFromEnvironment() {
  const std::string home = HomeFolder();
  PlayerRoots roots;
  roots.config = BaseFolder("XDG_CONFIG_HOME", home, "/.config");
  roots.data = BaseFolder("XDG_DATA_HOME", home, "/.local/share");
  roots.cache = BaseFolder("XDG_CACHE_HOME", home, "/.cache");
  // One missing root discards the other two, so callers get a full set or an empty one.
  if (!roots.IsSet()) return PlayerRoots{};
  return roots;
}

void SetPlayerRoots(const PlayerRoots& roots) {
  std::string install;
  if (roots.IsSet()) {
    // getcwd allocates the buffer here, hence the free. If it fails, the install root is stored
    // empty.
    std::unique_ptr<char, decltype(&std::free)> current(::getcwd(nullptr, 0), &std::free);
    if (current != nullptr) install = current.get();
  }
  std::lock_guard<std::mutex> guard(g_RootsLock);
  g_Roots = roots.IsSet() ? roots : PlayerRoots{};
  g_InstallRoot = install;
}

std::string GetMappedInstallRoot() {
  std::lock_guard<std::mutex> guard(g_RootsLock);
  return g_InstallRoot;
}

PlayerRoots GetPlayerRoots() {
  std::lock_guard<std::mutex> guard(g_RootsLock);
  return g_Roots;
}

PlayerRootKind ClassifyPlayerPath(std::string_view gamePath) {
  // Split into elements; the last one without a whole-file write's
  // temporary suffix.
  std::string_view elements[64];
  size_t count = 0;
  size_t start = 0;
  // Runs one step past the end so that the final element is closed too. Leading or doubled
  // separators add no element.
  for (size_t i = 0; i <= gamePath.size(); ++i) {
    if (i < gamePath.size() && gamePath[i] != '/' && gamePath[i] != '\\') continue;
    if (i > start && count < std::size(elements)) elements[count++] = gamePath.substr(start, i - start);
    start = i + 1;
  }
  if (count == 0) return PlayerRootKind::Data;
  std::string_view last = elements[count - 1];
  if (const size_t temporary = last.find(".vntmp."); temporary != std::string_view::npos)
    last = last.substr(0, temporary);

  // Settings count at the top level alone: "settings.dat.bak" is Config, while "data/settings.dat"
  // falls through to Data.
  if (count == 1 && (EqualsNoCase(last, "settings.dat") ||
                     (last.size() > 13 && EqualsNoCase(last.substr(0, 13), "settings.dat.")))) {
    return PlayerRootKind::Config;
  }
  for (std::string_view name : kCacheNames)
    if (EqualsNoCase(last, name)) return PlayerRootKind::Cache;
  for (std::string_view ending : kCacheEndings)
    if (last.size() > ending.size() && EndsWithNoCase(last, ending)) return PlayerRootKind::Cache;
  // A cache folder matches at any depth, so "data/compiled_pc/a.bin" is Cache whatever the file is
  // called.
  for (size_t i = 0; i < count; ++i) {
    const std::string_view element = i + 1 == count ? last : elements[i];
    for (std::string_view folder : kCacheFolders)
      if (EqualsNoCase(element, folder)) return PlayerRootKind::Cache;
  }
  return PlayerRootKind::Data;
}

std::string_view InstalledDataFromPrograms() {
  return VN_DATA_FROM_PROGRAMS;
}

InstallLayout FindInstallLayout(std::string_view programFolder) {
  InstallLayout layout;
  layout.programs = std::string(programFolder);
  layout.data = layout.programs;
  // Data beside the programs is tested first, so a build folder wins even when an installed copy
  // also exists.
  if (layout.programs.empty() || IsFolder(layout.programs + "/data")) return layout;
  const std::string installed = layout.programs + "/" + std::string(InstalledDataFromPrograms());
  if (!IsFolder(installed + "/data")) return layout;
  // The folder as a clean absolute path, for the log and the settings store.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(installed.c_str(), nullptr), &std::free);
  layout.data = real != nullptr ? std::string(real.get()) : installed;
  layout.installed = true;
  return layout;
}

}  // namespace plat::fs
