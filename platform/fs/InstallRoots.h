#pragma once
// Where the game's files live. The install root holds the programs' data
// read-only: the build folder itself, or <prefix>/share/varnholt beside the
// <prefix>/bin the programs were installed to. An installed copy keeps what
// the game writes in the player's roots (the XDG base folders):
//   settings.dat                       $XDG_CONFIG_HOME/varnholt/
//   caches (ini and font caches, .tex, level caches, the map picture, the
//   shader cache)                      $XDG_CACHE_HOME/varnholt/
//   everything else (profiles, best scores, saved edits)
//                                      $XDG_DATA_HOME/varnholt/
// each under the game path it was written as ("data/levels/demo/MapRender.tga"
// becomes $XDG_CACHE_HOME/varnholt/data/levels/demo/MapRender.tga). While the
// player's roots are set, every relative path given to plat::fs is such a game
// path: a write goes to its player root, a read looks in the player's roots
// first and then in the install root (the working folder when the roots were
// set), and a folder search lists both. An absolute path inside the install
// root is taken as the game path it names there; other absolute paths are
// taken as they are.

#include <string>
#include <string_view>

namespace plat::fs {

struct PlayerRoots {
  std::string config;  // settings
  std::string data;    // the player's own files
  std::string cache;   // what can be rebuilt

  bool IsSet() const { return !config.empty() && !data.empty() && !cache.empty(); }
};

// The three roots from $XDG_CONFIG_HOME, $XDG_DATA_HOME and $XDG_CACHE_HOME
// (a variable that is unset, empty or not absolute counts as unset: then
// ~/.config, ~/.local/share and ~/.cache), each with "/varnholt" added. All
// empty when no home folder can be found.
PlayerRoots PlayerRootsFromEnvironment();

// Turns the mapping on (roots set) or off (empty roots: every path is taken
// as given, as in a build folder). Set at start-up, before other threads use
// the file system. The folders are created when the first write needs them.
void SetPlayerRoots(const PlayerRoots& roots);
PlayerRoots GetPlayerRoots();
// The install root the mapping reads from: the working folder when the roots
// were set (empty while they are not).
std::string GetMappedInstallRoot();

enum class PlayerRootKind { Config, Data, Cache };

// Which player root a game path written by the game belongs to (letter case
// and separators do not matter; a temporary of a whole-file write goes where
// its file goes).
PlayerRootKind ClassifyPlayerPath(std::string_view gamePath);

struct InstallLayout {
  std::string programs;    // the folder of the programs
  std::string data;        // the install root: the folder that holds data/
  bool installed = false;  // programs and data in an installed layout
};

// The layout for programs in `programFolder`: a folder that holds data/ is a
// build folder (programs and data together, written in place as ever);
// otherwise, when the installed data folder relative to the programs holds
// data/, an installed copy; otherwise the program folder stands for both.
InstallLayout FindInstallLayout(std::string_view programFolder);

// The installed data folder relative to the programs' folder
// ("../share/varnholt" for the default layout).
std::string_view InstalledDataFromPrograms();

}  // namespace plat::fs
