// Text fields: kept lines, wrapping, the typewriter reveal, typing with its
// limits and filters, the cursor on line moves, and where the rows are drawn.

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "FixedFont.h"
#include "WidgetFixture.h"
#include "ui/UITextField.h"

using namespace vntest;

namespace {

// Checks the text field from storage to drawing: which lines are kept, how appended text wraps,
// how it is revealed over time, how keys edit it and which rows reach the font. Tests fill a field
// with AddLine, SetText or typed keys, then compare its lines, cursor and reveal position, or the
// draw calls recorded by the fixed-width font. Keys only take effect once the field is both
// enabled and clicked, so the typing tests set both first. This helper reads lines until GetLine
// returns null; index 0 is the oldest line still kept, whatever its line number.
std::vector<std::string> Lines(const CUITextField& field) {
  std::vector<std::string> lines;
  for (uint32_t i = 0; field.GetLine(i) != nullptr; ++i) lines.push_back(field.GetLine(i));
  return lines;
}

// A box 75 pixels wide (seven characters fit, eight do not) and 48 high.
class UITextFieldTest : public ::testing::Test {
 protected:
  std::unique_ptr<CUITextField> MakeField() {
    // Both corners belong to the box: 84 - 10 + 1 = 75 wide and 67 - 20 + 1 = 48 high, which is
    // four rows of 12. At 10 pixels a character, seven take 70 and eight take 80.
    return std::make_unique<CUITextField>(7, &m_Font, nullptr, 10, 20, 84, 67);
  }
  // Each character with the virtual-key code a keyboard gives it (an OEM
  // key for punctuation).
  void Type(CUITextField& field, const std::string& keys) {
    for (char c : keys) {
      // A punctuation character must not be passed as its own key code: '!' is 33, which the field
      // takes as page up.
      int vk = 0xBA;
      // The casts keep a negative char away from the ctype functions, whose behaviour is undefined
      // for it. Letter key codes are the upper-case letters; the typed case travels in the
      // character alone.
      if (std::isalnum(uint8_t(c)) || c == ' ') vk = std::toupper(uint8_t(c));
      Feed(field, Key(vk, uint8_t(c)));
    }
  }
  FixedFont m_Font;
};

TEST_F(UITextFieldTest, KeepsTheNewestLines) {
  auto field = MakeField();
  field->SetNumLines(4);
  for (const char* text : {"a", "b", "c", "d", "e"}) field->AddLine(text);
  EXPECT_EQ(Lines(*field), (std::vector<std::string>{"c\n", "d\n", "e\n", ""}));
  EXPECT_EQ(field->GetFirstLine(), 2);
  // Emptied again, the line numbers go on from where they were.
  field->SetNumLines(4);
  EXPECT_EQ(Lines(*field), (std::vector<std::string>{""}));
  EXPECT_EQ(field->GetFirstLine(), 2);
  EXPECT_FLOAT_EQ(field->m_ScrollPos, 24.0f);
}

TEST_F(UITextFieldTest, WrapsAppendedTextToTheBox) {
  struct Case {
    const char* name;
    std::vector<const char*> texts;
    bool noWrap;
    std::vector<std::string> lines;
  } cases[] = {
      {"two words break after the space", {"abcde fghij"}, false, {"abcde ", "fghij"}},
      {"a long word keeps the character that made it too wide", {"abcdefghij"}, false, {"abcdefgh", "ij"}},
      {"two appends without a line feed share a line", {"abc", "def"}, false, {"abcdef"}},
      {"a line feed stays at the end of its line", {"ab\ncd"}, false, {"ab\n", "cd"}},
      {"no wrap measures the first pass against 1024", {"abcde fghij"}, true, {"abcde fghij"}},
      {"a text that fits", {"abcdefg"}, false, {"abcdefg"}},
  };
  for (const Case& c : cases) {
    auto field = MakeField();
    field->SetNumLines(10);
    // Set before the text goes in, because lines are broken while text is appended.
    field->m_NoWrap = c.noWrap;
    for (const char* text : c.texts) field->SetText(text);
    // A null text adds nothing: the expected lines are those of the texts alone.
    field->SetText(nullptr);
    EXPECT_EQ(Lines(*field), c.lines) << c.name;
    // Appending leaves the cursor behind the last character of the last line, and GetEnd is one
    // past that line.
    EXPECT_EQ(field->GetCursorLine(), field->GetEnd() - 1) << c.name;
    EXPECT_EQ(field->GetCursorCol(), int(c.lines.back().size())) << c.name;
  }
}

TEST_F(UITextFieldTest, TypesOutAtItsRate) {
  auto field = MakeField();
  field->SetNumLines(4);
  field->SetTypeRate(16.0f);
  field->SetText("abcdefg");
  std::vector<int> steps;
  int shown = 0;
  for (int tick = 0; tick < 4; ++tick) {
    field->Tick(100.0f);
    steps.push_back(field->GetRevealCol() - shown);
    shown = field->GetRevealCol();
  }
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 1, 2}));
  field->Tick(1000.0f);
  // The reveal line equal to the end means that all is shown; the 1000 ms tick was worth more than
  // the one character left.
  EXPECT_EQ(field->GetRevealLine(), field->GetEnd());
  // Without a rate everything shows at once.
  field->SetTypeRate(0.0f);
  field->SetText("\nmore");
  EXPECT_EQ(field->GetRevealLine(), field->GetEnd());
}

