// The 3D interface's control base and containers over a small fake node tree
// handed in through the toolkit's hooks.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/math/Camera.h"
#include "core/math/RayInfo.h"
#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUIElement.h"
#include "core/ui3d/BaseUIContainer.h"
#include "core/ui3d/UI3DHooks.h"

namespace {

// A scene node as the hooks see it.
struct FakeNode {
  // Children are plain pointers that the node does not own, so the tests keep every node as a
  // local that outlives the controls using it.
  explicit FakeNode(const char* n, std::vector<FakeNode*> c = {}) : name(n), children(std::move(c)) {}
  std::string name;
  bool visible = true;
  // Answers the nodeHasTypedJoint hook. A node marked this way belongs to another control, and the
  // collision search does not go below it.
  bool typed = false;
  std::vector<FakeNode*> children;
};

// The cast only holds because each CMeshInstance pointer in these tests began as a FakeNode in
// Node(). The hooks turn it back before reading anything; no real mesh instance exists here.
FakeNode* Fake(CMeshInstance* node) {
  return reinterpret_cast<FakeNode*>(node);
}
CMeshInstance* Node(FakeNode& node) {
  return reinterpret_cast<CMeshInstance*>(&node);
}

// With recursive set, the whole subtree takes the same flag, collision nodes included. That is
// what lets a test notice a control that shows its node and forgets to hide the collision node
// again.
void SetVisible(FakeNode* node, bool visible, bool recursive) {
  node->visible = visible;
  if (recursive)
    for (FakeNode* child : node->children) SetVisible(child, visible, true);
}

// Passed to the controls under a cast to UIInputEvent. Only the eventStopped hook and the Recorder
// below look inside, and both cast it back first.
struct EventRecord {
  bool stopped = false;
};

class UIControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GetUI3DHooks hands out one shared table by reference. Its contents are copied before being
    // overwritten, and TearDown puts them back, so tests elsewhere in the same program do not run
    // on these fakes.
    m_Saved = GetUI3DHooks();
    UI3DHooks& hooks = GetUI3DHooks();
    // Starting from a fresh table keeps hooks set by earlier code out of the test. A test that
    // needs more, such as pickNode, adds it afterwards and relies on the same restore.
    hooks = UI3DHooks();
    hooks.nodeName = [](CMeshInstance* n) { return Fake(n)->name.c_str(); };
    hooks.nodeChildCount = [](CMeshInstance* n) { return int32_t(Fake(n)->children.size()); };
    hooks.nodeChild = [](CMeshInstance* n, int32_t i) { return Node(*Fake(n)->children[size_t(i)]); };
    hooks.nodeHasTypedJoint = [](CMeshInstance* n) { return Fake(n)->typed; };
    hooks.setVisible = [](CMeshInstance* n, bool visible, bool recursive) {
      SetVisible(Fake(n), visible, recursive);
    };
    hooks.eventStopped = [](const UIInputEvent* e) {
      return reinterpret_cast<const EventRecord*>(e)->stopped;
    };
    hooks.setToolTip = [](const std::string& text) { s_ToolTip = text; };
    s_ToolTip.clear();
  }
  void TearDown() override { GetUI3DHooks() = m_Saved; }
  UI3DHooks m_Saved;
  // Static because the hook's lambda captures nothing and so has no fixture object to write to.
  // SetUp clears it, since it outlives each test.
  static std::string s_ToolTip;
};
std::string UIControlTest::s_ToolTip;

// A top container with a camera and a viewport of its own, as the manager is.
class Screen : public CBaseUIContainer {
 public:
  // The camera starts as null and the viewport is withheld until hasViewport is set, so one test
  // can go through both the missing and the present case. The camera is borrowed, not owned.
  CCamera* GetCamera() const override { return camera; }
  const float* GetViewport() const override { return hasViewport ? viewport : nullptr; }
  CCamera* camera = nullptr;
  bool hasViewport = false;
  float viewport[6] = {0, 0, 0, 640, 480, 1};
};

TEST_F(UIControlTest, PropertiesNameTheControl) {
  // An ID entry without a value gives the same empty name as no ID at all, and a missing ParentID
  // gives an empty parent.
  const struct {
    const char* text;
    const char* name;
    const char* parent;
  } cases[] = {{"ID=Start", "Start", ""},
               {"type = button, id = Start , ParentID = Main", "Start", "Main"},
               {"type = button, ID", "", ""},
               {"type = button", "", ""}};
  for (const auto& c : cases) {
    C3DUIElement control;
    control.ReadProperties(c.text, 0);
    EXPECT_STREQ(control.GetName(), c.name) << c.text;
    EXPECT_EQ(control.GetParentId(), c.parent) << c.text;
  }
}

