/*
 * Checks strings stored as a four-byte count, lowest byte first, followed by that many characters
 * and no terminator. Writing is compared byte by byte, reading is fed hand-made files, and a last
 * test runs both through the single SerializeString call. Failed reads must return false and leave
 * the string empty, whether the count or the characters are cut short.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/math/LengthPrefixedString.h"

namespace {

// Returns the bytes that the writer produced and passes its success flag back through ok. The file
// is closed before it is read so that buffered bytes have reached it, and dir stays alive until
// the result has been built.
std::vector<unsigned char> Written(const std::string& text, bool& ok) {
  vntest::ScopedTempDir dir;
  FILE* f = fopen("s.bin", "wb");
  ok = WriteLengthPrefixedString(text, f);
  fclose(f);
  return vntest::ReadBytes("s.bin");
}

}  // namespace

TEST(LengthPrefixedString, WrittenBytes) {
  struct Case {
    std::string text;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {"abc", {3, 0, 0, 0, 'a', 'b', 'c'}},
      {"", {0, 0, 0, 0}},
      {std::string("ab\0cd", 5), {2, 0, 0, 0, 'a', 'b'}},  // up to the first zero byte
      {std::string(300, 'x'), {}},
  };
  // The expected bytes of the long row are filled in here: 300 = 1 * 256 + 44, so the count needs
  // its second byte.
  cases[3].bytes = {44, 1, 0, 0};
  cases[3].bytes.insert(cases[3].bytes.end(), 300, 'x');
  for (const Case& c : cases) {
    bool ok = false;
    // Written sets ok during this statement, so the flag is checked in a separate one afterwards.
    EXPECT_EQ(Written(c.text, ok), c.bytes) << c.text.size();
    EXPECT_TRUE(ok);
  }
  // A null file is reported as failure and not dereferenced.
  EXPECT_FALSE(WriteLengthPrefixedString("abc", nullptr));
}

TEST(LengthPrefixedString, ReadingChecksTheCountAgainstTheFile) {
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    bool ok;
    std::string text;
  } cases[] = {
      {"whole", {3, 0, 0, 0, 'a', 'b', 'c', 'z'}, true, "abc"},
      {"empty", {0, 0, 0, 0}, true, ""},
      {"zero inside", {4, 0, 0, 0, 'a', 0, 'c', 'd'}, true, "a"},
      {"short", {3, 0, 0, 0, 'a', 'b'}, false, ""},
      {"no count", {3, 0}, false, ""},
      {"huge count", {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b'}, false, ""},
  };
  vntest::ScopedTempDir dir;
  for (const Case& c : cases) {
    vntest::WriteBytes("r.bin", c.bytes);
    FILE* f = fopen("r.bin", "rb");
    // Starting from old content shows that the string is replaced even when reading fails. The row
    // with a zero inside reads four characters but keeps those before the zero, giving "a".
    std::string text = "previous";
    vntest::LogCapture log;
    EXPECT_EQ(ReadLengthPrefixedString(text, f), c.ok) << c.what;
    EXPECT_EQ(text, c.text) << c.what;
    if (std::string(c.what) == "huge count") {
      EXPECT_EQ(ftell(f), 4);  // refused without reading the characters
      EXPECT_TRUE(log.Contains("exceeds"));
    }
    fclose(f);
  }
  // Two records in a row read back in order.
  FILE* f = fopen("two.bin", "wb");
  ASSERT_TRUE(WriteLengthPrefixedString("first", f) && WriteLengthPrefixedString("second", f));
  fclose(f);
  f = fopen("two.bin", "rb");
  std::string a, b;
  // The operands run from left to right, so a takes the first record. Reading b correctly also
  // proves that the first read stopped exactly at the end of its record.
  EXPECT_TRUE(ReadLengthPrefixedString(a, f) && ReadLengthPrefixedString(b, f));
  EXPECT_EQ(a + "/" + b, "first/second");
  fclose(f);
}

TEST(LengthPrefixedString, StreamsWithoutASizeAreReadInChunks) {
  // A pipe cannot tell how much is left: a large count on a short stream must
  // fail after the bytes that arrived, without trusting the count.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The count is 0x40000000, over a thousand million, while two characters follow.
  const unsigned char head[] = {0x00, 0x00, 0x00, 0x40, 'h', 'i'};
  ASSERT_EQ(write(fds[1], head, sizeof(head)), ssize_t(sizeof(head)));
  // The writing end must be closed before reading; otherwise the reader would wait for more bytes
  // instead of reaching the end of the stream.
  close(fds[1]);
  FILE* f = fdopen(fds[0], "rb");
  std::string text;
  vntest::LogCapture log;
  EXPECT_FALSE(ReadLengthPrefixedString(text, f));
  EXPECT_TRUE(text.empty());
  fclose(f);
}


// One call for both directions: the flag picks the writer or the reader.
TEST(LengthPrefixedString, SerializeStringWritesOrReadsByItsFlag) {
  vntest::ScopedTempDir dir;
  struct Case {
    std::string text;
    std::vector<unsigned char> bytes;
  } cases[] = {{"", {0, 0, 0, 0}}, {"abc", {3, 0, 0, 0, 'a', 'b', 'c'}}};
  // The elements are not const because SerializeString takes the same string parameter for input
  // and output.
  for (Case& c : cases) {
    FILE* f = fopen("s.bin", "wb");
    EXPECT_TRUE(SerializeString(c.text, f, true));
    fclose(f);
    EXPECT_EQ(vntest::ReadBytes("s.bin"), c.bytes) << c.text;
    f = fopen("s.bin", "rb");
    std::string back = "previous";
    EXPECT_TRUE(SerializeString(back, f, false));
    EXPECT_EQ(back, c.text);
    fclose(f);
  }
  // The count promises five characters and three follow, so the failure of the reader must come
  // through the shared call.
  vntest::WriteBytes("short.bin", {5, 0, 0, 0, 'a', 'b', 'c'});
  FILE* f = fopen("short.bin", "rb");
  std::string text;
  EXPECT_FALSE(SerializeString(text, f, false));
  fclose(f);
}
