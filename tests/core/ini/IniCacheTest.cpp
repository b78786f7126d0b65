/*
 * Checks the cache that keeps parsed ini files in one binary file, data/inicache.bin. Load takes
 * that file if its image is whole, reads again the ini files newer than it, and falls back to
 * reading all of them when the image is damaged or absent; it returns true when the cache file was
 * written. The tests therefore set file times by hand, because those decide what is read. Expected
 * images are built byte by byte here, apart from the cache's own writer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/ini/IniCache.h"
#include "platform/fs/FileSystem.h"

namespace {

using vntest::ReadBytes;
using vntest::ScopedTempDir;
using vntest::WriteBytes;
using vntest::WriteText;

using Bytes = std::vector<unsigned char>;

constexpr uint64_t kSecond = 10000000;  // file times count 100 ns

// A failed ASSERT leaves only this helper, not the calling test, which carries on with the file's
// old time.
void SetTime(const char* path, uint64_t time) {
  ASSERT_TRUE(plat::fs::SetLastWriteTime(path, time)) << path;
}

// EXPECT is used because ASSERT cannot return from a function with a result. On failure the time
// is 0.
uint64_t GetTime(const char* path) {
  uint64_t time = 0;
  EXPECT_TRUE(plat::fs::GetLastWriteTime(path, &time)) << path;
  return time;
}

// Looks the entry up without creating it, and returns a marker naming the level that was missing,
// so a failed comparison tells where it broke off. Names are given in capitals, as the cache
// stores them.
std::string Value(const CIniCache& cache, const char* file, const char* section, const char* key) {
  auto f = cache.GetFiles().find(file);
  if (f == cache.GetFiles().end()) return "<no file>";
  auto s = f->second.find(section);
  if (s == f->second.end()) return "<no section>";
  auto k = s->second.find(key);
  return k == s->second.end() ? "<no key>" : k->second;
}

// Lowest byte first, whatever the machine: 14 becomes 0E 00 00 00.
void PutU32(Bytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// The stored length counts the NUL: "FIRE" has length 5 and takes 4 + 5 = 9 bytes. A length of
// zero therefore never occurs in a good image.
void PutString(Bytes& out, const std::string& text) {
  PutU32(out, static_cast<uint32_t>(text.size() + 1));
  out.insert(out.end(), text.begin(), text.end());
  out.push_back(0);
}

// The image of one file with one section holding one key.
Bytes OneKeyImage() {
  // The damage cases further down rely on these offsets: 0 version, 1 file count, 5 length of the
  // file name, 9 the name with its NUL at 22, 23 section count, 27 length and text of "FIRE", 36
  // key count. The image is 59 bytes long. Changing a name here moves everything behind it.
  Bytes image{1};
  PutU32(image, 1);
  PutString(image, "DATA/GAME.INI");
  PutU32(image, 1);
  PutString(image, "FIRE");
  PutU32(image, 1);
  PutString(image, "SPREAD");
  PutString(image, "0.5");
  return image;
}

}  // namespace

TEST(IniCache, ImageLayoutIsCapitalisedNamesInKeyOrder) {
  ScopedTempDir dir;
  plat::fs::CreateDirectory("data");
  WriteText("data/Game.ini", "[Fire]\r\nSpread = 0.5\r\nSPREAD = 1\r\n");
  CIniCache cache;
  cache.LoadIniFile("data/Game.ini");
  std::vector<uint8_t> image;
  ASSERT_TRUE(cache.Serialize(image));
  Bytes expected = OneKeyImage();
  EXPECT_EQ(Bytes(image.begin(), image.end()), expected);

  CIniCache back;
  // Deserialize expects the bytes behind the version byte, so that one is skipped.
  ASSERT_TRUE(back.Deserialize(std::span<const uint8_t>(image).subspan(1)));
  EXPECT_EQ(back.GetFiles(), cache.GetFiles());
  EXPECT_EQ(MakeUpper("data/Sub/a-b_c.ini"), "DATA/SUB/A-B_C.INI");
}

TEST(IniCache, FirstStartWritesSecondLeavesItAndAChangedFileIsReadAlone) {
  ScopedTempDir dir;
  plat::fs::CreateDirectory("data");
  plat::fs::CreateDirectory("data/Levels");
  WriteText("data/Game.ini", "[Money]\r\nStart = 100\r\nstart = 5\r\n");
  WriteText("data/Levels/Ridge.INI", "[Terrain]\r\nSize = 64\r\n");
  WriteText("data/notes.txt", "[Not]\r\nRead = 1\r\n");
  // A hundred seconds back, so the ini files are clearly older than the cache file about to be
  // written. With equal or later times the second start could read them again.
  uint64_t base = GetTime("data/Game.ini") - 100 * kSecond;
  SetTime("data/Game.ini", base);
  SetTime("data/Levels/Ridge.INI", base);

  // First start: no cache file; everything is read and written.
  {
    vntest::LogCapture log;
    CIniCache cache;
    EXPECT_TRUE(cache.Load());
    EXPECT_EQ(log.Text().find("Error"), std::string::npos) << "a first start is no fault";
    EXPECT_TRUE(cache.IsReady());
    EXPECT_FALSE(cache.WasReadFromFile());
    // Two, not three: the text file is passed over, while the one in the subfolder with its ending
    // in capitals is found.
    EXPECT_EQ(cache.GetFiles().size(), 2u);
    EXPECT_EQ(Value(cache, "DATA/GAME.INI", "MONEY", "START"), "100");
    EXPECT_EQ(Value(cache, "DATA/LEVELS/RIDGE.INI", "TERRAIN", "SIZE"), "64");
  }
  ASSERT_TRUE(plat::fs::Exists("data/inicache.bin"));
  Bytes written = ReadBytes("data/inicache.bin");
  uint64_t writtenAt = GetTime("data/inicache.bin");

  // Second start, nothing changed: read from the file, not written again.
  {
    CIniCache cache;
    // False means nothing was written, which the bytes and the file time confirm below.
    EXPECT_FALSE(cache.Load());
    EXPECT_TRUE(cache.WasReadFromFile());
    EXPECT_EQ(Value(cache, "DATA/LEVELS/RIDGE.INI", "TERRAIN", "SIZE"), "64");
  }
  EXPECT_EQ(ReadBytes("data/inicache.bin"), written);
  EXPECT_EQ(GetTime("data/inicache.bin"), writtenAt);

  // One file changed after the cache: only that one is read again. The
  // other changes its text but keeps its old time, so it keeps its old entry.
  WriteText("data/Game.ini", "[Money]\r\nStart = 250\r\n");
  // One second later than the cache file makes this ini file count as changed.
  SetTime("data/Game.ini", writtenAt + kSecond);
  WriteText("data/Levels/Ridge.INI", "[Terrain]\r\nSize = 128\r\n");
  // Writing gave the file a new time; putting the old one back hides the change from the cache.
  SetTime("data/Levels/Ridge.INI", base);
  {
    CIniCache cache;
    EXPECT_TRUE(cache.Load());
    EXPECT_TRUE(cache.WasReadFromFile());
    EXPECT_EQ(Value(cache, "DATA/GAME.INI", "MONEY", "START"), "250");
    EXPECT_EQ(Value(cache, "DATA/LEVELS/RIDGE.INI", "TERRAIN", "SIZE"), "64");
  }
  // The rewritten cache holds the new value; a deleted ini file keeps its
  // entry, since only newer files are looked at.
  ASSERT_TRUE(plat::fs::DeleteFile("data/Game.ini"));
  CIniCache cache;
  // The deleted file cannot be newer than anything and the other one is still old, so there is
  // nothing to write.
  EXPECT_FALSE(cache.Load());
  EXPECT_EQ(Value(cache, "DATA/GAME.INI", "MONEY", "START"), "250");
}

TEST(IniCache, DamagedCacheFilesAreRebuiltFromTheIniFiles) {
  Bytes good = OneKeyImage();
  // Overwrites bytes in a copy of the good image without changing its length. Nothing checks the
  // range, so at plus the number of bytes must stay within the image.
  auto with = [&](size_t at, std::initializer_list<unsigned char> bytes) {
    Bytes b = good;
    size_t i = at;
    for (unsigned char c : bytes) b[i++] = c;
    return b;
  };
  // Counts and lengths are given lowest byte first: FF FF FF 7F claims 2147483647 files, and 00 00
  // 01 00 at offset 23 claims 65536 sections. Each must be refused for lack of bytes. Offset 9 +
  // 13 = 22 is the NUL behind the file name.
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"other version", with(0, {2})},
      {"version only", {1}},
      {"cut inside a count", Bytes(good.begin(), good.begin() + 3)},
      {"cut inside a value", Bytes(good.begin(), good.end() - 2)},
      {"file count beyond the bytes", with(1, {0xFF, 0xFF, 0xFF, 0x7F})},
      {"two files, one present", with(1, {2})},
      {"string length beyond the bytes", with(5, {0xF0, 0xFF, 0xFF, 0xFF})},
      {"string of length zero", with(5, {0, 0, 0, 0})},
      {"string without its NUL", with(9 + 13, {'X'})},
      {"section count beyond the bytes", with(23, {0x00, 0x00, 0x01, 0x00})},
      {"key count beyond the bytes", with(36, {0xFF, 0xFF, 0xFF, 0xFF})},
  };
  // A complete image with one byte too many is refused too: the data must end exactly where the
  // counts say.
  Bytes trailing = good;
  trailing.push_back(0);
  ScopedTempDir dir;
  plat::fs::CreateDirectory("data");
  WriteText("data/Game.ini", "[Fire]\r\nSpread = 2\r\n");
  // The ini file is older than any cache written below, so only a rebuild
  // reads it.
  SetTime("data/Game.ini", GetTime("data/Game.ini") - 100 * kSecond);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes("data/inicache.bin", c.bytes);
    vntest::LogCapture log;
    CIniCache cache;
    EXPECT_TRUE(cache.Load());
    EXPECT_FALSE(cache.WasReadFromFile());
    // The ini file says 2 and the image says 0.5, so the value shows which of them was used.
    EXPECT_EQ(Value(cache, "DATA/GAME.INI", "FIRE", "SPREAD"), "2");
    EXPECT_EQ(cache.GetFiles().size(), 1u);
    // The rebuilt file is whole again.
    CIniCache again;
    // A second load finds nothing to write, so the rebuild left a cache file that can be read.
    EXPECT_FALSE(again.Load());
    EXPECT_TRUE(again.WasReadFromFile());
  }
  WriteBytes("data/inicache.bin", trailing);
  CIniCache cache;
  EXPECT_TRUE(cache.Load());
  EXPECT_FALSE(cache.WasReadFromFile());

  // The untouched image itself is taken as it is.
  WriteBytes("data/inicache.bin", good);
  CIniCache intact;
  // The ini file with its value of 2 is older than this image, so it is not consulted and 0.5
  // stands.
  EXPECT_FALSE(intact.Load());
  EXPECT_TRUE(intact.WasReadFromFile());
  EXPECT_EQ(Value(intact, "DATA/GAME.INI", "FIRE", "SPREAD"), "0.5");
}

TEST(IniCache, KeysDifferingInCaseAreOneAndLongValuesAreCut) {
  ScopedTempDir dir;
  plat::fs::CreateDirectory("data");
  WriteText("data/a.ini",
            "[Sky]\r\nColour = Blue\r\ncolour = red\r\nLong = " + std::string(2100, 'x') + "\r\n");
  CIniCache cache;
  cache.LoadIniFile("data/a.ini");
  EXPECT_EQ(Value(cache, "DATA/A.INI", "SKY", "COLOUR"), "Blue");
  // 2100 characters are cut to 2047.
  EXPECT_EQ(Value(cache, "DATA/A.INI", "SKY", "LONG"), std::string(2047, 'x'));
  // COLOUR and LONG: the second spelling of the colour added no key of its own.
  EXPECT_EQ(cache.GetFiles().at("DATA/A.INI").at("SKY").size(), 2u);
  // An entry stays until it is removed; reading it again then replaces it.
  WriteText("data/a.ini", "[Sky]\r\nColour = Grey\r\n");
  // The file is already held, so this call changes nothing, although the text on disk is new.
  cache.LoadIniFile("data/a.ini");
  EXPECT_EQ(Value(cache, "DATA/A.INI", "SKY", "COLOUR"), "Blue");
  // The name is matched without regard to case, so this removes DATA/A.INI.
  cache.RemoveFile("Data/A.ini");
  cache.LoadIniFile("data/a.ini");
  EXPECT_EQ(Value(cache, "DATA/A.INI", "SKY", "COLOUR"), "Grey");
}

TEST(IniCache, ACacheThatIsThereButCannotBeReadIsReported) {
  ScopedTempDir dir;
  plat::fs::CreateDirectory("data");
  // A folder under the cache file's name exists but cannot be read as a file, and that holds for
  // any user, root included.
  plat::fs::CreateDirectory("data/inicache.bin");
  WriteText("data/Game.ini", "[Fire]\r\nSpread = 2\r\n");
  vntest::LogCapture log;
  CIniCache cache;
  cache.Load();
  EXPECT_TRUE(log.Contains("Error Loading File: 'data/inicache.bin'")) << log.Text();
  // The unreadable cache is only reported; the ini files are still read.
  EXPECT_EQ(Value(cache, "DATA/GAME.INI", "FIRE", "SPREAD"), "2");
}
