// The shipped test screen of the 3D interface, loaded as the toolkit loads a
// screen: one of each control in its place, each with the parts, sequences
// and boxes it needs, the badge mesh sitting on the dock, and the sound
// file and the trees' link art beside it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/resources/ResourceTable.h"
#include "core/ui3d/3DScrollBar.h"
#include "core/ui3d/3DScrollListBox.h"
#include "core/ui3d/3DUITextField.h"
#include "core/ui3d/UI3DHooks.h"
#include "editors/ui3d/3DCycleControl.h"
#include "editors/ui3d/3DDropBox.h"
#include "editors/ui3d/3DUIButton.h"
#include "editors/ui3d/3DUIButtonGroup.h"
#include "editors/ui3d/3DUIManager.h"
#include "editors/ui3d/3DUIScrollTreeControl.h"
#include "editors/ui3d/3DUITreeControl.h"
#include "editors/ui3d/UI3DToolkit.h"
#include "editors/ui3d/UIAttachPoint.h"
#include "editors/ui3d/UICamera.h"
#include "editors/ui3d/UIMeshCarrier.h"
#include "editors/ui3d/UINode.h"
#include "editors/ui3d/UISequence.h"
#include "render/scene/MeshInstance.h"

namespace {

// Ends in a slash because the file names are appended to it directly.
const std::string kScreen = std::string(VN_BUILD_DIR) + "/data/ui/test/";

// Swaps the process-wide hooks and resource table for the length of one test. The initialisers
// save both before the constructor's body replaces them, so a new setting made here has to keep
// that order and be undone in the destructor.
class DemoScreen : public ::testing::Test {
 protected:
  // The game's loaders, and a resource table of the test's own.
  DemoScreen() : m_KeptHooks(GetUI3DHooks()), m_KeptTable(GetResourceTable()) {
    RegisterUI3DToolkit();
    SetResourceTable(&m_Resources);
  }
  ~DemoScreen() override {
    // Runs before the members are destroyed, so the global table pointer has left m_Resources
    // while that table still exists.
    SetResourceTable(m_KeptTable);
    GetUI3DHooks() = m_KeptHooks;
  }

  // Looks a control up by name anywhere below the container and checks its class. It uses EXPECT
  // because ASSERT cannot return from a function with a result, so a failure yields null and the
  // test goes on. Callers must check the pointer before they use it.
  template <typename Control>
  Control* Find(const CBaseUIContainer& in, const char* name) {
    C3DUIElement* found = in.FindChildAnywhere(name);
    EXPECT_NE(found, nullptr) << name;
    auto* control = dynamic_cast<Control*>(found);
    // A missing name also fails here, since a cast of null gives null; the message therefore has
    // to allow for a null element.
    EXPECT_NE(control, nullptr) << name << " is a " << (found != nullptr ? found->GetTypeName() : "nothing");
    return control;
  }
  // Returns the names without a sequence rather than a bool, so that comparing with an empty
  // vector prints each one missing. The control must not be null.
  static std::vector<std::string> Missing(const C3DUIElement* control, const std::vector<std::string>& names) {
    std::vector<std::string> missing;
    for (const std::string& name : names)
      if (FindUISequence(control->GetNode(), name.c_str()) == nullptr) missing.push_back(name);
    return missing;
  }

