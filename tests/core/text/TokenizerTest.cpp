/*
 * Pulls tokens out of short texts with CTokenizer and compares them, and whether each was a
 * separator, with expected lists; ContainsNoCase is checked on its own at the end. The end of the
 * text shows as an empty token, not a null pointer, and repeated calls keep returning it. Loops
 * that read to the end therefore stop on the empty token and also carry an iteration limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/Tokenizer.h"

namespace {

// The two vectors run in parallel, with one flag for each token. The closing empty token is in
// neither.
struct TokenCase {
  const char* text;
  const char* separators;
  std::vector<std::string> tokens;  // then the empty token
  std::vector<bool> separatorFlags;
};

std::vector<std::string> AllTokens(const char* text, const char* separators, std::vector<bool>* flags) {
  CTokenizer tokenizer(text, separators, "//", 256);
  std::vector<std::string> tokens;
  // The limit turns a tokenizer that never reaches the end into a failed comparison instead of a
  // hang.
  for (int guard = 0; guard < 100; ++guard) {
    const char* token = tokenizer.NextToken();
    if (token[0] == '\0') {
      EXPECT_FALSE(tokenizer.LastWasSeparator()) << text;
      break;
    }
    tokens.emplace_back(token);
    if (flags != nullptr) flags->push_back(tokenizer.LastWasSeparator());
  }
  return tokens;
}

}  // namespace

TEST(Tokenizer, SplitsWordsSeparatorsAndComments) {
  // Separators come out as tokens of their own, while white space only splits. A quote in the
  // separator set gets no special treatment, so "x y" yields a quote, x, y and a quote.
  const std::vector<TokenCase> cases = {
      {"a,b", ",=", {"a", ",", "b"}, {false, true, false}},
      {"a, b", ",=", {"a", ",", "b"}, {false, true, false}},
      {"  \t\r\n", ",=", {}, {}},
      {"", ",=", {}, {}},
      {"value//note\r\nnext", ",=", {"value", "next"}, {false, false}},
      {"// only a comment\r\n// and another\n", ",=", {}, {}},
      {"Key = \"x y\"", ",=\"", {"Key", "=", "\"", "x", "y", "\""}, {false, true, true, false, false, true}},
      {"a=b", "", {"a=b"}, {false}},
      {"(1,2)", "(,)", {"(", "1", ",", "2", ")"}, {true, false, true, false, true}},
      {"x/y", ",", {"x/y"}, {false}},  // one slash is no comment
  };
  for (const TokenCase& c : cases) {
    std::vector<bool> flags;
    EXPECT_EQ(AllTokens(c.text, c.separators, &flags), c.tokens) << c.text;
    EXPECT_EQ(flags, c.separatorFlags) << c.text;
  }
}

// A size of 256 leaves room for 255 characters and the terminator, so 300 letters come out as 255
// and then 45. TokenStart follows the pieces: offset 2 behind the two spaces, then 2 + 255 = 257.
TEST(Tokenizer, CutsLongWordsIntoPiecesAndTracksTokenStart) {
  std::string text = "  " + std::string(300, 'w') + " tail";
  CTokenizer tokenizer(text.c_str(), ",=", "//", 256);
  std::string first = tokenizer.NextToken();
  EXPECT_EQ(first.size(), 255u);
  EXPECT_EQ(tokenizer.TokenStart(), text.c_str() + 2);
  std::string second = tokenizer.NextToken();
  EXPECT_EQ(second.size(), 45u);
  EXPECT_EQ(tokenizer.TokenStart(), text.c_str() + 2 + 255);
  EXPECT_STREQ(tokenizer.NextToken(), "tail");
  EXPECT_STREQ(tokenizer.NextToken(), "");
  EXPECT_STREQ(tokenizer.NextToken(), "");  // stays at the end
}

TEST(Tokenizer, DegenerateSettingsStillMakeProgress) {
  // An empty comment marker and a one-byte token buffer must neither hang nor
  // write past the buffer.
  CTokenizer empty("ab cd", " ", "", 1);
  std::vector<std::string> tokens;
  for (int guard = 0; guard < 20; ++guard) {
    const char* token = empty.NextToken();
    if (token[0] == '\0') break;
    tokens.emplace_back(token);
  }
  // Each character becomes its own token. The space yields none, although it is listed as a
  // separator.
  EXPECT_EQ(tokens, (std::vector<std::string>{"a", "b", "c", "d"}));
}

// Letter case is ignored on both sides. An empty part is found even in an empty text, while a null
// text contains nothing.
TEST(TextNoCase, ContainsFindsAPartInAnyLetterCase) {
  struct Case {
    const char* text;
    const char* part;
    bool found;
  } cases[] = {
      {"Data/Effects/SMOKE_puff.psys", "smoke", true},
      {"levels/demo/Terrain.MESH", ".mesh", true},
      {"levels/demo/terrain.tga", ".mesh", false},
      {"smok", "smoke", false},  // a part longer than the rest of the text
      {"", "", true},
      {nullptr, "x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ContainsNoCase(c.text, c.part), c.found) << (c.text ? c.text : "null");
}