TEST_F(UIControlTest, SelectedAndHighlightedStates) {
  //                      0      1      2      3      4     5     6     7      8
  const bool selected[] = {false, false, false, false, true, true, true, false, false};
  const bool highlighted[] = {false, false, false, true, false, true, true, false, false};
  const bool inactive[] = {true, false, false, false, false, false, false, true, false};
  C3DUIElement control;
  for (int s = 0; s <= 8; ++s) {
    control.SetState(s);
    EXPECT_EQ(control.IsSelected(), selected[s]) << s;
    EXPECT_EQ(control.IsHighlighted(), highlighted[s]) << s;
    EXPECT_EQ(control.IsInactive(), inactive[s]) << s;
  }
  // The loop has left the control in state 8, which is neither selected, highlighted nor inactive;
  // selecting it from there still gives the plain selected state.
  control.SetSelected(true);
  EXPECT_EQ(control.GetState(), C3DUIElement::kStateSelected);
}

TEST_F(UIControlTest, TheCollisionNodeIsFoundBelowTheNodeAndNeverShown) {
  FakeNode collision("joint_collision_2"), mesh("Face"), other("OtherControl"),
      otherCollision("JOINT_COLLISION");
  other.typed = true;
  other.children = {&otherCollision};
  // The other control comes first among the children, so a search that simply went down depth
  // first would return its collision node. The suffix in "joint_collision_2" shows that the name
  // need not match to its end.
  FakeNode node("Button", {&other, &mesh, &collision});
  C3DUIElement control;
  control.ReadCollision(Node(node));
  EXPECT_EQ(control.GetNode(), Node(node));
  EXPECT_EQ(control.GetCollisionNode(), Node(collision)) << "passing over the other control's node";
  EXPECT_FALSE(collision.visible);
  EXPECT_TRUE(otherCollision.visible) << "the other control's own collision node is left alone";

  control.SetState(C3DUIElement::kStateHidden);
  EXPECT_FALSE(node.visible);
  EXPECT_FALSE(mesh.visible);
  // A recursive show switches on every node below, so the collision node has to be hidden again
  // after it.
  control.SetState(C3DUIElement::kStateOver);
  EXPECT_TRUE(node.visible);
  EXPECT_TRUE(mesh.visible);
  EXPECT_FALSE(collision.visible) << "collision nodes stay hidden";

  FakeNode bare("Bare");
  C3DUIElement plain;
  plain.ReadCollision(Node(bare));
  EXPECT_EQ(plain.GetCollisionNode(), Node(bare)) << "none below: the node itself";
}

TEST_F(UIControlTest, NamesAreFoundThroughSearchableContainersOnly) {
  Screen screen;
  // The two names differ only in case, which makes them twins for every lookup below. The children
  // end up at index 0 and 1, with Closed at 2 and Open at 3.
  screen.AddChild(std::make_unique<C3DUIElement>("Twin"));
  screen.AddChild(std::make_unique<C3DUIElement>("twin"));
  auto closed = std::make_unique<C3DUIContainer>("Closed");
  closed->AddChild(std::make_unique<C3DUIElement>("Hidden"));
  auto open = std::make_unique<C3DUIContainer>("Open");
  open->SetSearchable(true);
  open->AddChild(std::make_unique<C3DUIElement>("Inner"));
  // These pointers are taken before the containers are moved into the screen, because the local
  // unique_ptrs are empty afterwards. The controls themselves stay where they are in memory.
  C3DUIElement* inClosed = closed->GetChild(0);
  C3DUIElement* inOpen = open->GetChild(0);
  screen.AddChild(std::move(closed));
  screen.AddChild(std::move(open));

  EXPECT_EQ(screen.FindChild("TWIN"), screen.GetChild(0)) << "the first of two";
  EXPECT_EQ(screen.FindChildIndex("twin"), 0);
  // A container is not searchable unless it is told to be: FindChild stops at Closed, while
  // FindChildAnywhere goes in regardless.
  EXPECT_EQ(screen.FindChild("Hidden"), nullptr);
  EXPECT_EQ(screen.FindChildAnywhere("hidden"), inClosed);
  EXPECT_EQ(screen.FindChild("inner"), inOpen);
  EXPECT_EQ(screen.FindChildIndex("Inner"), -1) << "only direct children have an index";
  EXPECT_EQ(screen.FindChild(nullptr), nullptr);
  EXPECT_EQ(screen.GetChild(4), nullptr);
  EXPECT_EQ(screen.GetChild(-1), nullptr);
  // GetChild returns an element pointer. Going down to the container type and then to its
  // container base gives the address that GetParentContainer is compared with.
  EXPECT_EQ(inOpen->GetParentContainer(),
            static_cast<CBaseUIContainer*>(static_cast<C3DUIContainer*>(screen.GetChild(3))));

  // Setting a state by name reaches every match, unlike FindChild, which returns the first. It
  // does follow the searchable rule, so "Hidden" keeps its state.
  screen.SetStateByName("TWIN", C3DUIElement::kStateSelected);
  screen.SetStateByName("Inner", C3DUIElement::kStateOver);
  screen.SetStateByName("Hidden", C3DUIElement::kStateSelected);
  EXPECT_EQ(screen.GetChild(1)->GetState(), C3DUIElement::kStateSelected) << "both twins";
  EXPECT_EQ(inClosed->GetState(), C3DUIElement::kStateNormal) << "not through a closed container";
  EXPECT_EQ(screen.GetSelectedName(), "Twin");
  std::vector<std::string> names;
  screen.GetSelectedNames(names);
  EXPECT_EQ(names, (std::vector<std::string>{"Twin", "twin"}));
  EXPECT_EQ(screen.GetOverName(), "Inner");
  EXPECT_EQ(screen.GetNameInState(C3DUIElement::kStateOver), "Inner");
  EXPECT_TRUE(screen.IsSelected("twin"));
  EXPECT_FALSE(screen.IsSelected("Inner"));
}

