#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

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

// Eight bytes at a time give what the register gives bit by bit, at every
// length and alignment around the eight.
TEST(Crc32, ManyBytesAtATimeGiveTheBitwiseSum) {
  std::vector<uint8_t> data(200);
  uint32_t seed = 777;
  for (uint8_t& byte : data) byte = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  const auto bitwise = [](uint32_t crc, const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
      crc ^= uint32_t(bytes[i]) << 24;
      for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : (crc << 1);
    }
    return crc;
  };
  for (size_t offset = 0; offset < 8; ++offset) {
    for (size_t length = 0; length + offset <= data.size(); length += (length < 40 ? 1 : 37)) {
      for (const uint32_t start : {0u, 0xDEADBEEFu}) {
        EXPECT_EQ(Crc32Update(start, data.data() + offset, int32_t(length)),
                  bitwise(start, data.data() + offset, length))
            << "offset " << offset << " length " << length;
      }
    }
  }
}

TEST(Crc32, ContinuesFromADataSumAndLengthAsOverTheBytes) {
  // Lengths around the byte and bit boundaries of the carried power, and
  // starts with the top bit set and clear.
  std::vector<uint8_t> data(70000);
  uint32_t seed = 12345;
  for (uint8_t& byte : data) byte = uint8_t((seed = seed * 1103515245u + 12345u) >> 16);
  for (const uint32_t start : {0u, 1u, 0x2C17398Cu, 0x80000001u, 0xFFFFFFFFu}) {
    for (const size_t length : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(255), size_t(4096),
                                size_t(65537), data.size()}) {
      const uint32_t own = Crc32Update(0, data.data(), int32_t(length));
      EXPECT_EQ(Crc32Continue(start, own, length), Crc32Update(start, data.data(), int32_t(length)))
          << "start " << start << " length " << length;
    }
  }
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