  vntest::LogCapture m_Log;
  UI3DHooks m_KeptHooks;
  CResourceTable* m_KeptTable;
  CResourceTable m_Resources;
};

TEST_F(DemoScreen, CarriesOneOfEachControlWithItsParts) {
  C3DUIManager manager;
  // The first mesh loaded is expected to return 0 and the badge below 1, the index at which its
  // carrier is then fetched.
  ASSERT_EQ(manager.LoadMesh((kScreen + "screen.mesh").c_str(), true), 0);
  Find<C3DUIButtonGroup>(manager, "Main");
  auto* ok = Find<C3DUIButton>(manager, "Ok");
  Find<C3DUITextField>(manager, "Title");
  auto* notes = Find<C3DUITextField>(manager, "Notes");
  auto* dial = Find<C3DCycleControl>(manager, "Dial");
  auto* list = Find<C3DScrollListBox>(manager, "List");
  auto* browser = Find<C3DUIScrollTreeControl>(manager, "Browser");
  auto* choice = Find<C3DDropBox>(manager, "Choice");
  auto* slider = Find<C3DScrollBar>(manager, "Slider");
  Find<CUICamera>(manager, "SideView");
  Find<CUIAttachPoint>(manager, "Dock");
  // Find only records a failure, so this stops the test before a null control is used.
  ASSERT_TRUE(ok && notes && dial && list && browser && choice && slider);

  EXPECT_EQ(Missing(ok, {"Normal_idle", "Normal_Over", "Over_Normal", "Normal_Selected", "Selected_idle",
                         "Over_SelectedOver", "SelectedOver_Over", "Selected_Normal", "Unhide"}),
            std::vector<std::string>());
  // Three states with an idle, a forward and a backward sequence each make nine names, which
  // agrees with the three states expected below.
  EXPECT_EQ(Missing(dial, {"Idle00", "Idle01", "Idle02", "FwdTo00", "FwdTo01", "FwdTo02", "BackTo00", "BackTo01",
                           "BackTo02"}),
            std::vector<std::string>());
  EXPECT_EQ(dial->GetNumStates(), 3);
  EXPECT_TRUE(dial->GoesBackOnRightClick());
  EXPECT_TRUE(notes->IsEditable());
  EXPECT_EQ(notes->GetRows(), 3);

  // The list's four parts, the tree's three, the drop box's three, each of
  // its class; the bars' nubs slide along the track their "SlideMe" draws.
  Find<C3DUITextField>(*list, "Text");
  auto* listBar = Find<C3DScrollBar>(*list, "VScroll");
  Find<CUINode>(*list, "Highlight");
  Find<C3DUITreeControl>(*browser, "Tree");
  auto* treeBar = Find<C3DScrollBar>(*browser, "VScroll");
  Find<C3DUITextField>(*choice, "Label");
  Find<C3DUIButton>(*choice, "Button");
  struct Track {
    C3DScrollBar* bar;
    C3DVector along;
  };
  // Compares the end of the track minus its start, so where the bar itself stands does not matter:
  // the slider runs 3.2 down the y axis, the two others 2 back along z.
  for (const Track& track : {Track{slider, C3DVector(0, -3.2f, 0)}, Track{listBar, C3DVector(0, 0, -2.0f)},
                             Track{treeBar, C3DVector(0, 0, -2.0f)}}) {
    // The bars inside the list and the browser were found after the check above, so they are
    // checked for null here.
    ASSERT_NE(track.bar, nullptr);
    ASSERT_NE(track.bar->FindChildAnywhere("Nub"), nullptr) << track.bar->GetName();
    const C3DVector along = track.bar->GetTrackEnd() - track.bar->GetTrackStart();
    EXPECT_NEAR(along.x, track.along.x, 1e-3f) << track.bar->GetName();
    EXPECT_NEAR(along.y, track.along.y, 1e-3f) << track.bar->GetName();
    EXPECT_NEAR(along.z, track.along.z, 1e-3f) << track.bar->GetName();
  }
  EXPECT_EQ(slider->GetStopPoints(), 5);
  auto* entries = Find<C3DScrollListBox>(*choice, "Scroll Box");
  ASSERT_NE(entries, nullptr);
  // Choice is never opened in this test, so this is the state straight after loading.
  EXPECT_EQ(entries->GetState(), C3DUIElement::kStateHidden) << "the drop box's list waits closed";
  ASSERT_NE(entries->GetTextField(), nullptr);
  EXPECT_EQ(entries->GetTextField()->GetState(), C3DUIElement::kStateHidden) << "its entries with it";

  // The badge sits on the dock: its "attach to" joint on the dock's joint.
  ASSERT_EQ(manager.LoadMesh((kScreen + "badge.mesh").c_str(), false), 1);
  CMeshInstance* badge = manager.GetCarriers()[1]->GetMesh();
  ASSERT_NE(badge, nullptr);
  auto* dock = Find<CUIAttachPoint>(manager, "Dock");
  ASSERT_NE(dock, nullptr);
  // Being attached means that the dock's node is the parent of the badge's mesh, so the world
  // position below includes the dock's own placement.
  EXPECT_EQ(badge->m_pParent, dock->GetNode());
  const C3DVector at = badge->GetWorldTransform().position;
  EXPECT_NEAR(at.y, 0.9f, 1e-3f);
  EXPECT_NEAR(at.z, -1.4f, 1e-3f);

  // Only the presence of the two files is checked; their contents are not read.
  EXPECT_TRUE(std::filesystem::is_regular_file(kScreen + "screen.bsnd"));
  EXPECT_TRUE(std::filesystem::is_regular_file(std::string(VN_BUILD_DIR) + "/data/textures/treelinks.tga"));
}

}  // namespace
