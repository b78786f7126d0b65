// An installed copy: the install root read-only in the working folder, and
// what the game writes in the player's roots, read back from there first.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ScopedEnvironment.h"
#include "TestSupport.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/InstallRoots.h"

namespace fs = plat::fs;
namespace stdfs = std::filesystem;

namespace {

std::string ReadAll(const std::string& path) {
  const std::vector<unsigned char> bytes = vntest::ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::string ReadGame(std::string_view path) {
  fs::File file;
  if (!file.Open(path, fs::Access::Read, fs::Disposition::OpenExisting)) return "<missing>";
  std::string text(static_cast<size_t>(file.Size()), '\0');
  text.resize(file.Read(text.data(), text.size()));
  return text;
}

// Every file below a folder, relative to it, with its contents.
std::vector<std::string> Tree(const std::string& folder) {
  std::vector<std::string> entries;
  std::error_code error;
  for (const auto& entry : stdfs::recursive_directory_iterator(folder, error)) {
    std::string name = stdfs::relative(entry.path(), folder).string();
    entries.push_back(entry.is_directory() ? name + "/" : name + "=" + ReadAll(entry.path().string()));
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

// A temporary folder with an install root (the working folder while the
// case runs) and the three player's roots, which are set for the case.
class PlayerRootsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Top = m_Dir.Path();
    for (const char* folder :
         {"install/data/levels/demo", "install/data/textures", "install/data/vezuvuriz/dx8"})
      stdfs::create_directories(m_Top + "/" + folder);
    vntest::WriteText(m_Top + "/install/data/Game.ini", "shipped");
    vntest::WriteText(m_Top + "/install/data/levels/demo/demo.ini", "level");
    vntest::WriteText(m_Top + "/install/data/levels/demo/GroundCache.map", "shipped cache");
    stdfs::current_path(m_Top + "/install");
    m_Roots = {m_Top + "/config/varnholt", m_Top + "/share/varnholt", m_Top + "/cache/varnholt"};
    fs::SetPlayerRoots(m_Roots);
    m_Shipped = Tree(m_Top + "/install");
  }
  void TearDown() override {
    fs::SetPlayerRoots({});
    // Nothing is ever written into the install root.
    EXPECT_EQ(Tree(m_Top + "/install"), m_Shipped);
    stdfs::current_path(m_Top);
  }

  vntest::ScopedTempDir m_Dir;
  std::string m_Top;
  fs::PlayerRoots m_Roots;
  std::vector<std::string> m_Shipped;
};

}  // namespace

// Each file the game writes lands in its player root under the game path,
// spelt as the install spells the folders it has, and reads back from there.
TEST_F(PlayerRootsTest, EachWrittenFileGoesToItsRoot) {
  struct Case {
    const char* written;
    const char* folderFirst;  // made with CreateDirectory first, as the game does
    const char* lands;        // below the top folder
  } cases[] = {
      {"settings.dat", nullptr, "config/varnholt/settings.dat"},
      {"Settings.dat.bad", nullptr, "config/varnholt/Settings.dat.bad"},
      {"profiles/Ann/profile.dat", "profiles/Ann", "share/varnholt/profiles/Ann/profile.dat"},
      // An absolute path into the install root is the game path it names there.
      {"INSTALL/profiles/Bob/bob.prf", "INSTALL/profiles/Bob", "share/varnholt/profiles/Bob/bob.prf"},
      {"Data\\BestTimes.his", nullptr, "share/varnholt/data/BestTimes.his"},
      {"data/simstats.dat", nullptr, "share/varnholt/data/simstats.dat"},
      {"data/levels/demo/demo.ini", nullptr, "share/varnholt/data/levels/demo/demo.ini"},
      {"Scr00001.bmp", nullptr, "share/varnholt/Scr00001.bmp"},
      {"data/inicache.bin", nullptr, "cache/varnholt/data/inicache.bin"},
      {"data/fonts/Arial_1.qwf", "data/fonts", "cache/varnholt/data/fonts/Arial_1.qwf"},
      {"data/textures/grass.tex", nullptr, "cache/varnholt/data/textures/grass.tex"},
      {"DATA/Levels/Demo/MapRender.tga", nullptr, "cache/varnholt/data/levels/demo/MapRender.tga"},
      {"data/levels/demo/FuelCoverage.dat", nullptr, "cache/varnholt/data/levels/demo/FuelCoverage.dat"},
      {"data/levels/demo/CollisionData.dat", nullptr, "cache/varnholt/data/levels/demo/CollisionData.dat"},
      {"data/levels/demo/GroundCache.map", nullptr, "cache/varnholt/data/levels/demo/GroundCache.map"},
      {"data/levels/demo/CachedImposters.bin", nullptr,
       "cache/varnholt/data/levels/demo/CachedImposters.bin"},
      {"data/levels/demo/CachedEnvironmentMaps.mob", nullptr,
       "cache/varnholt/data/levels/demo/CachedEnvironmentMaps.mob"},
      {"data/vezuvuriz/dx8/compiled_pc/VShader005-000000000001.bin", "data/vezuvuriz/dx8/compiled_pc",
       "cache/varnholt/data/vezuvuriz/dx8/compiled_pc/VShader005-000000000001.bin"},
  };
  const auto named = [&](std::string path) {
    if (path.rfind("INSTALL/", 0) == 0) path.replace(0, 7, m_Top + "/install");
    return path;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    const std::string written = named(c.written);
    if (c.folderFirst != nullptr) {
      // Each folder along the way, as the game makes them.
      const std::string full = named(c.folderFirst);
      for (size_t slash = full.find('/', 1); slash != std::string::npos || !full.empty();
           slash = full.find('/', slash + 1)) {
        const std::string folder = full.substr(0, slash);
        if (!fs::IsDirectory(folder)) {
          EXPECT_TRUE(fs::CreateDirectory(folder)) << folder;
        }
        if (slash == std::string::npos) break;
      }
    }
    const std::string text = "written as " + written;
    ASSERT_TRUE(fs::WriteFileAtomically(written, text.data(), text.size()));
    EXPECT_EQ(ReadAll(m_Top + "/" + c.lands), text);
    EXPECT_TRUE(fs::Exists(written));
    EXPECT_EQ(ReadGame(written), text);
    EXPECT_EQ(fs::ResolvePath(written), m_Top + "/" + c.lands);
  }

  // Without the player's roots (a build folder) a write lands where it is named.
  fs::SetPlayerRoots({});
  ASSERT_TRUE(fs::WriteFileAtomically("../beside.dat", "b", 1));
  EXPECT_EQ(ReadAll(m_Top + "/beside.dat"), "b");
  EXPECT_EQ(ReadGame("data/inicache.bin"), "<missing>");
}

// A read finds the player's copy first and the install's otherwise; changes
// in place start from the install's copy; a delete takes only the player's.
TEST_F(PlayerRootsTest, ThePlayersCopyHidesTheInstallsUntilItGoes) {
  EXPECT_EQ(ReadGame("data/game.ini"), "shipped");
  EXPECT_EQ(fs::ResolvePath("data/game.ini"), "data/Game.ini");

  fs::File file;
  ASSERT_TRUE(file.Open("data/game.ini", fs::Access::ReadWrite, fs::Disposition::OpenExisting));
  ASSERT_TRUE(file.Seek(2));
  EXPECT_EQ(file.Write("XX", 2), 2u);
  file.Close();
  EXPECT_EQ(ReadAll(m_Top + "/share/varnholt/data/Game.ini"), "shXXped");
  EXPECT_EQ(ReadGame("Data/Game.ini"), "shXXped");
  EXPECT_TRUE(fs::IsWritable("data/Game.ini"));

  // A cache shipped with the install is rebuilt into the cache root.
  EXPECT_TRUE(fs::IsWritable("data/levels/demo/GroundCache.map"));
  ASSERT_TRUE(fs::WriteFileAtomically("data/levels/demo/GroundCache.map", "rebuilt", 7));
  EXPECT_EQ(ReadGame("data/levels/demo/GroundCache.map"), "rebuilt");

  // A folder search sees both roots, each name once.
  ASSERT_TRUE(fs::WriteFileAtomically("data/levels/demo/MapRender.tga", "map", 3));
  std::vector<std::string> names;
  for (const fs::FindData& found : fs::FindFiles("data/levels/demo/*")) names.push_back(found.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"GroundCache.map", "MapRender.tga", "demo.ini"}));

  // A folder the install has is there already; a new one is the player's.
  EXPECT_FALSE(fs::CreateDirectory("data/levels"));
  EXPECT_TRUE(fs::CreateDirectory("profiles"));
  EXPECT_TRUE(stdfs::is_directory(m_Top + "/share/varnholt/profiles"));
  EXPECT_TRUE(fs::RemoveDirectory("profiles"));
  EXPECT_FALSE(fs::RemoveDirectory("data/levels"));

  EXPECT_TRUE(fs::DeleteFile("data/levels/demo/GroundCache.map"));
  EXPECT_EQ(ReadGame("data/levels/demo/GroundCache.map"), "shipped cache");
  EXPECT_FALSE(fs::DeleteFile("data/levels/demo/GroundCache.map"));
  EXPECT_TRUE(fs::DeleteFile("data/Game.ini"));
  EXPECT_EQ(ReadGame("data/Game.ini"), "shipped");

  // A rename moves the player's file; an install file cannot be moved.
  ASSERT_TRUE(fs::WriteFileAtomically("settings.dat", "s", 1));
  EXPECT_TRUE(fs::RenameFile("settings.dat", "settings.dat.bad"));
  EXPECT_EQ(ReadAll(m_Top + "/config/varnholt/settings.dat.bad"), "s");
  EXPECT_FALSE(fs::RenameFile("data/Game.ini", "data/Old.ini"));

  // What an interrupted write left in a player's root is found and removed.
  vntest::WriteText(m_Top + "/config/varnholt/settings.dat.vntmp.abc", "half");
  EXPECT_EQ(fs::RemoveInterruptedWrites("settings.dat"), 1u);
  EXPECT_FALSE(stdfs::exists(m_Top + "/config/varnholt/settings.dat.vntmp.abc"));
}

