// Finding a path node from which a target is in sight, and the base's
// movement requests.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "TestSupport.h"
#include "core/spatial/Octree.h"
#include "core/spatial/OctreeNode.h"
#include "rules/VarnholtWorld.h"
#include "units/3DPath.h"
#include "units/AIControlInterface.h"

using namespace vntest;

namespace {

class RecordingControl : public CAIControlInterface {
 public:
  void MoveTo(const C3DVector& point, uint32_t a, uint32_t b, float tolerance) override {
    m_Point = point;
    m_A = a;
    m_B = b;
    m_Tolerance = tolerance;
  }
  C3DVector m_Point;
  uint32_t m_A = 0, m_B = 0;
  float m_Tolerance = 0.0f;

 protected:
  C3DVector GetNodePosition() const override { return C3DVector(1.0f, 2.0f, 3.0f); }
};

TEST(AIControlInterface, TheNearestNodeInsideTheLevelBoundsIsChosen) {
  C3DPath path;
  for (float x : {10.0f, 2.0f, 6.0f}) {
    auto node = std::make_unique<CPathNode>();
    node->position.Set(x, 0.0f, 0.0f);
    path.m_Nodes.push_back(std::move(node));
  }
  RecordingControl control;
  // Without a level there are no bounds to test against.
  EXPECT_EQ(control.FindVisiblePathNode(&path, C3DVector(), 4), -1);

  ScopedTempDir dir;
  std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data",
                        std::filesystem::copy_options::recursive);
  auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  world->LoadLevel("data/levels/demo/demo.ini", nullptr);
  COctree* octree = world->GetOctree();
  ASSERT_NE(octree, nullptr);
  ASSERT_NE(octree->m_Root, nullptr);
  const CBox bounds = octree->m_Root->GetBox();
  const C3DVector inside = (bounds.min + bounds.max) * 0.5f;
  // Node offsets in hundredths of the bounds' width, so they stay inside.
  const float step = (bounds.max.x - bounds.min.x) * 0.01f;
  ASSERT_GT(step, 0.0f);
  for (auto& node : path.m_Nodes) node->position = inside + node->position * step;

  // The physics world of this game sees nothing in the way.
  EXPECT_EQ(control.FindVisiblePathNode(&path, inside, 4), 1);
  EXPECT_EQ(control.FindVisiblePathNode(&path, inside + C3DVector(7.0f * step, 0.0f, 0.0f), 0), 2);
  C3DPath empty;
  EXPECT_EQ(control.FindVisiblePathNode(&empty, inside, 4), -1);
  EXPECT_EQ(control.FindVisiblePathNode(nullptr, inside, 4), -1);
  // Outside on any axis, in either order of the bounds.
  for (int axis = 0; axis < 3; ++axis) {
    C3DVector outside = inside;
    (&outside.x)[axis] = (&bounds.max.x)[axis] + 1.0f;
    EXPECT_EQ(control.FindVisiblePathNode(&path, outside, 4), -1) << axis;
  }
  world->CloseLevel(true);
}

TEST(AIControlInterface, EyeAndMoveByFollowTheNode) {
  RecordingControl control;
  C3DVector eye;
  control.GetEyePosition(eye);
  EXPECT_EQ(eye.z, 4.5f);
  EXPECT_EQ(eye.x, 1.0f);
  control.MoveBy(C3DVector(1.0f, 1.0f, 1.0f), 7, 9);
  EXPECT_EQ(control.m_Point.x, 2.0f);
  EXPECT_EQ(control.m_Point.z, 4.0f);
  EXPECT_EQ(control.m_A, 7u);
  EXPECT_EQ(control.m_B, 9u);
  EXPECT_FLOAT_EQ(control.m_Tolerance, 0.1f);
  CAIControlInterface base;
  EXPECT_EQ(base.Query13(), FLT_MAX);
  EXPECT_FALSE(base.Query12());
}

}  // namespace
