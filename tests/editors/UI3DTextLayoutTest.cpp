// A 3D text field on a screen: its lines laid into the joint's box, scrolled,
// justified and highlighted, a click placing the caret, and the caret drawn
// where the typed text goes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/MeshFixtures.h"
#include "../support/TestSupport.h"
#include "UI3DTestKit.h"
#include "core/resources/ResourceTable.h"
#include "core/ui3d/3DUITextField.h"
#include "editors/ui3d/3DUIManager.h"
#include "editors/ui3d/UI3DToolkit.h"
#include "platform/input/VirtualKeys.h"
#include "render/scene/SceneServices.h"

namespace {

using ui3dtest::Fake;
using ui3dtest::Key;
using ui3dtest::Mouse;
namespace vk = plat::input;

// The box: text from y -2 to 2 (W 4), rows from z 1 down to -1 (H 2), on the
// plane x = 0 facing the camera.
constexpr float kBox[6] = {0, -2, -1, 0, 2, 1};
// Pixels per box unit at the box's distance (a 1-radian view over 640).
constexpr float kPixelsPerUnit = 320.0f / (10.0f * 0.5463025f);

// The pixel showing the box point (y, z).
int32_t PixelX(float y) {
  return int32_t(320.0f - y * kPixelsPerUnit + 0.5f);
}
int32_t PixelY(float z) {
  return int32_t(240.0f - z * kPixelsPerUnit + 0.5f);
}

class UI3DTextLayoutTest : public ::testing::Test {
 protected:
  UI3DTextLayoutTest() : m_KeptTable(GetResourceTable()), m_KeptHooks(GetUI3DHooks()) {
    RegisterSceneServices();
    RegisterUI3DToolkit();
    ui3dtest::UseFakeText(m_Recorder);
    SetResourceTable(&m_Resources);
  }
  ~UI3DTextLayoutTest() override {
    SetResourceTable(m_KeptTable);
    GetUI3DHooks() = m_KeptHooks;
  }

  // A screen whose one control is the text field with these properties; the
  // field, null when there is none.
  C3DUITextField* Load(const std::string& properties) {
    CShadedMesh mesh;
    vntest::BuildBoxMesh(mesh, CBox(C3DVector(0.5f, -3, -3), C3DVector(1, 3, 3)));
    ui3dtest::AddBoxJoint(mesh, kBox, "type = text field, ID = Field, " + properties);
    ui3dtest::AddCameraJoint(mesh);
    const std::string path = "field" + std::to_string(m_Screens++) + ".mesh";
    EXPECT_TRUE(mesh.Save(path.c_str()));
    m_Manager = std::make_unique<C3DUIManager>();
    m_Manager->LoadMesh(path.c_str(), true);
    return dynamic_cast<C3DUITextField*>(m_Manager->FindChild("Field"));
  }
  static void SetText(C3DUITextField& field, const char* text) {
    field.SetNumLines(field.GetMaxLines());
    field.AddText(text, true);
  }
  void Click(C3DUITextField& field, float y, float z) {
    UIInputEvent release = Mouse(kUIMouseLeftRelease, PixelX(y), PixelY(z));
    field.HandleInput(&release);
  }
  static void Press(C3DUITextField& field, int code, char typed = 0) {
    UIInputEvent key = Key(code, typed);
    field.HandleInput(&key);
  }

  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  CResourceTable* m_KeptTable;
  UI3DHooks m_KeptHooks;
  CResourceTable m_Resources;
  ui3dtest::Recorder m_Recorder;
  std::unique_ptr<C3DUIManager> m_Manager;
  int m_Screens = 0;
};

TEST_F(UI3DTextLayoutTest, TheBoxSetsTheLineHeightAndTheClip) {
  C3DUITextField* field = Load("num_lines = 4, color = \"255, 0, 0, 128\"");
  ASSERT_NE(field, nullptr);
  ASSERT_TRUE(field->HasBox());
  auto* line = Fake(field->GetTemplate());
  ASSERT_NE(line, nullptr);
  EXPECT_FLOAT_EQ(line->size, 0.5f) << "box height 2 over 4 rows";
  EXPECT_TRUE(line->clip);
  EXPECT_EQ(line->node, field->GetNode());
  EXPECT_FLOAT_EQ(line->colour[0], 1.0f);
  EXPECT_FLOAT_EQ(line->colour[1], 0.0f);
  EXPECT_NEAR(line->colour[3], 128.0f / 255.0f, 1e-6f);

  C3DUITextField* plain = Load("num_lines = 4, default_text = shown");
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain->GetLine(0), "shown");
  ASSERT_NE(Fake(plain->GetLineText(0)), nullptr) << "the default text is laid out once the box is read";
  EXPECT_STREQ(Fake(plain->GetLineText(0))->GetText(), "shown");
}

