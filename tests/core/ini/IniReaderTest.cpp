/*
 * Checks how ini text is split into sections, keys and values, first from a string given to
 * CIniFileReader, then through the functions that take a file name. Names are compared without
 * regard to case but listed as first written, and a lookup that finds nothing returns the caller's
 * default.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/ini/IniReader.h"

namespace {

using Names = std::vector<std::string>;

}  // namespace

TEST(IniReader, SectionsKeysAndValuesAsTheProfileServicesGiveThem) {
  const char* text =
      "; a comment before any section\r\n"
      "orphan = 1\r\n"
      "[Fire]\r\n"
      "  Spread = 0.5  \r\n"
      "spread = 9\r\n"  // the first of two equal keys wins
      "Name = \"Big Fire\"\r\n"
      "Quote = 'one'\r\n"
      "Half = \"open\r\n"
      "Empty =\r\n"
      "Flag\r\n"
      "; Spread = 7\r\n"
      "= nothing\r\n"
      "[ Weather ]\n"
      "Wind=3=4\n"
      "[fire]\r\n"  // a second section of the name is never asked about
      "Spread = 2\r\n"
      "Extra = 1\r\n";
  CIniFileReader reader;
  reader.Parse(text);
  EXPECT_EQ(reader.GetSectionNames(), (Names{"Fire", "Weather"}));
  // The repeated "spread", the commented line and the line with no name before its equals sign add
  // no key.
  EXPECT_EQ(reader.GetKeyNames("FIRE"), (Names{"Spread", "Name", "Quote", "Half", "Empty", "Flag"}));
  EXPECT_EQ(reader.GetKeyNames("nowhere"), Names{});

  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"fire", "SPREAD", "0.5"},  {"Fire", "Name", "Big Fire"}, {"Fire", "Quote", "one"},
      {"Fire", "Half", "\"open"}, {"Fire", "Empty", ""},        {"Fire", "Flag", ""},
      {"Weather", "wind", "3=4"}, {"Fire", "Extra", "dflt"},    {"Nowhere", "Spread", "dflt"},
      {"Fire", "orphan", "dflt"},
  };
  // A value starts behind the first equals sign, so Wind is "3=4". Quotes go only as a pair, which
  // leaves Half its opening one. Empty and Flag exist without a value and give "", not the
  // default.
  for (const Case& c : cases) {
    EXPECT_EQ(reader.GetValue(c.section, c.key, "dflt"), c.expected) << c.section << "/" << c.key;
  }
}

TEST(IniReader, LongValuesAreCutAndFilesAreReadWhateverTheirCase) {
  vntest::ScopedTempDir dir;
  std::string longValue(3000, 'v');
  // The last line has no line ending and must still be read.
  vntest::WriteText("Game.INI", "[A]\r\nLong = " + longValue + "\r\nShort = s");
  EXPECT_EQ(GetIniSectionNames("game.ini"), Names{"A"});
  EXPECT_EQ(GetIniKeyNames("GAME.ini", "a"), (Names{"Long", "Short"}));
  EXPECT_EQ(GetIniString("game.ini", "A", "Long", ""), std::string(kIniMaxValueLength, 'v'));
  EXPECT_EQ(GetIniString("game.ini", "A", "Short", ""), "s");
  // A file that cannot be read has no sections and gives the default.
  EXPECT_EQ(GetIniSectionNames("missing.ini"), Names{});
  EXPECT_EQ(GetIniString("missing.ini", "A", "Short", "none"), "none");
}
