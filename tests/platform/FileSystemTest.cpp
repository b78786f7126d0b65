/*
 * Exercises name lookup, file access, wildcard search, atomic replacement and path confinement
 * against real files on disk. Each test that touches the disk starts with a ScopedTempDir and then
 * uses relative names, so that object has to come before the first fixture. Fixtures are made
 * under literal names and then reached through fs calls with other case or backslashes, so a wrong
 * lookup shows up as a missing file or a wrong spelling. Tests that count on a kept folder listing
 * wait after their last fixture change, because a fresh folder is listed again.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "platform/fs/FileSystem.h"

namespace fs = plat::fs;

TEST(FileSystem, ResolverFindsMixedCaseFilesThroughEitherSeparator) {
  vntest::ScopedTempDir dir;
  std::filesystem::create_directories("Data/UI/Shell");
  vntest::WriteText("Data/UI/Shell/Menu.bin", "menu");

  // The odd inputs have fixed results: a doubled slash collapses to one, a leading "./" stays, and
  // a file used as a folder has its own name corrected while the tail "x" counts as missing. The
  // empty path becomes "." but is reported as not existing.
  struct Case {
    const char* path;
    const char* host;
    bool exists;
  } cases[] = {
      {"Data/UI/Shell/Menu.bin", "Data/UI/Shell/Menu.bin", true},
      {"data\\ui\\shell\\menu.BIN", "Data/UI/Shell/Menu.bin", true},
      {"DATA/ui\\Shell//MENU.bin", "Data/UI/Shell/Menu.bin", true},
      {"./data/ui/shell", "./Data/UI/Shell", true},
      // Missing tails keep the case given, so new files are created as named.
      {"data/ui/NewFile.txt", "Data/UI/NewFile.txt", false},
      {"data/Other/NewFile.txt", "Data/Other/NewFile.txt", false},
      {"data/ui/shell/menu.bin/x", "Data/UI/Shell/Menu.bin/x", false},
      {"", ".", false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected answer, so a ResolvePath that leaves the flag unset
    // fails the check below.
    bool exists = !c.exists;
    EXPECT_EQ(fs::ResolvePath(c.path, &exists), c.host) << c.path;
    EXPECT_EQ(exists, c.exists) << c.path;
  }

  fs::File file;
  ASSERT_TRUE(file.Open("DATA\\UI\\SHELL\\MENU.BIN", fs::Access::Read, fs::Disposition::OpenExisting));
  // The file has four bytes, so the zeros left behind them end the string for the comparison.
  char text[8] = {};
  EXPECT_EQ(file.Read(text, sizeof(text)), 4u);
  EXPECT_STREQ(text, "menu");
  // An exact match wins over a case-insensitive one.
  vntest::WriteText("Data/UI/Shell/menu.bin", "lower");
  // Needs a disk that tells case apart: Menu.bin and menu.bin now sit side by side, and each must
  // be found by its own spelling although the folders above are still mis-cased.
  EXPECT_EQ(fs::ResolvePath("data/ui/shell/menu.bin"), "Data/UI/Shell/menu.bin");
  EXPECT_EQ(fs::ResolvePath("data/ui/shell/Menu.bin"), "Data/UI/Shell/Menu.bin");
}

TEST(FileSystem, FileOpenModesAndPositions) {
  vntest::ScopedTempDir dir;
  fs::File file;
  EXPECT_FALSE(file.Open("missing.bin", fs::Access::Read, fs::Disposition::OpenExisting));
  ASSERT_TRUE(file.Open("f.bin", fs::Access::ReadWrite, fs::Disposition::CreateAlways));
  EXPECT_EQ(file.Write("0123456789", 10), 10u);
  EXPECT_EQ(file.Size(), 10);
  // From offset 3 the four-byte read takes "3456" and leaves the position at 7, so the 16-byte
  // read that follows finds only "789" and returns 3.
  ASSERT_TRUE(file.Seek(3));
  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, 4), 4u);
  EXPECT_STREQ(buffer, "3456");
  EXPECT_EQ(file.Read(buffer, 16), 3u);  // short at the end
  file.Close();

  // The size also proves the lookup: had F.BIN not been matched to f.bin, OpenAlways would have
  // made a new, empty file and the size would be 0.
  ASSERT_TRUE(file.Open("F.BIN", fs::Access::Write, fs::Disposition::OpenAlways));
  EXPECT_EQ(file.Size(), 10);  // never truncates
  file.Close();
  ASSERT_TRUE(file.Open("f.bin", fs::Access::Write, fs::Disposition::CreateAlways));
  EXPECT_EQ(file.Size(), 0);
  file.Close();
  std::filesystem::create_directory("folder");
  // POSIX open() accepts a folder for reading, so Open has to refuse it by itself. The object is
  // then left without a file, for which Size() gives -1 rather than 0.
  EXPECT_FALSE(file.Open("folder", fs::Access::Read, fs::Disposition::OpenExisting));
  EXPECT_EQ(file.Size(), -1);
}

TEST(FileSystem, WildcardSearch) {
  vntest::ScopedTempDir dir;
  std::filesystem::create_directories("Data/Levels/sub");
  // The name .hidden.ini is in none of the expected lists although "*" and "*.ini" would match it:
  // a search leaves out names that begin with a dot.
  for (const char* name : {"Data/Levels/One.INI", "Data/Levels/two.ini", "Data/Levels/three.txt",
                           "Data/Levels/.hidden.ini", "Data/Levels/t.ini"}) {
    vntest::WriteText(name, "x");
  }
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  } cases[] = {
      {"data\\levels\\*.ini", {"One.INI", "t.ini", "two.ini"}},
      {"DATA/LEVELS/t??.*", {"two.ini"}},
      {"data/levels/T*.*", {"t.ini", "three.txt", "two.ini"}},
      {"data/levels/*", {"One.INI", "sub", "t.ini", "three.txt", "two.ini"}},
      {"data/levels/one.ini", {"One.INI"}},
      {"data/levels/*.none", {}},
      {"data/nowhere/*.ini", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    for (const fs::FindData& data : fs::FindFiles(c.pattern)) found.push_back(data.name);
    // Sorting makes the check independent of the order in which FindFiles reports entries. It goes
    // by bytes, so upper case comes first and the expected lists must be written that way, with
    // One.INI ahead of t.ini.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.names) << c.pattern;
  }
  // Without a wildcard the pattern names the folder itself, so one entry for "sub" comes back and
  // not its contents.
  std::vector<fs::FindData> sub = fs::FindFiles("data/levels/SUB");
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_TRUE(sub[0].isDirectory);

  // A star may stand for nothing, while a question mark needs one character. The pattern has to
  // use up the whole name: "*.ini" fails on x.ini.bak, and "a*b*c" fails on aXXbYY because no c is
  // left.
  struct Match {
    const char* pattern;
    const char* name;
    bool matches;
  } matches[] = {
      {"*", "", true},      {"*.*", "a.b", true}, {"a*b*c", "aXXbYYc", true}, {"a*b*c", "aXXbYY", false},
      {"?", "", false},     {"*A", "xxa", true},  {"a?c", "ABC", true},       {"*.ini", "x.ini.bak", false},
      {"**x", "abx", true}, {"", "a", false},
  };
  for (const Match& m : matches)
    EXPECT_EQ(fs::MatchWildcard(m.pattern, m.name), m.matches) << m.pattern << " " << m.name;
}

TEST(FileSystem, FolderCreationIsOneLevel) {
  vntest::ScopedTempDir dir;
  EXPECT_TRUE(fs::CreateDirectory("one"));
  EXPECT_FALSE(fs::CreateDirectory("one"));  // already there
  // The parent "two" is missing, so the call must fail without leaving that first level behind.
  EXPECT_FALSE(fs::CreateDirectory("two/levels"));
  EXPECT_FALSE(std::filesystem::exists("two"));
  // The parent is matched to the existing "one" and the trailing separator is ignored; the literal
  // check on one/inner would fail if a second folder named ONE were made.
  EXPECT_TRUE(fs::CreateDirectory("ONE\\inner\\"));
  EXPECT_TRUE(std::filesystem::is_directory("one/inner"));
  EXPECT_TRUE(fs::IsDirectory("One/Inner"));
}

TEST(FileSystem, RenameSameFileTimesAndCurrentDirectory) {
  vntest::ScopedTempDir dir;
  vntest::WriteText("a.bin", "new");
  vntest::WriteText("b.bin", "old");
  EXPECT_TRUE(fs::SameFile("a.bin", "./A.BIN"));
  EXPECT_FALSE(fs::SameFile("a.bin", "b.bin"));
  EXPECT_FALSE(fs::SameFile("a.bin", "c.bin"));

  // Both names are looked up without regard to case. B.bin has to land on the existing b.bin,
  // which is why reading the literal name b.bin gives the new bytes.
  EXPECT_TRUE(fs::RenameFile("A.bin", "B.bin"));  // over the existing target
  EXPECT_EQ(vntest::ReadBytes("b.bin"), std::vector<unsigned char>({'n', 'e', 'w'}));
  EXPECT_FALSE(fs::Exists("a.bin"));
  // The source went away with the first rename, so there is nothing left to move.
  EXPECT_FALSE(fs::RenameFile("a.bin", "c.bin"));
  EXPECT_TRUE(fs::DeleteFile("B.BIN"));
  EXPECT_FALSE(fs::DeleteFile("b.bin"));

  vntest::WriteText("t.bin", "t");
  const uint64_t stamp = 132000000000000000ull;  // a time in 2019
  EXPECT_TRUE(fs::SetLastWriteTime("T.bin", stamp));
  uint64_t read = 0;
  EXPECT_TRUE(fs::GetLastWriteTime("t.bin", &read));
  // The stamp must come back exactly, so neither setting nor reading it may round.
  EXPECT_EQ(read, stamp);
  EXPECT_FALSE(fs::GetLastWriteTime("none.bin", &read));

  std::filesystem::create_directory("Inner");
  EXPECT_TRUE(fs::SetCurrentDirectory("inner"));
  // The folder was entered as "inner", but the reported path carries the spelling on disk.
  EXPECT_EQ(fs::GetCurrentDirectory(), std::filesystem::path(dir.Path()) / "Inner");
  EXPECT_FALSE(fs::SetCurrentDirectory("nowhere"));
}

TEST(FileSystem, CompareNoCaseOrdersAsciiWithoutRegardToCase) {
  EXPECT_EQ(fs::CompareNoCase("abc", "ABC"), 0);
  // A plain byte comparison would give the opposite sign here, as 'B' (66) comes before 'a' (97).
  EXPECT_LT(fs::CompareNoCase("a", "B"), 0);
  EXPECT_GT(fs::CompareNoCase("b", "A"), 0);
  // When one string is the start of the other, the shorter one sorts first, whatever the case.
  EXPECT_LT(fs::CompareNoCase("ab", "abc"), 0);
  EXPECT_GT(fs::CompareNoCase("abc", "AB"), 0);
}

namespace {

std::string ReadText(const std::string& path) {
  std::vector<unsigned char> bytes = vntest::ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Folder listings are only kept once the folder's times lie safely in the
// past; a fixture made a moment ago has to age first.
void LetFoldersSettle() {
  // The wait has to outlast the age at which a listing may be kept; if it is too short, the test
  // that expects a single listing counts more.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
}

}  // namespace

TEST(FileSystem, AtomicWriteNeverFollowsALinkPlantedAtItsTemporaryName) {
  vntest::ScopedTempDir dir;
  vntest::WriteText("victim.txt", "victim");
  vntest::WriteText("Out.bin", "old");
  // The link has to bear the exact name the writer will try: the target's name on disk, ".vntmp."
  // and the suffix set below.
  std::filesystem::create_symlink("victim.txt", "Out.bin.vntmp.planted");
  // The writer's first try lands on the planted link: it must neither write
  // through it nor take it over, and still write the target.
  fs::SetTemporarySuffixesForTests({"planted"});
  // Only one suffix is supplied and its name is occupied, so success means the writer went on to
  // another name.
  ASSERT_TRUE(fs::WriteFileAtomically("OUT.BIN", "new contents", 12));
  EXPECT_EQ(ReadText("victim.txt"), "victim");
  EXPECT_EQ(ReadText("Out.bin"), "new contents");
  EXPECT_FALSE(std::filesystem::is_symlink("Out.bin"));
  EXPECT_TRUE(std::filesystem::is_symlink("Out.bin.vntmp.planted"));
  // The planted link is the only temporary name left, so the writer's own temporary file is gone
  // after the replacement.
  EXPECT_EQ(vntest::TemporaryFiles(), std::vector<std::string>({"Out.bin.vntmp.planted"}));

  // A plain file at the name is not taken over either.
  vntest::WriteText("Out.bin.vntmp.taken", "someone else's");
  fs::SetTemporarySuffixesForTests({"taken"});
  ASSERT_TRUE(fs::WriteFileAtomically("out.bin", "again", 5));
  EXPECT_EQ(ReadText("Out.bin.vntmp.taken"), "someone else's");
  EXPECT_EQ(ReadText("Out.bin"), "again");
}

TEST(FileSystem, AtomicWriteKeepsTheOldFileOnFailureAndItsPermissions) {
  vntest::ScopedTempDir dir;
  vntest::WriteText("keep.bin", "old");
  ASSERT_EQ(chmod("keep.bin", 0640), 0);
  // A strict mask would strip the group's bits from a file made afresh.
  struct RestoreMask {
    // umask() returns the previous mask, which the destructor puts back even when a failed ASSERT
    // leaves the test early. The mask belongs to the whole process and would otherwise affect
    // later tests.
    mode_t old = umask(077);
    ~RestoreMask() { umask(old); }
  } mask;
  // The order matters because all cases rewrite the same file: the failing writer must run first,
  // while keep.bin still holds "old". A writer that returns true without writing is a success and
  // leaves an empty file.
  struct Case {
    const char* what;
    bool (*write)(fs::File& file);
    bool ok;
    const char* contents;
  } cases[] = {
      {"the writer fails",
       [](fs::File& file) {
         file.Write("partial", 7);
         return false;
       },
       false, "old"},
      {"the writer succeeds", [](fs::File& file) { return file.Write("fresh", 5) == 5; }, true, "fresh"},
      {"nothing is written", [](fs::File&) { return true; }, true, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fs::WriteFileAtomically("keep.bin", c.write), c.ok) << c.what;
    EXPECT_EQ(ReadText("keep.bin"), c.contents) << c.what;
    // Neither a failed nor a successful write may leave a temporary file in the folder.
    EXPECT_EQ(vntest::TemporaryFiles(), std::vector<std::string>()) << c.what;
    struct stat st;
    ASSERT_EQ(stat("keep.bin", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << c.what;
  }
  EXPECT_FALSE(fs::WriteFileAtomically("missing/folder.bin", "x", 1));
  // A null buffer with a length above zero is refused.
  EXPECT_FALSE(fs::WriteFileAtomically("keep.bin", nullptr, 1));
}

// A file written over one its owner could not read or write takes the old
// permissions but stays readable and writable by its owner: a cache
// rewritten over an unreadable one would otherwise be unreadable again and
// rebuilt on every start. The failed step's error is kept for the message.
TEST(FileSystem, ARewrittenFileIsAlwaysReadableAndWritableByItsOwner) {
  vntest::ScopedTempDir dir;
  // The expected mode is the old one with the owner's read and write bits added: 0444 | 0600 gives
  // 0644, while 0640 and 0604 already have them and stay as they are.
  const struct {
    mode_t before, after;
  } cases[] = {{0200, 0600}, {0000, 0600}, {0444, 0644}, {0640, 0640}, {0604, 0604}};
  for (const auto& c : cases) {
    // From the second round on this overwrites the file of the round before, which works after
    // modes such as 0000 because the atomic write gave the owner access again.
    vntest::WriteText("cache.bin", "old");
    ASSERT_EQ(chmod("cache.bin", c.before), 0);
    ASSERT_TRUE(fs::WriteFileAtomically("cache.bin", "new", 3)) << std::oct << c.before;
    struct stat st;
    ASSERT_EQ(stat("cache.bin", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, c.after) << std::oct << c.before;
  }
  // Clearing first ensures that the ENOENT below comes from this write and not from an earlier
  // call.
  fs::ClearLastError();
  EXPECT_FALSE(fs::WriteFileAtomically("missing/folder.bin", "x", 1));
  EXPECT_EQ(fs::GetLastError(), ENOENT);
  {
    // Six bytes do not fit under a limit of two, so the write itself fails. The limit ends with
    // this block, and the error is read only afterwards, so it has to survive the clean-up.
    vntest::ScopedFileSizeLimit full(2);
    EXPECT_FALSE(fs::WriteFileAtomically("cache.bin", "longer", 6));
  }
  EXPECT_EQ(fs::GetLastError(), EFBIG);
  fs::File file;
  std::filesystem::create_directory("folder");
  EXPECT_FALSE(file.Open("folder", fs::Access::Read, fs::Disposition::OpenExisting));
  EXPECT_EQ(fs::GetLastError(), EISDIR);
}

TEST(FileSystem, ResolverListsAFolderOnceForRepeatedMisCasedOpens) {
  vntest::ScopedTempDir dir;
  std::filesystem::create_directories("Data/Sub");
  vntest::WriteText("Data/Sub/File.bin", "file");
  // Has to follow the last fixture write, since adding a file renews the folder's time.
  LetFoldersSettle();
  // The counter is a running total that other tests add to, so only the difference means anything.
  uint64_t before = fs::GetFolderListingCountForTests();
  // Only the file name is mis-cased, so Data/Sub is the one folder that needs listing, and that
  // listing must serve all 10000 opens.
  for (int i = 0; i < 10000; ++i) {
    fs::File file;
    ASSERT_TRUE(file.Open("Data/Sub/FILE.BIN", fs::Access::Read, fs::Disposition::OpenExisting));
  }
  EXPECT_EQ(fs::GetFolderListingCountForTests() - before, 1u);

  // A change to the folder is seen at once: the listing is taken again.
  vntest::WriteText("Data/Sub/Other.bin", "other");
  EXPECT_EQ(fs::ResolvePath("Data/Sub/OTHER.bin"), "Data/Sub/Other.bin");
  std::filesystem::remove("Data/Sub/File.bin");
  bool exists = true;
  // With the file removed, the name falls back to the spelling asked for, and the flag, set to
  // true beforehand, must be cleared.
  EXPECT_EQ(fs::ResolvePath("Data/Sub/FILE.BIN", &exists), "Data/Sub/FILE.BIN");
  EXPECT_FALSE(exists);

  // Another folder under the same relative name is not served the old listing.
  vntest::ScopedTempDir other;
  // The second temporary folder is now the current one, so Data/Sub names a different folder; a
  // listing kept by relative path alone would miss Third.bin.
  std::filesystem::create_directories("Data/Sub");
  vntest::WriteText("Data/Sub/Third.bin", "third");
  LetFoldersSettle();
  EXPECT_EQ(fs::ResolvePath("Data/Sub/third.BIN", &exists), "Data/Sub/Third.bin");
  EXPECT_TRUE(exists);
}

TEST(FileSystem, NamesDifferingOnlyInCaseResolveDeterministically) {
  vntest::ScopedTempDir dir;
  std::filesystem::create_directory("Case");
  // In byte order the names run AB, Ab, aB, ab, because capitals come before small letters. All
  // four match AB.TXT, so AB.txt is taken regardless of the order of creation.
  for (const char* name : {"Case/ab.txt", "Case/aB.txt", "Case/AB.txt", "Case/Ab.txt"})
    vntest::WriteText(name, name);
  struct Case {
    const char* path;
    const char* host;
  } cases[] = {
      {"case/AB.TXT", "Case/AB.txt"},  // no exact spelling: first in byte order
      {"case/ab.txt", "Case/ab.txt"},  // the exact spelling wins
      {"Case/Ab.txt", "Case/Ab.txt"},
      {"CASE/aB.txt", "Case/aB.txt"},
  };
  // Must exist before the first lookup to catch its message, which shows the folder as corrected
  // but the file name as asked for.
  vntest::LogCapture log;
  for (bool settled : {false, true}) {  // listed afresh, then from the cache
    if (settled) LetFoldersSettle();
    for (const Case& c : cases) EXPECT_EQ(fs::ResolvePath(c.path), c.host) << c.path << " " << settled;
  }
  EXPECT_TRUE(log.Contains("'Case/AB.TXT' matches 4 entries that differ only in letter case; took 'AB.txt'"))
      << log.Text();
}

TEST(FileSystem, MisCasedAbsolutePathsKeepTheirRoot) {
  vntest::ScopedTempDir dir;
  std::filesystem::create_directories("Data/Sub");
  vntest::WriteText("Data/Sub/File.bin", "file");
  std::string root = dir.Path();
  ASSERT_EQ(root[0], '/');
  // Upper-case the first element too, so the root folder itself is searched.
  std::string shouted = root;
  // Finds the slash that ends the first element: in "/tmp/x" it is at 4, so the loop changes
  // positions 1 to 3 and gives "/TMP/x".
  size_t firstEnd = shouted.find('/', 1);
  for (size_t i = 1; i < firstEnd; ++i)
    shouted[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(shouted[i])));
  // Without a letter to change, the lookups below would prove nothing about the root.
  ASSERT_NE(shouted, root);
  for (bool settled : {false, true}) {
    if (settled) LetFoldersSettle();
    bool exists = false;
    EXPECT_EQ(fs::ResolvePath(shouted + "/DATA/sub/file.BIN", &exists), root + "/Data/Sub/File.bin");
    EXPECT_TRUE(exists);
    // For a file yet to be made, the root and folders are still corrected and only new.bin is kept
    // as given.
    EXPECT_EQ(fs::ResolvePath(shouted + "\\data\\SUB\\new.bin", &exists), root + "/Data/Sub/new.bin");
    EXPECT_FALSE(exists);
  }
  fs::File file;
  EXPECT_TRUE(file.Open(shouted + "/data/sub/FILE.bin", fs::Access::Read, fs::Disposition::OpenExisting));
}

TEST(FileSystem, ConfinedPathsFollowEveryLinkAndStayInsideTheWorkingFolder) {
  vntest::ScopedTempDir dir;
  std::filesystem::create_directories("install/Data/Levels");
  std::filesystem::create_directories("outside");
  vntest::WriteText("install/Data/Levels/A.ini", "a");
  vntest::WriteText("outside/secret.ini", "s");
  std::filesystem::create_directory_symlink(dir.Path() + "/outside", "install/Data/linkdir");
  std::filesystem::create_symlink(dir.Path() + "/outside/secret.ini", "install/linked.ini");
  std::filesystem::create_symlink("Data/Levels/A.ini", "install/alias.ini");
  std::filesystem::create_symlink("gone.ini", "install/dangling.ini");
  // From here on "install" is the boundary, which makes "outside" a sibling beyond it.
  ASSERT_TRUE(fs::SetCurrentDirectory("install"));
  // Has to outlive the table below, which keeps only a pointer to its characters.
  const std::string absolute = dir.Path() + "/outside/secret.ini";

  // What counts is where a path ends up: ".." is fine while the result stays inside, and alias.ini
  // is reported as the file it points to. A link whose target is gone is missing, not inside.
  struct Case {
    const char* path;
    fs::PathPlace place;
    const char* inside;
  } cases[] = {
      {"data\\levels\\a.INI", fs::PathPlace::kInside, "Data/Levels/A.ini"},
      {"alias.ini", fs::PathPlace::kInside, "Data/Levels/A.ini"},
      {"data/levels/../levels/a.ini", fs::PathPlace::kInside, "Data/Levels/A.ini"},
      {"data/linkdir/secret.ini", fs::PathPlace::kOutside, ""},
      {"linked.ini", fs::PathPlace::kOutside, ""},
      {"../outside/secret.ini", fs::PathPlace::kOutside, ""},
      {absolute.c_str(), fs::PathPlace::kOutside, ""},
      {"dangling.ini", fs::PathPlace::kMissing, ""},
      {"data/levels/none.ini", fs::PathPlace::kMissing, ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand to show that an outside or missing path empties the output instead of
    // leaving an old value.
    std::string inside = "stale";
    EXPECT_EQ(fs::ConfinePath(c.path, &inside), c.place) << c.path;
    EXPECT_EQ(inside, c.inside) << c.path;
  }
}
