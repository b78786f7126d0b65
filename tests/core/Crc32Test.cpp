#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "TestSupport.h"
#include "core/files/Crc32.h"

TEST(Crc32, KnownValuesAndContinuation) {
  EXPECT_EQ(Crc32Update(0, "abc", 3), 0x2C17398Cu);
  EXPECT_EQ(Crc32Update(0x1234u, "abc", 0), 0x1234u);
  EXPECT_EQ(Crc32Update(0x1234u, "abc", -5), 0x1234u);
  EXPECT_EQ(Crc32TableEntry(0), 0u);
  EXPECT_EQ(Crc32TableEntry(1), 0x04C11DB7u);
  EXPECT_EQ(Crc32Update(Crc32Update(0, "abc", 3), "def", 3), Crc32Update(0, "abcdef", 6));
}

TEST(Crc32, OfFilesJoinsMatchesInCaseInsensitiveNameOrder) {
  vntest::ScopedTempDir dir;
  std::filesystem::create_directory("pieces");
  // Upper-case 'B' sorts after 'a' without regard to case; a plain byte sort
  // would put it first.
  vntest::WriteText("pieces/a.bin", "first");
  vntest::WriteText("pieces/B.bin", "second");
  vntest::WriteText("pieces/skip.txt", "other");
  uint32_t joined = Crc32Update(0, "firstsecond", 11);
  EXPECT_EQ(Crc32OfFiles("pieces/*.bin", 8192), joined);
  EXPECT_EQ(Crc32OfFiles("pieces\\*.BIN", 4), joined);  // small pieces, other separator and case
  EXPECT_EQ(Crc32OfFiles("pieces/a.bin", 8192), Crc32Update(0, "first", 5));
  EXPECT_EQ(Crc32OfFiles("pieces/*.none", 8192), 0u);
  EXPECT_EQ(Crc32OfFiles("pieces/missing.bin", 8192), 0u);
}
