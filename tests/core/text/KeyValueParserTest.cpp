/*
 * Runs the key/value text helpers over short literal texts, mostly from tables that pair a text
 * with its expected result. Keys match in any letter case, but the helpers differ in where a key
 * counts: at the start of an item, as a whole word anywhere outside comments, or only outside
 * braces and quotes. The tests also separate a missing key from a key without a usable value,
 * because several getters answer the two differently. Output strings and arrays are often reused
 * with old contents, which shows whether a failed lookup overwrites them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/text/KeyValueParser.h"

TEST(KeyValueParser, FindKeyOnlyAtTheStartOfItems) {
  struct Case {
    const char* text;
    const char* key;
    int offset;  // -1: not found
  };
  // An item starts at the beginning of the text, on a new line, or behind "(" or ",". A single
  // slash hides the rest of its line: in the sixth text B is found at 16, yet Fog at 8 is not
  // found in the seventh.
  const std::vector<Case> cases = {
      {"Fog = 1", "fog", 0},
      {"FogColor = 1", "Fog", -1},
      {"Type = Fog", "Fog", -1},
      {"A = 1\r\nFog = 2", "FOG", 7},
      {"A = (x, Fog = 2)", "Fog", 8},
      {"A = 1 / Fog = 3\nB = 2", "B", 16},
      {"A = 1 / Fog = 3\nB = 2", "Fog", -1},
      {"Fog", "Fog", -1},  // no white space, "=" or "," behind it
      {"", "Fog", -1},
  };
  for (const Case& c : cases) {
    const char* found = FindKey(c.text, c.key);
    if (c.offset < 0) {
      EXPECT_EQ(found, nullptr) << c.text;
    } else {
      // The result points into the text that was passed in, so it is compared as an address and is
      // valid only as long as that text.
      EXPECT_EQ(found, c.text + c.offset) << c.text;
    }
  }
  EXPECT_EQ(FindKey(nullptr, "a"), nullptr);
  EXPECT_EQ(FindKey("a = 1", nullptr), nullptr);
}

TEST(KeyValueParser, GetKeyValueStringForms) {
  struct Case {
    const char* text;
    const char* expected;  // null: no value
  };
  // A quoted value keeps its spaces, while an unquoted one ends at white space or a comma. The
  // search for a value does not run on into the next line.
  const std::vector<Case> cases = {
      {"Name = \"big tree\" // x", "big tree"},
      {"Name = big tree", "big"},
      {"Name =", nullptr},
      {"Name =\r\nOther = 1", nullptr},
      {"Name\t= x", "\t"},
      {"name=value,more", "value"},
      {"Other = 1", nullptr},
  };
  for (const Case& c : cases) {
    const char* value = GetKeyValueString(c.text, "Name");
    if (c.expected == nullptr) {
      EXPECT_EQ(value, nullptr) << c.text;
    } else {
      ASSERT_NE(value, nullptr) << c.text;
      EXPECT_STREQ(value, c.expected) << c.text;
    }
  }
}

TEST(KeyValueParser, GetKeyValueStringCutsOverlongValuesSafely) {
  std::string text = "Name = \"" + std::string(5000, 'v') + "\"";
  const char* value = GetKeyValueString(text.c_str(), "Name");
  // Must stop the test on null, because building a std::string from a null pointer is undefined.
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::string(value), std::string(2047, 'v'));
}

// Unlike FindKey, this also matches a word in value position: "Type = Fog" has the key here, but
// FindKey returns null for it.
TEST(KeyValueParser, HasKeyAsWholeWordOutsideComments) {
  struct Case {
    const char* text;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"Type = Fog", true},           {"Type = Foggy", false}, {"// Fog", false},
      {"A = { B = (1, fog) }", true}, {"x/Fog\nFog", true},    {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(HasKey(c.text, "Fog"), c.expected) << c.text;
}

TEST(KeyValueParser, NumericGetters) {
  EXPECT_FLOAT_EQ(GetKeyValueFloat("// Fog = 1\r\nFog = 2", "fog", -1.0f), 2.0f);
  // The default stands in only for a missing key or a missing "=". A value that is no number reads
  // as 0, not as 7.
  EXPECT_FLOAT_EQ(GetKeyValueFloat("Speed = abc", "Speed", 7.0f), 0.0f);
  EXPECT_FLOAT_EQ(GetKeyValueFloat("Speed 5", "Speed", 7.0f), 7.0f);
  EXPECT_FLOAT_EQ(GetKeyValueFloat("Other = 5", "Speed", 7.0f), 7.0f);
  EXPECT_TRUE(std::isinf(GetKeyValueFloat("Speed = 1e300", "Speed", 0.0f)));

  float v3[3];
  GetKeyValueVector3("Dim = 4", "Dim", v3);
  EXPECT_EQ(std::vector<float>(v3, v3 + 3), (std::vector<float>{4, 4, 4}));
  // A short list repeats its last number, so 1, 2 becomes 1, 2, 2; the 9 on the next line is not
  // picked up.
  GetKeyValueVector3("Dim = 1, 2\r\nNext = 9", "Dim", v3);
  EXPECT_EQ(std::vector<float>(v3, v3 + 3), (std::vector<float>{1, 2, 2}));
  // v3 still holds 1, 2, 2 here, so the zeros show that a missing key overwrites the array.
  GetKeyValueVector3("Other = 1", "Dim", v3);
  EXPECT_EQ(std::vector<float>(v3, v3 + 3), (std::vector<float>{0, 0, 0}));

  float pair[2];
  GetKeyValueFloatPair("Size = 4", "Size", pair);
  // The pair does not repeat its first number as the three- and four-float getters do; the missing
  // second one becomes 0.
  EXPECT_EQ(std::vector<float>(pair, pair + 2), (std::vector<float>{4, 0}));

  float v4[4];
  GetKeyValueFloat4("C = (0.5, 0.25, 1, 1)", "c", v4);
  EXPECT_EQ(std::vector<float>(v4, v4 + 4), (std::vector<float>{0.5f, 0.25f, 1, 1}));
  GetKeyValueFloat4("C = 0.5", "C", v4);
  EXPECT_EQ(std::vector<float>(v4, v4 + 4), (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
}

TEST(KeyValueParser, BooleansAndColours) {
  struct BoolCase {
    const char* text;
    bool defaultValue;
    bool expected;
  };
  // Where a value is given, the default is its opposite, so returning the default by mistake
  // cannot pass.
  const std::vector<BoolCase> bools = {
      {"Flag = False", true, false}, {"Flag = yes", false, true}, {"Flag = 0.5", true, false},
      {"Flag = TRUE", false, true},  {"Flag = 1", false, true},   {"Flag", true, true},
      {"Flag", false, false},        {"Other = 0", true, true},
  };
  for (const BoolCase& c : bools)
    EXPECT_EQ(GetKeyValueBool(c.text, "flag", c.defaultValue), c.expected) << c.text;

  struct ColorCase {
    const char* text;
    uint32_t expected;
  };
  // The result is packed as 0xAARRGGBB, and components not given become 255. So 1, 2, 3, 4 gives
  // 0x04010203, and 256 keeps only its low byte: red 00, the rest FF. The passed default is used
  // only when the key is missing.
  const std::vector<ColorCase> colours = {
      {"Color = 255, 128, 0", 0xFFFF8000u}, {"Color = 256", 0xFF00FFFFu},
      {"Color = 1, 2, 3, 4", 0x04010203u},  {"Color", 0xFFFFFFFFu},
      {"Other = 1", 0x12345678u},
  };
  for (const ColorCase& c : colours)
    EXPECT_EQ(GetKeyValueColor(c.text, "Color", 0x12345678u), c.expected) << c.text;
}

TEST(KeyValueParser, QuotedStringsAndBlocks) {
  std::string out;
  // A backslash before the line break joins the two lines, and both the backslash and the break
  // are dropped.
  EXPECT_TRUE(GetKeyValueQuotedString("A = 1, Name = \"first\\\r\nsecond\" x", "name", out));
  EXPECT_EQ(out, "firstsecond");
  out = "kept";
  EXPECT_FALSE(GetKeyValueQuotedString("Name = plain", "Name", out));
  EXPECT_EQ(out, "kept");

  out.clear();
  EXPECT_TRUE(GetKeyValueBracketList("A = { x = { y } z }", "A", out, 0));
  // Inner braces are counted, so the block ends at its own closing brace. White space behind the
  // opening brace is dropped, but that before the closing one stays.
  EXPECT_EQ(out, "x = { y } z ");
  out.clear();
  // The last argument picks the occurrence, counted from 0.
  EXPECT_TRUE(GetKeyValueBracketList("A = {1} A = {2}", "A", out, 1));
  EXPECT_EQ(out, "2");
  out.clear();
  EXPECT_FALSE(GetKeyValueBracketList("A = 1", "A", out, 0));

  {
    vntest::LogCapture log;
    out.clear();
    // An unclosed block still succeeds with the text up to the end; only the log tells of the
    // missing brace.
    EXPECT_TRUE(GetKeyValueBracketList("A = { x", "A", out, 0));
    EXPECT_EQ(out, "x");
    EXPECT_TRUE(log.Contains("Missing End Bracket on Identifier: A\n"));
  }

  char* block = CopyKeyValueBlock("A = {  keep { this } }", "a");
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "  keep { this } ");
  // The copy belongs to the caller and is released with std::free. Unlike GetKeyValueBracketList,
  // it keeps the leading spaces.
  std::free(block);
  EXPECT_EQ(CopyKeyValueBlock("A = {}", "A"), nullptr);
  EXPECT_EQ(CopyKeyValueBlock("B = {1}", "A"), nullptr);
}

TEST(KeyValueParser, TopLevelKeysAndValueBlocks) {
  const char* text = "B = { A = 1 } A = 2";
  // The A at offset 6 lies inside the braces and is passed over; the one behind them is at 14.
  EXPECT_EQ(FindTopLevelKey(text, "a"), text + 14);
  EXPECT_EQ(FindTopLevelKey("S = \"A\" B = 1", "A"), nullptr);
  EXPECT_EQ(FindTopLevelKey("B = { A = 1 }", "A"), nullptr);
  // Quoted texts are passed over whole: a "//" or a brace inside one is text.
  const char* quoted = "S = \"http://x {\" A = 1";
  EXPECT_EQ(FindTopLevelKey(quoted, "A"), quoted + 17);
  std::string block;
  EXPECT_TRUE(GetKeyValueBracketList("A = { s = \"}\" x } y", "A", block, 0));
  EXPECT_EQ(block, "s = \"}\" x ");

  struct Case {
    const char* text;
    bool found;
    const char* value;
  };
  const std::vector<Case> cases = {
      {"Key = { a = 1 }", true, "a = 1 "},
      {"Key = \"quoted // text\"", true, "quoted // text"},
      {"Key = 0.5 // note\r\nNext = 1", true, "0.5 // note"},
      {"KEY=7", true, "7"},
      {"Other = { Key = 1 }", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    // A failed lookup must empty the string, whereas GetKeyValueQuotedString leaves it as it was.
    std::string out = "stale";
    EXPECT_EQ(ParseKeyValueBlock(c.text, "Key", out), c.found) << c.text;
    EXPECT_EQ(out, c.value) << c.text;
  }
}
