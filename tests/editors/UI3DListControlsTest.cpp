// The 3D interface's scrolling controls driven as a player drives them: a
// scroll bar's stops, steps, drags and pages; a list keeping its current
// line in view with the highlight on it; a tree's rows, selection and link
// art with its scroll keys and clicks; a drop box opening, choosing and
// closing.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../support/TestSupport.h"
#include "UI3DTestKit.h"
#include "core/math/Camera.h"
#include "core/math/RayInfo.h"
#include "core/ui3d/3DScrollBar.h"
#include "core/ui3d/3DScrollListBox.h"
#include "core/ui3d/3DUITextField.h"
#include "core/ui3d/BaseUIContainer.h"
#include "editors/ui3d/3DDropBox.h"
#include "editors/ui3d/3DUIScrollTreeControl.h"
#include "editors/ui3d/3DUITreeControl.h"
#include "editors/ui3d/UI3DToolkit.h"
#include "editors/ui3d/UINode.h"
#include "platform/input/VirtualKeys.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/SceneServices.h"

namespace {

using ui3dtest::Key;
using ui3dtest::Mouse;
namespace vk = plat::input;
using Node = C3DUITreeControl::Node;

// The box of text fields and trees: y -2..2 along the text, z 1..-1 down.
constexpr float kBox[6] = {0, -2, -1, 0, 2, 1};
using ui3dtest::PixelX;
using ui3dtest::PixelY;
using ui3dtest::Screen;

// Picks of the test's nodes: the bar's track is the strip |z| < 0.2, y
// -2.2..2.2; the nub the part of it within 0.2 of the nub's place.
struct Picks {
  // Bar() overwrites both pointers, so picks answer for the bar made last. A bar made without a
  // nub leaves the earlier nub's pointer here.
  CMeshInstance* bar = nullptr;
  CMeshInstance* nub = nullptr;
  // Starts at the place for position 0; the holdSequence hook moves it whenever a nub is posed.
  float nubY = -2.0f;
};
// The hooks are lambdas without captures, so they reach the running test's picks through this
// pointer. The fixture sets it in its constructor and clears it in its destructor.
Picks* g_Picks = nullptr;

class UI3DListControlsTest : public ::testing::Test {
 public:
  // The hooks are copied in the initializer list, before the body registers the toolkit and
  // replaces some of them, so the destructor can put back what was there before the test.
  UI3DListControlsTest() : m_KeptHooks(GetUI3DHooks()) {
    RegisterSceneServices();
    RegisterUI3DToolkit();
    ui3dtest::UseFakeText(m_Recorder);
    g_Picks = &m_Picks;
    UI3DHooks& hooks = GetUI3DHooks();
    // Every node reports the same box, 2 units high, whatever joint is asked for. Row heights
    // follow from it: 4 rows are 0.5 high each, 2 rows are 1 high.
    hooks.jointBox = [](CMeshInstance*, int32_t, float box[6], COrientation& pose) {
      std::copy(kBox, kBox + 6, box);
      pose.SetIdentity();
      return true;
    };
    // The nub slides from y -2 to 2 along its sequence.
    hooks.sequencePosition = [](CMeshInstance*, const char* name, float fraction, C3DVector& out) {
      // Another sequence name reports no place, so the bar must ask for exactly this one. A
      // fraction of 0.25 gives y -1, and 0.75 gives y 1.
      if (std::string(name) != "SlideMe") return false;
      out = C3DVector(0, -2.0f + 4.0f * fraction, 0);
      return true;
    };
    // Instead of posing a mesh this notes where the nub would be, with the same mapping as
    // sequencePosition, so that picks and the posed nub agree.
    hooks.holdSequence = [](CMeshInstance*, const char*, float fraction) {
      g_Picks->nubY = -2.0f + 4.0f * fraction;
    };
    // Finds where the ray crosses the plane x = 0 and tests that point. The ray must not run
    // parallel to the plane, as d.x is the divisor; rays from the test screen's camera at x -10
    // looking along +x cross it.
    hooks.pickNode = [](CMeshInstance* node, RayInfo& ray) {
      const C3DVector d = ray.end - ray.start;
      const C3DVector at = ray.start + d * (-ray.start.x / d.x);
      if (std::fabs(at.z) >= 0.2f) return false;
      // The nub's pick moves with its last pose: with the nub at y 0, points with y between -0.2
      // and 0.2 hit it.
      if (node == g_Picks->nub) return std::fabs(at.y - g_Picks->nubY) < 0.2f;
      return node == g_Picks->bar && std::fabs(at.y) <= 2.2f;
    };
  }
  // The members are destroyed after this body, so the controls on m_Screen go when the kept hooks
  // are back and the lambdas that read g_Picks are no longer installed.
  ~UI3DListControlsTest() override {
    g_Picks = nullptr;
    GetUI3DHooks() = m_KeptHooks;
  }