TEST_F(UIControlTest, AContainersStateReachesEveryChild) {
  FakeNode childNode("Child"), frame("Frame", {&childNode});
  Screen screen;
  auto group = std::make_unique<C3DUIContainer>("Group");
  // The group's node is the parent of the child's node, so hiding the frame recursively would
  // cover the child too. Child B has no node at all and still has to take the state.
  group->ReadCollision(Node(frame));
  auto child = std::make_unique<C3DUIElement>("A");
  child->ReadCollision(Node(childNode));
  C3DUIElement* a = group->AddChild(std::move(child));
  group->AddChild(std::make_unique<C3DUIElement>("B"));
  C3DUIContainer* g = static_cast<C3DUIContainer*>(screen.AddChild(std::move(group)));
  // Selected first, so the test can show that the group's state overwrites the child's own and
  // that going back to normal does not bring the selection back.
  a->SetState(C3DUIElement::kStateSelected);

  g->SetState(C3DUIElement::kStateHidden);
  EXPECT_EQ(a->GetState(), C3DUIElement::kStateHidden);
  EXPECT_EQ(g->GetChild(1)->GetState(), C3DUIElement::kStateHidden);
  EXPECT_FALSE(frame.visible);
  EXPECT_FALSE(childNode.visible) << "hidden by the child itself";
  g->SetState(C3DUIElement::kStateNormal);
  EXPECT_EQ(a->GetState(), C3DUIElement::kStateNormal) << "the selection is gone";
  EXPECT_TRUE(frame.visible);
  EXPECT_TRUE(childNode.visible);
}

TEST_F(UIControlTest, ViewCoordinatesFollowTheViewportsWidth) {
  Screen screen;
  auto* control = screen.AddChild(std::make_unique<C3DUIElement>("x"));
  float out[2] = {9, 9};
  // Without a viewport the screen counts as 640 x 480. Both axes are divided by half the width: x
  // = (640 - 320) / 320 = 1 and y = (0 - 240) / 320 = -0.75, which keeps a unit equally long in
  // both directions.
  control->ScreenToView(out, 320, 240);
  EXPECT_FLOAT_EQ(out[0], 0.0f) << "the screen's middle";
  EXPECT_FLOAT_EQ(out[1], 0.0f);
  control->ScreenToView(out, 640, 0);
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  EXPECT_FLOAT_EQ(out[1], -0.75f);

  screen.hasViewport = true;
  // Entries 0 and 1 are the left and top edge, 3 and 4 the right and bottom. The middle is (60,
  // 120) and half the width 50, so y = 20 gives (20 - 120) / 50 = -2.
  const float tall[6] = {10, 20, 0, 110, 220, 1};
  std::copy(tall, tall + 6, screen.viewport);
  control->ScreenToView(out, 10, 20);
  EXPECT_FLOAT_EQ(out[0], -1.0f);
  EXPECT_FLOAT_EQ(out[1], -2.0f) << "100 x 200: the vertical range is 2";
  control->ScreenToView(out, 110, 220);
  EXPECT_FLOAT_EQ(out[1], 2.0f);

  // Left and right are equal, so the division by half the width is impossible; the answer is zero
  // on both axes. The 9s written before each call prove that the output is really set.
  const float flat[6] = {5, 5, 0, 5, 100, 1};
  std::copy(flat, flat + 6, screen.viewport);
  for (int x : {0, 5, 300}) {
    out[0] = out[1] = 9;
    control->ScreenToView(out, x, 77);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
  }
}

