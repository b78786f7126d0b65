#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/fs/FileSystem.h"

namespace fs = plat::fs;

TEST(FileSystem, ResolverFindsMixedCaseFilesThroughEitherSeparator) {
  vntest::ScopedTempDir dir;
  std::filesystem::create_directories("Data/UI/Shell");
  vntest::WriteText("Data/UI/Shell/Menu.bin", "menu");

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
    bool exists = !c.exists;
    EXPECT_EQ(fs::ResolvePath(c.path, &exists), c.host) << c.path;
    EXPECT_EQ(exists, c.exists) << c.path;
  }

  fs::File file;
  ASSERT_TRUE(file.Open("DATA\\UI\\SHELL\\MENU.BIN", fs::Access::Read, fs::Disposition::OpenExisting));
  char text[8] = {};
  EXPECT_EQ(file.Read(text, sizeof(text)), 4u);
  EXPECT_STREQ(text, "menu");
  // An exact match wins over a case-insensitive one.
  vntest::WriteText("Data/UI/Shell/menu.bin", "lower");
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
  ASSERT_TRUE(file.Seek(3));
  char buffer[16] = {};
  EXPECT_EQ(file.Read(buffer, 4), 4u);
  EXPECT_STREQ(buffer, "3456");
  EXPECT_EQ(file.Read(buffer, 16), 3u);  // short at the end
  file.Close();

  ASSERT_TRUE(file.Open("F.BIN", fs::Access::Write, fs::Disposition::OpenAlways));
  EXPECT_EQ(file.Size(), 10);  // never truncates
  file.Close();
  ASSERT_TRUE(file.Open("f.bin", fs::Access::Write, fs::Disposition::CreateAlways));
  EXPECT_EQ(file.Size(), 0);
  file.Close();
  std::filesystem::create_directory("folder");
  EXPECT_FALSE(file.Open("folder", fs::Access::Read, fs::Disposition::OpenExisting));
  EXPECT_EQ(file.Size(), -1);
}

TEST(FileSystem, WildcardSearch) {
  vntest::ScopedTempDir dir;
  std::filesystem::create_directories("Data/Levels/sub");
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
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.names) << c.pattern;
  }
  std::vector<fs::FindData> sub = fs::FindFiles("data/levels/SUB");
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_TRUE(sub[0].isDirectory);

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
  EXPECT_FALSE(fs::CreateDirectory("two/levels"));
  EXPECT_FALSE(std::filesystem::exists("two"));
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

  std::string temp1 = fs::TemporaryNameBeside("B.BIN"), temp2 = fs::TemporaryNameBeside("b.bin");
  EXPECT_NE(temp1, temp2);
  EXPECT_EQ(temp1.rfind("b.bin", 0), 0u);  // beside the resolved file

  EXPECT_TRUE(fs::RenameFile("A.bin", "B.bin"));  // over the existing target
  EXPECT_EQ(vntest::ReadBytes("b.bin"), std::vector<unsigned char>({'n', 'e', 'w'}));
  EXPECT_FALSE(fs::Exists("a.bin"));
  EXPECT_FALSE(fs::RenameFile("a.bin", "c.bin"));
  EXPECT_TRUE(fs::DeleteFile("B.BIN"));
  EXPECT_FALSE(fs::DeleteFile("b.bin"));

  vntest::WriteText("t.bin", "t");
  const uint64_t stamp = 132000000000000000ull;  // a time in 2019
  EXPECT_TRUE(fs::SetLastWriteTime("T.bin", stamp));
  uint64_t read = 0;
  EXPECT_TRUE(fs::GetLastWriteTime("t.bin", &read));
  EXPECT_EQ(read, stamp);
  EXPECT_FALSE(fs::GetLastWriteTime("none.bin", &read));

  std::filesystem::create_directory("Inner");
  EXPECT_TRUE(fs::SetCurrentDirectory("inner"));
  EXPECT_EQ(fs::GetCurrentDirectory(), std::filesystem::path(dir.Path()) / "Inner");
  EXPECT_FALSE(fs::SetCurrentDirectory("nowhere"));
}

TEST(FileSystem, CompareNoCaseOrdersAsciiWithoutRegardToCase) {
  EXPECT_EQ(fs::CompareNoCase("abc", "ABC"), 0);
  EXPECT_LT(fs::CompareNoCase("a", "B"), 0);
  EXPECT_GT(fs::CompareNoCase("b", "A"), 0);
  EXPECT_LT(fs::CompareNoCase("ab", "abc"), 0);
  EXPECT_GT(fs::CompareNoCase("abc", "AB"), 0);
}
