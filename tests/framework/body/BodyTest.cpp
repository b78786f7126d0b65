// Bodies: how their bounds are kept, their ground draw interface, and bodies
// that leave the world.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "../level/LevelFixtures.h"
#include "RecordingRasterizer.h"
#include "TestSupport.h"
#include "core/spatial/Octree.h"
#include "framework/body/Body.h"
#include "framework/body/BodyGDI.h"
#include "render/device/Light.h"
#include "render/device/Texture.h"
#include "render/scene/DiscShadow.h"
#include "render/scene/SceneHost.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "tests/support/PlainLight.h"

using namespace vntest;

namespace {

// A world with a loaded (empty) level, optionally with terrain.
struct BodyWorld {
  explicit BodyWorld(bool terrain) {
    world = std::make_unique<LevelWorld>();
    world->LoadLevel("", nullptr);
    world->GetOctree()->DeleteSkeleton(CBox(C3DVector(-100, -100, -100), C3DVector(100, 100, 100)));
    if (terrain) {
      world->Level()->SetPatchGrid(world->Level()->CreatePatchGrid());
      const float dimensions[3] = {200, 200, 0};
      world->Level()->GetPatchGrid()->BuildPatchTreeFromLayers(nullptr, dimensions, 4, 4);
    }
  }
  ScopedTempDir dir;
  std::unique_ptr<LevelWorld> world;
};

// A key track whose one key keeps the node where it is: source transform
// data, and an animation that stays inside any radius.
CKeyTrack* StillTrack() {
  static CKeyTrack track = [] {
    CKeyTrack t;
    t.m_PositionKeys.push_back(PositionKey{0.0f, 0.0f, {0.0f, 0.0f, 0.0f}});
    t.m_HasKeys = 1;
    return t;
  }();
  return &track;
}

// A new instance of the mesh; the body that takes it deletes it.
CMeshInstance* Node(const TestMesh& mesh, bool shadow = false, bool animated = false) {
  auto node = std::make_unique<CMeshInstance>();
  node->Init(mesh.Get(), nullptr, nullptr);
  node->m_PerFrameShadow = shadow;
  if (animated) {
    static CAnimSequenceTable s_Table;
    node->m_pAnimTable = &s_Table;
    node->SetKeyTrack(StillTrack());
  }
  return node.release();
}

TEST(Body, BoundsModeAndGroundDrawInterfaceFromTheNode) {
  BodyWorld setup(true);
  TestMesh mesh("hut.mesh");
  mesh.Bounds(0, 0, 0, 4, 4, 3);
  mesh.Get()->m_Radius = 3.0f;
  struct Case {
    const char* name;
    bool shadow;
    bool animated;
    int32_t mode;
    bool gdi;
    bool flag800;
  };
  const Case cases[] = {
      {"static mesh", false, false, kBoundsCurrent, true, false},
      {"dynamic shadow", true, false, kBoundsCurrent, false, true},
      {"animated within its radius", false, true, kBoundsRadiusCube, false, false},
  };
  for (const Case& c : cases) {
    CRenderablePatchGrid* terrain = setup.world->Level()->GetPatchGrid();
    {
      CBody body;
      body.AttachSceneNode(Node(mesh, c.shadow, c.animated), 0, true);
      EXPECT_EQ(body.GetBoundsMode(), c.mode) << c.name;
      EXPECT_EQ(body.GetGroundDrawInterface() != nullptr, c.gdi) << c.name;
      EXPECT_EQ((body.CBoundedObject::GetFlags() & kBoundedDrawFlag800) != 0, c.flag800) << c.name;
      EXPECT_NE(body.CBoundedObject::GetFlags() & kBoundedRenderable, 0u);
      EXPECT_TRUE(body.HasFlags(ObjectFlags::Networked));
      EXPECT_EQ(terrain->GetGroundDrawInterfaces().size(), c.gdi ? 1u : 0u) << c.name;
      if (c.mode == kBoundsCurrent) {
        EXPECT_FLOAT_EQ(body.GetBounds().max.x, 4.0f) << c.name;
      }
    }
    // The body takes its interface off the terrain (and frees it) as it goes.
    EXPECT_TRUE(terrain->GetGroundDrawInterfaces().empty()) << c.name;
    for (auto& patch : terrain->GetPatchList()) EXPECT_TRUE(patch->GetGDIs().empty()) << c.name;
  }
}

TEST(Body, SourceTransformDataAboveOrBelowTheNodeChoosesTheBoundsMode) {
  BodyWorld setup(false);
  TestMesh mesh("rig.mesh");
  mesh.Get()->m_Radius = 2.0f;
  // Where the data sits: on the node, its parent, its grandparent or an
  // instance attached below an attached one; and whether it has a parent.
  struct Case {
    const char* name;
    bool parent;
    bool onNode, onParent, onGrandparent, onGrandchild;
    int32_t mode;
  };
  const Case cases[] = {
      {"no data", false, false, false, false, false, kBoundsCurrent},
      {"own data", false, true, false, false, false, kBoundsAnimation},
      {"data below only", false, false, false, false, true, kBoundsAnimation},
      {"parent without data", true, false, false, false, false, kBoundsCurrent},
      {"parent and own data", true, true, false, false, false, kBoundsRadiusCube},
      {"data on the parent", true, false, true, false, false, kBoundsRadiusCube},
      {"data on an ancestor", true, false, false, true, false, kBoundsRadiusCube},
      {"parent and data below", true, false, false, false, true, kBoundsRadiusCube},
  };
  for (const Case& c : cases) {
    CMeshInstance grandparent, parent, child, grandchild;
    for (CMeshInstance* instance : {&grandparent, &parent, &child, &grandchild})
      instance->Init(mesh.Get(), nullptr, nullptr);
    grandparent.AddChild(&parent);
    CMeshInstance* node = Node(mesh);
    node->AddChild(&child);
    child.AddChild(&grandchild);
    if (c.parent) parent.AddChild(node);
    const struct {
      bool on;
      CMeshInstance* instance;
    } data[] = {{c.onNode, node},
                {c.onParent, &parent},
                {c.onGrandparent, &grandparent},
                {c.onGrandchild, &grandchild}};
    for (const auto& d : data)
      if (d.on) d.instance->SetKeyTrack(StillTrack());
    {
      CBody body;
      body.AttachSceneNode(node, 0, false);
      EXPECT_EQ(body.GetBoundsMode(), c.mode) << c.name;
    }
  }
}

TEST(Body, WithoutTerrainNoGroundDrawInterface) {
  BodyWorld setup(false);
  TestMesh mesh("hut.mesh");
  CBody body;
  body.AttachSceneNode(Node(mesh), 0, true);
  EXPECT_EQ(body.GetBoundsMode(), kBoundsCurrent);
  EXPECT_EQ(body.GetGroundDrawInterface(), nullptr);
}

TEST(Body, TheRadiusCubeFollowsOnlyMovesOfMoreThanOneUnit) {
  BodyWorld setup(false);
  TestMesh mesh("ball.mesh");
  mesh.Get()->m_Radius = 2.0f;
  CBody body;
  body.AttachSceneNode(Node(mesh, false, true), 0, false);
  ASSERT_EQ(body.GetBoundsMode(), kBoundsRadiusCube);
  EXPECT_FLOAT_EQ(body.GetBounds().max.x, 2.0f);

  struct Step {
    float x;
    float expectedCentre;
  };
  // 0.9 stays, 1.1 in all follows; the cached position moves with the box.
  const Step steps[] = {{0.9f, 0.0f}, {1.1f, 1.1f}, {2.0f, 1.1f}, {2.2f, 2.2f}};
  for (const Step& s : steps) {
    COrientation at;
    at.position = C3DVector(s.x, 0, 0);
    body.RefreshBounds(at);
    body.Tick(0.033f);
    EXPECT_FLOAT_EQ((body.GetBounds().min.x + body.GetBounds().max.x) * 0.5f, s.expectedCentre) << s.x;
  }

  // A fresh mode 1 near the origin keeps the old box until the body moves.
  COrientation home;
  home.position = C3DVector(0.5f, 0, 0);
  body.GetSceneNode()->SetLocalTransform(home);
  body.SetBoundsMode(kBoundsRadiusCube);
  EXPECT_FLOAT_EQ((body.GetBounds().min.x + body.GetBounds().max.x) * 0.5f, 2.2f);
}

TEST(Body, ABodyThatLeavesTheWorldIsLoggedAndRemovedByTheNextTick) {
  BodyWorld setup(false);
  LogCapture log;
  TestMesh mesh("truck.mesh");
  mesh.Get()->m_Radius = 1.0f;
  auto* body = new CBody();
  body->AttachSceneNode(Node(mesh, false, true), 0, false);
  ObjectId id = setup.world->NotifyNewObject(body, kInvalidObjectId);
  ASSERT_EQ(setup.world->FindObject(id), body);

  struct Step {
    float x;
    bool dead;
  };
  // Still touching the world's box at 100.5 (the cube reaches back to 99.5);
  // entirely beyond it at 102.
  const Step steps[] = {{50.0f, false}, {100.5f, false}, {102.0f, true}};
  for (const Step& s : steps) {
    COrientation at;
    at.position = C3DVector(s.x, 0, 0);
    body->RefreshBounds(at);
    body->Tick(0.033f);
    EXPECT_EQ(body->IsDead(), s.dead) << s.x;
  }
  EXPECT_TRUE(log.Contains("<CBody> Warning! ObjectID " + std::to_string(id) +
                           " has left the world - Terminating! Meshname = truck.mesh"));
  EXPECT_EQ(setup.world->FindObject(id), nullptr);
  setup.world->Level()->Tick(0.033f);
  EXPECT_EQ(setup.world->Level()->GetRegistry()->count(id), 0u);
}

TEST(Body, TheGroundMarkerIsHiddenFromTheSceneAndDrawnIntoTheGround) {
  BodyWorld setup(true);
  TestMesh mesh("tent.mesh"), marker("marker.mesh");
  mesh.Bounds(1, 1, 0, 4, 4, 3);
  marker.Bounds(1, 1, 0, 4, 4, 0.1f);
  // The marker mesh hangs on the tent's joint "JOINT_GROUND".
  CMeshJoint joint;
  joint.m_Name = "JOINT_GROUND";
  mesh.Get()->m_JointRecords.push_back(joint);
  mesh.Child(marker.Get(), 0);
  CMeshInstance* node = Node(mesh);
  ASSERT_EQ(node->m_Attached.size(), 1u);
  CMeshInstance* ground = node->m_Attached[0].m_pInstance;
  CBody body;
  body.AttachSceneNode(node, 0, false);
  CBodyGDI* gdi = body.GetGroundDrawInterface();
  ASSERT_NE(gdi, nullptr);
  EXPECT_TRUE(gdi->m_HasGroundMarker);
  EXPECT_TRUE(ground->m_bHidden);
  // A blended billboard waits for a Flush; the marker's draw flushes it.
  CRecordingScene scene;
  CRenderContext& context = scene.context;
  CTexture blended;
  blended.SetFlags(0x300, 0, 0, false);
  context.DrawBillboard(C3DVector(0, 0, 0), C3DVector(0, 1, 0), C3DVector(0, 0, 1), &blended, 0xFFFFFFFFu);
  ASSERT_EQ(context.GetBatchCount(), 1u);
  gdi->DrawGroundMarker(&context);
  EXPECT_EQ(context.m_MeshesDrawn, 1u);
  EXPECT_EQ(context.GetBatchCount(), 0u);
  EXPECT_EQ(scene.rasterizer.m_Batches.size(), 1u);
  EXPECT_TRUE(ground->m_bHidden);

  // The terrain's composition pass draws the marker as the body's footprint;
  // the pass carries no light, so no shadow.
  CRenderablePatchGrid* terrain = setup.world->Level()->GetPatchGrid();
  std::vector<CRenderablePatchSquare*> patches;
  for (auto& patch : terrain->GetPatchList()) patches.push_back(patch);
  CRenderContext pass;
  terrain->ComposePatches(patches, &pass, false, nullptr);
  EXPECT_EQ(pass.m_MeshesDrawn, 1u);

  // The body's shadow: once for a shadow-casting light, squashed and put
  // back; nothing for a light without shadows or while the body is not drawn.
  ASSERT_NE(gdi->m_HasShadow, 0u);
  vntest::PlainLight sun;
  sun.m_Type = kLightDirectional;
  sun.m_World.SetIdentity();
  sun.m_World.rows[0].Set(0.6f, 0.0f, -0.8f);
  const COrientation standing = node->GetLocalTransform();
  const struct {
    uint32_t flags;
    bool drawBody;
    uint32_t drawn;
  } cases[] = {
      {kLightFlagLights | kLightFlagShadows, true, 1},
      {kLightFlagLights, true, 0},
      {kLightFlagLights | kLightFlagShadows, false, 0},
  };
  for (const auto& c : cases) {
    sun.m_LightFlags = c.flags;
    gdi->m_DrawBody = c.drawBody;
    const uint32_t before = pass.m_MeshesDrawn;
    gdi->DrawShadow(&pass, &sun);
    EXPECT_EQ(pass.m_MeshesDrawn - before, c.drawn) << std::hex << c.flags << " " << c.drawBody;
    EXPECT_EQ(node->GetLocalTransform().rows[2], standing.rows[2]);
  }
}

// A projected shadow makes the body a caster of the shadow set and lays its
// disc on the ground under it when the body is drawn; taking it away undoes
// both.
TEST(Body, AProjectedShadowMakesACasterAndLaysItsDiscOnTheGround) {
  BodyWorld setup(true);
  TestMesh mesh("crew.mesh");
  mesh.Bounds(-1, -1, 0, 1, 1, 2);
  CBody body;
  body.AttachSceneNode(Node(mesh), 0, false);
  CMeshInstance* node = body.GetSceneNode();
  ASSERT_NE(node, nullptr);
  vntest::PlainLight sun;
  sun.m_Type = kLightDirectional;
  sun.m_LightFlags = kLightFlagLights | kLightFlagShadows;
  sun.m_World.SetIdentity();
  sun.m_World.rows[0].Set(0.0f, 0.0f, -1.0f);
  static const CLight* s_Sun = nullptr;
  s_Sun = &sun;
  const SceneHost registered = GetSceneHost();
  SceneHost host = registered;
  host.discShadowCaster = [](const CMeshInstance&, CShadowCaster& out) {
    out.m_pLight = s_Sun;
    out.m_Value = 1.0f;
    return true;
  };
  host.discShadowColour = nullptr;
  InstallSceneHost(host);
  CTexture disc;
  const struct {
    const char* what;
    CTexture* texture;
    bool caster;
  } cases[] = {{"given", &disc, true}, {"taken away", nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    body.SetProjectedShadow(c.texture);
    EXPECT_EQ((body.CBoundedObject::GetFlags() & kBoundedDrawFlag800) != 0, c.caster);
    EXPECT_EQ(node->m_PerFrameShadow, c.caster);
    EXPECT_EQ(node->m_pFixedShadowTexture, c.texture);
    CRecordingScene scene;
    body.RenderShadow(&scene.context);
    EXPECT_EQ(scene.context.m_MeshesDrawn, 1u);
    size_t discs = 0;
    for (const auto& batch : scene.rasterizer.m_Batches) discs += batch.texture == &disc ? 1 : 0;
    EXPECT_EQ(discs, c.caster ? 1u : 0u);
  }
  InstallSceneHost(registered);
}

}  // namespace