TEST_F(UIControlTest, WithoutACameraEveryHitTestFails) {
  static int s_Picks = 0;
  static C3DVector s_Direction;
  s_Picks = 0;
  // The pick reports a hit every time. A failed HitTest can then only come from the missing
  // camera, and the count of zero shows that the pick was not even asked.
  GetUI3DHooks().pickNode = [](CMeshInstance*, RayInfo& ray) {
    ++s_Picks;
    s_Direction = ray.end - ray.start;
    return true;
  };
  FakeNode node("Button");
  Screen screen;
  auto made = std::make_unique<C3DUIElement>("Button");
  made->ReadCollision(Node(node));
  C3DUIElement* button = screen.AddChild(std::move(made));
  EXPECT_FALSE(button->HitTest(400, 300));
  RayInfo ray;
  EXPECT_FALSE(screen.BuildPickRay(400, 300, ray));
  EXPECT_EQ(s_Picks, 0);

  CCamera camera;
  // The ray is as long as the far distance, 50 along x for the middle. At the right edge the view
  // coordinate is 1, so the sideways part is 1 * 0.5 * 50 = 25, negative because y grows to the
  // left. The camera's position drops out, as only end minus start is kept.
  camera.m_Far = 50.0f;
  camera.m_TanHalfFov = 0.5f;
  camera.m_Orientation.position.Set(1, 2, 3);
  screen.camera = &camera;
  EXPECT_TRUE(button->HitTest(320, 240));
  EXPECT_EQ(s_Picks, 1);
  EXPECT_NEAR(s_Direction.x, 50.0f, 1e-4f) << "the middle looks along the view direction";
  EXPECT_NEAR(s_Direction.y, 0.0f, 1e-4f);
  EXPECT_TRUE(button->HitTest(640, 240));
  EXPECT_NEAR(s_Direction.y, -25.0f, 1e-4f) << "the right edge: tan(fov / 2) to the right";

  C3DUIElement loose("Loose");
  loose.ReadCollision(Node(node));
  EXPECT_FALSE(loose.HitTest(400, 300)) << "a control not yet added has no camera";
}

TEST_F(UIControlTest, FocusedChildrenSeeInputFirstAndATakenEventGoesNoFurther) {
  // A local class cannot use the function's ordinary variables, so the list is static.
  static std::vector<std::string> s_Seen;
  class Recorder : public C3DUIElement {
   public:
    Recorder(const char* name, bool takes) : C3DUIElement(name), m_Takes(takes) {}
    void HandleInput(UIInputEvent* event) override {
      s_Seen.emplace_back(GetName());
      if (m_Takes) reinterpret_cast<EventRecord*>(event)->stopped = true;
    }
    bool m_Takes;
  };
  C3DUIContainer group("Group");
  group.AddChild(std::make_unique<Recorder>("First", false));
  group.AddChild(std::make_unique<Recorder>("Taker", true));
  group.AddChild(std::make_unique<Recorder>("Field", false));
  group.AddChild(std::make_unique<Recorder>("Last", false));
  // Focus moves "Field" from third place to the front; the others keep their order. "Taker" then
  // stops the event, which is why "Last" is missing from the list.
  group.GetChild(2)->SetFocus(1);
  EventRecord event;
  group.HandleInput(reinterpret_cast<UIInputEvent*>(&event));
  EXPECT_EQ(s_Seen, (std::vector<std::string>{"Field", "First", "Taker"}));
}

TEST_F(UIControlTest, HoveringHalfASecondShowsTheToolTip) {
  C3DUIElement control("x");
  control.SetToolTip("Help");
  control.SetState(C3DUIElement::kStateOver);
  // One step of 0.3 seconds is too short; the second brings the sum to 0.6 and past the half
  // second. The time has to add up across calls for the text to appear.
  control.Animate(0.3f);
  EXPECT_EQ(s_ToolTip, "");
  control.Animate(0.3f);
  EXPECT_EQ(s_ToolTip, "Help");
  control.SetState(C3DUIElement::kStateNormal);
  // Animating once outside the over state leaves the hover time at zero, so the next hover has to
  // wait the full time again.
  control.Animate(0.1f);
  EXPECT_EQ(control.GetHoverTime(), 0.0f);
}

}  // namespace