  // A text field with the box of 4 rows (line height 0.5) on its own node.
  std::unique_ptr<C3DUITextField> Field(const char* name, const char* properties = "num_lines = 4") {
    // The properties become one text such as "ID = Text, num_lines = 4". The caller owns the field
    // until it hands it to a container.
    auto field = std::make_unique<C3DUITextField>(name);
    field->ReadCollision(NewNode());
    field->ReadProperties((std::string("ID = ") + name + ", " + properties).c_str(), 0);
    return field;
  }
  // A bar on the screen with a nub (and the step buttons).
  C3DScrollBar* Bar(CBaseUIContainer& parent, const char* name, bool withNub = true) {
    // The parent takes ownership and the returned pointer is only borrowed. The bar's node is also
    // noted in m_Picks, which is what makes the track hittable.
    auto made = std::make_unique<C3DScrollBar>(name);
    made->ReadCollision(m_Picks.bar = NewNode());
    auto* bar = static_cast<C3DScrollBar*>(parent.AddChild(std::move(made)));
    if (withNub) {
      auto nub = std::make_unique<CUINode>();
      nub->SetName("Nub");
      nub->ReadCollision(m_Picks.nub = NewNode());
      bar->AddChild(std::move(nub));
    }
    // The tests find these two by name and select them to act as presses on the step buttons.
    bar->AddChild(std::make_unique<C3DUIElement>("IncButton"));
    bar->AddChild(std::make_unique<C3DUIElement>("DecButton"));
    return bar;
  }
  // The fixture owns the nodes. Each is allocated on its own, so pointers handed out earlier stay
  // valid when the vector grows.
  CMeshInstance* NewNode() {
    m_Nodes.push_back(std::make_unique<CMeshInstance>());
    return m_Nodes.back().get();
  }
  // Sets the state that the readMouse hook returns when a control polls the mouse. Events passed
  // to Send carry their own coordinates, so a drag test needs both.
  void MouseAt(float y, float z, bool down) {
    m_Recorder.mouseX = PixelX(y);
    m_Recorder.mouseY = PixelY(z);
    m_Recorder.mouseDown = down;
  }
  // Takes the event by value so that a temporary from Key() or Mouse() can be passed on by
  // address.
  static void Send(C3DUIElement& control, UIInputEvent event) { control.HandleInput(&event); }
  // Reads the listed rows from top to bottom. A node without a label shows as "?", so it fails a
  // comparison instead of crashing it.
  static std::vector<std::string> Labels(const C3DUITreeControl& tree) {
    std::vector<std::string> out;
    for (int i = 0; i < tree.GetNumVisible(); ++i)
      out.emplace_back(tree.GetListedNode(i)->label != nullptr ? tree.GetListedNode(i)->label->GetText() : "?");
    return out;
  }

