// The parameter editor on its demo screen, headless: the tree of a value
// (hidden members left out), the panel, help and type name of the selected
// node, the file fields, copy and paste, saving the file and the selected
// node, and Done.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "UI3DTestKit.h"
#include "core/files/FileUtils.h"
#include "core/params/ParamDef.h"
#include "core/params/ParamManager.h"
#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUITextField.h"
#include "editors/EditorServices.h"
#include "editors/paramedit/ParamEditor.h"
#include "editors/ui3d/3DUIManager.h"
#include "framework/world/GameWorld.h"

using namespace vntest;

namespace {

// A group of four members, one hidden.
class CTestGroupDef : public CMultiParamDef {
 public:
  // The order of the AddParam calls fixes the indices the tests use: Count is 0, Secret 1, Rate 2
  // and Other 3. Count and Other share a type so that one can be pasted onto the other, while Rate
  // has a different type and must refuse the same paste.
  CTestGroupDef() : CMultiParamDef("EditTestGroup") {
    AddParam(FindParamType("Integer"), "Count", "How many there are.");
    // The last argument hides the member from the tree. It still takes index 1, so Rate and Other
    // keep 2 and 3.
    AddParam(FindParamType("Integer"), "Secret", "Never shown.", true);
    // No help is given here, which makes this the member whose help text has to come from its
    // type.
    AddParam(FindParamType("Number"), "Rate");
    AddParam(FindParamType("Integer"), "Other", "Another count.");
  }
};

// Reads the whole file as raw bytes, so the comparisons see exactly what was written. The path is
// relative to the working directory.
std::string FileText(const char* path) {
  const std::vector<unsigned char> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Each test gets its own world, a registered group type and one value of that type. The tests
// change the value directly through Member or through the editor, and call Tick to let the editor
// act on what was pressed or selected.
class ParamEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_World = std::make_unique<CGameWorld>(nullptr, nullptr, nullptr, true);
    m_Manager = GetParamManager();
    auto group = std::make_unique<CTestGroupDef>();
    // The unique_ptr gives up the group only after Register has succeeded. If it fails, the group
    // is still freed here, m_Value stays null and TearDown skips its release.
    ASSERT_TRUE(m_Manager->Register(group.get()));
    m_Group = group.release();
    m_Value = m_Group->NewParamValue();
  }
  void TearDown() override {
    // The editor's tree nodes hold pointers into m_Value, so the editor is closed and its layer
    // given a tick to go before the value is released. The world goes last because the tick needs
    // it.
    m_Manager->CloseEditor();
    Tick();
    if (m_Value != nullptr) m_Group->ReleaseParamValue(&m_Value);
    m_World.reset();
  }
  // One frame of 0.03 s without input events. Presses and row selections made by the helpers take
  // effect here.
  void Tick() {
    std::vector<UIInputEvent> none;
    m_World->TickLayers(none, 0.03f);
  }
  // Opens the editor and gives it the fixture's value. The result is null if the editor did not
  // open or has another class, so each caller checks it before use.
  CParamEditor* Open(const char* fileName = "data/test/edit.txt") {
    EXPECT_TRUE(m_Manager->OpenEditor(nullptr));
    auto* editor = dynamic_cast<CParamEditor*>(m_Manager->GetEditor());
    if (editor != nullptr) m_Manager->EditEntry(m_Group, m_Value, fileName);
    return editor;
  }
  // Gives direct access to an integer member by its index in the group, so it fits 0, 1 and 3.
  // Member 2 is a float and is cast separately where it is needed.
  int32_t& Member(uint32_t index) { return *static_cast<int32_t*>(m_Group->GetChildValue(m_Value, index)); }
  // The item of the root's child that shows the member.
  CParamEditor::TreeItem* ItemOf(CParamEditor* editor, uint32_t member) {
    // Nodes are matched by the address of their value, not by position, because the hidden member
    // shifts the positions: Other is member 3 but the third child. A member without a node gives
    // null.
    for (auto& child : editor->GetRoot()->m_Children)
      if (child->m_Value == m_Group->GetChildValue(m_Value, member)) return child->m_Item;
    return nullptr;
  }
  // The designer opens the item's parent and clicks its row.
  void Select(CParamEditor* editor, CParamEditor::TreeItem* item) {
    // A failed ASSERT leaves this helper but not the test that called it, so later checks in the
    // test still run.
    ASSERT_NE(item, nullptr);
    // The parent is expanded before the row is read, since the item must be among the visible rows
    // to have one that can be selected.
    if (item->parent != nullptr) editor->GetTree()->SetExpanded(item->parent, true);
    ASSERT_GE(item->row, 0);
    editor->GetTree()->SelectRow(item->row);
    Tick();
    ASSERT_EQ(editor->GetSelectedItem(), item);
  }
  // Joins the lines without a separator, so text that the field has wrapped compares equal to the
  // original string. A null field gives an empty string.
  static std::string Text(C3DUITextField* field) {
    std::string text;
    for (int i = 0; field != nullptr && i < field->GetNumLines(); ++i) text += field->GetLine(i);
    return text;
  }
  // Sets the pressed state directly, with no pointer involved and whatever state the button had
  // before. The editor notices it in the next Tick, so each press is followed by one.
  static void Press(C3DUIElement* button) {
    ASSERT_NE(button, nullptr);
    button->SetState(C3DUIElement::kStateSelected);
  }

