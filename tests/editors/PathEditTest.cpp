/*
 * Drives a path parameter editor from the outside, with clicks on a panel of named controls, held
 * keys, input events and a cursor the test places, and checks the path graph, the editing state
 * and the messages that follow. The fixture holds the AI manager, the panel and the pointer under
 * edit; the editor gets the address of that pointer and can swap the path. Clicks and keys are set
 * up first and take effect in the next Tick, while a step back is visible at once. Keyboard state
 * is global, so it is cleared before and after each test.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "PanelInputKit.h"
#include "RecordingRasterizer.h"
#include "editors/paramedit/PathParamType.h"
#include "core/ui3d/3DScrollListBox.h"
#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUITextField.h"
#include "framework/input/UIInputEvent.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "render/scene/RenderContext.h"
#include "TestSupport.h"
#include "units/3DPath.h"
#include "units/AIManager.h"

namespace {

using plat::input::SetKeyState;
using vntest::LogCapture;
using vntest::ScopedTempDir;
using panelinput::Area;

// Where the panel's controls stand on the screen.
constexpr Area kList{-2.0f, 2.0f, -1.5f, 0.5f};
// No two of these areas overlap, so a click aimed at one control cannot land on another.
constexpr Area kPathName{-2.0f, 2.0f, 1.0f, 1.5f};
constexpr Area kCurrentNode{-2.0f, 2.0f, 2.0f, 2.5f};
constexpr Area kNumNodes{-2.0f, 2.0f, 3.0f, 3.5f};
constexpr Area kNew{2.5f, 3.5f, 1.0f, 1.5f};
constexpr Area kEditMode{2.5f, 3.5f, -1.0f, -0.5f};
constexpr Area kSave{2.5f, 3.5f, -2.0f, -1.5f};

// The path type with its own AI manager and a cursor the test places.
class TestPathType : public CPathParamDef {
 public:
  // Keeps the pointer without owning it, so the manager has to outlive the type.
  explicit TestPathType(CAIManager* manager) : m_Manager(manager) {}
  CAIManager* GetPathManager() override { return m_Manager; }
  Cursor GetCursorPoint() override { return cursor; }
  // Stores the text in place of showing it, so a test can check the number and order of messages
  // as well as their words.
  void ShowMessage(const char* text) override { messages.push_back(text); }

  Cursor cursor;
  std::vector<std::string> messages;

 private:
  CAIManager* m_Manager;
};

class PathEditTest : public ::testing::Test {
 protected:
  // The keyboard is reset first, as a key left down by an earlier test would count as held here.
  // The widget is handed to the type last, once its controls are in place.
  PathEditTest() : type(&manager) {
    plat::input::ResetKeyboard();
    // The 4 is the row count that ClickRow is given again later; the two have to agree for a click
    // to hit the intended row.
    listBox = desk.List(widget, "ListBox", kList, 4);
    listText = static_cast<C3DUITextField*>(listBox->GetTextPart());
    pathName = desk.Field(widget, "PathName", kPathName);
    currentNode = desk.Field(widget, "CurrentNode", kCurrentNode, "num_lines = 1");
    numNodes = desk.Field(widget, "NumNodes", kNumNodes, "num_lines = 1");
    newButton = desk.Button(widget, "NewButton", kNew);
    editMode = desk.Button(widget, "EditMode", kEditMode);
    saveButton = desk.Button(widget, "SaveButton", kSave);
    type.SetEditWidget(&widget);
  }
  // The desk is declared after the type and so is destroyed before it. Detaching the widget here
  // keeps the type from holding a pointer into a desk that is gone.
  ~PathEditTest() override {
    type.SetEditWidget(nullptr);
    plat::input::ResetKeyboard();
  }

  // Shows the value and turns the editing mode on at the given cursor.
  void StartEditing(const C3DVector& at) {
    // The panel is built on the value and the cursor placed before the click, because the tick
    // that notices the pressed button already works with both.
    type.BuildEditPanel(&value);
    type.cursor.point = at;
    desk.Click(widget, kEditMode);
    Tick();
  }

  // True on a tick that changes the chosen path, false on one that finds nothing new.
  bool Tick() { return type.UpdateEditPanel(&value, 0.03f); }

  // One tick with a key held.
  void TickWith(int vk) {
    // The key goes up again right after the tick, so a later Tick does not repeat its action.
    // Other keys stay as they are, which lets a caller hold Control around this call.
    SetKeyState(static_cast<uint8_t>(vk), true);
    Tick();
    SetKeyState(static_cast<uint8_t>(vk), false);
  }

  // Places the cursor before sending the event, since the pick is made at the cursor. The tests
  // tick once more before they look at the result.
  void Pick(const C3DVector& at) {
    type.cursor.point = at;
    UIInputEvent event{};
    event.control = 19;
    type.HandleEditInput(&value, event);
  }

  // Goes back one editing state. The tests read the new state straight after it, without a tick.
  void Back() {
    UIInputEvent event{};
    event.control = 20;
    type.HandleEditInput(&value, event);
  }

  // The newest message of the editor.
  std::string Line0() const { return type.messages.empty() ? "" : type.messages.back(); }

  ScopedTempDir folder;
  // Members are built in this order and destroyed in reverse: the manager stands before the type
  // that keeps its address, and the desk before the widget reference taken from it.
  CAIManager manager;
  TestPathType type;
  panelinput::PanelDesk desk;
  C3DUIContainer& widget = desk.Widget("PathEdit");
  C3DScrollListBox* listBox = nullptr;
  C3DUITextField* listText = nullptr;
  C3DUITextField* pathName = nullptr;
  C3DUITextField* currentNode = nullptr;
  C3DUITextField* numNodes = nullptr;
  C3DUIButton* newButton = nullptr;
  C3DUIButton* editMode = nullptr;
  C3DUIButton* saveButton = nullptr;
  // The parameter being edited. The editor may point it at another path or at null.
  C3DPath* value = nullptr;
};

}  // namespace

TEST_F(PathEditTest, TextNamesThePathAndOneNameSharesOneGraph) {
  for (const char* none : {"NULL", "null", "Null", ""}) {
    // Starts from a non-null value, so the check fails if ReadText leaves the pointer untouched
    // instead of storing null. It is never dereferenced.
    C3DPath* read = reinterpret_cast<C3DPath*>(0x1);
    type.ReadText(&read, none);
    EXPECT_EQ(read, nullptr) << none;
  }
  C3DPath* first = nullptr;
  C3DPath* second = nullptr;
  type.ReadText(&first, "Patrol.path");
  // Neither the case nor the ".path" ending counts in the lookup, so this finds the path loaded
  // above and the manager still has one.
  type.ReadText(&second, "PATROL");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(manager.GetNumPaths(), 1);

  std::string text;
  type.WriteText(&first, text, 2);
  // The name keeps the spelling of the first load, without its ending; the later "PATROL" does not
  // change it.
  EXPECT_EQ(text, "Patrol");
  text.clear();
  C3DPath* none = nullptr;
  type.GetDisplayText(&none, text);
  EXPECT_EQ(text, "NULL");
}

TEST_F(PathEditTest, ListAndNameFieldChooseThePath) {
  manager.LoadPath("Alpha");
  C3DPath* beta = manager.LoadPath("Beta");
  type.BuildEditPanel(&value);
  // Row 0 is the fixed "NULL" entry, so a path stands one row below its place in the load order:
  // Alpha in row 1, Beta in row 2, and later Gamma in row 3.
  ASSERT_EQ(listText->GetNumLines(), 3);
  EXPECT_STREQ(listText->GetLine(0), "NULL");
  EXPECT_STREQ(listText->GetLine(2), "Beta");
  EXPECT_EQ(listBox->GetCurrentLine(), 0);

  desk.ClickRow(widget, kList, 4, 2);
  EXPECT_TRUE(Tick());
  EXPECT_EQ(value, beta);
  EXPECT_STREQ(pathName->GetLine(0), "Beta");
  EXPECT_STREQ(numNodes->GetLine(0), "0");
  // The list and the value agree again, so one click is reported once.
  EXPECT_FALSE(Tick());

  // A new name loads (and lists) a new path; "null" in any case clears.
  desk.Retype(widget, kPathName, "Gamma");
  EXPECT_FALSE(Tick()) << "typing alone loads nothing";
  desk.Click(widget, kNew);
  EXPECT_TRUE(Tick());
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->m_Name, "Gamma");
  EXPECT_EQ(listBox->GetCurrentLine(), 3);
  // The tick lets the button up itself; left down, it would load again on the next tick.
  EXPECT_EQ(newButton->GetState(), C3DUIElement::kStateNormal);

  desk.Retype(widget, kPathName, "null");
  desk.Click(widget, kNew);
  EXPECT_TRUE(Tick());
  EXPECT_EQ(value, nullptr);
  EXPECT_EQ(listBox->GetCurrentLine(), 0);
  // The field is rewritten with the fixed spelling, not left with the typed "null".
  EXPECT_STREQ(pathName->GetLine(0), "NULL");
}

TEST_F(PathEditTest, ModeStartsWithItsMessagesAndStepsBack) {
  value = manager.LoadPath("Route");
  StartEditing(C3DVector());
  EXPECT_EQ(type.GetEditState(), CPathParamDef::kEditIdle);
  ASSERT_EQ(type.messages.size(), 2u);
  EXPECT_EQ(type.messages[0], "Path Editing Mode ON.\n");
  // rfind with start position 0 can match at index 0 alone, so this tests that the message begins
  // with the text.
  EXPECT_EQ(Line0().rfind("<CTRL-S> save, <L-CLICK> Select", 0), 0u);

  // From nothing selected, one step back leaves the mode and releases the
  // button; pressing it again enters anew with the messages.
  Back();
  EXPECT_EQ(type.GetEditState(), CPathParamDef::kEditOff);
  EXPECT_EQ(editMode->GetState(), C3DUIElement::kStateNormal);
  // Cleared so that the count of 2 below belongs to the second entry alone.
  type.messages.clear();
  desk.Click(widget, kEditMode);
  Tick();
  EXPECT_EQ(type.GetEditState(), CPathParamDef::kEditIdle);
  EXPECT_EQ(type.messages.size(), 2u);

  // Escape ends the mode.
  TickWith(plat::input::VK_ESCAPE);
  EXPECT_EQ(type.GetEditState(), CPathParamDef::kEditOff);
}

TEST_F(PathEditTest, SpaceLaysNodesThatFollowTheCursor) {
  value = manager.LoadPath("Route");
  StartEditing(C3DVector(0, 0, 0));
  // With nothing selected, Space creates a whole edge: nodes 0 and 1, of which node 1 is selected
  // and moving. The cursor is at z 0 and the node ends up at 0.5.
  TickWith(plat::input::VK_SPACE);
  EXPECT_EQ(Line0(), "Creating New Edge From Scratch.\n");
  ASSERT_EQ(value->GetNumNodes(), 2);
  EXPECT_EQ(type.GetEditState(), CPathParamDef::kEditMoving);
  EXPECT_EQ(type.GetSelectedNode(), 1);
  EXPECT_EQ(value->m_Nodes[1]->position.z, 0.5f);
  EXPECT_EQ(value->m_HighlightedNode, 1);
  EXPECT_STREQ(numNodes->GetLine(0), "2");
  EXPECT_STREQ(currentNode->GetLine(0), "1");

  // The moving node follows the cursor; Space lays the next node once the
  // cursor has gone more than about half a unit from the last one.
  type.cursor.point = C3DVector(0.3f, 0, 0);
  // The cursor is 0.3 from the start, under the half unit, so node 1 moves there and no node is
  // added. At 1.0 below the distance is enough and node 2 appears.
  TickWith(plat::input::VK_SPACE);
  EXPECT_EQ(value->GetNumNodes(), 2);
  EXPECT_EQ(value->m_Nodes[1]->position.x, 0.3f);
  type.cursor.point = C3DVector(1.0f, 0, 0);
  TickWith(plat::input::VK_SPACE);
  ASSERT_EQ(value->GetNumNodes(), 3);
  EXPECT_EQ(type.GetSelectedNode(), 2);
  // A link is a pair of directed edges, so both directions are looked up. FindEdge gives an index,
  // or -1 for none.
  EXPECT_GE(value->FindEdge(1, 2), 0);
  EXPECT_GE(value->FindEdge(2, 1), 0);

  Back();
  EXPECT_EQ(type.GetEditState(), CPathParamDef::kEditSelected);
  Back();
  EXPECT_EQ(type.GetEditState(), CPathParamDef::kEditIdle);
}

TEST_F(PathEditTest, LinkAndUnlinkPickedNodes) {
  value = manager.LoadPath("Route");
  // Makes nodes 0 and 1 at x 0 and 5; the next call makes nodes 2 and 3 at x 10 and 15. The two
  // pairs start out unconnected.
  value->CreateEdge(C3DVector(0, 0, 0), C3DVector(5, 0, 0), "", 0.0f, true);
  value->CreateEdge(C3DVector(10, 0, 0), C3DVector(15, 0, 0), "", 0.0f, true);
  StartEditing(C3DVector());

  Pick(C3DVector(0, 0, 0));
  Tick();
  EXPECT_EQ(type.GetEditState(), CPathParamDef::kEditSelected);
  EXPECT_EQ(type.GetSelectedNode(), 0);
  EXPECT_EQ(Line0(), "Selecting Node.\n");

  TickWith('L');
  EXPECT_EQ(type.GetEditState(), CPathParamDef::kEditChooseLink);
  Pick(C3DVector(0, 0, 0));  // itself
  Tick();
  EXPECT_EQ(Line0(), "Cannot Build Edge!\n");
  // A refused choice leaves the mode waiting, so another node can be picked without pressing L
  // again.
  EXPECT_EQ(type.GetEditState(), CPathParamDef::kEditChooseLink);
  Pick(C3DVector(10, 0, 0));
  Tick();
  EXPECT_EQ(Line0(), "Building Edge.\n");
  EXPECT_GE(value->FindEdge(0, 2), 0);
  Tick();  // the linked node becomes the selected one
  EXPECT_EQ(type.GetSelectedNode(), 2);

  TickWith('U');
  EXPECT_EQ(type.GetEditState(), CPathParamDef::kEditChooseUnlink);
  Pick(C3DVector(15, 0, 0));
  Tick();
  EXPECT_EQ(Line0(), "Deleting Edge.\n");
  // Unlinking takes away both directions of the pair, but the edge built to node 0 stays.
  EXPECT_EQ(value->FindEdge(3, 2), -1);
  EXPECT_EQ(value->FindEdge(2, 3), -1);
  EXPECT_GE(value->FindEdge(0, 2), 0);

  Tick();  // node 3 selected
  TickWith('U');
  // Node 1 is linked to node 0 alone, so there is no edge from node 3 to delete, and the mode
  // keeps waiting.
  Pick(C3DVector(5, 0, 0));
  Tick();
  EXPECT_EQ(Line0(), "Cannot Delete Edge!\n");
  EXPECT_EQ(type.GetEditState(), CPathParamDef::kEditChooseUnlink);
}

TEST_F(PathEditTest, DeletedNodeIsNotActedOnLaterInTheTick) {
  value = manager.LoadPath("Route");
  value->CreateEdge(C3DVector(0, 0, 0), C3DVector(5, 0, 0), "", 0.0f, true);
  // This edge starts on the existing node at x 5, so the path has three nodes, not four, with node
  // 1 in the middle.
  value->CreateEdge(C3DVector(5, 0, 0), C3DVector(10, 0, 0), "", 0.1f, true);
  StartEditing(C3DVector());
  Pick(C3DVector(5, 0, 0));
  Tick();
  ASSERT_EQ(type.GetSelectedNode(), 1);

  // Delete, M, L and U are down in the same tick. Delete clears the selection, and the other three
  // must then find no node; otherwise the state would end as moving or choosing instead of idle.
  // The keys stay down until the destructor resets the keyboard.
  for (int vk : {int(plat::input::VK_DELETE), int('M'), int('L'), int('U')}) SetKeyState(uint8_t(vk), true);
  Tick();
  EXPECT_EQ(Line0(), "Deleting Selected.\n");
  EXPECT_EQ(type.GetEditState(), CPathParamDef::kEditIdle);
  EXPECT_EQ(type.GetSelectedNode(), -1);
  // The node keeps its place without edges until the path is compacted, and
  // can no longer be picked.
  ASSERT_EQ(value->GetNumNodes(), 3);
  // Node 1 was an end of both links, so deleting it leaves no live edge at all.
  EXPECT_EQ(value->GetNumLiveEdges(), 0);
  EXPECT_EQ(value->m_Nodes[1]->m_FirstEdge, -1);
  type.cursor.point = C3DVector(5, 0, 0);
  EXPECT_NE(type.FindNearestNode(), 1);

  // Still held on the next tick: Delete has nothing to act on in state 1.
  Tick();
  EXPECT_EQ(value->GetNumNodes(), 3);
  EXPECT_EQ(type.GetEditState(), CPathParamDef::kEditIdle);
}

TEST_F(PathEditTest, PickReachesThreeUnitsFromTheViewLine) {
  value = manager.LoadPath("Route");
  value->CreateEdge(C3DVector(10, 2.9f, 0), C3DVector(10, 3.0f, 0), "", 0.0f, true);
  // Nodes 2 and 3 lie exactly on the x axis. In the first case node 2 is 28 units ahead and still
  // loses to node 0; in the last, node 3 is 12 ahead and wins, while nodes 0 and 1 are behind the
  // cursor.
  value->CreateEdge(C3DVector(30, 0, 0), C3DVector(-10, 0, 0), "", 0.0f, true);
  // FindNearestNode takes no path argument, so the panel has to be built on one first. The editing
  // mode itself stays off.
  type.BuildEditPanel(&value);
  struct Case {
    C3DVector cursor, forward;
    int32_t expected;
  } cases[] = {
      {{2, 0, 0}, {1, 0, 0}, 0},      // 2.9 from the line, beats 3.0 and the far ones
      {{2, 5.95f, 0}, {1, 0, 0}, 1},  // 3.05 from node 0, 2.95 from node 1
      {{2, 9, 0}, {1, 0, 0}, -1},
      {{2, 0, 0}, {-1, 0, 0}, 3},     // looking back towards the origin
  };
  for (const Case& c : cases) {
    type.cursor.point = c.cursor;
    type.cursor.forward = c.forward;
    EXPECT_EQ(type.FindNearestNode(), c.expected) << c.cursor.y;
  }
  // From an avatar the distance is to the cursor point itself.
  type.cursor.fromAvatar = true;
  type.cursor.point = C3DVector(29, 1, 0);
  // Node 2 is about 1.41 from the point. The direction left over from the last case looks away
  // from it, so this also shows that the view line plays no part here.
  EXPECT_EQ(type.FindNearestNode(), 2);
}

TEST_F(PathEditTest, SaveReportsDoneOnlyWhenTheFileIsWritten) {
  value = manager.LoadPath("Route");
  value->CreateEdge(C3DVector(0, 0, 0), C3DVector(3, 0, 0), "", 0.0f, true);
  value->CreateEdge(C3DVector(3, 0, 0), C3DVector(3, 4, 0), "", 0.1f, true);
  // Edges 0 and 1 are the two directions of the first link. With both gone, node 0 has no edge
  // left.
  value->RemoveEdge(0);
  value->RemoveEdge(1);
  StartEditing(C3DVector());
  {
    LogCapture log;
    SetKeyState(plat::input::VK_CONTROL, true);
    TickWith('S');
    SetKeyState(plat::input::VK_CONTROL, false);
    EXPECT_EQ(Line0(), "Done Saving...\n");
    EXPECT_TRUE(log.Contains("Path saved.\n"));
  }
  EXPECT_EQ(value->m_Edges.size(), 2u);  // compacted before writing

  // A fresh manager has to read the file; the first one would hand back the path it already holds
  // under that name.
  CAIManager reader;
  C3DPath* loaded = reader.LoadPath("route");
  // The first node lost its edges and went with the compaction.
  ASSERT_EQ(loaded->GetNumNodes(), 2);
  // Old nodes 1 and 2 have become 0 and 1, so this is the point (3, 4, 0), and the remaining edge
  // is 4 long.
  EXPECT_EQ(loaded->m_Nodes[1]->position.y, 4.0f);
  ASSERT_EQ(loaded->m_Edges.size(), 2u);
  EXPECT_EQ(loaded->m_Edges[0]->from, 0);
  EXPECT_EQ(loaded->m_Edges[0]->twin, 1);
  EXPECT_EQ(loaded->m_Edges[0]->length, 4.0f);

  // A path whose folder is a file cannot be written: no "done" and no
  // "saved".
  std::ofstream("Blocker") << "x";
  // The stream above was a temporary, so the file is already written and closed here.
  value = manager.LoadPath("Blocker/Inner/Route");
  type.BuildEditPanel(&value);
  LogCapture log;
  desk.Click(widget, kSave);
  Tick();
  // The button comes up after a failed save too, so it can be pressed again.
  EXPECT_EQ(saveButton->GetState(), C3DUIElement::kStateNormal);
  EXPECT_EQ(Line0(), "Error Saving Path!\n");
  EXPECT_FALSE(log.Contains("Path saved."));
}

TEST_F(PathEditTest, DrawsThePathAndTheCursorWhileEditing) {
  value = manager.LoadPath("Route");
  value->CreateEdge(C3DVector(0, 0, 0), C3DVector(1, 0, 0), "", 0.0f, true);
  type.BuildEditPanel(&value);
  // Each drawing goes to its own recorder, so the line counts do not add up across calls.
  CRecordingScene idle;
  type.DrawInWorld(&idle.context, &value);
  StartEditing(C3DVector());
  CRecordingScene editing;
  type.DrawInWorld(&editing.context, &value);
  EXPECT_GT(idle.rasterizer.m_Lines.size(), 0u);
  EXPECT_GT(editing.rasterizer.m_Lines.size(), idle.rasterizer.m_Lines.size());
  CRecordingScene none;
  C3DPath* nothing = nullptr;
  type.DrawInWorld(&none.context, &nothing);
  // The editing mode is still on here, yet a null path draws nothing, not even the cursor.
  EXPECT_EQ(none.rasterizer.m_Lines.size(), 0u);
}
