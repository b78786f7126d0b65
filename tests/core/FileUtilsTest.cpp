/*
 * Checks the file helpers for reading, writing and probing against real files. ScopedTempDir comes
 * first in the tests that touch the disk, so relative names resolve inside a throwaway folder, and
 * LogCapture collects the error lines to compare. The read cache is state of the process that
 * outlives a test, so opens are counted as differences from a starting value. Pointers from
 * ReadFileRange go back through ReleaseFileBuffer, while LoadFileToBuffer and ReadWholeFile give
 * the caller memory of its own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "UnopenableFiles.h"
#include "core/files/FileUtils.h"
#include "platform/fs/FileSystem.h"

namespace {

// i * 7 alone repeats every 256 bytes, so a read from the wrong offset could still match. The i /
// 251 term shifts the sequence as it goes: byte 0 is 0, but byte 256 is (1792 + 1) & 0xFF = 1.
std::vector<unsigned char> Pattern(size_t size) {
  std::vector<unsigned char> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// The length is explicit, so a NUL inside the bytes does not end the text. Nothing is checked: the
// caller must know that size bytes are readable.
std::string AsText(const uint8_t* bytes, uint32_t size) {
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

}  // namespace

TEST(FileUtils, GetPathFolder) {
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {
      {"data/levels/a.ini", "data/levels/"},
      {"data\\levels\\a.ini", "data\\levels\\"},
      {"data/levels\\a.ini", "data/levels\\"},
      {"a.ini", "."},
      {"/a.ini", "."},
      {"", "."},
  };
  // The folder runs up to and including the last separator of either kind, with the separators
  // left as written. A path with no separator, or with its only one at the very front, gives "."
  // instead.
  for (const Case& c : cases) {
    char out[64];
    GetPathFolder(c.path, out, sizeof(out));
    EXPECT_STREQ(out, c.folder) << c.path;
  }
  // Six bytes hold the five characters of "data/" and the terminator.
  char small[6];
  GetPathFolder("data/levels/a.ini", small, sizeof(small));
  EXPECT_STREQ(small, "data/");  // cut to the buffer, still terminated
}

// Case and slash direction do not matter, and a folder counts as existing just as a file does.
// Empty and null paths are answered with false.
TEST(FileUtils, FileExistsFindsAnySpellingButNotNothing) {
  vntest::ScopedTempDir dir;
  std::filesystem::create_directories("Data/UI");
  vntest::WriteText("Data/UI/Shell.bin", "x");
  EXPECT_TRUE(FileExists("Data/UI/Shell.bin"));
  EXPECT_TRUE(FileExists("data\\ui\\SHELL.BIN"));
  EXPECT_TRUE(FileExists("data/ui"));
  EXPECT_FALSE(FileExists("data/ui/other.bin"));
  EXPECT_FALSE(FileExists(""));
  EXPECT_FALSE(FileExists(nullptr));
}

TEST(FileUtils, ReadFileRangeCachesSmallFilesAndServesRangesFromTheCache) {
  vntest::ScopedTempDir dir;
  vntest::LogCapture log;
  vntest::WriteText("ten.bin", "0123456789");

  // The counter covers the whole process, so only its growth from here on says anything.
  uint32_t opened = GetReadCacheOpenCount();
  uint32_t size = 0;
  // The limit of 8 bounds the reported size, not what is read: the small file goes into the cache
  // whole, which is why ten bytes and the NUL can be looked at below.
  uint8_t* whole = ReadFileRange("ten.bin", &size, 0, 8);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(AsText(whole, 10), "0123456789");  // the whole file is read
  EXPECT_EQ(whole[10], 0);                     // and a NUL put behind it
  EXPECT_EQ(GetReadCacheFileName(), "ten.bin");
  ReleaseFileBuffer(whole);

  struct Hit {
    const char* name;
    uint32_t offset;
    uint32_t max;
    bool found;
    const char* text;
  } hits[] = {
      {"ten.bin", 4, 100, true, "456789"},
      {"TEN.BIN", 0, 3, true, "012"},  // names match without regard to case
      {"ten.bin", 10, 100, true, ""},  // the end itself is a valid empty range
      {"ten.bin", 11, 100, false, nullptr},
  };
  for (const Hit& h : hits) {
    // A value no case expects. For the empty range at offset 10 it proves that size is really set
    // to 0 and not left as it was.
    size = 12345;
    uint8_t* bytes = ReadFileRange(h.name, &size, h.offset, h.max);
    if (!h.found) {
      EXPECT_EQ(bytes, nullptr) << h.offset;
      continue;
    }
    ASSERT_NE(bytes, nullptr) << h.offset;
    EXPECT_EQ(AsText(bytes, size), h.text) << h.offset;
    ReleaseFileBuffer(bytes);
  }
  // One open serves the first read and the four lookups, the refused offset 11 included.
  EXPECT_EQ(GetReadCacheOpenCount(), opened + 1);
  EXPECT_TRUE(log.Contains("Bad Seek Position! ten.bin, 11\n"));
}

TEST(FileUtils, ReadFileRangeOfLargeFilesCachesNothing) {
  vntest::ScopedTempDir dir;
  // At two million bytes the file is too large for the cache, so this covers the path that caches
  // nothing.
  std::vector<unsigned char> bytes = Pattern(2000000);
  vntest::WriteBytes("big.bin", bytes);

  // A small range of a large file lands in the cache buffer but caches no file.
  uint32_t size = 0;
  uint8_t* range = ReadFileRange("big.bin", &size, 1500000, 100);
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(std::memcmp(range, bytes.data() + 1500000, 100), 0);
  EXPECT_EQ(range[100], 0);
  // The cache buffer has just been overwritten with 100 bytes from the middle of the file. If it
  // still carried a file name, a later lookup would serve those bytes as the start of that file.
  EXPECT_EQ(GetReadCacheFileName(), "");
  ReleaseFileBuffer(range);

  // The whole of it is a heap block of its own, freed by ReleaseFileBuffer.
  uint32_t opened = GetReadCacheOpenCount();
  // Without a limit the read runs to the end of the file.
  uint8_t* whole = ReadFileRange("big.bin", &size, 0);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(size, 2000000u);
  EXPECT_EQ(std::memcmp(whole, bytes.data(), bytes.size()), 0);
  EXPECT_EQ(whole[2000000], 0);
  ReleaseFileBuffer(whole);
  // Not cached: the next read opens the file again.
  ReleaseFileBuffer(ReadFileRange("big.bin", &size, 0, 10));
  // Two opens: one for the whole file and one for the ten bytes after it.
  EXPECT_EQ(GetReadCacheOpenCount(), opened + 2);
}

TEST(FileUtils, ReadFileRangeOffsetBeyondTheEndOfAnUncachedFileIsNull) {
  vntest::ScopedTempDir dir;
  vntest::LogCapture log;
  vntest::WriteBytes("big.bin", Pattern(1200000));
  uint32_t size = 77;
  // One byte past the end. Offset 1200000 itself would be the empty range at the end.
  EXPECT_EQ(ReadFileRange("big.bin", &size, 1200001, 100), nullptr);
  // Offset plus length wraps in 32 bits: 0xFFFFFFF0 + 100 comes out as 84, which looks well inside
  // the file. The offset has to be judged on its own.
  EXPECT_EQ(ReadFileRange("big.bin", &size, 0xFFFFFFF0u, 100), nullptr);
  // A failed read leaves the caller's size as it was.
  EXPECT_EQ(size, 77u);
  EXPECT_TRUE(log.Contains("Bad Seek Position! big.bin, 1200001\n"));
}

TEST(FileUtils, MissingFileGivesNullAndTheLoadReport) {
  vntest::ScopedTempDir dir;
  vntest::LogCapture log;
  uint32_t size = 5;
  EXPECT_EQ(ReadFileRange("data/missing.bin", &size, 0), nullptr);
  EXPECT_EQ(ReadFileRange(nullptr, &size, 0), nullptr);
  // Comparing the whole log shows that the null path adds no report of its own: the two lines
  // belong to the missing file alone.
  EXPECT_EQ(log.Text(),
            "Error Loading File: 'data/missing.bin' - Check Path and File Exists!\n"
            "Current Working Directory: " +
                std::filesystem::current_path().string() + "\n");
}

// A file that is there but cannot be opened is not sent looking for: the
// line says what stands in its way.
TEST(FileUtils, AFileThatIsThereButCannotBeOpenedNamesTheCause) {
  vntest::ScopedTempDir dir;
  // Taken after the temp folder is set up, since the report names the directory current at the
  // time of the read.
  const std::string cwd = "Current Working Directory: " + std::filesystem::current_path().string() + "\n";
  int number = 0;
  for (const vntest::UnopenableFile& file : vntest::UnopenableFiles()) {
    SCOPED_TRACE(file.what);
    // A fresh name for each case, data1.bin, data2.bin and so on, keeps one planted obstacle from
    // getting in the way of the next.
    const std::string name = "data" + std::to_string(++number) + ".bin";
    file.plant(name);
    // If planting failed, the reads below would fail for being sent to a missing file, and the
    // case would prove nothing.
    ASSERT_TRUE(std::filesystem::exists(name));
    vntest::LogCapture log;
    uint32_t size = 5;
    EXPECT_EQ(ReadFileRange(name.c_str(), &size, 0), nullptr);
    // Compared before the other two readers run, because they write to the same capture.
    EXPECT_EQ(log.Text(), "Error Loading File: '" + name + "' - " + file.cause + "!\n" + cwd);
    std::vector<uint8_t> whole;
    EXPECT_FALSE(ReadWholeFile(name.c_str(), whole));
    EXPECT_EQ(LoadFileToBuffer(name.c_str(), &size), nullptr);
    // By now the log holds the output of all three readers, so none of them may have given the
    // advice meant for missing files.
    EXPECT_EQ(log.Text().find("Check Path"), std::string::npos) << log.Text();
  }
}

TEST(FileUtils, ReleaseFileBufferKeepsCachePointersEvenAfterTheCacheForgotItsFile) {
  vntest::ScopedTempDir dir;
  vntest::WriteText("a.bin", "abcdef");
  vntest::WriteText("b.bin", "ghijkl");
  // Offset 3 makes this a pointer into the middle of the cache buffer, not to the start of any
  // block, so passing it to a heap free would be wrong at any time.
  uint8_t* inside = ReadFileRange("a.bin", nullptr, 3);
  ASSERT_NE(inside, nullptr);
  // Another file now fills the cache; the stale pointer must still be left
  // alone (freeing it would corrupt the heap).
  ReleaseFileBuffer(ReadFileRange("b.bin", nullptr, 0));
  ReleaseFileBuffer(inside);
  WriteFileChecked("b.bin", "x", 1, 0, false, true);
  // The write has dropped b.bin from the cache, so no file name is left to recognise the pointer
  // by. Releasing it a second time must still do nothing.
  ReleaseFileBuffer(inside);
  // Null is accepted, so callers may release the result of a failed read.
  ReleaseFileBuffer(nullptr);
}

TEST(FileUtils, WritesDropTheCachedCopyWhateverTheSpelling) {
  vntest::ScopedTempDir dir;
  std::filesystem::create_directory("Data");
  const char* spellings[] = {"Data/File.bin", "data\\file.bin", "./Data/FILE.bin"};
  for (const char* writer : spellings) {
    vntest::WriteText("Data/File.bin", "old contents");
    // The previous pass left "new" in the cache. Dropping it makes the next read take "old
    // contents" from the disk.
    DropCachedFile("Data/File.bin");
    uint32_t size = 0;
    // This read puts the file in the cache under one spelling; the write below then names it by
    // another. If the names were compared as plain text, the second read would still return the
    // old contents.
    uint8_t* before = ReadFileRange("Data/File.bin", &size, 0);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(AsText(before, size), "old contents");
    ASSERT_TRUE(WriteFileChecked(writer, "new", 3, 0, false, true)) << writer;
    uint8_t* after = ReadFileRange("Data/File.bin", &size, 0);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(AsText(after, size), "new") << writer;
  }
}

TEST(FileUtils, WriteFileCheckedAtAnOffsetKeepsTheRest) {
  vntest::ScopedTempDir dir;
  vntest::WriteText("f.bin", "0123456789");
  // The last two arguments are whether to create the folder and whether to truncate. Without
  // truncation, bytes 4 and 5 are replaced and the eight around them survive.
  EXPECT_TRUE(WriteFileChecked("f.bin", "AB", 2, 4, false, false));
  EXPECT_EQ(vntest::ReadBytes("f.bin"),
            std::vector<unsigned char>({'0', '1', '2', '3', 'A', 'B', '6', '7', '8', '9'}));
  // Past the end the gap reads as zeros; with truncate only the new bytes stay.
  EXPECT_TRUE(WriteFileChecked("f.bin", "Z", 1, 12, false, false));
  // One byte written at offset 12 makes 13 in all. Bytes 10 and 11 are the gap.
  EXPECT_EQ(vntest::ReadBytes("f.bin").size(), 13u);
  EXPECT_EQ(vntest::ReadBytes("f.bin")[10], 0);
  EXPECT_TRUE(WriteFileChecked("f.bin", "xy", 2, 0, false, true));
  EXPECT_EQ(vntest::ReadBytes("f.bin"), std::vector<unsigned char>({'x', 'y'}));
  // Truncating and an offset together: the old "xy" goes, and the three bytes before the offset
  // are zeros.
  EXPECT_TRUE(WriteFileChecked("f.bin", "q", 1, 3, false, true));
  EXPECT_EQ(vntest::ReadBytes("f.bin"), std::vector<unsigned char>({0, 0, 0, 'q'}));

  EXPECT_FALSE(WriteFileChecked(nullptr, "x", 1, 0, false, true));
  EXPECT_FALSE(WriteFileChecked("f.bin", nullptr, 1, 0, false, true));
  // No temporary file is left behind.
  int entries = 0;
  for (auto& entry : std::filesystem::directory_iterator(".")) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

// Only the last folder of the path is created, and only when the caller asks. "cache" works,
// "deep/er" lacks two levels, and "other" is missing with creation turned off.
TEST(FileUtils, WriteFileCheckedCreatesOneFolderLevelOnly) {
  vntest::ScopedTempDir dir;
  vntest::LogCapture log;
  EXPECT_TRUE(WriteFileChecked("cache/a.bin", "a", 1, 0, true, true));
  EXPECT_EQ(vntest::ReadBytes("cache/a.bin").size(), 1u);
  EXPECT_FALSE(WriteFileChecked("deep/er/a.bin", "a", 1, 0, true, true));
  EXPECT_FALSE(WriteFileChecked("other/a.bin", "a", 1, 0, false, false));
  EXPECT_TRUE(log.Contains("Error Creating File: 'deep/er/a.bin' - Check Path and File Attributes!\n"));
  EXPECT_TRUE(log.Contains("Error Creating File: 'other/a.bin' - Check Path and File Attributes!\n"));
  // The failed attempt leaves no half-made path behind.
  EXPECT_FALSE(std::filesystem::exists("deep"));
}

TEST(FileUtils, ReadOnlyFilesStayUnwritten) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  vntest::ScopedTempDir dir;
  vntest::LogCapture log;
  vntest::WriteText("ro.bin", "keep");
  chmod("ro.bin", 0444);
  EXPECT_FALSE(WriteFileChecked("ro.bin", "gone", 4, 0, false, true));
  // Both modes are tried. Replacing a file by rename needs write access to its folder only, so a
  // read-only file is not protected by its mode on that route; the refusal has to come from the
  // helper.
  EXPECT_FALSE(WriteFileChecked("ro.bin", "gone", 4, 0, false, false));
  EXPECT_EQ(vntest::ReadBytes("ro.bin"), std::vector<unsigned char>({'k', 'e', 'e', 'p'}));
  EXPECT_TRUE(log.Contains("Error Creating File: 'ro.bin'"));
}

TEST(FileUtils, ReadWholeFileGivesItsOwnCopyOrTheLoadReport) {
  vntest::ScopedTempDir dir;
  vntest::WriteText("sounds.sndt", "Fire 3 0.5");
  // A file sitting in the read cache is still copied out whole.
  ASSERT_NE(ReadFileRange("sounds.sndt", nullptr, 0), nullptr);
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(ReadWholeFile("sounds.sndt", bytes));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "Fire 3 0.5");
  vntest::LogCapture log;
  // bytes still holds the sound text from the read above. The failure must empty it, so that a
  // caller ignoring the result does not go on with old data.
  EXPECT_FALSE(ReadWholeFile("absent.snds", bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_TRUE(log.Contains("Error Loading File: 'absent.snds' - Check Path and File Exists!\n"));
}

// The whole-file reader hands out a buffer of its own, one NUL byte behind
// the bytes read: the whole file, a stretch of it, or just the NUL.
TEST(FileUtils, LoadFileToBufferReadsStretchesWithATerminator) {
  vntest::ScopedTempDir dir;
  vntest::WriteText("empty.bsnd", "");
  vntest::WriteText("ten.bsnd", "0123456789");
  struct Case {
    const char* path;
    uint32_t offset, maxBytes;
    std::string expected;
  } cases[] = {
      {"empty.bsnd", 0, UINT32_MAX, ""},
      {"ten.bsnd", 0, UINT32_MAX, "0123456789"},
      {"ten.bsnd", 0, 4, "0123"},
      {"ten.bsnd", 6, UINT32_MAX, "6789"},
      {"ten.bsnd", 3, 2, "34"},
      {"ten.bsnd", 10, UINT32_MAX, ""},
  };
  // Offset and limit work together: offset 3 with a limit of 2 gives "34". A limit beyond the end
  // is cut to what is there, and an offset equal to the file size is an empty result, not an
  // error.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " from " + std::to_string(c.offset));
    uint32_t size = 12345;
    std::unique_ptr<char[]> buffer = LoadFileToBuffer(c.path, &size, c.offset, c.maxBytes);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(size, c.expected.size());
    EXPECT_EQ(std::string(buffer.get(), size), c.expected);
    // The terminator sits at index size, so the buffer can be used as a C string even when nothing
    // was read.
    EXPECT_EQ(buffer[size], '\0');
  }
  EXPECT_NE(LoadFileToBuffer("ten.bsnd", nullptr), nullptr);  // the size is optional
}

TEST(FileUtils, LoadFileToBufferFailuresGiveNullAndTheirReports) {
  vntest::ScopedTempDir dir;
  vntest::WriteText("ten.bsnd", "0123456789");
  vntest::LogCapture log;
  uint32_t size = 7;
  EXPECT_EQ(LoadFileToBuffer(nullptr, &size), nullptr);
  EXPECT_EQ(LoadFileToBuffer("absent.bsnd", &size), nullptr);
  EXPECT_TRUE(log.Contains("Error Loading File: 'absent.bsnd' - Check Path and File Exists!\n"));
  EXPECT_TRUE(log.Contains("Current Working Directory: " + dir.Path()));
  // Ten bytes long, so 11 is the first offset refused.
  EXPECT_EQ(LoadFileToBuffer("ten.bsnd", &size, 11), nullptr);
  EXPECT_TRUE(log.Contains("Bad Seek Position! ten.bsnd, 11\n"));
  // Checked once for the three failures above: none of them touched the size.
  EXPECT_EQ(size, 7u);
}
