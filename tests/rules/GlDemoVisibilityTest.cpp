// The demo level's visibility network on the OpenGL device (SDL's off-screen
// driver): seen from before the house, whose region hides what lies behind
// it, the level draws fewer objects with the network than with a
// network of the world region alone, and the picture is the same.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DemoPicture.h"
#include "TestSupport.h"
#include "core/spatial/Octree.h"
#include "framework/application/AppShell.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/effects/ImposterSet.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/VisibilityNetwork.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "tests/framework/level/LevelFixtures.h"

// (The program's sanitizer options are set once, in GlDemoLevelTest.cpp.)

namespace {

constexpr int kWidth = 320, kHeight = 240;

struct View {
  std::vector<uint32_t> pixels;
  size_t objects = 0;
};

class DemoVisibility : public vntest::OffscreenGlTest {};

// Two frames through the level's render from the camera, and more until the
// ground of every section in view is painted; the last one's back buffer,
// and the number of objects the network's answer lets through.
View Look(CGameLevel& level, CRenderContext& context, CD3DRasterizer& renderer, const CCamera& camera) {
  View view;
  vntest::RenderUntilGroundPainted(level, context, camera);
  CSurfaceLock* lock = renderer.LockBackBuffer();
  if (lock == nullptr || lock->m_Pixels == nullptr) return view;
  view.pixels.resize(size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lock->m_Pixels) +
                                                        size_t(y) * lock->m_Pitch);
    for (int x = 0; x < kWidth; ++x) view.pixels[size_t(y) * kWidth + size_t(x)] = row[x] & 0xFFFFFFu;
  }
  renderer.UnlockBackBuffer();
  CSpacialQuery* root = level.m_VisibilityNetwork->Query(camera);
  if (root != nullptr) {
    BoundedObjectList visible;
    level.GetOctree()->QueryExpression(*root, &visible, kBoundedRenderable);
    view.objects = visible.size();
  }
  return view;
}

TEST_F(DemoVisibility, InFrontOfTheHouseFewerObjectsAndTheSamePicture) {
  vntest::DemoWorld demo(kWidth, kHeight);
  ASSERT_NE(demo.world, nullptr);
  CVarnholtWorld* world = demo.world.get();
  CD3DRasterizer* renderer = world->EnsureDeviceRasterizer();
  CRenderContext* context = world->GetRenderContext();
  CGameLevel* level = world->GetLevel();
  ASSERT_NE(level, nullptr);
  level->SetCameraIndex(0);
  for (int frame = 0; frame < 2; ++frame) world->RunFrame(MinStep, MinStep, MinStep, MinStep, FrameBudget);

  // The house's door faces -y; its grid entrance marker stands 5 in front
  // of the wall's middle.
  ASSERT_NE(level->m_VisibilityNetwork, nullptr);
  ASSERT_GE(level->m_VisibilityNetwork->GetRegions().size(), 2u) << "the world and the house";
  C3DVector entrance;
  bool found = false;
  for (CMeshInstance* instance : level->GetEnvironmentMeshes()) {
    const int32_t joint = instance->m_pSourceMesh->FindNamedJoint("house_GridEntrance01");
    if (joint < 0) continue;
    instance->GetJointPosition(entrance, joint);
    found = true;
  }
  ASSERT_TRUE(found);
  CCamera camera = *level->GetCurrentCamera();
  // Standing before the house's back wall and looking at it (towards -y):
  // the house hides its own door and windows on the far wall and what
  // stands beyond it; from the door's side the few pieces in view all lie
  // in the door's beam or beside the house.
  camera.m_Orientation.position = entrance + C3DVector(3.0f, 22.0f, 3.0f);
  camera.m_Orientation.rows[0].Set(0, -1, 0);
  camera.m_Orientation.rows[1].Set(1, 0, 0);
  camera.m_Orientation.rows[2].Set(0, 0, 1);

  // The imposter set's cut follows what the visibility query lets through,
  // so a culled view may draw other imposter sections of the same trees;
  // this compares the culling alone, with the set's members drawn as meshes.
  if (CImposterSet* imposters = level->GetImposterSet(); imposters != nullptr) {
    std::vector<CMeshInstance*> members;
    for (const ImposterObjectEntry& entry : imposters->GetObjects())
      if (entry.instance != nullptr) members.push_back(entry.instance);
    for (CMeshInstance* member : members) imposters->RemoveObject(member);
  }
  const View culled = Look(*level, *context, *renderer, camera);
  // The same level culled by the frustum alone: a network of the world
  // region only (the first one's regions leave the hierarchy with it).
  level->m_VisibilityNetwork.reset();
  level->m_VisibilityNetwork = std::make_unique<CVisibilityNetwork>();
  level->m_VisibilityNetwork->Build(level->GetOctree(), {});
  const View all = Look(*level, *context, *renderer, camera);

  ASSERT_EQ(culled.pixels.size(), all.pixels.size());
  ASSERT_FALSE(culled.pixels.empty());
  EXPECT_GT(culled.objects, 0u);
  EXPECT_LT(culled.objects, all.objects) << "the house hides what stands behind it";
  size_t differing = 0;
  for (size_t i = 0; i < culled.pixels.size(); ++i) differing += culled.pixels[i] != all.pixels[i] ? 1 : 0;
  EXPECT_EQ(differing, 0u) << "what the network culls is not in the picture";
  world->CloseLevel(true);
}

}  // namespace
