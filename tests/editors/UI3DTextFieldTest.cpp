// The text of a 3D text field: lines kept and dropped, numbers written into
// a line, and keys typed into a selected field.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUITextField.h"
#include "core/ui3d/UI3DHooks.h"
#include "editors/ui3d/UI3DToolkit.h"
#include "platform/input/VirtualKeys.h"
#include "ui/UIInputEvent.h"

namespace {

namespace vk = plat::input;

// Drives C3DUITextField objects without a mesh or a box, so the line, caret and key rules are
// checked apart from layout. Text goes in through AddText, AddLine, SetLineNumber or Press, and
// the checks read back the lines, the current line, the caret column and the focus. Keys count
// only once a field is in the selected state, so a test selects before it types. The toolkit's
// hooks are global, and the fixture puts the old ones back after each test.
class UI3DTextFieldTest : public ::testing::Test {
 protected:
  // The initialiser copies the hooks before the body registers the toolkit; the copy must come
  // first, or the destructor would restore the toolkit's own hooks.
  UI3DTextFieldTest() : m_KeptHooks(GetUI3DHooks()) { RegisterUI3DToolkit(); }
  ~UI3DTextFieldTest() override { GetUI3DHooks() = m_KeptHooks; }

  static UIInputEvent Key(int code, char typed = 0) {
    UIInputEvent event;
    event.control = 0;
    event.keyCode = code;
    event.character = typed;
    return event;
  }
  // Keys one after another; answers whether every one was taken.
  static bool Press(C3DUITextField& field, const std::vector<UIInputEvent>& keys) {
    bool taken = true;
    // Each event is copied, because HandleInput marks the flags of the event it is given. The loop
    // goes on after a key that was not taken, so later keys still reach the field.
    for (UIInputEvent event : keys) {
      field.HandleInput(&event);
      taken = taken && (event.flags & kInputHandled) != 0;
    }
    return taken;
  }
  static std::vector<std::string> Lines(const C3DUITextField& field) {
    std::vector<std::string> lines;
    for (int i = 0; i < field.GetNumLines(); ++i) lines.emplace_back(field.GetLine(i));
    return lines;
  }