  // Members are built from top to bottom and destroyed in reverse, so the temporary folder exists
  // before the log capture and the screens, and is removed after them.
  ScopedTempDir m_Dir;
  LogCapture m_Log;
  ui3dtest::EditorScreensScope m_Screens;
  std::unique_ptr<CGameWorld> m_World;
  CParamManager* m_Manager = nullptr;
  // A plain pointer taken from the unique_ptr in SetUp; the fixture does not delete it. It must
  // still be valid in TearDown, where it releases m_Value.
  CParamDef* m_Group = nullptr;
  void* m_Value = nullptr;
};

TEST_F(ParamEditorTest, TheScreenHasEveryControlAndPanelTheEditorAndTypesLookUp) {
  CParamEditor* editor = Open();
  ASSERT_NE(editor, nullptr);
  EXPECT_NE(editor->GetTree(), nullptr);
  for (C3DUITextField* field : {editor->GetDataTypeField(), editor->GetHelpText(), editor->GetFileNameField(),
                                editor->GetDirectoryField(), editor->GetSelectedFileField()})
    EXPECT_NE(field, nullptr);
  for (C3DUIElement* button : {editor->GetCopyButton(), editor->GetPasteButton(), editor->GetSaveButton(),
                               editor->GetDoneButton(), editor->GetSaveSelectedButton(),
                               editor->GetLoadSelectedButton()})
    EXPECT_NE(button, nullptr);
  // Each type's panel, with the controls its panel code looks for.
  const struct {
    // The panel names are the strings that the types return from GetEditType, and the inner names
    // are those of the child controls. Renaming a control in the screen file has to be matched
    // here.
    const char* panel;
    std::vector<const char*> inner;
  } panels[] = {
      {"SingleValue", {"Text", "IncButton", "DecButton"}},
      {"BooleanEdit", {"Label", "BooleanCheckbox"}},
      {"EnumEdit", {"ListBox", "CurrentValue", "ChangeButton"}},
      {"VectorEdit", {"NumElements", "InsertPosition", "DeletePosition", "InsertButton", "DeleteButton", "ClearButton"}},
      {"RGBEdit", {"EditX", "EditY", "EditZ", "EditW"}},
      {"3DVectorEdit", {"EditX", "EditY", "EditZ", "Pick", "Move", "Focus"}},
      {"4DVectorEdit", {"EditX", "EditY", "EditZ", "EditW"}},
      {"OrientationEdit", {"EditX", "EditY", "EditZ", "Pick", "Move", "Focus", "Rotate"}},
      {"BoxEdit", {"EditX", "EditY", "EditZ", "EditDX", "EditDY", "EditDZ", "Pick", "Move", "Focus", "Scale"}},
      {"PathEdit", {"ListBox", "PathName", "NewButton", "CurrentNode", "EditMode", "NumNodes", "SaveButton"}},
  };
  C3DUIManager* screen = editor->Get3DUIManager();
  for (const auto& panel : panels) {
    // The cast also gives null when a child of that name exists but is not a container, so both
    // mistakes stop the test with the panel's name.
    auto* widget = dynamic_cast<C3DUIContainer*>(screen->FindChildAnywhere(panel.panel));
    ASSERT_NE(widget, nullptr) << panel.panel;
    EXPECT_EQ(widget->GetState(), C3DUIElement::kStateHidden) << panel.panel << " starts hidden";
    for (const char* name : panel.inner) EXPECT_NE(widget->FindChildAnywhere(name), nullptr) << panel.panel << "/" << name;
  }
  // Every registered type names a panel of the screen, or none.
  m_Manager->ForEachType([screen](CParamDef* type) {
    // A null edit type means that the type has no panel, which is allowed. Any other name must be
    // found on the screen.
    if (const char* panel = type->GetEditType()) {
      EXPECT_NE(screen->FindChildAnywhere(panel), nullptr) << panel;
    }
  });
}

