// The controls of a 3D screen driven as a player drives them: the mouse
// over, pressed and released, clicks stepping cycles, groups keeping their
// selection, and cameras taking the screen's view.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "../support/AnimationFixtures.h"
#include "../support/MeshFixtures.h"
#include "../support/TestSupport.h"
#include "core/resources/ResourceTable.h"
#include "core/ui3d/UI3DHooks.h"
#include "editors/ui3d/3DCycleControl.h"
#include "editors/ui3d/3DUIButton.h"
#include "editors/ui3d/3DUIButtonGroup.h"
#include "editors/ui3d/3DUIManager.h"
#include "editors/ui3d/UI3DToolkit.h"
#include "editors/ui3d/UICamera.h"
#include "editors/ui3d/UIMeshCarrier.h"
#include "editors/ui3d/UINode.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/SceneServices.h"
#include "render/scene/ShadedMesh.h"
#include "ui/UIInputEvent.h"

namespace {

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
// The joint type under which WriteScreen stores the serialised sequence table in the mesh.
constexpr uint32_t kSequenceTableJoint = 63;

// The mouse and the sounds as the controls see them.
struct Desk {
  int32_t x = 5, y = 5;
  bool down = false;
  std::vector<int32_t> played;  // sound ids, in order
  std::vector<int32_t> stopped;  // handles
  int32_t nextHandle = 100;
};
// The hook lambdas capture nothing and reach the current test's desk through this pointer. It is
// set only while a fixture exists, so the hooks must not be called outside one.
Desk* g_Desk = nullptr;

constexpr int32_t kCentre[2] = {320, 240};

// The tests compare button states as numbers: 0 is hidden, 1 normal, 2 mouse over, 3 held down
// while unselected, 4 held down while selected, 5 selected, and 6 selected with the mouse over.
class UI3DControlsTest : public ::testing::Test {
 protected:
  // The table and hooks are global, so both are kept here before the body replaces them, and the
  // destructor puts them back for the tests that follow.
  UI3DControlsTest() : m_KeptTable(GetResourceTable()), m_KeptHooks(GetUI3DHooks()) {
    RegisterSceneServices();
    RegisterUI3DToolkit();
    SetResourceTable(&m_Resources);
    g_Desk = &m_Desk;
    UI3DHooks& hooks = GetUI3DHooks();
    hooks.readMouse = [](int32_t& x, int32_t& y, bool& down) {
      x = g_Desk->x;
      y = g_Desk->y;
      down = g_Desk->down;
    };
    // The id is recorded before it is judged, so a negative one would show up in the list too. An
    // empty list therefore means that the hook was not called at all. A negative id gets -1 and
    // uses up no handle.
    hooks.playSound = [](int32_t id, bool) {
      g_Desk->played.push_back(id);
      return id >= 0 ? g_Desk->nextHandle++ : -1;
    };
    hooks.stopSound = [](int32_t handle) { g_Desk->stopped.push_back(handle); };
  }
  // This body runs before the members are destroyed, so the global table pointer has left
  // m_Resources by the time that table goes away.
  ~UI3DControlsTest() override {
    g_Desk = nullptr;
    SetResourceTable(m_KeptTable);
    GetUI3DHooks() = m_KeptHooks;
  }