  UI3DHooks m_KeptHooks;
};

TEST_F(UI3DTextFieldTest, AFieldKeepsItsLastLinesUnlessGrowable) {
  C3DUITextField field;
  field.SetNumLines(4);
  field.AddText("a\nb", true);
  EXPECT_EQ(Lines(field), (std::vector<std::string>{"a", "b"}));
  // Lines and columns count from 0: the second line is current, with the caret behind its one
  // character.
  EXPECT_EQ(field.GetCurrentLine(), 1);
  EXPECT_EQ(field.GetCaretColumn(), 1);

  C3DUITextField log;
  log.SetNumLines(3);
  // Five lines go into room for three, so "a" and "b" drop off the top and the last line kept,
  // index 2, is current.
  log.AddText("a\nb\nc\nd\ne", true);
  EXPECT_EQ(Lines(log), (std::vector<std::string>{"c", "d", "e"}));
  EXPECT_EQ(log.GetCurrentLine(), 2);
  log.AddLine("f");
  EXPECT_EQ(Lines(log), (std::vector<std::string>{"d", "e", "f"}));

  C3DUITextField list;
  // With growable the maximum rises from 3 to 5 to hold the added text, where the log above
  // dropped lines instead.
  list.ReadProperties("num_lines = 2, max_lines = 3, growable", 0);
  EXPECT_EQ(list.GetRows(), 2);
  list.AddText("a\nb\nc\nd\ne", true);
  EXPECT_EQ(list.GetNumLines(), 5);
  EXPECT_EQ(list.GetMaxLines(), 5);

  C3DUITextField fallback;
  // Counts below 1 are raised to 1, which leaves room for the default text.
  fallback.ReadProperties("num_lines = 0, max_lines = -2, default_text = hello", 0);
  EXPECT_EQ(fallback.GetRows(), 1);
  EXPECT_EQ(fallback.GetMaxLines(), 1);
  EXPECT_EQ(Lines(fallback), (std::vector<std::string>{"hello"}));
  fallback.AddText(nullptr, true);
  EXPECT_EQ(Lines(fallback), (std::vector<std::string>{"hello"}));
  fallback.SetCurrentLine(3);
  EXPECT_EQ(fallback.GetCurrentLine(), 0) << "out of range is ignored";
}

TEST_F(UI3DTextFieldTest, NumbersAreWrittenDigitByDigit) {
  struct Case {
    float value;
    int decimals;
    bool dollar;
    const char* text;
  };
  // Decimals stop at nine, so 12 gives 3.250000000. Digits are cut and not rounded: 7.9 with none
  // gives 7, without a point. The sign survives a whole part of zero, as in -0.25.
  const Case cases[] = {
      {12.5f, 2, true, "$12.50"},   {3.25f, 12, false, "3.250000000"}, {7.9f, 0, false, "7"},
      {-12.5f, 2, false, "-12.50"}, {-0.25f, 2, false, "-0.25"},        {0.0f, 1, true, "$0.0"},
  };
  for (const Case& c : cases) {
    C3DUITextField field;
    field.SetNumLines(2);
    field.AddText("old\nkept", true);
    field.SetLineNumber(c.value, c.decimals, c.dollar, 0);
    EXPECT_STREQ(field.GetLine(0), c.text) << c.value << " with " << c.decimals;
    EXPECT_STREQ(field.GetLine(1), "kept");
    // Index 2 is one past the last of the two lines, and the write must not add a line there.
    field.SetLineNumber(c.value, c.decimals, c.dollar, 2);
    EXPECT_EQ(field.GetNumLines(), 2) << "a line out of range is left alone";
  }
}

TEST_F(UI3DTextFieldTest, KeysMoveAndEditWhileSelected) {
  C3DUITextField field;
  field.ReadProperties("num_lines = 4, max_lines = 6, editable, nlws", 0);
  field.AddText("l0\nl1\nl2\nl3\nl4\nl5", true);
  // Adding text made the last line current, so the key tests first go back to the top.
  field.SetCurrentLine(0);
  EXPECT_FALSE(Press(field, {Key(vk::VK_NEXT)})) << "not selected: keys pass by";
  EXPECT_EQ(field.GetCurrentLine(), 0);

  field.SetState(C3DUIElement::kStateSelected);
  EXPECT_EQ(field.GetFocus(), 1u);
  // A page is the four visible rows: 0 goes to 4, and the next page would reach 8 but stops at the
  // last line, 5.
  Press(field, {Key(vk::VK_NEXT)});
  EXPECT_EQ(field.GetCurrentLine(), 4);
  Press(field, {Key(vk::VK_NEXT)});
  EXPECT_EQ(field.GetCurrentLine(), 5);
  // Back up by four from 5 gives 1, then the move stops at 0.
  Press(field, {Key(vk::VK_PRIOR), Key(vk::VK_PRIOR)});
  EXPECT_EQ(field.GetCurrentLine(), 0);
  EXPECT_TRUE(Press(field, {Key(vk::VK_INSERT), Key(vk::VK_F1), Key(0, 0)})) << "every key is taken";

  // Typing and deleting on line 0.
  field.SetCaretColumn(0);
  Press(field, {Key(vk::VK_BACK)});
  EXPECT_STREQ(field.GetLine(0), "l0") << "Backspace at column 0";
  Press(field, {Key(vk::VK_SPACE, ' ')});
  EXPECT_STREQ(field.GetLine(0), "l0") << "no leading space";
  // End and x give "l0x"; Home and Right put the caret at column 1, so y lands between "l" and
  // "0".
  Press(field, {Key(vk::VK_END), Key('X', 'x'), Key(vk::VK_HOME), Key(vk::VK_RIGHT), Key('Y', 'y')});
  EXPECT_STREQ(field.GetLine(0), "ly0x");
  Press(field, {Key(vk::VK_END), Key(vk::VK_DELETE)});
  EXPECT_STREQ(field.GetLine(0), "ly0") << "Delete at the end takes the last character";
  Press(field, {Key(vk::VK_HOME), Key(vk::VK_DELETE)});
  EXPECT_STREQ(field.GetLine(0), "y0");

  // Enter on the last allowed line does nothing.
  Press(field, {Key(vk::VK_NEXT), Key(vk::VK_NEXT), Key(vk::VK_RETURN)});
  EXPECT_EQ(field.GetCurrentLine(), 5);
  EXPECT_EQ(field.GetNumLines(), 6);

  // The filter applies to typed characters only: the "l" already in the line stays and the new "a"
  // is refused.
  field.SetNumbersOnly(true);
  Press(field, {Key(vk::VK_END), Key('A', 'a'), Key('1', '1'), Key(vk::VK_OEM_PERIOD, '.'), Key(0xBD, '-')});
  EXPECT_STREQ(field.GetLine(5), "l51.-");

  Press(field, {Key(vk::VK_ESCAPE)});
  EXPECT_EQ(field.GetState(), C3DUIElement::kStateNormal);
  EXPECT_EQ(field.GetFocus(), 0u);
}

TEST_F(UI3DTextFieldTest, EnterOpensTheNextLineWithinTheMaximum) {
  C3DUITextField field;
  field.ReadProperties("num_lines = 3, editable", 0);
  field.AddText("ab", true);
  field.SetState(C3DUIElement::kStateSelected);
  Press(field, {Key(vk::VK_RETURN), Key('C', 'c'), Key(vk::VK_RETURN), Key(vk::VK_RETURN), Key('D', 'd')});
  EXPECT_EQ(Lines(field), (std::vector<std::string>{"ab", "c", "d"}));

  C3DUITextField fixed;
  fixed.ReadProperties("num_lines = 3", 0);
  fixed.AddText("ab", true);
  fixed.SetState(C3DUIElement::kStateSelected);
  // Both keys are marked as taken although neither changes the text, so a selected field without
  // editable still keeps keys from passing on.
  EXPECT_TRUE(Press(fixed, {Key('C', 'c'), Key(vk::VK_BACK)}));
  EXPECT_EQ(Lines(fixed), (std::vector<std::string>{"ab"})) << "a field that is not editable keeps its text";
}

// A key the selected field takes marks its source record too; an event is
// stopped by its flag or by its source's handled byte, unless it passes on.
TEST_F(UI3DTextFieldTest, ATakenKeyMarksItsSourceAndATakenSourceStopsTheEvent) {
  C3DUIContainer screen;
  // The screen owns the field from here on; the plain pointer is good only while the screen lives.
  auto* field = static_cast<C3DUITextField*>(screen.AddChild(std::make_unique<C3DUITextField>()));
  field->ReadProperties("num_lines = 2, editable", 0);
  field->SetState(C3DUIElement::kStateSelected);
  uint8_t source[8] = {};
  UIInputEvent typed = Key('A', 'a');
  typed.reference = source;
  screen.HandleInput(&typed);
  EXPECT_STREQ(field->GetLine(0), "a");
  EXPECT_EQ(source[kInputSourceHandledByte], 1) << "the source learns the key was taken";

  // Release wins over both marks: a set flag or a set source byte stops an event, but not one that
  // also carries kInputRelease. Rows without a source check that a null reference is accepted.
  const struct {
    uint8_t flags;
    bool withSource;
    uint8_t sourceByte;
    bool stopped;
  } cases[] = {
      {0, false, 0, false},
      {0, true, 0, false},
      {kInputHandled, false, 0, true},
      {0, true, 1, true},
      {kInputRelease, true, 1, false},
      {kInputHandled | kInputRelease, false, 0, false},
  };
  for (const auto& c : cases) {
    // A fresh record for each case keeps a mark from one row out of the next.
    uint8_t record[8] = {};
    record[kInputSourceHandledByte] = c.sourceByte;
    UIInputEvent event = Key('C', 'c');
    event.flags = c.flags;
    event.reference = c.withSource ? record : nullptr;
    EXPECT_EQ(GetUI3DHooks().eventStopped(&event), c.stopped)
        << "flags " << int(c.flags) << ", source " << c.withSource << " byte " << int(c.sourceByte);
  }
}
}  // namespace
