// The demo level closing with a body of its own registry (a player's avatar,
// a prop a message made) drawing on its terrain: the body's ground drawer
// leaves the terrain before the fire, which walks the terrain's drawers as
// it is put out.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "framework/body/Body.h"
#include "framework/body/BodyGDI.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "tests/framework/level/LevelFixtures.h"

using namespace vntest;

namespace {

TEST(LevelClose, ABodyOfTheRegistryLeavesTheTerrainBeforeTheFireGoes) {
  ScopedTempDir dir;
  std::filesystem::create_directories("data/levels");
  std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data/levels/demo", "data/levels/demo",
                        std::filesystem::copy_options::recursive);
  std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data/objects", "data/objects",
                        std::filesystem::copy_options::recursive);
  auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  world->LoadLevel("data/levels/demo/demo.ini", nullptr);
  auto* level = dynamic_cast<CVarnholtLevel*>(world->GetLevel());
  ASSERT_NE(level, nullptr);
  ASSERT_NE(level->GetFire(), nullptr);
  CRenderablePatchGrid* terrain = level->GetPatchGrid();
  ASSERT_NE(terrain, nullptr);

  // A still mesh over the clearing: its body draws into the ground.
  TestMesh mesh("crate.mesh");
  mesh.Bounds(676, 540, 0, 684, 548, 3);
  auto* node = new CMeshInstance();
  node->Init(mesh.Get(), nullptr, nullptr);
  auto* body = new CBody();
  body->AttachSceneNode(node, 0, false);
  ASSERT_NE(body->GetGroundDrawInterface(), nullptr);
  const ObjectId id = world->InsertObject(body, kInvalidObjectId);
  ASSERT_EQ(level->FindRegisteredObject(id), body) << "the body is the level's";
  size_t holding = 0;
  for (auto& patch : terrain->GetPatchList())
    for (CGroundDrawInterface* gdi : patch->GetGDIs())
      holding += gdi == body->GetGroundDrawInterface() ? 1 : 0;
  ASSERT_GT(holding, 0u);

  // The fire is put out with the level; the terrain it walks holds no
  // drawer of the deleted body.
  world->CloseLevel(true);
  EXPECT_EQ(world->GetLevel(), nullptr);
}

}  // namespace