  // A box screen mesh in the middle of the view with the joints' property
  // texts and the named sequences (each 0.5 s).
  std::string WriteScreen(const char* name, const std::vector<std::string>& joints,
                          const std::vector<const char*>& sequences, bool camera = true) {
    CShadedMesh mesh;
    vntest::BuildBoxMesh(mesh, CBox(C3DVector(-1, -1, -1), C3DVector(1, 1, 1)));
    // The size counts the terminating zero, so the property text is stored as a complete C string.
    for (const std::string& text : joints)
      mesh.AddJoint(kIdentity, C3DVector(), kJointNamed, uint32_t(text.size() + 1), text.c_str(), false, -1);
    if (camera) {
      // The camera test reads the second number back as the field of view (1.0) and the third as
      // the near distance (0.5), and finds the camera at the joint's x of -10.
      const float words[4] = {0.0f, 1.0f, 0.5f, 100.0f};
      mesh.AddJoint(kIdentity, C3DVector(-10, 0, 0), kJointCameraMarker, sizeof words, words, false, -1);
    }
    // With an empty list the mesh gets no table joint at all, which is how the tests build
    // controls without animation.
    if (!sequences.empty()) {
      CAnimSequenceTable table;
      for (const char* sequence : sequences) vntest::AddSequence(table, {sequence, 0, 0.5f});
      std::vector<uint8_t> bytes;
      table.Write(bytes);
      mesh.AddJoint(kIdentity, C3DVector(), kSequenceTableJoint, uint32_t(bytes.size()), bytes.data(), false, -1);
    }
    const std::string path = std::string(name) + ".mesh";
    EXPECT_TRUE(mesh.Save(path.c_str()));
    return path;
  }

  // Sounds that exist, so the resource table registers them.
  int32_t Sound(const char* name) {
    vntest::WriteText(name, "x");
    return m_Resources.Register(name);
  }

  // This changes only what the mouse hook will report. A control notices it at the manager's next
  // Tick.
  static void MouseAt(const int32_t at[2], bool down) {
    g_Desk->x = at[0];
    g_Desk->y = at[1];
    g_Desk->down = down;
  }
  static void MouseAway() {
    g_Desk->x = 5;
    g_Desk->y = 5;
    g_Desk->down = false;
  }
  // The event carries its own position, independent of the desk's mouse, so a test that moves the
  // pointer has to move the event as well.
  static UIInputEvent Release(int32_t code, const int32_t at[2]) {
    UIInputEvent event;
    event.control = code;
    event.x = float(at[0]);
    event.y = float(at[1]);
    return event;
  }
  // The result is an empty string both for a missing node and for a node with no current sequence.
  static std::string Playing(const CMeshInstance* node) {
    const AnimSequenceRecord* record = node != nullptr ? node->m_OpStack.GetCurrentSequence() : nullptr;
    return record != nullptr ? record->m_Name : "";
  }