TEST(PlayerRoots, TheRootsFollowTheBaseFolderVariables) {
  vntest::ScopedEnvironment saved({"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"});
  struct Case {
    const char* config;  // null: unset
    const char* data;
    const char* cache;
    fs::PlayerRoots roots;
  } cases[] = {
      {"/x/conf", "/x/data/", "/x/cache", {"/x/conf/varnholt", "/x/data/varnholt", "/x/cache/varnholt"}},
      {nullptr,
       nullptr,
       nullptr,
       {"/home/p/.config/varnholt", "/home/p/.local/share/varnholt", "/home/p/.cache/varnholt"}},
      // Empty or relative values are not used.
      {"",
       "relative/data",
       "/x/cache",
       {"/home/p/.config/varnholt", "/home/p/.local/share/varnholt", "/x/cache/varnholt"}},
  };
  setenv("HOME", "/home/p", 1);
  for (const Case& c : cases) {
    const std::pair<const char*, const char*> variables[] = {
        {"XDG_CONFIG_HOME", c.config}, {"XDG_DATA_HOME", c.data}, {"XDG_CACHE_HOME", c.cache}};
    for (const auto& [name, value] : variables) {
      if (value != nullptr) {
        setenv(name, value, 1);
      } else {
        unsetenv(name);
      }
    }
    const fs::PlayerRoots roots = fs::PlayerRootsFromEnvironment();
    EXPECT_EQ(roots.config, c.roots.config);
    EXPECT_EQ(roots.data, c.roots.data);
    EXPECT_EQ(roots.cache, c.roots.cache);
  }
}

TEST(PlayerRoots, TheInstallRootIsFoundFromThePrograms) {
  vntest::ScopedTempDir dir;
  const std::string top = stdfs::canonical(dir.Path()).string();
  const std::string installed = "prefix/" + std::string(fs::InstalledDataFromPrograms()).substr(3);
  for (const std::string& folder :
       std::vector<std::string>{"build/data", "prefix/bin", installed + "/data", "bare"})
    stdfs::create_directories(top + "/" + folder);
  struct Case {
    const char* programs;
    std::string data;
    bool installed;
  } cases[] = {
      {"build", top + "/build", false},
      {"prefix/bin", top + "/" + installed, true},
      {"bare", top + "/bare", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.programs);
    const fs::InstallLayout layout = fs::FindInstallLayout(top + "/" + c.programs);
    EXPECT_EQ(layout.programs, top + "/" + c.programs);
    EXPECT_EQ(layout.data, c.data);
    EXPECT_EQ(layout.installed, c.installed);
  }
}
