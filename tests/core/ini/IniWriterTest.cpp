/*
 * Checks that one value can be set in ini text and in an ini file. The text half runs
 * SetIniValueInText on a string in memory, compares the whole result byte for byte and reads it
 * back through CIniFileReader, so writer and reader must agree on sections, keys and letter case.
 * The file half runs WriteIniString inside a temporary directory and compares the bytes on disk.
 * Refused input has to return false and leave the text as it was.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/ini/IniReader.h"
#include "core/ini/IniWriter.h"

using namespace std::string_literals;

namespace {

std::string ReadAll(const char* path) {
  const std::vector<unsigned char> bytes = vntest::ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Each write puts the value where the reader finds it and leaves every other
// byte as it was.
TEST(IniWriter, AValueIsReplacedAddedToItsSectionOrAddedInANewSection) {
  const struct {
    const char* what;
    // Held as std::string because the last case has a NUL in the middle: the s suffix on its
    // literal keeps "junk", which a plain char pointer would cut off.
    std::string before;
    const char* section;
    const char* key;
    std::string after;
  } cases[] = {
      {"an empty file gets the section", "", "Level 312", "Time", "[Level 312]\r\nTime=7.51\r\n"},
      {"the first section of the name, in another case, keeps its other lines",
       "; best\r\n[level 312]\r\nA=1\r\n time = 2.00 \r\nB=2\r\n[Level 312]\r\nTime=3\r\n", "Level 312",
       "Time", "; best\r\n[level 312]\r\nA=1\r\nTime=7.51\r\nB=2\r\n[Level 312]\r\nTime=3\r\n"},
      {"a key without '=' is the key", "[S]\nTime\n", "S", "time", "[S]\ntime=7.51\n"},
      {"a new key follows the section's last line, before blanks and the next section",
       "[S]\r\nA=1\r\n\r\n[T]\r\nTime=1\r\n", "S", "Time",
       "[S]\r\nA=1\r\nTime=7.51\r\n\r\n[T]\r\nTime=1\r\n"},
      {"a commented key is no key", "[S]\r\n;Time=1\r\n", "S", "Time", "[S]\r\n;Time=1\r\nTime=7.51\r\n"},
      {"a section at the end without a line end", "[S]\r\nA=1", "S", "Time", "[S]\r\nA=1\r\nTime=7.51"},
      {"a header alone at the end", "[S]", "S", "Time", "[S]\r\nTime=7.51"},
      {"a new section after a last line without its end", "[T]\r\nA=1", "S", "Time",
       "[T]\r\nA=1\r\n[S]\r\nTime=7.51\r\n"},
      {"keys before any section belong to none", "Time=1\r\n", "S", "Time", "Time=1\r\n[S]\r\nTime=7.51\r\n"},
      {"text after a NUL byte stays behind the new section", "[T]\r\n\0junk"s, "S", "Time",
       "[T]\r\n[S]\r\nTime=7.51\r\n\0junk"s},
  };
  for (const auto& c : cases) {
    std::string text = c.before;
    ASSERT_TRUE(SetIniValueInText(text, c.section, c.key, "7.51")) << c.what;
    EXPECT_EQ(text, c.after) << c.what;
    CIniFileReader reader;
    reader.Parse(text);
    // The fallback "none" differs from the written value, so a key the reader cannot find fails
    // here.
    EXPECT_EQ(reader.GetValue(c.section, c.key, "none"), "7.51") << c.what;
  }
}

TEST(IniWriter, NamesAndValuesALineCannotHoldAreRefused) {
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"a]b", "Time", "1"}, {"", "Time", "1"},      {"S", "a=b", "1"},     {"S", "", "1"},
      {"S", ";Time", "1"},  {"[S", "Time", "1"},    {"S", "Time", "1\n2"}, {"S\r", "Time", "1"},
      {" S", "Time", "1"},  {nullptr, "Time", "1"},
  };
  for (const auto& c : cases) {
    // The section and key exist with the value 0, so a refusal that came after the old line was
    // already changed would show.
    std::string text = "[S]\r\nTime=0\r\n";
    EXPECT_FALSE(SetIniValueInText(text, c.section, c.key, c.value))
        << (c.section ? c.section : "null") << " / " << c.key << " / " << c.value;
    EXPECT_EQ(text, "[S]\r\nTime=0\r\n");
  }
}

TEST(IniWriter, AFileIsCreatedAndRewrittenWhole) {
  vntest::ScopedTempDir dir;
  std::filesystem::create_directories("Data");
  ASSERT_TRUE(WriteIniString("Data\\Best.his", "Level 1 2", "Time", "5.00"));
  ASSERT_TRUE(WriteIniString("data/best.his", "Level 3 4", "Time", "6.00"));
  ASSERT_TRUE(WriteIniString("Data/Best.his", "level 1 2", "TIME", "7.00"));
  // The third write finds section and key without regard to case. The header keeps its first
  // spelling while the key line takes the caller's, so Time=5.00 becomes TIME=7.00.
  EXPECT_EQ(ReadAll("Data/Best.his"), "[Level 1 2]\r\nTIME=7.00\r\n[Level 3 4]\r\nTime=6.00\r\n");
  EXPECT_TRUE(vntest::TemporaryFiles("Data").empty());
}

}  // namespace
