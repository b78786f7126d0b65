/*
 * Checks the settings registry in plat::registry, both through its calls and through the exact
 * text of the file it keeps. A case first creates or opens a key, then sets and reads values
 * through that key; several cases also write or read the store file directly to see what the
 * registry makes of it. The store's place comes from XDG_CONFIG_HOME, or from HOME when that is of
 * no use, so the environment is shared state that must be set before the first registry call and
 * put back afterwards.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/registry/Registry.h"

namespace reg = plat::registry;

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The old value is copied before the change, because the pointer getenv returns may not survive
  // a setenv. A null value removes the variable, which is not the same as setting it to an empty
  // string.
  ScopedEnv(const char* name, const char* value) : m_Name(name) {
    if (const char* old = std::getenv(name)) m_Old = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // A variable that did not exist before is removed again, not left behind empty.
  ~ScopedEnv() {
    if (m_Old) {
      setenv(m_Name.c_str(), m_Old->c_str(), 1);
    } else {
      unsetenv(m_Name.c_str());
    }
  }

 private:
  std::string m_Name;
  std::optional<std::string> m_Old;
};

// Each test gets a new fixture and with it a new temporary folder, so no keys carry over from one
// case to the next.
class RegistryTest : public ::testing::Test {
 protected:
  vntest::ScopedTempDir m_Dir;
  // Must stay declared after m_Dir: its initialiser reads that path, and members are destroyed in
  // reverse, so the variable is restored before the folder goes.
  ScopedEnv m_Config{"XDG_CONFIG_HOME", (m_Dir.Path() + "/config").c_str()};
};

}  // namespace

TEST_F(RegistryTest, InstallFolderRoundTripsThroughAnySpellingOfTheKey) {
  EXPECT_EQ(reg::GetStoreFile(), m_Dir.Path() + "/config/varnholt/registry.txt");
  reg::Key key;
  // Opening never creates here: the new store has no such key yet, so only the CreateKey that
  // follows succeeds.
  EXPECT_FALSE(reg::OpenKey("Software\\QuorlwickGames\\Varnholt\\", &key));
  ASSERT_TRUE(reg::CreateKey("Software\\QuorlwickGames\\Varnholt\\", &key));
  // Creating a key is enough to put the store on disk, before any value is set.
  EXPECT_TRUE(std::filesystem::exists(reg::GetStoreFile()));
  ASSERT_TRUE(reg::SetString(key, "InstallDirectory", "/opt/varnholt"));
  reg::CloseKey(&key);
  EXPECT_FALSE(key.IsOpen());

  // The spellings vary the case, the kind of slash, and leading, doubled and trailing separators.
  // All must reach the one key, whose Path() keeps the spelling it was created with.
  for (const char* spelling : {"Software\\QuorlwickGames\\Varnholt\\", "software/quorlwickgames/VARNHOLT",
                               "\\Software\\\\QuorlwickGames\\Varnholt"}) {
    reg::Key again;
    ASSERT_TRUE(reg::OpenKey(spelling, &again)) << spelling;
    EXPECT_EQ(again.Path(), "Software\\QuorlwickGames\\Varnholt");
    std::string value;
    EXPECT_TRUE(reg::GetString(again, "installdirectory", &value)) << spelling;
    EXPECT_EQ(value, "/opt/varnholt");
  }
  // A second create opens the existing key and keeps its values.
  reg::Key created;
  ASSERT_TRUE(reg::CreateKey("SOFTWARE\\QuorlwickGames\\Varnholt", &created));
  std::string value;
  EXPECT_TRUE(reg::GetString(created, "InstallDirectory", &value));
  EXPECT_FALSE(reg::OpenKey("Software\\QuorlwickGames", &created));  // parents are keys of their own
  // A path made only of separators has no named part, so there is no key to create.
  EXPECT_FALSE(reg::CreateKey("\\\\", &created));
}

TEST_F(RegistryTest, ValuesKeepTheirTypeAndTheirLastWrite) {
  reg::Key key;
  ASSERT_TRUE(reg::CreateKey("Software\\Test", &key));
  ASSERT_TRUE(reg::SetDword(key, "Count", 42));
  // The second write differs only in case and must replace the first. It is also the largest
  // 32-bit number, so a signed or narrower conversion on the way would show.
  ASSERT_TRUE(reg::SetDword(key, "COUNT", 0xFFFFFFFFu));
  ASSERT_TRUE(reg::SetString(key, "Name", "first"));
  ASSERT_TRUE(reg::SetString(key, "name", "second"));

  uint32_t number = 0;
  std::string text;
  EXPECT_TRUE(reg::GetDword(key, "count", &number));
  EXPECT_EQ(number, 0xFFFFFFFFu);
  EXPECT_TRUE(reg::GetString(key, "Name", &text));
  EXPECT_EQ(text, "second");
  EXPECT_FALSE(reg::GetString(key, "Count", &text));  // a number is not a string
  EXPECT_FALSE(reg::GetDword(key, "Name", &number));
  EXPECT_FALSE(reg::GetDword(key, "Missing", &number));

  // A value can change its type.
  ASSERT_TRUE(reg::SetString(key, "Count", "many"));
  EXPECT_FALSE(reg::GetDword(key, "Count", &number));
  EXPECT_TRUE(reg::GetString(key, "Count", &text));
  EXPECT_EQ(text, "many");

  // A key that was never opened refuses both writes and reads.
  reg::Key closed;
  EXPECT_FALSE(reg::SetString(closed, "x", "y"));
  EXPECT_FALSE(reg::GetString(closed, "x", &text));
}

TEST_F(RegistryTest, AnyTextSurvivesTheStoreFile) {
  reg::Key key;
  // Brackets and equals signs are the store's own syntax, as in "[key]" and "sz:name=value", so
  // names holding them only come back if they are escaped.
  ASSERT_TRUE(reg::CreateKey("Software\\Odd]Key=", &key));
  const std::string texts[] = {
      "C:\\Games\\Varnholt\\", "two\nlines\r\n", "a=b", "[not a key]", "", "trailing\\"};
  for (size_t i = 0; i < std::size(texts); ++i) {
    std::string name = "v=" + std::to_string(i) + "]\\";
    ASSERT_TRUE(reg::SetString(key, name, texts[i]));
  }
  reg::Key again;
  ASSERT_TRUE(reg::OpenKey("Software\\Odd]Key=", &again));
  for (size_t i = 0; i < std::size(texts); ++i) {
    // Preset to something else, so that the empty text in the list must really be read and cannot
    // pass by default.
    std::string value = "unset";
    EXPECT_TRUE(reg::GetString(again, "v=" + std::to_string(i) + "]\\", &value)) << i;
    EXPECT_EQ(value, texts[i]) << i;
  }
}

TEST_F(RegistryTest, ADamagedStoreIsKeptAsideAndTheDefaultsApply) {
  // In the file the key's backslash is doubled, so this text names Software\Game.
  const std::string good = "[Software\\\\Game]\ndword:Good=7\nsz:Text=ok\n";
  // Apart from the first, each case adds one bad line to the good store. The first drops the last
  // four characters, which leaves "sz:Text" with no equals sign. The big number is above
  // 4294967295, the most a dword holds.
  struct Case {
    const char* what;
    std::string content;
  } cases[] = {
      {"cut mid-line", good.substr(0, good.size() - 4)},
      {"a value before any key", "sz:Orphan=before any key\n" + good},
      {"a garbage line", good + "garbage line\n"},
      {"a number too big", good + "dword:Big=99999999999\n"},
      {"a number with letters", good + "dword:Word=12x\n"},
      {"a negative number", good + "dword:Word=-1\n"},
      {"an unknown type", good + "qword:Other=1\n"},
      {"an empty key", good + "[\\\\]\n"},
  };
  std::string store = reg::GetStoreFile();
  std::filesystem::create_directories(std::filesystem::path(store).parent_path());
  for (const Case& c : cases) {
    // Clears the copy kept in the round before, so the size check below sees this round's file.
    std::filesystem::remove(store + ".bad");
    vntest::WriteText(store, c.content);
    vntest::LogCapture log;
    reg::Key key;
    EXPECT_FALSE(reg::OpenKey("Software\\Game", &key)) << c.what;
    EXPECT_TRUE(log.Contains("is damaged; kept as '" + store + ".bad', the defaults apply")) << c.what;
    EXPECT_EQ(vntest::ReadBytes(store + ".bad").size(), c.content.size()) << c.what;
    // The next change starts from the defaults and does not bring the damage back.
    ASSERT_TRUE(reg::CreateKey("Software\\Game", &key)) << c.what;
    uint32_t number = 0;
    // "Good=7" was a valid line in the damaged file, yet it is gone too: one bad line discards the
    // whole store.
    EXPECT_FALSE(reg::GetDword(key, "Good", &number)) << c.what;
    ASSERT_TRUE(reg::SetDword(key, "Good", 8)) << c.what;
  }
  // A whole store is read as written.
  vntest::WriteText(store, good);
  // Removed so that the last check proves a whole store is not set aside.
  std::filesystem::remove(store + ".bad");
  reg::Key key;
  ASSERT_TRUE(reg::OpenKey("Software\\Game", &key));
  uint32_t number = 0;
  std::string text;
  EXPECT_TRUE(reg::GetDword(key, "Good", &number));
  EXPECT_EQ(number, 7u);
  EXPECT_TRUE(reg::GetString(key, "Text", &text));
  EXPECT_EQ(text, "ok");
  EXPECT_FALSE(std::filesystem::exists(store + ".bad"));
}

TEST_F(RegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
  reg::Key key;
  ASSERT_TRUE(reg::CreateKey("Software\\Shared", &key));
  // Both children start from the same moment, each setting its own values.
  int go[2];
  // The pipe is a starting gate: nothing is written to it, and a read on it blocks until every
  // copy of the write end is closed.
  ASSERT_EQ(pipe(go), 0);
  pid_t children[2];
  for (int child = 0; child < 2; ++child) {
    children[child] = fork();
    ASSERT_GE(children[child], 0);
    if (children[child] == 0) {
      char byte;
      // The child inherited a write end as well; while it stayed open, the read below would never
      // reach end of file.
      close(go[1]);
      if (read(go[0], &byte, 1) != 0) _exit(3);
      bool ok = true;
      for (uint32_t i = 0; i < 200; ++i) {
        // The call stands before "&& ok" so that later values are still written after one has
        // failed.
        ok = reg::SetDword(key, "v" + std::to_string(child) + "_" + std::to_string(i), i) && ok;
      }
      // _exit skips destructors, so a child does not delete the temporary folder the parent is
      // still using.
      _exit(ok ? 0 : 1);
    }
  }
  close(go[0]);
  close(go[1]);  // end of file: both children start
  for (pid_t child : children) {
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // This process sees what the others wrote, without reopening anything.
  int present = 0;
  for (int child = 0; child < 2; ++child) {
    for (uint32_t i = 0; i < 200; ++i) {
      // 9999 lies outside the 0 to 199 that the children write, so a leftover cannot count as a
      // match.
      uint32_t value = 9999;
      if (reg::GetDword(key, "v" + std::to_string(child) + "_" + std::to_string(i), &value) && value == i)
        ++present;
    }
  }
  EXPECT_EQ(present, 400);
  // And its own next change keeps them.
  ASSERT_TRUE(reg::SetString(key, "Mine", "yes"));
  // Reads the file itself: values from both children must stand beside the parent's own after its
  // write.
  std::vector<unsigned char> bytes = vntest::ReadBytes(reg::GetStoreFile());
  std::string text(bytes.begin(), bytes.end());
  EXPECT_NE(text.find("dword:v0_199=199\n"), std::string::npos);
  EXPECT_NE(text.find("dword:v1_0=0\n"), std::string::npos);
  EXPECT_NE(text.find("sz:Mine=yes\n"), std::string::npos);
}

// Does not use the fixture, which would set XDG_CONFIG_HOME and so hide the fallback.
TEST(Registry, StoreFolderFallsBackToTheHomeFolder) {
  vntest::ScopedTempDir dir;
  ScopedEnv home("HOME", dir.Path().c_str());
  {
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    EXPECT_EQ(reg::GetStoreFile(), dir.Path() + "/.config/varnholt/registry.txt");
    reg::Key key;
    ASSERT_TRUE(reg::CreateKey("Software\\Test", &key));  // creates ~/.config/varnholt
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/.config/varnholt/registry.txt"));
  }
  {
    ScopedEnv config("XDG_CONFIG_HOME", "relative/path");  // not absolute: ignored
    EXPECT_EQ(reg::GetStoreFile(), dir.Path() + "/.config/varnholt/registry.txt");
  }
}

// A store that is there but cannot be read or written still holds the
// user's settings: a session that changes a value leaves it exactly as it
// was and says why, instead of saving a store with only the new value.
TEST_F(RegistryTest, AStoreThatCannotBeReadOrWrittenIsLeftAsItWas) {
  const std::string content =
      "[Software\\\\QuorlwickGames\\\\Varnholt]\nsz:InstallDirectory=/opt/varnholt\nsz:Language=Deutsch\n"
      "dword:PlayerRank=4\n";
  const std::string store = reg::GetStoreFile();
  const std::string folder = std::filesystem::path(store).parent_path();
  struct Case {
    const char* what;
    // Runs after the content is written, and damages access to the store rather than its text.
    std::function<void()> spoil;
    bool needsOrdinaryUser;  // the owner of every file reads it anyway
    std::string line;
  } cases[] = {
      {"the store is a folder",
       [&] {
         std::filesystem::remove(store);
         std::filesystem::create_directory(store);
       },
       false, "the settings store '" + store + "' cannot be read (Is a directory); the defaults apply"},
      {"the store cannot be read", [&] { std::filesystem::permissions(store, std::filesystem::perms::none); },
       true, "the settings store '" + store + "' cannot be read (Permission denied)"},
      {"the lock is a folder", [&] { std::filesystem::create_directory(store + ".lock"); }, false,
       "the settings store's lock '" + store + ".lock' cannot be taken (Is a directory)"},
      {"the disk is full", [] {}, false, "the settings store '" + store + "' cannot be written (File too large)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Root ignores permission bits, so the file would be readable and the expected failure would
    // not come.
    if (c.needsOrdinaryUser && geteuid() == 0) continue;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    vntest::WriteText(store, content);
    c.spoil();
    // Noted before the registry is used, since a store turned into a folder has no content to
    // compare afterwards.
    const bool isFolder = std::filesystem::is_directory(store);
    vntest::LogCapture log;
    {
      // The limit ends with this block, before the checks. Ten bytes is less than the store needs,
      // so its write fails with "File too large".
      std::optional<vntest::ScopedFileSizeLimit> full;
      if (std::string(c.what) == "the disk is full") full.emplace(10);
      reg::Key key;
      // Either step may be the one that fails, depending on the case; what counts is that the
      // change as a whole is not reported as made.
      bool changed = reg::CreateKey("Software\\QuorlwickGames\\Varnholt", &key) &&
                     reg::SetString(key, "InstallDirectory", "/home/player/varnholt");
      EXPECT_FALSE(changed);
    }
    EXPECT_TRUE(log.Contains(c.line)) << log.Text();
    EXPECT_EQ(std::filesystem::is_directory(store), isFolder);
    // Gives back read access taken by the permission case, so the content can be compared.
    std::filesystem::permissions(store, std::filesystem::perms::owner_all);
    if (!isFolder) {
      const std::vector<unsigned char> after = vntest::ReadBytes(store);
      EXPECT_EQ(std::string(after.begin(), after.end()), content);
    }
    // A store that cannot be read is not treated as a damaged one, so nothing is set aside.
    EXPECT_FALSE(std::filesystem::exists(store + ".bad"));
    EXPECT_TRUE(vntest::TemporaryFiles(folder).empty());
    std::filesystem::remove_all(store + ".lock");
  }
}
