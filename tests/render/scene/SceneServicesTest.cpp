// What the scene code hands to the layers below it: the mesh names of the
// octree's log lines, the drawing of the parameter panels and the octree's
// pick capture drawn as lines.

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "core/math/RayInfo.h"
#include "core/params/ParamHooks.h"
#include "core/spatial/Octree.h"
#include "render/scene/DebugDraw.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/MeshLoader.h"
#include "render/scene/RenderContext.h"
#include "render/scene/SceneServices.h"

namespace {

CBox Box(float x0, float y0, float z0, float x1, float y1, float z1) {
  return CBox(C3DVector(x0, y0, z0), C3DVector(x1, y1, z1));
}

TEST(SceneServices, TheOctreeNamesTheMeshOfARenderableOutsideItsRoot) {
  RegisterSceneServices();
  CShadedMesh mesh;
  mesh.m_FileName = "barn.mesh";
  CMeshInstance instance;
  instance.m_pSourceMesh = &mesh;
  COctree tree;
  tree.Init(Box(0, 0, 0, 16, 16, 16));
  CBoundedObject object;
  object.m_Bounds = Box(-5, 0, 0, 5, 1, 1);
  object.m_Flags |= kBoundedRenderable;
  object.m_RenderInstance = &instance;
  vntest::LogCapture log;
  tree.Add(&object, true);
  EXPECT_TRUE(log.Contains("Mesh = barn.mesh \n"));
  tree.Remove(&object);
}

TEST(SceneServices, PanelsDrawLinesIntoTheRenderContext) {
  RegisterSceneServices();
  CRenderContext context;
  const uint32_t before = context.m_LinesDrawn;
  ParamDrawLine3D(&context, C3DVector(0, 0, 0), C3DVector(1, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(context.m_LinesDrawn, before + 1);
  ParamDrawLine3D(nullptr, C3DVector(0, 0, 0), C3DVector(1, 0, 0), 0xFFFFFFFFu);
}

TEST(SceneServices, ACapturedPickIsDrawn) {
  COctree tree;
  tree.Init(Box(0, 0, 0, 256, 256, 256));
  CBoundedObject object;
  object.m_Bounds = Box(100, 100, 100, 110, 110, 110);
  tree.Add(&object, true);
  CRenderContext context;
  DrawOctreePickDebug(&context, tree);
  EXPECT_EQ(context.m_LinesDrawn, 0u);  // nothing captured yet
  tree.RequestPickCapture();
  RayInfo ray(C3DVector(0, 105, 105), C3DVector(200, 105, 105));
  CBoundedObject* hit = nullptr;
  ASSERT_TRUE(tree.RayPick(ray, &hit, 0, false, 0));
  ASSERT_TRUE(tree.m_Capture.valid);
  DrawOctreePickDebug(&context, tree);
  EXPECT_GT(context.m_LinesDrawn, 12u * (tree.m_Capture.nodes.size() + 2));
  tree.Remove(&object);
}

}  // namespace