TEST_F(UITextFieldTest, TypingKeepsToLimitsAndFilters) {
  struct Case {
    const char* name;
    bool nameChars, digits, alphaNum, lowerCase;
    // 0 sets no limit: the rows that use it still store characters.
    int maxChars;
    std::string keys;
    std::string stored;
  } cases[] = {
      {"letters go upper case", true, false, false, false, 16, "ab", "AB"},
      {"a leading space is refused", true, false, false, false, 16, " ab c", "AB C"},
      {"the seventeenth character of 16 is refused", true, false, false, false, 16, "abcdefghijklmnopq",
       "ABCDEFGHIJKLMNOP"},
      {"lower case kept", true, false, false, true, 0, "aB_", "aB_"},
      {"names refuse punctuation", true, false, false, false, 0, "a-b!", "AB"},
      {"digits only", false, true, false, false, 0, "a1b2", "12"},
      {"letters and digits only", false, false, true, false, 0, "a_1 ", "A1"},
      {"no filter", false, false, false, true, 0, "a-b", "a-b"},
  };
  for (const Case& c : cases) {
    auto field = MakeField();
    field->m_NameCharsOnly = c.nameChars;
    field->m_DigitsOnly = c.digits;
    field->m_AlphaNumOnly = c.alphaNum;
    field->m_AllowLowerCase = c.lowerCase;
    field->SetMaxChars(c.maxChars);
    field->SetEnabled(true);
    // The id must be the 7 given in MakeField, otherwise the field stays unselected and ignores
    // the keys.
    field->SetStateIfId(7, kUIClicked);
    Type(*field, c.keys);
    // Sixteen characters are 160 pixels in a 75-pixel box and still come back as one line, so
    // typing does not wrap the way SetText does.
    EXPECT_EQ(std::string(field->GetCursorLineText()), c.stored) << c.name;
  }
}

TEST_F(UITextFieldTest, KeysNeedTheFieldSelectedAndEnabled) {
  auto field = MakeField();
  Type(*field, "ab");  // a new field is not enabled and not selected
  field->SetEnabled(true);
  Type(*field, "ab");  // enabled, not selected
  EXPECT_EQ(std::string(field->GetCursorLineText()), "");
  field->m_State = kUIClicked;
  Type(*field, "abc");
  // The text is "ABC" with the cursor at 3. Left moves it to 2, backspace then takes out B, and
  // home followed by delete takes out the A.
  Feed(*field, Key(37, 0));  // left
  Feed(*field, Key(8, 0));   // backspace
  EXPECT_EQ(std::string(field->GetCursorLineText()), "AC");
  Feed(*field, Key(36, 0));  // home
  Feed(*field, Key(46, 0));  // delete
  EXPECT_EQ(std::string(field->GetCursorLineText()), "C");
  // Enter commits without inserting; a press anywhere returns to Normal.
  field->m_EnterCommits = true;
  Feed(*field, Key(13, 13));
  EXPECT_EQ(field->m_State, 9);
  EXPECT_EQ(std::string(field->GetCursorLineText()), "C");
  Feed(*field, Press(500, 500));
  EXPECT_EQ(field->m_State, kUINormal);
}