// Where each line of "ab", "abcd", "a" (and a wide fourth line where the
// case asks for one) starts, by justification and scroll.
TEST_F(UI3DTextLayoutTest, LinesStackDownTheBoxByJustificationAndScroll) {
  struct Case {
    const char* name;
    const char* justification;
    const char* text;
    float lineOffset;
    float horizontal;
    std::vector<float> y;  // start of each line along the text
    std::vector<float> z;  // top of each line
  };
  const Case cases[] = {
      {"left", "left", "ab\nabcd\na", 0, 0, {-2, -2, -2}, {1, 0.5f, 0}},
      {"centred", "centered", "ab\nabcd\na", 0, 0, {-0.25f, -0.5f, -0.125f}, {1, 0.5f, 0}},
      {"right", "RIGHT", "ab\nabcd\na", 0, 0, {1.5f, 1, 1.75f}, {1, 0.5f, 0}},
      {"scrolled up a line", "left", "ab\nabcd\na", -1, 0, {-2, -2, -2}, {1.5f, 1, 0.5f}},
      // The widest line, 24 characters, is 6 wide: 2 over the box.
      {"left, scrolled right", "left", "ab\nabcdefghijklmnopqrstuvwx", 0, 0.5f, {-3, -3}, {1, 0.5f}},
      {"right, not scrolled", "right", "ab\nabcdefghijklmnopqrstuvwx", 0, 0, {3.5f, -2}, {1, 0.5f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    C3DUITextField* field = Load(std::string("num_lines = 4, justification = ") + c.justification);
    ASSERT_NE(field, nullptr);
    SetText(*field, c.text);
    field->SetLineOffset(c.lineOffset);
    field->SetHorizontalScroll(c.horizontal);
    ASSERT_EQ(field->GetNumLineTexts(), static_cast<int>(c.y.size()));
    for (size_t i = 0; i < c.y.size(); ++i) {
      const auto* line = Fake(field->GetLineText(int(i)));
      EXPECT_FLOAT_EQ(line->offset.y, c.y[i]) << "line " << i;
      EXPECT_FLOAT_EQ(line->offset.z, c.z[i]) << "line " << i;
      EXPECT_FLOAT_EQ(line->offset.x, 0.0f) << "on the box's plane";
      EXPECT_FLOAT_EQ(line->origin[0], c.y[i]);
      EXPECT_FLOAT_EQ(line->origin[1], c.z[i]);
      EXPECT_STREQ(line->GetText(), field->GetLine(int(i)));
    }
  }
}

TEST_F(UI3DTextLayoutTest, ScrollingMovesLinesWithoutRebuildingTheirText) {
  C3DUITextField* field = Load("num_lines = 2, max_lines = 10");
  ASSERT_NE(field, nullptr);
  SetText(*field, "a\nb\nc\nd");
  std::vector<int> builds;
  for (int i = 0; i < field->GetNumLineTexts(); ++i) builds.push_back(Fake(field->GetLineText(i))->builds);
  EXPECT_EQ(builds, (std::vector<int>{1, 1, 1, 1}));
  for (float offset : {-1.0f, -2.0f, -1.5f, 0.0f}) field->SetLineOffset(offset);
  field->SetHorizontalScroll(0.7f);
  for (int i = 0; i < field->GetNumLineTexts(); ++i)
    EXPECT_EQ(Fake(field->GetLineText(i))->builds, 1) << "line " << i << " only moved";

  // Fewer lines drop their texts; an empty line shows nothing.
  SetText(*field, "x\n");
  EXPECT_EQ(field->GetNumLineTexts(), 2);
  EXPECT_EQ(Fake(field->GetLineText(1))->GetText(), nullptr);
}

TEST_F(UI3DTextLayoutTest, TheCurrentLineWearsTheHighlightColour) {
  C3DUITextField* field = Load("num_lines = 4, color = \"0, 0, 255\", highlight_color = \"255, 0, 0\"");
  ASSERT_NE(field, nullptr);
  SetText(*field, "a\nb\nc");
  const auto red = [&](int i) { return Fake(field->GetLineText(i))->colour[0] == 1.0f; };
  EXPECT_TRUE(red(2)) << "adding text makes the last line current";
  EXPECT_FALSE(red(0));
  field->SetCurrentLine(0);
  EXPECT_TRUE(red(0));
  EXPECT_FALSE(red(2)) << "the old line gets the text colour back";
  EXPECT_EQ(field->GetHighlightedLine(), 0);
  field->SetState(C3DUIElement::kStateSelected);
  Press(*field, vk::VK_DOWN);
  EXPECT_TRUE(red(1)) << "the highlight follows the line keys";
  EXPECT_FALSE(red(0));

  C3DUITextField* plain = Load("num_lines = 4, color = \"0, 0, 255\"");
  ASSERT_NE(plain, nullptr);
  SetText(*plain, "a\nb");
  plain->SetCurrentLine(0);
  EXPECT_FALSE(Fake(plain->GetLineText(0))->colour[0] == 1.0f) << "no highlight_color: no highlight";
  EXPECT_EQ(plain->GetHighlightedLine(), -1);
}

TEST_F(UI3DTextLayoutTest, WordWrapBreaksBeforeTheWordThatOverflows) {
  C3DUITextField* field = Load("num_lines = 4, growable");
  ASSERT_NE(field, nullptr);
  field->SetWordWrap(true);
  // Sixteen characters (of 0.25) fit the box.
  SetText(*field, "one two three four five six seven");
  EXPECT_EQ(std::vector<std::string>({field->GetLine(0), field->GetLine(1), field->GetLine(2)}),
            (std::vector<std::string>{"one two three ", "four five six ", "seven"}));
  EXPECT_EQ(field->GetNumLines(), 3);
  SetText(*field, "overlongwordoverlong ab");
  ASSERT_EQ(field->GetNumLines(), 2);
  EXPECT_STREQ(field->GetLine(0), "overlongwordoverlong") << "a first word wider than the box stays whole";
  EXPECT_STREQ(field->GetLine(1), " ab");

  // Without wrap only newlines split.
  field->SetWordWrap(false);
  SetText(*field, "one two three four five six seven");
  EXPECT_EQ(field->GetNumLines(), 1);
}

TEST_F(UI3DTextLayoutTest, AClickPlacesTheCaretWhereTheCaretIsDrawn) {
  C3DUITextField* field = Load("num_lines = 4, editable");
  ASSERT_NE(field, nullptr);
  SetText(*field, "0123456789\nabcdef\nline two\nxyz");
  // Characters are 0.25 wide. The box's middle: row 2, two units along the
  // text, the end of "line two".
  Click(*field, 0.0f, 0.0f);
  EXPECT_EQ(field->GetState(), C3DUIElement::kStateSelected);
  EXPECT_EQ(field->GetCurrentLine(), 2);
  EXPECT_EQ(field->GetCaretColumn(), 8);
  // The first row, 1.2 units along: the nearer boundary, 5.
  Click(*field, -0.8f, 0.9f);
  EXPECT_EQ(field->GetCurrentLine(), 0);
  EXPECT_EQ(field->GetCaretColumn(), 5);

  Press(*field, vk::VK_END);
  Press(*field, 0x41, '!');
  EXPECT_STREQ(field->GetLine(0), "0123456789!");
  m_Recorder.carets.clear();
  field->Render(nullptr);
  ASSERT_EQ(m_Recorder.carets.size(), 1u);
  // Eleven characters of 0.25 from y -2: 0.75, down the first row.
  const ui3dtest::CaretLine& caret = m_Recorder.carets[0];
  EXPECT_NEAR(caret.from.y, 0.75f, 1e-5f);
  EXPECT_NEAR(caret.from.z, 1.0f, 1e-5f);
  EXPECT_NEAR(caret.to.z, 0.5f, 1e-5f);
  EXPECT_NEAR(caret.from.x, 0.0f, 1e-5f);
  EXPECT_EQ(caret.colour, 0xFFFFFFFFu);

  // A miss gives the focus up, and an unselected field draws no caret.
  Click(*field, 0.0f, 2.5f);
  EXPECT_EQ(field->GetState(), C3DUIElement::kStateNormal);
  m_Recorder.carets.clear();
  field->Render(nullptr);
  EXPECT_TRUE(m_Recorder.carets.empty());
}

TEST_F(UI3DTextLayoutTest, TheCaretIsDrawnOnlyInsideTheBox) {
  C3DUITextField* field = Load("num_lines = 2, max_lines = 8, editable");
  ASSERT_NE(field, nullptr);
  SetText(*field, "a\nb\nc\nd");
  field->SetState(C3DUIElement::kStateSelected);
  const auto drawn = [&] {
    m_Recorder.carets.clear();
    field->Render(nullptr);
    return m_Recorder.carets.size();
  };
  EXPECT_EQ(drawn(), 0u) << "line 3 lies below the two rows";
  field->SetLineOffset(-1.5f);
  ASSERT_EQ(drawn(), 1u) << "half of line 3 shows: the caret is cut at the bottom";
  EXPECT_NEAR(m_Recorder.carets[0].from.z, -0.5f, 1e-5f);
  EXPECT_NEAR(m_Recorder.carets[0].to.z, -1.0f, 1e-5f);
  field->SetLineOffset(-4.0f);
  EXPECT_EQ(drawn(), 0u) << "line 3 lies above the rows";
  field->SetLineOffset(-3.0f);
  EXPECT_EQ(drawn(), 1u);
  field->Animate(0.5f);
  EXPECT_EQ(drawn(), 0u) << "the blink's hidden half";
}

TEST_F(UI3DTextLayoutTest, ASelectedEditableLineShiftsToKeepItsCaretInTheBox) {
  C3DUITextField* field = Load("num_lines = 4, editable");
  ASSERT_NE(field, nullptr);
  // Twenty characters: 5 units in a box 4 wide.
  SetText(*field, "abcdefghijklmnopqrst");
  EXPECT_FLOAT_EQ(Fake(field->GetLineText(0))->offset.y, -2.0f) << "not selected: not shifted";
  field->SetState(C3DUIElement::kStateSelected);
  EXPECT_FLOAT_EQ(Fake(field->GetLineText(0))->offset.y, -3.0f) << "the caret at the end sits on the right edge";
  m_Recorder.carets.clear();
  field->Render(nullptr);
  ASSERT_EQ(m_Recorder.carets.size(), 1u);
  EXPECT_NEAR(m_Recorder.carets[0].from.y, 2.0f, 1e-5f);
  Press(*field, vk::VK_HOME);
  EXPECT_FLOAT_EQ(Fake(field->GetLineText(0))->offset.y, -2.0f);
  // The click follows the drawn line: the box's middle is character 8 of
  // the unshifted line, 12 of the shifted one.
  Press(*field, vk::VK_END);
  Click(*field, 0.0f, 0.9f);
  EXPECT_EQ(field->GetCaretColumn(), 12);
  Press(*field, vk::VK_ESCAPE);
  EXPECT_FLOAT_EQ(Fake(field->GetLineText(0))->offset.y, -2.0f);
}

TEST_F(UI3DTextLayoutTest, AJointWithoutABoxHoldsTextAndShowsNothing) {
  CShadedMesh mesh;
  vntest::BuildBoxMesh(mesh, CBox(C3DVector(-1, -1, -1), C3DVector(1, 1, 1)));
  ui3dtest::AddNamedJoint(mesh, "type = text field, ID = Field, num_lines = 2");
  ui3dtest::AddCameraJoint(mesh);
  ASSERT_TRUE(mesh.Save("plain.mesh"));
  C3DUIManager manager;
  manager.LoadMesh("plain.mesh", true);
  auto* field = dynamic_cast<C3DUITextField*>(manager.FindChild("Field"));
  ASSERT_NE(field, nullptr);
  EXPECT_FALSE(field->HasBox());
  field->AddText("kept", true);
  EXPECT_STREQ(field->GetLine(0), "kept");
  EXPECT_EQ(field->GetNumLineTexts(), 0);
  EXPECT_FALSE(field->HitTest(320, 240));
}

}  // namespace