  vntest::LogCapture m_Log;
  UI3DHooks m_KeptHooks;
  ui3dtest::Recorder m_Recorder;
  Picks m_Picks;
  // Declared before m_Screen, and members are destroyed in reverse order, so the controls on the
  // screen go before the nodes they point to.
  std::vector<std::unique_ptr<CMeshInstance>> m_Nodes;
  Screen m_Screen;
};

// --- scroll bar

TEST_F(UI3DListControlsTest, StopPointsRoundAndKeepTheStopIndex) {
  C3DScrollBar* bar = Bar(m_Screen, "Bar");
  // Five stops divide the track into four steps of 0.25. The position 0.3 is 1.2 steps along,
  // which rounds to stop 1.
  bar->SetStopPoints(5);
  bar->SetPosition(0.3f);
  EXPECT_FLOAT_EQ(bar->GetPosition(), 0.25f);
  EXPECT_EQ(bar->GetStop(), 1);
  EXPECT_FLOAT_EQ(bar->GetStep(), 0.25f);
  EXPECT_FLOAT_EQ(m_Picks.nubY, -1.0f) << "the nub is posed a quarter along";

  // Stop 2 of 5 is position 0.5. With 9 stops a step is 1/8, so the same index now means 0.25: the
  // index is kept and the position moves.
  bar->SetStop(2);
  bar->SetStopPoints(9);
  EXPECT_EQ(bar->GetStop(), 2) << "snap keeps the stop index";
  EXPECT_FLOAT_EQ(bar->GetPosition(), 0.25f);

  // One stop cannot divide the track. It is stored as -1, which makes the bar continuous with a
  // step of 0.1.
  bar->SetStopPoints(1);
  EXPECT_EQ(bar->GetStopPoints(), -1);
  EXPECT_FLOAT_EQ(bar->GetStep(), 0.1f);
  bar->SetPosition(0.33f);
  EXPECT_FLOAT_EQ(bar->GetPosition(), 0.33f) << "continuous";
  // Positions are clamped to the range 0 to 1.
  bar->SetPosition(7.0f);
  EXPECT_FLOAT_EQ(bar->GetPosition(), 1.0f);

  // Three stops would lie at 0, 0.5 and 1, so a position still at 0.4 shows that nothing was
  // rounded.
  bar->SetSnap(false);
  bar->SetPosition(0.4f);
  bar->SetStopPoints(3);
  EXPECT_FLOAT_EQ(bar->GetPosition(), 0.4f) << "without snap the position is left as it was";
}

TEST_F(UI3DListControlsTest, PropertiesAndStepButtons) {
  C3DScrollBar paging;
  // A positive step_size is used as the step and leaves snapping off.
  paging.ReadProperties("ID = P, step_size = 0.25, page_down_lines = 3", 0);
  EXPECT_FALSE(paging.GetSnap());
  EXPECT_EQ(paging.GetPageLines(), 3);
  EXPECT_FLOAT_EQ(paging.GetStep(), 0.25f);
  C3DScrollBar stops;
  // With a step_size of -1 the step comes from the stops instead: 1 / (3 - 1) = 0.5, and snapping
  // is on.
  stops.ReadProperties("ID = S, step_size = -1, stop_points = 3", 0);
  EXPECT_TRUE(stops.GetSnap());
  EXPECT_EQ(stops.GetStopPoints(), 3);
  EXPECT_FLOAT_EQ(stops.GetStep(), 0.5f);

  C3DScrollBar* bar = Bar(m_Screen, "Bar");
  // Selecting the button is how a press reaches the bar. The bar notices it in Animate, adds one
  // step and clears the selection.
  bar->FindChild("IncButton")->SetSelected(true);
  bar->Animate(0.01f);
  EXPECT_FLOAT_EQ(bar->GetPosition(), 0.1f);
  EXPECT_FALSE(bar->FindChild("IncButton")->IsSelected()) << "one step per press";
  // With no new press a second Animate must leave the position alone; a selection left standing
  // would step again here.
  bar->Animate(0.01f);
  EXPECT_FLOAT_EQ(bar->GetPosition(), 0.1f);
  bar->FindChild("DecButton")->SetSelected(true);
  bar->Animate(0.01f);
  EXPECT_FLOAT_EQ(bar->GetPosition(), 0.0f);
}

TEST_F(UI3DListControlsTest, DraggingTheNubFollowsThePointerAndStraysBack) {
  C3DScrollBar* bar = Bar(m_Screen, "Bar");
  bar->SetPosition(0.5f);
  // At position 0.5 the nub is at y 0, so a press in the middle of the screen lands on it.
  Send(*bar, Mouse(kUIMouseLeftPress, PixelX(0.0f), PixelY(0.0f)));
  ASSERT_TRUE(bar->IsDragging()) << "a press on the nub";
  // During a drag the bar polls the mouse in Animate. The pointer at y 1 is (1 + 2) / 4 = 0.75
  // along the track; the tolerance covers the rounding to whole pixels.
  MouseAt(1.0f, 0.0f, true);
  bar->Animate(0.02f);
  EXPECT_NEAR(bar->GetPosition(), 0.75f, 0.01f);
  MouseAt(1.0f, 2.5f, true);  // 146 pixels above the track: more than a sixth of 640
  bar->Animate(0.02f);
  EXPECT_FLOAT_EQ(bar->GetPosition(), 0.5f) << "pulled far off, the nub returns to where it was pressed";
  // An event that is neither a press nor a release must not end the drag.
  Send(*bar, Mouse(0x7FFFFFFD, PixelX(-1.0f), PixelY(0.0f)));
  EXPECT_TRUE(bar->IsDragging()) << "other events are swallowed";
  // The recorder still holds the pointer at y 1, z 2.5, so a position near 0.25 can only come from
  // the release event's own coordinates: (-1 + 2) / 4.
  Send(*bar, Mouse(kUIMouseLeftRelease, PixelX(-1.0f), PixelY(0.0f)));
  EXPECT_FALSE(bar->IsDragging());
  EXPECT_NEAR(bar->GetPosition(), 0.25f, 0.01f) << "the release drags a last time";

  // A bar without a nub passes presses on and never drags.
  Screen other;
  // This bar sits on a screen of its own. The press falls on the middle of its track, so the
  // missing nub is what keeps the drag from starting.
  C3DScrollBar* bare = Bar(other, "Bare", false);
  Send(*bare, Mouse(kUIMouseLeftPress, PixelX(0.0f), PixelY(0.0f)));
  EXPECT_FALSE(bare->IsDragging());
}

TEST_F(UI3DListControlsTest, AHeldPressOnThePagingTrackRepeatsUntilTheNubPassesThePointer) {
  C3DScrollBar* bar = Bar(m_Screen, "Bar");
  // Without snap a press on the track pages towards the pointer instead of jumping to a stop.
  bar->SetSnap(false);
  // The pointer at 0.8 of the track.
  MouseAt(1.2f, 0.0f, true);
  // The nub is still at position 0, y -2, so this press hits the track and not the nub. The mouse
  // was set as held first because Animate polls it for the repeats.
  Send(*bar, Mouse(kUIMouseLeftPress, PixelX(1.2f), PixelY(0.0f)));
  EXPECT_NEAR(bar->GetPosition(), 0.1f, 1e-6f) << "one page at once";
  std::vector<float> positions;
  // The ticks probe the repeat timing. The first 0.2 adds nothing, and the next 0.15 brings the
  // first repeat. After it 0.03 alone is too short, the following 0.04 completes the wait, and
  // every 0.06 then adds a page until the nub reaches 0.8.
  for (float dt : {0.2f, 0.15f, 0.03f, 0.04f, 0.06f, 0.06f, 0.06f, 0.06f, 0.06f, 0.06f, 0.06f, 0.06f}) {
    bar->Animate(dt);
    // Repeated additions of 0.1 drift in floating point. Rounding to tenths lets the vectors be
    // compared exactly.
    positions.push_back(std::round(bar->GetPosition() * 10.0f) / 10.0f);
  }
  EXPECT_EQ(positions, (std::vector<float>{0.1f, 0.2f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.8f, 0.8f, 0.8f}));
  Send(*bar, Mouse(kUIMouseLeftRelease, PixelX(1.2f), PixelY(0.0f)));
  EXPECT_FALSE(bar->IsDragging());
}

// --- scroll list box

class ListBox {
 public:
  // Builds a list with an optional highlight, a text field of 4 rows and a vertical bar, and fills
  // it. The test must be the running fixture, as it owns the nodes and its picks follow the bar
  // made here.
  ListBox(UI3DListControlsTest& test, CBaseUIContainer& parent, int lines, bool smooth, bool highlight)
      : m_List(static_cast<C3DScrollListBox*>(parent.AddChild(std::make_unique<C3DScrollListBox>("List")))) {
    m_List->SetSmooth(smooth);
    if (highlight) {
      auto node = std::make_unique<CUINode>();
      node->SetName("Highlight");
      node->ReadCollision(test.NewNode());
      m_List->AddChild(std::move(node));
    }
    m_Field = static_cast<C3DUITextField*>(m_List->AddChild(test.Field("Text")));
    m_Bar = test.Bar(*m_List, "VScroll");
    std::string text;
    // The newline goes before each line but the first, so the text has exactly the requested
    // number of lines and no empty one at the end.
    for (int i = 0; i < lines; ++i) text += (i > 0 ? "\n" : "") + std::string("line ") + std::to_string(i);
    // As the panels fill a list: the text, then the chosen line.
    m_Field->SetNumLines(1);
    // The text goes in before a current line is chosen, because the list refuses a line past its
    // end.
    m_Field->AddText(text.c_str(), true);
    m_List->SetCurrentLine(0);
  }
  // All three are borrowed: the parent owns the list and the list owns the field and the bar, so
  // this helper must not be used after its screen is gone.
  C3DScrollListBox* m_List;
  C3DUITextField* m_Field;
  C3DScrollBar* m_Bar;
};

TEST_F(UI3DListControlsTest, TheVerticalBarHasAPositionPerFirstLine) {
  ListBox stepped(*this, m_Screen, 10, false, false);
  // With 4 rows the first line can be 0 to 6, which makes 10 - 4 + 1 = 7 stops. A page is the 4
  // visible rows.
  EXPECT_EQ(stepped.m_Bar->GetStopPoints(), 7) << "10 lines in 4 rows";
  EXPECT_EQ(stepped.m_Bar->GetPageLines(), 4);
  EXPECT_FLOAT_EQ(stepped.m_Bar->GetPosition(), 0.0f) << "the first line in the top row";
  EXPECT_FLOAT_EQ(stepped.m_Field->GetLineOffset(), 0.0f);
  // Moving the bar does not need to touch the text at once; Animate carries the stop over. The
  // line offset is minus the number of the first shown line.
  stepped.m_Bar->SetStop(3);
  stepped.m_List->Animate(0.01f);
  EXPECT_FLOAT_EQ(stepped.m_Field->GetLineOffset(), -3.0f);

  Screen other;
  ListBox smooth(*this, other, 10, true, false);
  // A smooth list leaves the bar continuous. Its step is one over the 7 positions, not over the 6
  // gaps between them.
  EXPECT_EQ(smooth.m_Bar->GetStopPoints(), -1);
  EXPECT_FLOAT_EQ(smooth.m_Bar->GetStep(), 1.0f / 7.0f);

  Screen third;
  ListBox short_(*this, third, 3, false, false);
  // Three lines fit in 4 rows, so even a bar at its far end must leave the offset at 0.
  short_.m_Bar->SetPosition(1.0f);
  short_.m_List->Animate(0.01f);
  EXPECT_FLOAT_EQ(short_.m_Field->GetLineOffset(), 0.0f) << "fewer lines than rows never scroll";
}

TEST_F(UI3DListControlsTest, TheCurrentLineIsBroughtIntoViewAndHighlighted) {
  ListBox list(*this, m_Screen, 10, false, true);
  CMeshInstance* highlight = list.m_List->GetHighlight()->GetNode();
  list.m_List->SetCurrentLine(9);
  EXPECT_EQ(list.m_Bar->GetStop(), 6) << "line 9 in the bottom row";
  EXPECT_FLOAT_EQ(list.m_Field->GetLineOffset(), -6.0f);
  EXPECT_EQ(highlight->m_bHidden, 0);
  // Reads how far the highlight is moved down from its resting place. Each row adds -0.5, as z
  // points up.
  const auto shift = [&] {
    return static_cast<CUINode*>(list.m_List->GetHighlight())->GetOffsetTransform().position.z;
  };
  EXPECT_NEAR(shift(), -1.5f, 1e-5f) << "row 3 of height 0.5";

  list.m_List->SetCurrentLine(2);
  EXPECT_FLOAT_EQ(list.m_Field->GetLineOffset(), -2.0f) << "line 2 in the top row";
  EXPECT_NEAR(shift(), 0.0f, 1e-5f);
  list.m_List->SetCurrentLine(7);
  EXPECT_FLOAT_EQ(list.m_Field->GetLineOffset(), -4.0f) << "line 7 in the bottom row";
  EXPECT_NEAR(shift(), -1.5f, 1e-5f);
  list.m_List->SetCurrentLine(2);
  list.m_List->SetCurrentLine(40);
  EXPECT_EQ(list.m_List->GetCurrentLine(), 2) << "past the end: unchanged";

  // Scrolled away the highlight hides; back, it returns on the line's row.
  list.m_Bar->SetStop(6);
  list.m_List->Animate(0.01f);
  EXPECT_EQ(highlight->m_bHidden, 1);
  list.m_Bar->SetStop(1);
  list.m_List->Animate(0.01f);
  EXPECT_EQ(highlight->m_bHidden, 0);
  EXPECT_NEAR(shift(), -0.5f, 1e-5f);
  EXPECT_EQ(list.m_List->GetCurrentLine(), 2) << "scrolling leaves the current line";
}

TEST_F(UI3DListControlsTest, AListWithoutTextDoesNothing) {
  // This list has a bar but no text field, so there are no lines to choose or to count. The
  // current line stays at -1 and the bar keeps its continuous setting.
  C3DScrollListBox list("List");
  C3DScrollBar* bar = Bar(list, "VScroll");
  list.SetCurrentLine(3);
  list.Animate(0.1f);
  EXPECT_EQ(list.GetCurrentLine(), -1);
  EXPECT_EQ(bar->GetStopPoints(), -1);
}

// --- tree

TEST_F(UI3DListControlsTest, TreeRowsFollowExpansionAndTheSelectionItsNode) {
  C3DUITreeControl tree;
  tree.ReadCollision(NewNode());
  tree.ReadProperties("ID = Tree, num_lines = 4", 0);
  // The last argument is the place among the siblings. A number past the end appends, as the 5 for
  // "b" does below.
  Node* a = tree.AddItem(nullptr, "a", 1, 0);
  EXPECT_EQ(tree.GetSelectedRow(), 0) << "the first node selects row 0";
  Node* b = tree.AddItem(nullptr, "b", 2, 5);
  Node* a1 = tree.AddItem(a, "a1", 3, 0);
  // Both children are inserted at place 0, so a0, added later, comes before a1.
  Node* a0 = tree.AddItem(a, "a0", 4, 0);
  EXPECT_EQ(Labels(tree), (std::vector<std::string>{"a", "b"})) << "a is collapsed";
  tree.SetExpanded(a, true);
  EXPECT_EQ(Labels(tree), (std::vector<std::string>{"a", "a0", "a1", "b"}));
  // Two ancestors count here, a and the tree's root. Rows are counted from 0 over the listed
  // nodes, so b after a, a0 and a1 is row 3.
  EXPECT_EQ(a1->Depth(), 2);
  EXPECT_EQ(b->row, 3);

  tree.SelectRow(a1->row);
  // The selected a1 loses its row when a closes, so the selection has to move to a node that is
  // still listed.
  tree.SetExpanded(a, false);
  EXPECT_EQ(tree.GetSelectedNode(), a) << "collapsing an ancestor selects it";
  tree.SetExpanded(a, true);
  tree.SelectRow(b->row);
  // With a0 gone b moves from row 3 to row 2. The selection must follow the node and not the row
  // number.
  tree.RemoveItem(a0);
  EXPECT_EQ(tree.GetSelectedNode(), b) << "removing another node keeps the selection";

  Node* c = tree.AddItem(nullptr, "c", 5, 9);
  tree.SelectRow(b->row);
  tree.RemoveItem(b);
  EXPECT_EQ(tree.GetSelectedNode(), c) << "a selected child of the root passes to its next sibling";
  tree.RemoveItem(c);
  EXPECT_EQ(tree.GetSelectedNode(), a) << "the selected last child of the root passes to its previous sibling";
  // The branch under a is still expanded from above, so a1 has a row to select.
  tree.SelectRow(a1->row);
  tree.RemoveItem(a1);
  EXPECT_EQ(tree.GetSelectedNode(), a) << "a deeper node passes it to its parent";
  // Removing the last node also has to reset the scroll: no selected row, no listed rows and a
  // first row of 0.
  tree.RemoveItem(a);
  EXPECT_EQ(tree.GetSelectedRow(), -1) << "the only child of the root leaves none";
  EXPECT_EQ(tree.GetNumVisible(), 0);
  EXPECT_EQ(tree.GetFirstRow(), 0);
}

// Checks the art drawn left of each label as pairs of piece kind and indent column. A node's own
// connector and box sit in its own column; lines running past it sit in the columns of its
// ancestors.
TEST_F(UI3DListControlsTest, TreeLinkArtByRow) {
  C3DUITreeControl tree;
  Node* a = tree.AddItem(nullptr, "a", 0, 0);
  Node* a1 = tree.AddItem(a, "a1", 0, 9);
  Node* a2 = tree.AddItem(a, "a2", 0, 9);
  Node* a2x = tree.AddItem(a2, "a2x", 0, 9);
  Node* b = tree.AddItem(nullptr, "b", 0, 9);
  tree.SetExpanded(a, true);
  // Collects the pieces in the order the tree gives them, so the expected lists below depend on
  // that order too.
  const auto pieces = [&](const Node* node) {
    C3DUITreeControl::Piece out[8];
    std::vector<std::pair<int, int>> kinds;
    for (int i = 0, n = tree.GetRowPieces(node, out, 8); i < n; ++i) kinds.emplace_back(out[i].kind, out[i].column);
    return kinds;
  };
  using P = std::vector<std::pair<int, int>>;
  EXPECT_EQ(pieces(a), (P{{2, 0}, {0, 0}})) << "first top-level connector, expanded box";
  EXPECT_EQ(pieces(a1), (P{{4, 1}, {3, 0}})) << "middle child under a parent with a sibling below";
  // a2 has the child a2x and is closed, hence the box in column 1. The line in column 0 runs on
  // from a down to b.
  EXPECT_EQ(pieces(a2), (P{{5, 1}, {1, 1}, {3, 0}})) << "last child, collapsed box";
  // a2x is not listed while a2 is closed, yet its pieces can still be asked for. Column 1 stays
  // empty because a2 has no sibling below.
  EXPECT_EQ(pieces(a2x), (P{{5, 2}, {3, 0}})) << "no line for a last-child parent";
  EXPECT_EQ(pieces(b), (P{{5, 0}}));
  // Without b nothing follows a at the top level, so a loses its connector and a1 the line in
  // column 0.
  tree.RemoveItem(b);
  EXPECT_EQ(pieces(a), (P{{0, 0}})) << "the root's only child has no connector";
  EXPECT_EQ(pieces(a1), (P{{4, 1}}));
}

TEST_F(UI3DListControlsTest, ScrollTreeKeysAndClicks) {
  auto* scroll =
      static_cast<C3DUIScrollTreeControl*>(m_Screen.AddChild(std::make_unique<C3DUIScrollTreeControl>("Scroll")));
  auto treeMade = std::make_unique<C3DUITreeControl>();
  treeMade->SetName("Tree");
  treeMade->ReadCollision(NewNode());
  // Two rows in a box 2 units high, so row 0 covers z 1 to 0 and row 1 covers z 0 to -1.
  treeMade->ReadProperties("ID = Tree, num_lines = 2", 0);
  C3DUITreeControl* tree = static_cast<C3DUITreeControl*>(scroll->AddChild(std::move(treeMade)));
  C3DScrollBar* bar = Bar(*scroll, "VScroll");
  ASSERT_EQ(scroll->GetTree(), tree);
  ASSERT_EQ(scroll->GetVerticalBar(), bar);
  Node* a = tree->AddItem(nullptr, "a", 0, 9);
  // The children go under a closed node, so only a and b are listed at first.
  for (const char* child : {"a0", "a1", "a2"}) tree->AddItem(a, child, 0, 9);
  tree->AddItem(nullptr, "b", 0, 9);
  scroll->Animate(0.01f);
  EXPECT_EQ(bar->GetStopPoints(), -1) << "two rows of two: one position, continuous";

  // Rows are 1 high, the indent 0.65. A click on the first row's expand box.
  Send(*scroll, Mouse(kUIMouseLeftPress, PixelX(-2.0f + 0.3f), PixelY(0.5f)));
  // The click was 0.3 from the left edge, within the first indent of 0.65, which is the box column
  // of a top-level node.
  EXPECT_TRUE(tree->IsSelected());
  EXPECT_TRUE(a->expanded) << "the expand box of a node with children";
  EXPECT_EQ(tree->GetSelectedRow(), 0);
  scroll->Animate(0.01f);
  // First rows 0 to 3 are possible: 5 - 2 + 1 = 4.
  EXPECT_EQ(bar->GetStopPoints(), 4) << "five rows in two";
  // On the second row's label: it is selected.
  Send(*scroll, Mouse(kUIMouseLeftPress, PixelX(0.0f), PixelY(-0.5f)));
  EXPECT_EQ(tree->GetSelectedRow(), 1);
  // The expand-box column of a leaf does nothing.
  Send(*scroll, Mouse(kUIMouseLeftPress, PixelX(-2.0f + 0.95f), PixelY(-0.5f)));
  // The click was 0.95 from the left edge, in the second indent (0.65 to 1.3). That is a0's box
  // column, and a0 has no children to open.
  EXPECT_EQ(tree->GetSelectedRow(), 1);

  // The key changes the selection and the Animate after it brings the bar and the first row up to
  // date, so both can be checked after a press.
  const auto press = [&](int code) {
    Send(*scroll, Key(code));
    scroll->Animate(0.01f);
  };
  // A page is the 2 visible rows: row 1 + 2 = 3, and rows 2 and 3 are then showing.
  press(vk::VK_NEXT);
  EXPECT_EQ(tree->GetSelectedRow(), 3);
  EXPECT_EQ(tree->GetFirstRow(), 2) << "the selection is kept in view";
  // The last row is 4; in the bottom row it puts row 3 at the top.
  press(vk::VK_END);
  EXPECT_EQ(tree->GetSelectedRow(), 4);
  EXPECT_EQ(tree->GetFirstRow(), 3);
  press(vk::VK_HOME);
  EXPECT_EQ(tree->GetSelectedRow(), 0);
  EXPECT_EQ(tree->GetFirstRow(), 0);
  press(vk::VK_UP);
  EXPECT_EQ(tree->GetSelectedRow(), 0) << "up at row 0";
  // Left closes the selected node. Two rows remain for two places, so the bar is continuous again.
  press(vk::VK_LEFT);
  EXPECT_FALSE(a->expanded);
  EXPECT_EQ(bar->GetStopPoints(), -1);
  press(vk::VK_NEXT);
  EXPECT_EQ(tree->GetSelectedRow(), 1) << "page down in a short list: the last row";

  // A click off the tree unselects it; keys then do nothing.
  Send(*scroll, Mouse(kUIMouseLeftPress, PixelX(0.0f), PixelY(3.0f)));
  // The click at z 3 was above the tree's box, which ends at z 1.
  EXPECT_FALSE(tree->IsSelected());
  // Home would select row 0, so a selection still on row 1 shows that the key was ignored.
  press(vk::VK_HOME);
  EXPECT_EQ(tree->GetSelectedRow(), 1);
}

// --- drop box

class DropBoxTest : public UI3DListControlsTest {
 protected:
  // Assembles a drop box from its named parts: the label, the button and a scroll list with its
  // text field. The list has no scroll bar. The screen owns them all, and the members are borrowed
  // pointers.
  DropBoxTest() {
    m_Box = static_cast<C3DDropBox*>(m_Screen.AddChild(std::make_unique<C3DDropBox>("Drop")));
    m_Label = static_cast<C3DUITextField*>(m_Box->AddChild(Field("Label", "num_lines = 1")));
    m_Button = m_Box->AddChild(std::make_unique<C3DUIElement>("Button"));
    auto list = std::make_unique<C3DScrollListBox>("Scroll Box");
    list->AddChild(Field("Text"));
    m_List = static_cast<C3DScrollListBox*>(m_Box->AddChild(std::move(list)));
  }
  C3DDropBox* m_Box;
  C3DUITextField* m_Label;
  C3DUIElement* m_Button;
  C3DScrollListBox* m_List;
};

TEST_F(DropBoxTest, ItemsSelectionAndTheLabel) {
  EXPECT_EQ(m_List->GetState(), C3DUIElement::kStateHidden) << "the list starts closed";
  // The first entry is chosen by itself; later ones are added without changing the choice or the
  // label.
  m_Box->AddItem("red");
  EXPECT_EQ(m_Box->GetSelection(), 0);
  EXPECT_STREQ(m_Label->GetLine(0), "red");
  m_Box->AddItem("green");
  m_Box->AddItem("blue");
  EXPECT_STREQ(m_Label->GetLine(0), "red");
  EXPECT_EQ(m_List->GetCurrentLine(), 0) << "the list stays on the chosen entry";
  // A selection past the end is clamped to the last entry, here 2 of 0 to 2.
  m_Box->SetSelection(9);
  EXPECT_EQ(m_Box->GetSelection(), 2);
  EXPECT_STREQ(m_Label->GetLine(0), "blue");
  m_Box->ClearItems();
  EXPECT_EQ(m_Box->GetSelection(), -1);
  EXPECT_STREQ(m_Label->GetLine(0), "");
  // An emptied text field still counts one line, an empty one, so the number of lines is not the
  // number of entries.
  EXPECT_EQ(m_List->GetTextField()->GetNumLines(), 1);
}

TEST_F(DropBoxTest, EscapeRestoresTheCommittedEntryAndAChoiceCloses) {
  for (const char* item : {"red", "green", "blue"}) m_Box->AddItem(item);
  // The selected button is the request to open, and the box acts on it in the next Animate.
  m_Button->SetSelected(true);
  m_Box->Animate(0.01f);
  ASSERT_TRUE(m_Box->IsOpen());
  EXPECT_EQ(m_List->GetState(), C3DUIElement::kStateNormal);
  m_List->SetCurrentLine(2);
  Send(*m_Box, Key(vk::VK_DOWN));
  EXPECT_EQ(m_Box->GetSelection(), 2);
  EXPECT_STREQ(m_Label->GetLine(0), "blue");
  // Escape undoes the browsing at once: the selection, the label and the list's line go back to
  // entry 0, chosen before the box was opened. The list itself closes in the Animate that follows.
  Send(*m_Box, Key(vk::VK_ESCAPE));
  EXPECT_EQ(m_Box->GetSelection(), 0);
  EXPECT_STREQ(m_Label->GetLine(0), "red");
  EXPECT_EQ(m_List->GetCurrentLine(), 0);
  m_Box->Animate(0.01f);
  EXPECT_FALSE(m_Box->IsOpen());
  EXPECT_EQ(m_List->GetState(), C3DUIElement::kStateHidden);

  // Open again, choose with the mouse: the list closes on the new entry.
  m_Button->SetSelected(true);
  m_Box->Animate(0.01f);
  // The line is changed while the list is open, and the mouse event after it makes the box accept
  // the new entry. After a mouse event the list closes, whereas after the Down key above it stayed
  // open until Escape.
  m_List->SetCurrentLine(1);
  Send(*m_Box, Mouse(0x7FFFFFFD, 100, 100));
  m_Box->Animate(0.01f);
  EXPECT_FALSE(m_Box->IsOpen());
  EXPECT_EQ(m_Box->GetSelection(), 1);
  EXPECT_STREQ(m_Label->GetLine(0), "green");
  // A release outside the box closes an open list too.
  m_Button->SetSelected(true);
  m_Box->Animate(0.01f);
  // The pixel 5, 5 is in the corner of the screen, away from the box. Closing this way keeps entry
  // 1.
  Send(*m_Box, Mouse(kUIMouseLeftRelease, 5, 5));
  m_Box->Animate(0.01f);
  EXPECT_FALSE(m_Box->IsOpen());
  EXPECT_EQ(m_Box->GetSelection(), 1);
}

// Without a list there is nothing to open, and adding an entry or pressing Escape must work
// without the list and the label. The button stays selected because no opening used up its press.
TEST_F(UI3DListControlsTest, ADropBoxWithoutAListNeverOpens) {
  C3DDropBox box("Drop");
  C3DUIElement* button = box.AddChild(std::make_unique<C3DUIElement>("Button"));
  button->SetSelected(true);
  box.Animate(0.01f);
  EXPECT_FALSE(box.IsOpen());
  box.AddItem("x");
  Send(box, Key(vk::VK_ESCAPE));
  EXPECT_TRUE(button->IsSelected());
}

}  // namespace
