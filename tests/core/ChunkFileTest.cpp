/*
 * Checks reading, writing and rewriting of chunk archives against files whose bytes the tests
 * build and take apart themselves. An archive is little-endian: a version word and a count word,
 * then one 76-byte directory entry per chunk, then the data. MakeArchive and PutWord lay this out,
 * ReadEntry and GetWord decode it, while ReadChunk and WriteChunk go through CChunkFileRef, so an
 * error shared by its reader and writer still shows. File names are relative, so each test holds a
 * ScopedTempDir while it touches files. Expected failures are judged by the captured log as well
 * as the result.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/files/ChunkFile.h"
#include "core/files/FileUtils.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Stores the lowest byte first, so 0x1234 becomes 34 12 00 00. A write past the end grows the
// buffer with zeros, while one inside it overwrites in place, which is how the damaged archives
// below are made.
void PutWord(Bytes& bytes, size_t at, uint32_t value) {
  if (bytes.size() < at + 4) bytes.resize(at + 4);
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// The checked at() makes a file that came out too short throw and fail the test instead of reading
// past the buffer.
uint32_t GetWord(const Bytes& bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(bytes.at(at + i)) << (8 * i);
  return value;
}

// The name must fit the 64-byte field, since MakeArchive copies its full length without cutting
// it.
struct Chunk {
  std::string name;
  std::string data;
};

// A well-formed archive laid out the way the game writes one.
Bytes MakeArchive(const std::vector<Chunk>& chunks, uint32_t version = 1) {
  Bytes bytes;
  PutWord(bytes, 0, version);
  PutWord(bytes, 4, static_cast<uint32_t>(chunks.size()));
  // Data starts right after the directory: with two chunks at 8 + 2 * 76 = 160.
  uint32_t offset = 8 + 76 * static_cast<uint32_t>(chunks.size());
  for (size_t i = 0; i < chunks.size(); ++i) {
    size_t entry = 8 + 76 * i;
    // The entry is zero-filled before the name is copied in, which gives the name its padding and
    // terminator. The buffer ends with the newest entry here, so the data can only be appended
    // after this loop.
    bytes.resize(entry + 76, 0);
    std::memcpy(bytes.data() + entry, chunks[i].name.data(), chunks[i].name.size());
    PutWord(bytes, entry + 64, static_cast<uint32_t>(i));
    PutWord(bytes, entry + 68, offset);
    PutWord(bytes, entry + 72, static_cast<uint32_t>(chunks[i].data.size()));
    offset += static_cast<uint32_t>(chunks[i].data.size());
  }
  // Appending in directory order is what makes the running offsets true: a first chunk of 10 bytes
  // at 160 puts the second at 170.
  for (const Chunk& c : chunks) bytes.insert(bytes.end(), c.data.begin(), c.data.end());
  return bytes;
}

// One decoded directory entry. The offset counts from the start of the file, not from the end of
// the directory.
struct Entry {
  std::string name;
  uint32_t index, offset, size;
};

// The entry must lie within the bytes, because the name is read straight from the buffer before
// the checked words. strnlen stops at 64 for a name that fills its field without a terminator.
Entry ReadEntry(const Bytes& bytes, uint32_t i) {
  size_t at = 8 + 76 * i;
  const char* name = reinterpret_cast<const char*>(bytes.data() + at);
  return Entry{std::string(name, strnlen(name, 64)), GetWord(bytes, at + 64), GetWord(bytes, at + 68),
               GetWord(bytes, at + 72)};
}

// A failed read gives "<null>", so it stays distinct from an empty chunk, which gives "". An index
// of -1 reads the whole file.
std::string ReadChunk(const char* file, int32_t index) {
  CChunkFileRef ref;
  ref.Set(file, index);
  uint32_t size = 0;
  uint8_t* data = ref.Read(&size);
  if (data == nullptr) return "<null>";
  std::string text(reinterpret_cast<const char*>(data), size);
  // The buffer is the caller's to release, and only after the text has been copied out of it.
  ReleaseFileBuffer(data);
  return text;
}

// Passes no result on, so the tests look at the file and the log afterwards.
void WriteChunk(const char* file, int32_t index, const std::string& data) {
  CChunkFileRef ref;
  ref.Set(file, index);
  ref.Write(data.data(), static_cast<uint32_t>(data.size()));
}

}  // namespace

TEST(ChunkFile, WritingAChunkIntoAMissingArchiveAddsEmptySlotsInFront) {
  vntest::ScopedTempDir dir;
  vntest::LogCapture log;
  WriteChunk("a.arc", 2, "hello");
  // The write looks for an old archive first, so the missing file is logged even though the write
  // succeeds.
  EXPECT_TRUE(log.Contains("Error Loading File: 'a.arc'"));

  Bytes bytes = vntest::ReadBytes("a.arc");
  // 236 is 8 + 3 * 76, the header and three entries; the 5 bytes of "hello" follow.
  ASSERT_EQ(bytes.size(), 236u + 5);
  EXPECT_EQ(GetWord(bytes, 0), 1u);
  EXPECT_EQ(GetWord(bytes, 4), 3u);
  for (uint32_t i = 0; i < 3; ++i) {
    Entry e = ReadEntry(bytes, i);
    EXPECT_EQ(e.name, "");
    EXPECT_EQ(e.index, i);
    // Empty slots take up no data, so all three offsets are the same.
    EXPECT_EQ(e.offset, 236u);
    EXPECT_EQ(e.size, i == 2 ? 5u : 0u);
  }
  EXPECT_EQ(GetChunkCount("a.arc"), 3u);
  EXPECT_EQ(ReadChunk("a.arc", 2), "hello");
  EXPECT_EQ(ReadChunk("a.arc", 0), "");
}

TEST(ChunkFile, RewritingAChunkMovesTheOnesAfterItAndKeepsTheirBytes) {
  vntest::ScopedTempDir dir;
  vntest::WriteBytes("a.arc", MakeArchive({{"first", "0123456789"}, {"second", "abcdefghijklmnopqrst"}}, 7));
  WriteChunk("a.arc", 0, "NEW!!");

  Bytes bytes = vntest::ReadBytes("a.arc");
  EXPECT_EQ(GetWord(bytes, 0), 1u);  // the version is written as 1 whatever it was
  Entry zero = ReadEntry(bytes, 0), one = ReadEntry(bytes, 1);
  EXPECT_EQ(zero.size, 5u);
  // The directory still ends at 160. The first chunk shrinks from 10 bytes to 5, so the second
  // moves from 170 to 165 and the file ends at 165 + 20 = 185.
  EXPECT_EQ(zero.offset, 160u);
  EXPECT_EQ(zero.name, "first");  // a write without names keeps the old name
  EXPECT_EQ(one.size, 20u);
  EXPECT_EQ(one.offset, 165u);
  EXPECT_EQ(one.name, "second");
  EXPECT_EQ(bytes.size(), 185u);
  EXPECT_EQ(ReadChunk("a.arc", 0), "NEW!!");
  EXPECT_EQ(ReadChunk("a.arc", 1), "abcdefghijklmnopqrst");

  CChunkFileRef ref;
  ref.Set("a.arc", 1);
  EXPECT_EQ(ref.GetOffset(), 165u);
  EXPECT_STREQ(ref.GetName().get(), "second");
}

TEST(ChunkFile, SeveralChunksWithNamesInOneRewrite) {
  vntest::ScopedTempDir dir;
  // Cycling through the alphabet makes a name cut or shifted at the wrong place differ from the
  // expected one, which a row of equal letters would not.
  std::string longName(70, 'n');
  for (int i = 0; i < 70; ++i) longName[i] = static_cast<char>('a' + i % 26);
  const char* data[] = {"xx", "yyy"};
  uint32_t sizes[] = {2, 3};
  // The indices are out of order and leave gaps: the highest, 3, sets the count to 4, and slots 0
  // and 2 stay empty.
  uint32_t indices[] = {3, 1};
  const char* names[] = {longName.c_str(), "short"};
  ASSERT_TRUE(RewriteChunkArchive("dir/named.arc", 2, reinterpret_cast<const void* const*>(data), sizes,
                                  indices,
                                  names));  // also creates the folder

  EXPECT_EQ(GetChunkCount("dir/named.arc"), 4u);
  CChunkFileRef ref;
  ref.Set("dir/named.arc", 3);
  EXPECT_EQ(std::string(ref.GetName().get()), longName.substr(0, 63));
  Bytes bytes = vntest::ReadBytes("dir/named.arc");
  EXPECT_EQ(bytes[8 + 76 * 3 + 63], 0);  // the last byte of the field is the terminator
  ref.Set("dir/named.arc", 1);
  EXPECT_STREQ(ref.GetName().get(), "short");
  EXPECT_EQ(ReadChunk("dir/named.arc", 1), "yyy");
  EXPECT_EQ(ReadChunk("dir/named.arc", 3), "xx");
  EXPECT_EQ(ReadChunk("dir/named.arc", 2), "");
}

// A tool that makes an archive from nothing: no old chunk survives, and a
// missing file is no load failure.
TEST(ChunkFile, AWrittenArchiveHoldsOnlyTheNewChunks) {
  vntest::ScopedTempDir dir;
  const char* data[] = {"map"};
  uint32_t sizes[] = {3};
  uint32_t indices[] = {0};
  const char* names[] = {"foliage"};
  for (bool existed : {false, true}) {
    // Had the old directory been merged in, "older" would survive at index 1 and the count would
    // be 2.
    if (existed) vntest::WriteBytes("f.mob", MakeArchive({{"old", "0123"}, {"older", "456789"}}));
    vntest::LogCapture log;
    ASSERT_TRUE(WriteChunkArchive("f.mob", 1, reinterpret_cast<const void* const*>(data), sizes, indices, names));
    EXPECT_EQ(log.Text(), "") << existed;
    EXPECT_EQ(GetChunkCount("f.mob"), 1u) << existed;
    EXPECT_EQ(ReadChunk("f.mob", 0), "map") << existed;
    EXPECT_EQ(vntest::ReadBytes("f.mob").size(), 84u + 3) << existed;
  }
}

TEST(ChunkFile, GetChunkCountOfShortOrMissingFilesIsZero) {
  vntest::ScopedTempDir dir;
  vntest::LogCapture log;
  vntest::WriteText("five.bin", "12345");
  EXPECT_EQ(GetChunkCount("five.bin"), 0u);
  EXPECT_TRUE(log.Contains("Bad File Get Size! five.bin, 8\n"));
  log.Clear();
  EXPECT_EQ(GetChunkCount("none.bin"), 0u);
  EXPECT_TRUE(log.Contains("Error Loading File: 'none.bin'"));
  EXPECT_TRUE(log.Contains("Bad File Get Size! none.bin, 8\n"));
}

TEST(ChunkFile, ReadingAChunkOfASmallArchiveTwiceOpensTheFileOnce) {
  vntest::ScopedTempDir dir;
  vntest::WriteBytes("a.arc", MakeArchive({{"a", "alpha"}, {"b", "beta"}}));
  // The cached image has to go first, or the reads might need no open at all. The open count is
  // compared with its value from just before, so earlier opens do not matter.
  DropCachedFile("a.arc");
  uint32_t opened = GetReadCacheOpenCount();
  EXPECT_EQ(ReadChunk("a.arc", 1), "beta");
  EXPECT_EQ(ReadChunk("a.arc", 1), "beta");
  EXPECT_EQ(ReadChunk("a.arc", 0), "alpha");
  EXPECT_EQ(GetChunkCount("a.arc"), 2u);
  EXPECT_EQ(GetReadCacheOpenCount(), opened + 1);
}

TEST(ChunkFile, AWriteIsSeenByTheNextReadEvenWhenTheOldImageWasCached) {
  vntest::ScopedTempDir dir;
  vntest::WriteBytes("a.arc", MakeArchive({{"a", "alpha"}, {"b", "beta"}}));
  CChunkFileRef ref;
  ref.Set("a.arc", 1);
  uint32_t size = 0;
  uint8_t* cached = ref.Read(&size);  // served from the one-file cache
  ASSERT_NE(cached, nullptr);
  // Writing the very bytes the cache handed out back into the archive.
  ref.Write(cached, size);
  // Released only now, because the write above takes its source from this buffer.
  ReleaseFileBuffer(cached);
  WriteChunk("A.ARC", 0, "omega");  // another spelling of the same file
  EXPECT_EQ(ReadChunk("a.arc", 0), "omega");
  EXPECT_EQ(ReadChunk("a.arc", 1), "beta");

  CChunkFileRef whole;
  // Index -1 replaces the entire file, directory included, so it is no longer an archive and is
  // read back with -1 too.
  whole.Set("a.arc", -1);
  whole.Write("plain", 5);
  EXPECT_EQ(ReadChunk("a.arc", -1), "plain");
}

TEST(ChunkFile, WholeFileReferences) {
  vntest::ScopedTempDir dir;
  CChunkFileRef ref;
  EXPECT_FALSE(ref.IsSet());
  ref.Set("new/whole.bin", -1);
  EXPECT_TRUE(ref.IsSet());
  ref.Write("abc\0def", 7);  // creates the folder, keeps every byte
  EXPECT_EQ(vntest::ReadBytes("new/whole.bin").size(), 7u);
  uint32_t size = 0;
  uint8_t* data = ref.Read(&size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 7u);
  // The reader puts a zero behind the content, one byte past the reported size.
  EXPECT_EQ(data[7], 0);
  ReleaseFileBuffer(data);
  EXPECT_EQ(ref.GetOffset(), 0u);
  EXPECT_EQ(ref.GetName(), nullptr);
}

// Archives from disk are outside input: every way their directory can lie
// must end in the failure result and a log line, never in a read past the end.
TEST(ChunkFile, HostileDirectoriesAreRefused) {
  Bytes good = MakeArchive({{"a", "alpha"}, {"b", "beta"}});
  struct Case {
    const char* what;
    Bytes bytes;
    int32_t index;
    const char* logged;
    uint32_t count;  // what GetChunkCount answers
    bool alsoLarge;  // still hostile when padded past the cache limit
  };
  // Each case damages one word of a fresh copy, so nothing else can cause the refusal.
  auto with = [&](size_t at, uint32_t value) {
    Bytes b = good;
    PutWord(b, at, value);
    return b;
  };
  // 100 bytes hold the header, the first entry up to 84 and only 16 bytes of the second.
  Bytes truncated(good.begin(), good.begin() + 100);
  // The sound archive is 169 bytes. Padding heals some lies, so those are not tried large: a count
  // of 3 needs 236 bytes, and an offset of 5000 falls inside the padded file. The wrapping case
  // stays wrong at any size: 0xFFFFFFFE + 4 is 2 in 32 bits, which a plain comparison of the sum
  // with the file size would accept. The count is 0 where the directory does not fit, but 2 where
  // only one entry or the index is bad.
  std::vector<Case> cases = {
      {"index at the count", good, 2, "beyond the 2 chunks", 2, true},
      {"negative index", good, -5, "Chunk -5", 2, true},
      {"huge count", with(4, 0xFFFFFFFFu), 0, "claims 4294967295 chunks", 0, true},
      {"count beyond the bytes", with(4, 3), 0, "claims 3 chunks", 0, false},
      {"directory cut short", truncated, 1, "claims 2 chunks", 0, false},
      {"offset beyond the end", with(8 + 76 + 68, 5000), 1, "Chunk 1 of hostile.arc lies outside", 2, false},
      {"size beyond the end", with(8 + 76 + 72, 5000), 1, "Chunk 1 of hostile.arc lies outside", 2, false},
      {"offset plus size wraps", with(8 + 76 + 68, 0xFFFFFFFEu), 1, "lies outside", 2, true},
  };
  for (const Case& c : cases) {
    // A new folder and log for each case keep an earlier case's message from satisfying this one.
    vntest::ScopedTempDir dir;
    vntest::LogCapture log;
    vntest::WriteBytes("hostile.arc", c.bytes);
    DropCachedFile("hostile.arc");
    EXPECT_EQ(ReadChunk("hostile.arc", c.index), "<null>") << c.what;
    EXPECT_TRUE(log.Contains(c.logged)) << c.what << ": " << log.Text();
    EXPECT_EQ(GetChunkCount("hostile.arc"), c.count) << c.what;
    CChunkFileRef ref;
    ref.Set("hostile.arc", c.index);
    EXPECT_EQ(ref.GetOffset(), 0u) << c.what;
    // Uncached, large archives take the other road through the reader.
    Bytes big = c.bytes;
    big.resize(1100000, 0);
    if (c.alsoLarge) {
      vntest::WriteBytes("hostile.arc", big);
      // Without this, the small image read above could answer in place of the large file.
      DropCachedFile("hostile.arc");
      EXPECT_EQ(ReadChunk("hostile.arc", c.index), "<null>") << c.what << " (large)";
    }
  }
}

TEST(ChunkFile, RewriteOfADamagedArchiveKeepsWhatItCanRead) {
  vntest::ScopedTempDir dir;
  vntest::LogCapture log;
  // The file has 236 + 14 = 250 bytes, room for exactly three entries; the nine claimed below
  // would need 692.
  Bytes bytes = MakeArchive({{"a", "alpha"}, {"b", "beta"}, {"c", "gamma"}});
  PutWord(bytes, 8 + 76 + 72, 4000);  // chunk 1 claims bytes the file lacks
  PutWord(bytes, 4, 9);               // and the directory more entries than it holds
  vntest::WriteBytes("d.arc", bytes);
  WriteChunk("d.arc", 4, "new");

  Bytes out = vntest::ReadBytes("d.arc");
  EXPECT_EQ(GetWord(out, 4), 5u);  // three held entries, one empty slot, the new chunk
  // The unreadable chunk loses its name and data but keeps its slot, so chunk 2 is still found at
  // index 2.
  EXPECT_EQ(ReadEntry(out, 1).size, 0u);
  EXPECT_EQ(ReadEntry(out, 1).name, "");
  EXPECT_EQ(ReadChunk("d.arc", 0), "alpha");
  EXPECT_EQ(ReadChunk("d.arc", 1), "");
  EXPECT_EQ(ReadChunk("d.arc", 2), "gamma");
  EXPECT_EQ(ReadChunk("d.arc", 3), "");
  EXPECT_EQ(ReadChunk("d.arc", 4), "new");
  EXPECT_TRUE(log.Contains("Chunk 1 of d.arc cannot be read in full"));
  EXPECT_TRUE(log.Contains("claims 9 chunks"));

  // An old file shorter than a header gives a fresh archive.
  vntest::WriteText("short.arc", "abc");
  WriteChunk("short.arc", 0, "x");
  // A header, one entry and one byte of data: 8 + 76 + 1.
  EXPECT_EQ(vntest::ReadBytes("short.arc").size(), 85u);
}

TEST(ChunkFile, AFailedRewriteLeavesTheOldArchiveIntact) {
  vntest::ScopedTempDir dir;
  vntest::LogCapture log;
  Bytes old = MakeArchive({{"a", "alpha"}});
  vntest::WriteBytes("a.arc", old);

  {
    // Let the write run out of room half-way.
    vntest::ScopedFileSizeLimit limit(200);
    // The new archive would take 8 + 76 + 1000 = 1084 bytes, well over the limit of 200. The limit
    // ends with this block, before the results are examined.
    WriteChunk("a.arc", 0, std::string(1000, 'z'));
  }

  EXPECT_EQ(vntest::ReadBytes("a.arc"), old);
  EXPECT_TRUE(log.Contains("Error Creating File: 'a.arc'"));
  // Anything beside a.arc in the folder would be a leftover of the failed write.
  int entries = 0;
  for (auto& entry : std::filesystem::directory_iterator(".")) {
    (void)entry;
    ++entries;
  }
  EXPECT_EQ(entries, 1);  // the temporary file is gone

  // Caller errors write nothing either.
  uint32_t huge = 0x7FFFFFFF, size = 1;
  const void* data[] = {"x"};
  // Index 0x7FFFFFFF would call for 2,147,483,648 directory entries, so it has to be refused
  // before the old file is touched.
  EXPECT_FALSE(RewriteChunkArchive("a.arc", 1, data, &size, &huge));
  EXPECT_FALSE(RewriteChunkArchive("a.arc", 1, nullptr, &size, &huge));
  EXPECT_EQ(vntest::ReadBytes("a.arc"), old);
}
