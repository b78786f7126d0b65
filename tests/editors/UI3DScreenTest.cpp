// A 3D screen loaded from a mesh file: one control per typed joint, the
// screen's camera from its camera joint, picks through it, and the layer
// that shows the screen.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../support/MeshFixtures.h"
#include "../support/TestSupport.h"
#include "core/resources/ResourceTable.h"
#include "core/ui3d/3DUIContainer.h"
#include "core/ui3d/3DUITextField.h"
#include "core/ui3d/EditWidgetFrame.h"
#include "core/ui3d/UI3DHooks.h"
#include "editors/ui3d/3DUIActionLayer.h"
#include "editors/ui3d/3DUIButtonGroup.h"
#include "editors/ui3d/3DUIManager.h"
#include "editors/ui3d/UI3DToolkit.h"
#include "editors/ui3d/UIAttachPoint.h"
#include "editors/ui3d/UIMeshCarrier.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/SceneServices.h"
#include "render/scene/ShadedMesh.h"

namespace {

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

void AddTypedJoint(CShadedMesh& mesh, const std::string& text) {
  // The size counts the terminating zero, so the joint's data can be read back as a C string.
  mesh.AddJoint(kIdentity, C3DVector(), kJointNamed, uint32_t(text.size() + 1), text.c_str(), false, -1);
}

// The camera ten units back on -x, looking along +x at the screen's box.
void AddCameraJoint(CShadedMesh& mesh) {
  // The last three words come back as the camera's field of view, near and far distances in
  // TheScreensCameraPicksItsMeshes.
  const float words[4] = {0.0f, 1.0f, 0.5f, 100.0f};
  const float rows[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  mesh.AddJoint(rows, C3DVector(-10, 0, 0), kJointCameraMarker, sizeof words, words, false, -1);
}

class UI3DScreenTest : public ::testing::Test {
 protected:
  // The resource table and the hooks are program-wide, so both are remembered before the body
  // replaces them.
  UI3DScreenTest() : m_KeptTable(GetResourceTable()), m_KeptHooks(GetUI3DHooks()) {
    RegisterSceneServices();
    RegisterUI3DToolkit();
    SetResourceTable(&m_Resources);
  }
  ~UI3DScreenTest() override {
    // The kept table goes back before m_Resources is destroyed, so the program is not left
    // pointing to a table that is gone.
    SetResourceTable(m_KeptTable);
    GetUI3DHooks() = m_KeptHooks;
  }
  // A box screen mesh with the joints' property texts.
  std::string WriteScreen(const char* name, const std::vector<std::string>& joints, bool camera) {
    // The joints are added in the order of the texts, so a text's place in the list is its joint
    // index. The camera joint comes last and does not shift them.
    CShadedMesh mesh;
    vntest::BuildBoxMesh(mesh, CBox(C3DVector(-1, -1, -1), C3DVector(1, 1, 1)));
    for (const std::string& text : joints) AddTypedJoint(mesh, text);
    if (camera) AddCameraJoint(mesh);
    const std::string path = std::string(name) + ".mesh";
    // A check that does not stop the test: gtest's ASSERT macros return without a value and cannot
    // be used in a function that returns a string.
    EXPECT_TRUE(mesh.Save(path.c_str()));
    return path;
  }

  // Declared first and so destroyed last, after the resources that may have been loaded from the
  // folder.
  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  CResourceTable* m_KeptTable;
  UI3DHooks m_KeptHooks;
  CResourceTable m_Resources;
};

TEST_F(UI3DScreenTest, TypedJointsBecomeControlsInTheirContainers) {
  const std::string path =
      WriteScreen("screen",
                  {"type = button, ID = Ok", "type = text field, ID = Name", "type = scroll_bar, ID = Second",
                   "ID = Untyped", "type = attach point, ID = Dock"},
                  true);
  C3DUIManager manager;
  // LoadMesh returns the index of the mesh's carrier, 0 for the first one.
  EXPECT_EQ(manager.LoadMesh(path.c_str(), true), 0);
  // Five typed or untyped joints give three controls: Ok, Name and Dock. The scroll bar is a
  // second compound type on the same node and the untyped joint names no control.
  ASSERT_EQ(manager.GetNumChildren(), 3) << "the button, then the node's leaf controls";
  EXPECT_STREQ(manager.GetChild(0)->GetName(), "Ok");
  EXPECT_FALSE(manager.GetChild(0)->IsContainer()) << "a button is no container";
  // The joint's ID is "Name", so this search also shows that case does not matter.
  EXPECT_NE(dynamic_cast<C3DUITextField*>(manager.FindChild("name")), nullptr);
  EXPECT_EQ(manager.FindChild("Second"), nullptr) << "a second compound joint makes nothing";
  EXPECT_EQ(manager.FindChild("Untyped"), nullptr);
  auto* dock = dynamic_cast<CUIAttachPoint*>(manager.FindChild("Dock"));
  ASSERT_NE(dock, nullptr);
  // The index counts all joints of the mesh, including the two that made no control.
  EXPECT_EQ(dock->GetJointIndex(), 4);
  EXPECT_EQ(manager.GetChild(0)->GetParentContainer(), static_cast<CBaseUIContainer*>(&manager));
  // A control made from a joint shares the node and the carrier of the mesh it came from.
  EXPECT_EQ(manager.GetChild(0)->GetNode(), manager.GetCarriers()[0]->GetMesh());
  EXPECT_EQ(manager.GetChild(0)->GetCarrier(), manager.GetCarriers()[0].get());
  EXPECT_TRUE(m_Log.Contains("Error Loading File: 'screen.bsnd'")) << "no sound file beside the mesh";
}

TEST_F(UI3DScreenTest, AButtonGroupInAnyCaseTakesTheNodesLeafControls) {
  const std::string path =
      WriteScreen("group", {"type = Button_GROUP, ID = Group", "type = text_field, ID = Field"}, false);
  C3DUIManager manager;
  manager.LoadMesh(path.c_str(), true);
  // The group is the node's compound control, so the text field goes into it and the manager
  // itself has one child.
  ASSERT_EQ(manager.GetNumChildren(), 1);
  auto* group = dynamic_cast<C3DUIButtonGroup*>(manager.GetChild(0));
  ASSERT_NE(group, nullptr);
  EXPECT_STREQ(group->GetName(), "Group");
  ASSERT_EQ(group->GetNumChildren(), 1);
  EXPECT_STREQ(group->GetChild(0)->GetName(), "Field");
  // FindChild goes down into a group, so callers need not know which container holds a control.
  EXPECT_EQ(manager.FindChild("Field"), group->GetChild(0)) << "a group is searchable";
  EXPECT_FALSE(m_Log.Contains("\"button group\" controls are made as plain controls"));

  C3DUIManager opaque;
  opaque.LoadMesh(WriteScreen("opaque", {"type = button group, ID = Group, opaque", "type = attach point, ID = In"}, false)
                      .c_str(),
                  true);
  // The word "opaque" in the joint's text stops FindChild at the group, while FindChildAnywhere
  // still looks inside.
  EXPECT_EQ(opaque.FindChild("In"), nullptr) << "an opaque group hides its children from searches";
  EXPECT_NE(opaque.FindChildAnywhere("In"), nullptr);
}

TEST_F(UI3DScreenTest, TheScreensCameraPicksItsMeshes) {
  C3DUIManager none;
  // The path is a temporary string. It lives until the end of this statement, so the pointer from
  // c_str() holds during the load.
  none.LoadMesh(WriteScreen("blind", {"type = button, ID = Ok"}, false).c_str(), true);
  EXPECT_EQ(none.GetCamera(), nullptr);
  EXPECT_FALSE(none.PickMeshes(320, 240)) << "no camera: nothing is hit";
  EXPECT_FALSE(none.GetChild(0)->HitTest(320, 240));

  C3DUIManager manager;
  manager.LoadMesh(WriteScreen("seen", {"type = button, ID = Ok"}, true).c_str(), true);
  CCamera* camera = manager.GetCamera();
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera, manager.GetScreenCamera());
  // These values are the ones AddCameraJoint wrote: field of view 1, near 0.5, far 100, ten units
  // back on x.
  EXPECT_FLOAT_EQ(camera->m_Fov, 1.0f);
  EXPECT_FLOAT_EQ(camera->m_Near, 0.5f);
  EXPECT_FLOAT_EQ(camera->m_Far, 100.0f);
  EXPECT_FLOAT_EQ(camera->m_Orientation.position.x, -10.0f);
  // The pixel 320, 240 is the middle of a 640 x 480 screen, so the ray runs along +x through the
  // middle of the box.
  EXPECT_TRUE(manager.PickMeshes(320, 240)) << "the box in the middle of the screen";
  EXPECT_TRUE(manager.GetChild(0)->HitTest(320, 240));
  EXPECT_FALSE(manager.PickMeshes(5, 5)) << "the corner passes the box";

  // A viewport of the screen's right half: its middle is the box.
  const float half[6] = {320, 0, 0, 640, 480, 1};
  // The box now appears around x 480. Pixel 330 is near the left edge of the viewport and misses,
  // though on the full screen it would lie close to the middle and hit the box.
  manager.SetViewport(half);
  EXPECT_TRUE(manager.PickMeshes(480, 240));
  EXPECT_FALSE(manager.PickMeshes(330, 240));
}

TEST_F(UI3DScreenTest, AMeshThatDoesNotLoadGivesAnEmptyCarrier) {
  // Covers both ways to fail: a file that is there but cannot be read as a mesh, and a path with
  // no file.
  vntest::WriteText("junk.mesh", "not a mesh");
  for (const char* path : {"missing.mesh", "junk.mesh"}) {
    C3DUIManager manager;
    // A failed load still takes up a carrier index, so the count goes on: 0 for this mesh and 1
    // for the next.
    EXPECT_EQ(manager.LoadMesh(path, true), 0) << path;
    EXPECT_EQ(manager.GetNumChildren(), 0) << path;
    EXPECT_EQ(manager.GetCamera(), nullptr) << path;
    // A second mesh that does not load either is not attached anywhere.
    EXPECT_EQ(manager.LoadMesh(path, false), 1) << path;
    // Ticking and picking must cope with carriers that hold no mesh.
    manager.Tick(0.1f);
    EXPECT_FALSE(manager.PickMeshes(320, 240)) << path;
  }
}

TEST_F(UI3DScreenTest, TheLayerKeepsItsScreenWhenAPathNamesNoFile) {
  C3DUIActionLayer layer;
  // A null path is refused like a missing file, and no manager is made.
  EXPECT_FALSE(layer.LoadUI(nullptr));
  EXPECT_FALSE(layer.LoadUI("missing.mesh"));
  EXPECT_EQ(layer.Get3DUIManager(), nullptr);
  ASSERT_TRUE(layer.LoadUI(WriteScreen("first", {"type = button, ID = Ok"}, true).c_str()));
  C3DUIManager* first = layer.Get3DUIManager();
  ASSERT_NE(first, nullptr);
  // The same pointer afterwards shows that the failed load neither replaced nor rebuilt the
  // screen.
  EXPECT_FALSE(layer.LoadUI("missing.mesh"));
  EXPECT_EQ(layer.Get3DUIManager(), first);
}

// A parameter type's edit widget draws its picker or plot in the plane of
// its node as the scene places it: through the node's parent too.
TEST_F(UI3DScreenTest, AnEditWidgetsFrameIsItsNodesWorldTransform) {
  const COrientation identity;
  // Compares the three axes and the position by distance, since the products of transforms are not
  // exact.
  auto same = [](const COrientation& a, const COrientation& b) {
    for (int r = 0; r < 3; ++r)
      if ((a.rows[r] - b.rows[r]).Length() > 1e-5f) return false;
    return (a.position - b.position).Length() < 1e-5f;
  };
  // Without a widget, or without a node on it, the frame falls back to the identity.
  EXPECT_TRUE(same(GetEditWidgetWorldFrame(nullptr), identity));
  C3DUIContainer widget;
  EXPECT_TRUE(same(GetEditWidgetWorldFrame(&widget), identity)) << "a widget without a node";

  CMeshInstance parent;
  CMeshInstance child;
  CMeshInstance* node = &child;
  // A quarter turn about z, moved 10 along x: the parent's x axis points along world y and its y
  // axis along world -x.
  COrientation up;
  up.rows[0] = C3DVector(0, 1, 0);
  up.rows[1] = C3DVector(-1, 0, 0);
  up.position = C3DVector(10, 0, 0);
  parent.SetLocalTransform(up);
  COrientation local;
  local.position = C3DVector(2, 3, 4);
  node->SetLocalTransform(local);
  parent.AddChild(node);
  // This gives the widget its node; from here on the frame comes from the child and its parent.
  widget.ReadCollision(node);

  const COrientation frame = GetEditWidgetWorldFrame(&widget);
  // The child's place 2, 3, 4 goes through the parent's axes: 10 - 3 = 7 in x, 2 in y, 4 in z.
  // Ignoring the parent would give 2, 3, 4.
  EXPECT_NEAR(frame.position.x, 7.0f, 1e-5f);
  EXPECT_NEAR(frame.position.y, 2.0f, 1e-5f);
  EXPECT_NEAR(frame.position.z, 4.0f, 1e-5f);
  EXPECT_NEAR(frame.rows[0].y, 1.0f, 1e-5f);
  EXPECT_TRUE(same(frame, node->GetWorldTransform()));
}

// Each new screen makes its own weather controller through the program's
// hooks, advances it first in every tick and deletes it when cleared; a
// secondary mesh keeps the screen's controller.
TEST_F(UI3DScreenTest, AScreenKeepsAndTicksAWeatherControllerOfItsOwn) {
  // The hook lambdas capture nothing, so what they share is static. Statics outlive one run of the
  // test, so the log and the counter are reset below.
  static std::vector<std::string> calls;
  // Only the addresses serve, as handles for two controllers. Subtracting the array's start gives
  // the controller's number, and nothing may read through the handle as a real controller.
  static unsigned char tokens[2];
  static int made;
  calls.clear();
  made = 0;
  const UIWeatherHooks kept = GetUIWeatherHooks();
  UIWeatherHooks hooks;
  hooks.create = []() {
    calls.push_back("create " + std::to_string(made));
    // The log entry above uses the counter before it is raised here, so the first controller is
    // logged as 0 and gets token 0.
    return reinterpret_cast<CWindController*>(&tokens[made++ % 2]);
  };
  hooks.tick = [](CWindController* weather, float dt) {
    // The time is logged in whole milliseconds. Adding 0.5 before the cut rounds it, so 0.033
    // becomes 33 and not 32.
    calls.push_back("tick " + std::to_string(reinterpret_cast<unsigned char*>(weather) - tokens) + " " +
                    std::to_string(int(dt * 1000.0f + 0.5f)));
  };
  hooks.destroy = [](CWindController* weather) {
    calls.push_back("destroy " + std::to_string(reinterpret_cast<unsigned char*>(weather) - tokens));
  };
  SetUIWeatherHooks(hooks);
  {
    C3DUIManager manager;
    // With no screen loaded this tick must leave no entry in the log.
    manager.Tick(0.05f);
    EXPECT_FALSE(manager.HasWindController()) << "no screen yet";
    const std::string screen = WriteScreen("weather", {"type = button, ID = Ok"}, true);
    manager.LoadMesh(screen.c_str(), true);
    EXPECT_TRUE(manager.HasWindController());
    manager.Tick(0.05f);
    // A false second argument adds a mesh to the current screen, so no controller is made or
    // destroyed and the next tick still goes to controller 0.
    manager.LoadMesh(screen.c_str(), false);
    manager.Tick(0.1f);
    // A new screen deletes the old controller before it makes its own, hence "destroy 0" ahead of
    // "create 1".
    manager.LoadMesh(screen.c_str(), true);
    manager.Tick(0.033f);
  }
  // The manager's block has ended by now, so its last "destroy 1" went through the recording hooks
  // before the kept ones return.
  SetUIWeatherHooks(kept);
  EXPECT_EQ(calls, (std::vector<std::string>{"create 0", "tick 0 50", "tick 0 100", "destroy 0", "create 1",
                                             "tick 1 33", "destroy 1"}));
}

}  // namespace