  // Declared first and so destroyed last, after the log capture and the resource table.
  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  CResourceTable* m_KeptTable;
  UI3DHooks m_KeptHooks;
  CResourceTable m_Resources;
  Desk m_Desk;
};

// Resting looks are named State_idle and changes From_To. The set has no hiding sequence, and the
// hidden-button test depends on that.
const std::vector<const char*> kButtonSequences = {
    "Normal_idle", "Over_idle",   "Selected_idle", "SelectedOver_idle", "Normal_Over",  "Over_Normal",
    "Normal_Selected", "Normal_SelectedOver", "Over_SelectedOver", "SelectedOver_Over", "Unhide"};

TEST_F(UI3DControlsTest, AButtonStartingSelectedShowsItsEndPoseSilently) {
  {
    C3DUIManager manager;
    manager.LoadMesh(WriteScreen("sel", {"type = button, ID = Ok, state = Selected"}, kButtonSequences).c_str(),
                     true);
    auto* button = dynamic_cast<C3DUIButton*>(manager.FindChild("Ok"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetState(), 5);
    EXPECT_EQ(Playing(button->GetNode()), "Selected_idle");
    // The idle is already playing, so nothing is left waiting to start after a change sequence.
    EXPECT_EQ(button->GetPendingIdle(), nullptr);
  }
  // Without a selected idle the change's last pose stays.
  C3DUIManager manager;
  manager.LoadMesh(
      WriteScreen("end", {"type = button, ID = Ok, state = selected"}, {"Normal_idle", "Normal_Selected"}).c_str(),
      true);
  C3DUIElement* button = manager.FindChild("Ok");
  // Normal_Selected is 0.5 s long, so a time of 0.5 with speed 0 means that it was put straight on
  // its last pose and held there instead of being played.
  const CKeySequenceXForm* held = button->GetNode()->m_OpStack.GetCurrentKeySequence();
  ASSERT_NE(held, nullptr);
  EXPECT_STREQ(held->m_pRecord->m_Name, "Normal_Selected");
  EXPECT_FLOAT_EQ(held->m_Time, 0.5f);
  EXPECT_FLOAT_EQ(held->m_Speed, 0.0f);
  manager.Tick(0.1f);
  EXPECT_TRUE(m_Desk.played.empty()) << "starting selected makes no sound";
}

TEST_F(UI3DControlsTest, ButtonFollowsTheMouseAndAClickToggles) {
  C3DUIManager manager;
  manager.LoadMesh(WriteScreen("press", {"type = button, ID = Ok"}, kButtonSequences).c_str(), true);
  auto* button = dynamic_cast<C3DUIButton*>(manager.FindChild("Ok"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(Playing(button->GetNode()), "Normal_idle");
  const int32_t over = Sound("over.wav"), leave = Sound("leave.wav"), select = Sound("select.wav"),
                deselect = Sound("deselect.wav");
  EXPECT_TRUE(button->SetOverSound("over.wav", false));
  EXPECT_TRUE(button->SetLeaveSound("leave.wav"));
  EXPECT_TRUE(button->SetSelectSound("select.wav", false));
  EXPECT_TRUE(button->SetDeselectSound("deselect.wav"));
  EXPECT_FALSE(button->SetDeselectSound("missing.wav"));
  // Set again after the failed call, so the sounds checked below do not depend on what that call
  // left behind.
  button->SetDeselectSound("deselect.wav");

  // Press inside, drag out, release outside: nothing selected, no leave.
  std::vector<int> states;
  MouseAt(kCentre, false);
  manager.Tick(0.01f);
  states.push_back(button->GetState());
  EXPECT_EQ(Playing(button->GetNode()), "Normal_Over");
  MouseAt(kCentre, true);
  manager.Tick(0.01f);
  states.push_back(button->GetState());
  MouseAway();
  manager.Tick(0.01f);
  states.push_back(button->GetState());
  // Moving the desk's mouse away does not move this event, so its position is set outside by hand.
  // The tick before has already brought the button back to 1, and the release must leave it there.
  UIInputEvent outside = Release(kRawMouseLeftUp, kCentre);
  outside.x = 5;
  outside.y = 5;
  manager.HandleInput(&outside);
  states.push_back(button->GetState());
  EXPECT_EQ(states, (std::vector<int>{2, 3, 1, 1}));
  EXPECT_EQ(m_Desk.played, (std::vector<int32_t>{over}));

  // Only the left button's release clicks.
  UIInputEvent right = Release(kRawMouseRightUp, kCentre);
  manager.HandleInput(&right);
  EXPECT_EQ(button->GetState(), 1);

  // A click selects; a second click deselects.
  m_Desk.played.clear();
  // The pointer arrives with the button already down. That leads to state 3 without an over sound,
  // since the list cleared above ends up holding just the select and deselect sounds.
  MouseAt(kCentre, true);
  manager.Tick(0.01f);
  manager.Tick(0.01f);
  ASSERT_EQ(button->GetState(), 3);
  UIInputEvent click = Release(kRawMouseLeftUp, kCentre);
  manager.HandleInput(&click);
  EXPECT_EQ(button->GetState(), 6);
  EXPECT_TRUE(button->IsSelected());
  // The release event did not change the desk, whose mouse still reads as down over the button.
  // The tick therefore sees a new press and goes from 6 to 4, from where the next click deselects.
  manager.Tick(0.01f);
  ASSERT_EQ(button->GetState(), 4) << "held again over the selected button";
  manager.HandleInput(&click);
  EXPECT_EQ(button->GetState(), 2);
  EXPECT_FALSE(button->IsSelected());
  EXPECT_EQ(m_Desk.played, (std::vector<int32_t>{select, deselect}))
      << "the one-shot over sound does not sound again for a selected button";
  EXPECT_EQ(std::count(m_Desk.played.begin(), m_Desk.played.end(), leave), 0);
}

// Each row makes one state change and compares the sounds played, in order, and the number of
// sounds stopped. A looping over sound differs in two rows: it starts again when a held selected
// button is deselected (4 to 2), and it is stopped on leaving (2 to 1).
TEST_F(UI3DControlsTest, OverSoundsByLoopFlagAndTheLeaveSound) {
  struct Case {
    bool loop;
    int fromState;
    int toState;
    std::vector<const char*> sounds;  // the ones played, in order
    size_t stops;
  };
  const Case cases[] = {
      {false, 1, 2, {"over"}, 0},
      {true, 1, 2, {"over"}, 0},
      {false, 4, 2, {"deselect"}, 0},
      {true, 4, 2, {"over", "deselect"}, 0},
      {false, 2, 1, {"leave"}, 0},
      {true, 2, 1, {"leave"}, 1},
      {false, 2, 3, {}, 0},
      {false, 5, 1, {"deselect"}, 0},
  };
  C3DUIButton button;
  const int32_t ids[] = {Sound("over"), Sound("leave"), Sound("select"), Sound("deselect")};
  const char* names[] = {"over", "leave", "select", "deselect"};
  for (const Case& c : cases) {
    button.SetOverSound("over", c.loop);
    button.SetLeaveSound("leave");
    button.SetSelectSound("select", false);
    button.SetDeselectSound("deselect");
    // A looping sound has to be running before it can be stopped, so the from state is entered by
    // a real change. For from state 2 the button goes to 1 and then 2, which starts the loop; for
    // the others it passes through 2 first.
    if (c.loop) {
      button.ChangeState(c.fromState == 2 ? 1 : 2, true);
      button.ChangeState(c.fromState, true);
    }
    button.ChangeState(c.fromState, false);
    // Cleared after the setup changes, so the lists hold just what the change under test causes.
    m_Desk.played.clear();
    m_Desk.stopped.clear();
    button.ChangeState(c.toState, true);
    // Names are turned into ids by their shared index in the two arrays, keeping the row's order,
    // because the comparison below is sensitive to order.
    std::vector<int32_t> expected;
    for (const char* sound : c.sounds)
      for (size_t i = 0; i < 4; ++i)
        if (std::strcmp(names[i], sound) == 0) expected.push_back(ids[i]);
    EXPECT_EQ(m_Desk.played, expected) << c.fromState << " -> " << c.toState << (c.loop ? " looping" : "");
    EXPECT_EQ(m_Desk.stopped.size(), c.stops) << c.fromState << " -> " << c.toState;
    // The button is shared by all rows, so it goes back to normal before its sounds are set again
    // for the next one.
    button.ChangeState(1, false);
  }
}

TEST_F(UI3DControlsTest, AHiddenButtonIgnoresTheMouseUntilItsIdleStarts) {
  C3DUIManager manager;
  manager.LoadMesh(WriteScreen("hide", {"type = button, ID = Ok, state = hidden"}, kButtonSequences).c_str(),
                   true);
  C3DUIElement* button = manager.FindChild("Ok");
  EXPECT_EQ(button->GetState(), 0);
  EXPECT_TRUE(button->IsHidden()) << "no hiding sequence: the node is hidden directly";
  // The mouse stays over the button from here to the end of the test. That is why the last tick
  // reaches state 2 without another move.
  MouseAt(kCentre, false);
  manager.Tick(0.1f);
  EXPECT_EQ(button->GetState(), 0);
  UIInputEvent click = Release(kRawMouseLeftUp, kCentre);
  manager.HandleInput(&click);
  EXPECT_EQ(button->GetState(), 0);

  // The state is 1 at once, while Unhide still has 0.5 s to play, so the state number alone does
  // not tell whether the mouse is being read. After 0.3 s a click is still ignored; after 0.6 s
  // the sequence is over, but the idle waits for the following tick.
  button->SetState(1);
  EXPECT_FALSE(button->IsHidden());
  EXPECT_EQ(Playing(button->GetNode()), "Unhide");
  manager.Tick(0.3f);
  manager.HandleInput(&click);
  EXPECT_EQ(button->GetState(), 1) << "the mouse waits for the idle";
  manager.Tick(0.3f);  // Unhide has played at the end of this tick
  EXPECT_EQ(button->GetState(), 1);
  EXPECT_EQ(Playing(button->GetNode()), "Unhide");
  manager.Tick(0.01f);  // Normal_idle starts, and the mouse is read again
  EXPECT_EQ(button->GetState(), 2);
}

// With no Unhide and no idle there is nothing to wait for. If showing the button waited for an
// idle regardless, it would never take the mouse again.
TEST_F(UI3DControlsTest, AButtonWithoutSequencesTakesTheMouseAgainAfterBeingShown) {
  C3DUIManager manager;
  manager.LoadMesh(WriteScreen("bare", {"type = button, ID = Ok, state = hidden"}, {}).c_str(), true);
  C3DUIElement* button = manager.FindChild("Ok");
  button->SetState(1);
  MouseAt(kCentre, false);
  manager.Tick(0.01f);
  EXPECT_EQ(button->GetState(), 2);
}

TEST_F(UI3DControlsTest, TheParentControlPlaysTheButtonsLookChange) {
  C3DUIManager manager;
  manager.LoadMesh(WriteScreen("parent",
                               {"type = button, ID = Ok, ParentID = Panel, ParentSelectedOver = Normal_Over",
                                "type = cycle control, ID = Panel"},
                               kButtonSequences)
                       .c_str(),
                   true);
  auto* button = dynamic_cast<C3DUIButton*>(manager.FindChild("Ok"));
  ASSERT_NE(button, nullptr);
  // The look change is looked up by the selected-over key, and a look without a property of its
  // own gives an empty name.
  EXPECT_EQ(button->GetParentAnimation(C3DUIButton::kSelectedOver), "Normal_Over");
  EXPECT_TRUE(button->GetParentAnimation(C3DUIButton::kSelected).empty());
}

// Buttons without nodes: the group's rules alone.
std::unique_ptr<C3DUIButton> PlainButton(const char* properties) {
  auto button = std::make_unique<C3DUIButton>();
  button->ReadProperties(properties, 0);
  return button;
}

TEST_F(UI3DControlsTest, AGroupKeepsItsSelectionByStyle) {
  C3DUIButtonGroup radio;
  radio.ReadProperties("type = button group, ID = G, style = Radio", 0);
  // Radio implies single: at most one child is selected, and in addition the selection cannot be
  // clicked away. The single style below has just the first rule.
  EXPECT_TRUE(radio.IsRadio() && radio.IsSingle());
  radio.AddChild(PlainButton("ID = A"));
  radio.AddChild(PlainButton("ID = B"));
  EXPECT_EQ(radio.GetSelectedIndex(), -1);
  // A child that arrives already selected becomes the group's selection as it is added, without
  // waiting for an input event.
  radio.AddChild(PlainButton("ID = C, state = selected"));
  EXPECT_EQ(radio.GetSelectedIndex(), 2) << "the third child starts selected";
  EXPECT_EQ(radio.GetSelectedName(), "C");

  // The event carries no click. The group compares its children with the remembered selection in
  // HandleInput, so any event is enough to make it apply its rules after the states were set by
  // hand.
  UIInputEvent nothing;
  // A click on another button moves the selection.
  radio.GetChild(0)->SetState(6);
  radio.HandleInput(&nothing);
  EXPECT_EQ(radio.GetSelectedIndex(), 0);
  EXPECT_FALSE(radio.GetChild(2)->IsSelected());
  // A click on the selected one is undone.
  radio.GetChild(0)->SetState(2);
  radio.HandleInput(&nothing);
  // State 2 would mean unselected with the mouse over. The radio rule puts the child back to 5,
  // plain selected, because no other child has taken over the selection.
  EXPECT_EQ(radio.GetChild(0)->GetState(), 5);
  // The whole group set normal: the remembered child comes back at the
  // next input event.
  radio.SetState(1);
  // Between the reset and the next event no child is selected; the group still remembers index 0
  // and restores it from that.
  EXPECT_FALSE(radio.GetChild(0)->IsSelected());
  radio.HandleInput(&nothing);
  EXPECT_EQ(radio.GetChild(0)->GetState(), 5);

  C3DUIButtonGroup single;
  single.ReadProperties("style = single, opaque", 0);
  EXPECT_FALSE(single.IsRadio());
  EXPECT_TRUE(single.IsSingle());
  // The "opaque" word in the properties is what makes the group not searchable.
  EXPECT_FALSE(single.IsSearchable());
  single.AddChild(PlainButton("ID = A, state = selected"));
  single.AddChild(PlainButton("ID = B"));
  single.AddChild(PlainButton("ID = C"));
  // Two selected by their owner: the first other one wins.
  single.GetChild(1)->SetState(5);
  // Child 0 is the remembered selection, and 1 and 2 are now selected beside it. The search skips
  // the remembered one and takes the first other, index 1, then deselects both 0 and 2.
  single.GetChild(2)->SetState(5);
  single.HandleInput(&nothing);
  EXPECT_EQ(single.GetSelectedIndex(), 1);
  EXPECT_FALSE(single.GetChild(0)->IsSelected());
  EXPECT_TRUE(single.GetChild(1)->IsSelected());
  EXPECT_FALSE(single.GetChild(2)->IsSelected());
  // Deselecting leaves none.
  single.GetChild(1)->SetState(2);
  single.HandleInput(&nothing);
  // Unlike radio, the single style accepts an empty selection. The qualified call runs the base
  // container's version of the method.
  EXPECT_EQ(single.CBaseUIContainer::GetSelectedName(), "");

  C3DUIButtonGroup loose;
  loose.ReadProperties("style = other", 0);
  loose.AddChild(PlainButton("ID = A, state = selected"));
  loose.AddChild(PlainButton("ID = B, state = selected"));
  loose.HandleInput(&nothing);
  EXPECT_TRUE(loose.GetChild(0)->IsSelected() && loose.GetChild(1)->IsSelected());
  // The name matches "B" without regard to case. Selecting by name clears the other children even
  // in a group whose style lets several stay selected.
  loose.SelectByName("b");
  EXPECT_EQ(loose.GetChild(0)->GetState(), 1);
  EXPECT_EQ(loose.GetChild(1)->GetState(), 5);
}

TEST_F(UI3DControlsTest, CycleControlsReadTheirStatesAndStep) {
  struct Case {
    const char* properties;
    int states;
    int start;
  };
  // The count is at least 1, and the default state is brought into 0 to count - 1: with three
  // states, 9 becomes 2 and -4 becomes 0.
  const Case cases[] = {
      {"num_states = 0", 1, 0},
      {"num_states = 3, default_state = 9", 3, 2},
      {"num_states = 3, default_state = -4", 3, 0},
      {"", 1, 0},
  };
  for (const Case& c : cases) {
    C3DCycleControl control;
    control.ReadProperties(c.properties, 0);
    EXPECT_EQ(control.GetNumStates(), c.states) << c.properties;
    EXPECT_EQ(control.GetCycleState(), c.start) << c.properties;
  }

  C3DUIManager manager;
  // The two digits in a sequence name are the state it belongs to or leads to. State 1 has no idle
  // on purpose, for the last part of this test.
  manager.LoadMesh(WriteScreen("cycle", {"type = cycle_control, ID = Dial, num_states = 3, default_state = 2"},
                               {"Idle00", "Idle02", "FwdTo00", "FwdTo01", "BackTo02"})
                       .c_str(),
                   true);
  auto* dial = dynamic_cast<C3DCycleControl*>(manager.FindChild("Dial"));
  ASSERT_NE(dial, nullptr);
  EXPECT_EQ(Playing(dial->GetNode()), "Idle02");
  // Without "rclickback" a right click does nothing.
  UIInputEvent right = Release(kRawMouseRightUp, kCentre);
  manager.HandleInput(&right);
  EXPECT_EQ(dial->GetCycleState(), 2);
  EXPECT_EQ(Playing(dial->GetNode()), "Idle02");

  UIInputEvent left = Release(kRawMouseLeftUp, kCentre);
  // Stepping forward from 2, the last of three states, wraps to 0. The state changes at once,
  // while FwdTo00 plays and Idle00 waits for its end.
  manager.HandleInput(&left);
  EXPECT_EQ(dial->GetCycleState(), 0);
  EXPECT_EQ(Playing(dial->GetNode()), "FwdTo00");
  EXPECT_STREQ(dial->GetPendingIdle(), "Idle00");
  manager.HandleInput(&left);
  EXPECT_EQ(dial->GetCycleState(), 0) << "a click while stepping is ignored";
  // The first tick runs past the 0.5 s of the step, and the second starts the waiting idle.
  manager.Tick(0.6f);
  manager.Tick(0.01f);
  EXPECT_EQ(Playing(dial->GetNode()), "Idle00");
  // Stepping back from 0 wraps to 2, and the Back sequence is chosen by the state it arrives at.
  dial->StepBack();
  EXPECT_EQ(dial->GetCycleState(), 2);
  EXPECT_EQ(Playing(dial->GetNode()), "BackTo02");
  EXPECT_STREQ(dial->GetPendingIdle(), "Idle02");
  manager.Tick(0.6f);
  manager.Tick(0.01f);
  EXPECT_EQ(Playing(dial->GetNode()), "Idle02");

  // A state without an idle shows as its step ends.
  dial->SetCycleState(1);
  // With no Idle01 to go to, the control holds FwdTo01 at its end, 0.5 s, so the pose still
  // matches state 1.
  const CKeySequenceXForm* held = dial->GetNode()->m_OpStack.GetCurrentKeySequence();
  ASSERT_NE(held, nullptr);
  EXPECT_STREQ(held->m_pRecord->m_Name, "FwdTo01");
  EXPECT_FLOAT_EQ(held->m_Time, 0.5f);
  // The valid states are 0 to 2. Here a value outside them is dropped, whereas default_state is
  // clamped.
  dial->SetCycleState(3);
  EXPECT_EQ(dial->GetCycleState(), 1) << "out of range is ignored";
}

TEST_F(UI3DControlsTest, RightClickStepsBackWithTheFlag) {
  C3DUIManager manager;
  manager.LoadMesh(WriteScreen("back", {"type = cycle control, ID = Dial, num_states = 2, rclickback"}, {}).c_str(),
                   true);
  auto* dial = dynamic_cast<C3DCycleControl*>(manager.FindChild("Dial"));
  ASSERT_NE(dial, nullptr);
  EXPECT_TRUE(dial->GoesBackOnRightClick());
  UIInputEvent right = Release(kRawMouseRightUp, kCentre);
  manager.HandleInput(&right);
  // The control starts at 0, and one step back with two states wraps to 1.
  EXPECT_EQ(dial->GetCycleState(), 1);
  EXPECT_EQ(dial->GetState(), 1) << "the element's own state stays normal";
  // The position is now beside the box, while the event is still a right release. Had it been
  // taken, the state would have gone from 1 back to 0.
  right.x = 5;
  manager.HandleInput(&right);
  EXPECT_EQ(dial->GetCycleState(), 1) << "a click beside it misses";
}

TEST_F(UI3DControlsTest, CameraControlsTakeTheScreensView) {
  {
    // No camera joint: the 40-degree camera at the origin, and it stays.
    C3DUIManager manager;
    manager.LoadMesh(WriteScreen("plain", {"type = camera, ID = Camera"}, {}, false).c_str(), true);
    auto* camera = dynamic_cast<CUICamera*>(manager.FindChild("Camera"));
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(camera->GetUICamera(), nullptr);
    EXPECT_EQ(manager.GetCamera(), camera->GetUICamera());
    EXPECT_EQ(manager.GetActiveCameraChild(), 0);
    // 40 degrees in radians: 40 * 3.14159 / 180 = 0.69813.
    EXPECT_FLOAT_EQ(camera->GetUICamera()->m_Fov, 0.69813f);
    EXPECT_FLOAT_EQ(camera->GetUICamera()->m_Near, 1.0f);
    EXPECT_FLOAT_EQ(camera->GetUICamera()->m_Far, 2000.0f);
    manager.Tick(0.1f);
    EXPECT_FLOAT_EQ(camera->GetUICamera()->m_Orientation.position.x, 0.0f);
    EXPECT_FALSE(camera->HasOwnVisibility());
  }
  // With a camera joint the control's camera sits on it and stays current.
  C3DUIManager manager;
  // Both controls are cameras, and the first one becomes current when the screen is loaded. The
  // second is there to be switched to by its child index.
  manager.LoadMesh(WriteScreen("joint", {"type = camera, ID = Camera", "type = camera, ID = Side"}, {}).c_str(),
                   true);
  auto* camera = dynamic_cast<CUICamera*>(manager.FindChild("Camera"));
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(manager.GetCamera(), camera->GetUICamera());
  EXPECT_FLOAT_EQ(camera->GetUICamera()->m_Fov, 1.0f);
  EXPECT_FLOAT_EQ(camera->GetUICamera()->m_Near, 0.5f);
  manager.Tick(0.1f);
  EXPECT_FLOAT_EQ(camera->GetUICamera()->m_Orientation.position.x, -10.0f);
  EXPECT_TRUE(manager.GetChild(0)->HitTest(kCentre[0], kCentre[1])) << "picks go through the control's camera";
  manager.SetActiveCamera(1);
  EXPECT_EQ(manager.GetCamera(), dynamic_cast<CUICamera*>(manager.FindChild("Side"))->GetUICamera());
  // There is no child 7, so the manager falls back to the screen's own camera and reports -1 as
  // the active child.
  manager.SetActiveCamera(7);
  EXPECT_EQ(manager.GetCamera(), manager.GetScreenCamera());
  EXPECT_EQ(manager.GetActiveCameraChild(), -1);
}

TEST_F(UI3DControlsTest, ANodeAppliesItsOwnersOffset) {
  C3DUIManager manager;
  manager.LoadMesh(WriteScreen("node", {"type = node, ID = Bar, animation = Idle00"}, {"Idle00"}).c_str(), true);
  auto* bar = dynamic_cast<CUINode*>(manager.FindChild("Bar"));
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(Playing(bar->GetNode()), "Idle00");
  COrientation offset;
  offset.position = C3DVector(0, 0, -2);
  bar->SetOffsetTransform(offset);
  // The offset reaches the node through this call. The joint sits at the origin, so the local z is
  // the offset's -2 alone.
  bar->UpdateTransform();
  EXPECT_FLOAT_EQ(bar->GetNode()->GetLocalTransform().position.z, -2.0f);
}

TEST_F(UI3DControlsTest, TheSoundFileGivesButtonsTheirSounds) {
  // Registered up front to learn the ids. The button must end up with the same ones, so
  // registering a name again has to give the id it already has.
  const int32_t select = Sound("sel.wav"), over = Sound("ovr.wav");
  // Version 0, one entry: a button "Ok" with all four sounds.
  std::vector<unsigned char> bytes = {0, 0, 1, 0, 1, 'O', 'k', 0, 1};
  for (const char* text : {"sel.wav"}) bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
  bytes.push_back(0);
  for (const char* text : {"ovr.wav", "ovr.wav", "sel.wav"})
    bytes.insert(bytes.end(), text, text + std::strlen(text) + 1);
  // Nothing hands this file to the manager. It shares its base name with the mesh and has to be on
  // disk before LoadMesh, the one call here that can pick it up.
  vntest::WriteBytes("sounds.bsnd", bytes);
  const std::string path = WriteScreen("sounds", {"type = button, ID = Ok"}, {});
  C3DUIManager manager;
  manager.LoadMesh(path.c_str(), true);
  auto* button = dynamic_cast<C3DUIButton*>(manager.FindChild("Ok"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetSelectSoundId(), select);
  EXPECT_EQ(button->GetOverSoundId(), over);
  EXPECT_EQ(button->GetLeaveSoundId(), over);
  EXPECT_EQ(button->GetDeselectSoundId(), select);
}

}  // namespace