// Both slashes count as separators and the folder keeps its last one: "a/b\\c.ini" is cut after
// the backslash into "a/b\\" and "c.ini". A name without a separator gets "." as its folder.
TEST_F(ParamEditorTest, TheFileFieldsSplitTheNameAtItsLastSeparator) {
  const struct {
    const char* file;
    const char* name;
    const char* folder;
  } cases[] = {
      {"data/test/edit.txt", "edit.txt", "data/test/"},
      {"edit.txt", "edit.txt", "."},
      {"data\\Fire.ini", "Fire.ini", "data\\"},
      {"a/b\\c.ini", "c.ini", "a/b\\"},
  };
  CParamEditor* editor = Open();
  ASSERT_NE(editor, nullptr);
  for (const auto& c : cases) {
    // The fields are read straight after EditEntry, with no tick between, so the call itself has
    // to fill them.
    m_Manager->EditEntry(m_Group, m_Value, c.file);
    EXPECT_EQ(Text(editor->GetFileNameField()), c.name) << c.file;
    EXPECT_EQ(Text(editor->GetDirectoryField()), c.folder) << c.file;
  }
}

TEST_F(ParamEditorTest, TheTreeShowsTheShownMembersAndTheSelectionItsPanelAndHelp) {
  // Set before the editor opens, so the label is already built with 3 and no refresh is needed.
  Member(0) = 3;
  CParamEditor* editor = Open();
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor->GetRoot(), nullptr);
  EXPECT_EQ(editor->GetSelection(), m_Group);
  // The hidden member has no node; the others keep their own indices.
  ASSERT_EQ(editor->GetRoot()->m_Children.size(), 3u);
  EXPECT_EQ(ItemOf(editor, 1), nullptr);
  ASSERT_NE(ItemOf(editor, 3), nullptr);
  EXPECT_STREQ(ItemOf(editor, 0)->label->GetText(), "Count: 3");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. The
  // member's value was not set, and the test leaves it open.
  EXPECT_EQ(std::string(ItemOf(editor, 3)->label->GetText()).rfind("Other: ", 0), 0u);
  // The root is selected first: its type, no help.
  EXPECT_EQ(editor->GetSelectedNode(), editor->GetRoot());
  EXPECT_EQ(Text(editor->GetDataTypeField()), "EditTestGroup");
  EXPECT_EQ(Text(editor->GetHelpText()), "");

  C3DUIElement* single = editor->Get3DUIManager()->FindChildAnywhere("SingleValue");
  Select(editor, ItemOf(editor, 3));
  EXPECT_EQ(Text(editor->GetDataTypeField()), "Integer");
  EXPECT_EQ(Text(editor->GetHelpText()), "Another count.");
  EXPECT_EQ(single->GetState(), C3DUIElement::kStateNormal);
  // The type of the selected node holds the panel's widget while it is being edited. Selecting a
  // node of another type must clear that pointer, as the check after the next selection shows.
  EXPECT_EQ(FindParamType("Integer")->GetEditWidget(), single);
  // A member without help of its own shows its type's.
  Select(editor, ItemOf(editor, 2));
  const char* typeHelp = FindParamType("Number")->GetTypeHelp();
  EXPECT_EQ(Text(editor->GetHelpText()), typeHelp != nullptr ? typeHelp : "");
  EXPECT_EQ(FindParamType("Integer")->GetEditWidget(), nullptr) << "the old type lets go of its panel";
  Select(editor, ItemOf(editor, 0));
  EXPECT_EQ(Text(editor->GetHelpText()), "How many there are.");
}

TEST_F(ParamEditorTest, PasteCopiesOnlyBetweenNodesOfTheCopiedType) {
  // The two integers start with different values, so a paste that goes to the wrong node or does
  // nothing can be told apart from the right one.
  Member(0) = 7;
  Member(3) = 2;
  *static_cast<float*>(m_Group->GetChildValue(m_Value, 2)) = 2.5f;
  CParamEditor* editor = Open();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->GetPasteButton()->GetState(), C3DUIElement::kStateDisabled);
  Select(editor, ItemOf(editor, 0));
  Press(editor->GetCopyButton());
  Tick();
  // The clipboard holds text made of the type's name and the value. The name in front is what a
  // paste can be matched against.
  EXPECT_EQ(editor->GetClipboard(), "Integer = 7");
  // Onto the number: nothing changes.
  Select(editor, ItemOf(editor, 2));
  // Copied into a string of its own, so the comparison uses the text from before the paste even if
  // the label changes its buffer.
  const std::string rate = ItemOf(editor, 2)->label->GetText();
  Press(editor->GetPasteButton());
  Tick();
  EXPECT_EQ(ItemOf(editor, 2)->label->GetText(), rate);
  EXPECT_EQ(*static_cast<float*>(m_Group->GetChildValue(m_Value, 2)), 2.5f);
  EXPECT_EQ(Member(0), 7);
  // Onto the other integer: it takes the value and its label shows it.
  Select(editor, ItemOf(editor, 3));
  EXPECT_EQ(editor->GetPasteButton()->GetState(), C3DUIElement::kStateNormal);
  Press(editor->GetPasteButton());
  Tick();
  EXPECT_EQ(Member(3), 7);
  EXPECT_STREQ(ItemOf(editor, 3)->label->GetText(), "Other: 7");
  // A new entry disables Paste again until a node of the copied type is
  // selected.
  m_Manager->EditEntry(m_Group, m_Value, "data/test/edit.txt");
  EXPECT_EQ(editor->GetPasteButton()->GetState(), C3DUIElement::kStateDisabled);
}