// The cursor comes from column 5 of "cdefg" to the three characters of "ab" and its line feed, so
// it is cut to 3. A column left at 5 would lie beyond the text the next key edits.
TEST_F(UITextFieldTest, LineMovesKeepTheCursorInsideTheLine) {
  struct Case {
    const char* name;
    int key;
  } cases[] = {{"up", 38}, {"page up", 33}};
  for (const Case& c : cases) {
    auto field = MakeField();
    field->SetNumLines(4);
    field->SetText("ab\ncdefg");
    field->SetEnabled(true);
    field->m_State = kUIClicked;
    ASSERT_EQ(field->GetCursorCol(), 5) << c.name;
    Feed(*field, Key(c.key, 0));
    EXPECT_EQ(field->GetCursorLine(), 0) << c.name;
    EXPECT_EQ(field->GetCursorCol(), 3) << c.name;
    // The x goes in behind the line feed. The first backspace removes it again and the second
    // removes the line feed, leaving "ab".
    Type(*field, "x");
    Feed(*field, Key(8, 0));
    Feed(*field, Key(8, 0));
    EXPECT_EQ(std::string(field->GetLine(0)), "ab") << c.name;
  }
}

// The field is not enabled here: selecting with the pointer works without it. Row = (y - 20) / 12,
// so y 25 is row 0 and y 60 is row 3, while the text has only rows 0 to 2.
TEST_F(UITextFieldTest, ClickSelectsAndMovesTheCursorLine) {
  auto field = MakeField();
  field->SetNumLines(4);
  field->SetText("abcdef\nx\ny");
  Feed(*field, Move(15, 25));
  EXPECT_EQ(field->m_State, kUIOver);
  Feed(*field, Press(15, 25));
  EXPECT_EQ(field->m_State, kUIClicked);
  EXPECT_EQ(field->GetCursorLine(), 0);
  EXPECT_EQ(field->GetCursorCol(), 1);  // the column stays
  Feed(*field, Press(15, 60));          // row 3: past the last line
  EXPECT_EQ(field->GetCursorLine(), 0);
  Feed(*field, Press(5, 60));  // outside: deselected
  EXPECT_EQ(field->m_State, kUINormal);
}

TEST_F(UITextFieldTest, DrawsRowsFromTheScrollPosition) {
  auto field = MakeField();
  field->SetNumLines(10);
  field->m_Alignment = 1;
  field->SetText("ab\ncdef\ng\nh\ni\nj");
  // 17 = 12 + 5. The box then shows rows at offsets -5, 7, 19, 31 and 43, all of which start above
  // its height of 48.
  field->m_ScrollPos = 17.0f;  // row 1, five pixels up
  field->Draw(nullptr, 100, 200);
  // Rows 1 to 5 (the box holds four and the one cut at its bottom); centred
  // in 75 pixels.
  ASSERT_EQ(m_Font.m_Drawn.size(), 5u);
  EXPECT_EQ(m_Font.m_Drawn[0].text, "cdef\n");
  EXPECT_EQ(m_Font.m_Drawn[0].y, 20 - 5 + 200);
  EXPECT_EQ(m_Font.m_Drawn[0].x, 110 + 17);  // (74 - 40 + 1) / 2 = 17.5
  EXPECT_EQ(m_Font.m_Drawn[1].y, 20 - 5 + 12 + 200);
  // The clip is the box moved by the draw offset: 10 + 100 on the left, 67 + 200 at the bottom.
  EXPECT_EQ(m_Font.m_Drawn[0].clip.left, 110);
  EXPECT_EQ(m_Font.m_Drawn[0].clip.bottom, 267);
  EXPECT_EQ(m_Font.m_Drawn[4].text, "j");

  // Without smooth scrolling rows snap; a row being typed draws its shown part.
  m_Font.m_Drawn.clear();
  field->m_SmoothScroll = false;
  field->m_Alignment = 0;
  field->SetNumLines(10);
  // Must come before the text, since text appended without a rate shows whole. 10 a second for 300
  // ms gives the 3 characters counted below.
  field->SetTypeRate(10.0f);
  field->SetText("abcdef");
  field->Tick(300.0f);
  field->Draw(nullptr, 0, 0);
  ASSERT_EQ(m_Font.m_Drawn.size(), 1u);
  EXPECT_EQ(m_Font.m_Drawn[0].count, 3);
  EXPECT_EQ(m_Font.m_Drawn[0].y, 20);
}

}  // namespace