// Goes through the file both ways: the whole value is written under the entry's name, then one
// node is written to a second file, changed on disk and read back.
TEST_F(ParamEditorTest, SaveWritesTheWholeValueAndTheSelectedNodeGoesToItsOwnFile) {
  Member(0) = 5;
  CParamEditor* editor = Open("data/test/edit.txt");
  ASSERT_NE(editor, nullptr);
  Press(editor->GetSaveButton());
  Tick();
  // The button is back to normal after the tick, so one press gives one save and it can be pressed
  // again.
  EXPECT_EQ(editor->GetSaveButton()->GetState(), C3DUIElement::kStateNormal);
  const std::string text = FileText("data/test/edit.txt");
  EXPECT_EQ(text.rfind("EditTestGroup = ", 0), 0u) << text;
  EXPECT_NE(text.find("Count = 5"), std::string::npos) << text;
  // Saving must not leave a temporary file beside the finished one.
  EXPECT_TRUE(TemporaryFiles("data/test").empty());

  // The selected node to "part.txt" beside the file; a changed file is
  // loaded back into the node (and stays through the panel's next poll).
  Select(editor, ItemOf(editor, 0));
  editor->GetSelectedFileField()->Clear();
  editor->GetSelectedFileField()->AddText("part.txt", true);
  // The field holds a bare name, which is joined to the entry's folder: "data/test/" and
  // "part.txt" give the path read below.
  Press(editor->GetSaveSelectedButton());
  Tick();
  EXPECT_EQ(FileText("data/test/part.txt").rfind("Integer = 5", 0), 0u) << FileText("data/test/part.txt");
  WriteText("data/test/part.txt", "Integer = 12");
  // The file was changed from outside the editor. Without dropping the cached copy, the load could
  // still see the old 5 instead of 12.
  DropCachedFile("data/test/part.txt");
  Press(editor->GetLoadSelectedButton());
  Tick();
  Tick();
  EXPECT_EQ(Member(0), 12);
  EXPECT_STREQ(ItemOf(editor, 0)->label->GetText(), "Count: 12");
  // A missing file changes nothing and is logged.
  editor->GetSelectedFileField()->Clear();
  editor->GetSelectedFileField()->AddText("missing.txt", true);
  Press(editor->GetLoadSelectedButton());
  Tick();
  EXPECT_EQ(Member(0), 12);
  EXPECT_TRUE(m_Log.Contains("Error Loading File: 'data/test/missing.txt'"));

  // Nothing edited: nothing saved.
  m_Manager->EditEntry(nullptr, nullptr, "data/test/none.txt");
  // With neither type nor value there is nothing to write, so Save returns false and creates no
  // file, although the name field still follows the entry.
  EXPECT_FALSE(editor->Save());
  EXPECT_FALSE(std::filesystem::exists("data/test/none.txt"));
  EXPECT_EQ(Text(editor->GetFileNameField()), "none.txt");
}

TEST_F(ParamEditorTest, DoneClosesTheEditorInTheSameTickAndTheLayerGoesOnTheNext) {
  CParamEditor* editor = Open();
  ASSERT_NE(editor, nullptr);
  // Counted while the editor's layer is in the list. The manager forgets the editor in the first
  // tick, but the layer leaves in the second, giving one less. The editor pointer is not used
  // after the press.
  const size_t layers = m_World->GetLayers().size();
  Press(editor->GetDoneButton());
  Tick();
  EXPECT_FALSE(m_Manager->IsEditorOpen());
  EXPECT_EQ(m_Manager->GetEditor(), nullptr);
  EXPECT_EQ(FindParamType("Integer")->GetEditWidget(), nullptr);
  Tick();
  EXPECT_EQ(m_World->GetLayers().size(), layers - 1);
}

TEST_F(ParamEditorTest, AMissingScreenLeavesNoEditor) {
  // The screen's folder is removed before the editor is opened, so loading fails. The manager must
  // then return false and keep no half-built editor.
  std::filesystem::remove_all("data/ui/paramedit");
  EXPECT_FALSE(m_Manager->OpenEditor(nullptr));
  EXPECT_EQ(m_Manager->GetEditor(), nullptr);
  EXPECT_TRUE(m_Log.Contains("couldn't find paramedit.mesh"));
}

}  // namespace
