// What the scene code hands to the layers below it: the mesh names of the
// octree's log lines, the drawing of the parameter panels and the octree's
// pick capture drawn as lines.

#include <gtest/gtest.h>

#include "RecordingRasterizer.h"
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
  // The box runs from x = -5 to 5 while the root starts at x = 0, so it crosses the root's face.
  // That is the case whose log line must carry the mesh name.
  object.m_Bounds = Box(-5, 0, 0, 5, 1, 1);
  object.m_Flags |= kBoundedRenderable;
  object.m_RenderInstance = &instance;
  vntest::LogCapture log;
  tree.Add(&object, true);
  EXPECT_TRUE(log.Contains("Mesh = barn.mesh \n"));
  // The object is declared after the tree and so is destroyed first; it is taken out here so that
  // the tree does not outlive something it still lists.
  tree.Remove(&object);
}

TEST(SceneServices, PanelsDrawLinesIntoTheRenderContext) {
  RegisterSceneServices();
  CRecordingScene scene;
  ParamDrawLine3D(&scene.context, C3DVector(0, 0, 0), C3DVector(1, 0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(scene.rasterizer.m_Lines.size(), 1u);
  // A null context has nothing to check afterwards: the call passes by returning.
  ParamDrawLine3D(nullptr, C3DVector(0, 0, 0), C3DVector(1, 0, 0), 0xFFFFFFFFu);
}

TEST(SceneServices, ACapturedPickIsDrawn) {
  COctree tree;
  tree.Init(Box(0, 0, 0, 256, 256, 256));
  CBoundedObject object;
  object.m_Bounds = Box(100, 100, 100, 110, 110, 110);
  tree.Add(&object, true);
  CRecordingScene scene(C3DVector(-500.0f, 128.0f, 128.0f));
  DrawOctreePickDebug(&scene.context, tree);
  EXPECT_EQ(scene.rasterizer.m_Lines.size(), 0u);  // nothing captured yet
  // The request has to come before the pick, because it is RayPick that fills m_Capture. The draw
  // above, made without a capture, adds no lines.
  tree.RequestPickCapture();
  // The ray runs along x at y = z = 105 and enters the object's 100 to 110 box at x = 100, so the
  // pick must hit.
  RayInfo ray(C3DVector(0, 105, 105), C3DVector(200, 105, 105));
  CBoundedObject* hit = nullptr;
  ASSERT_TRUE(tree.RayPick(ray, &hit, 0, false, 0));
  ASSERT_TRUE(tree.m_Capture.valid);
  DrawOctreePickDebug(&scene.context, tree);
  // The bound is strict: with 3 captured nodes, more than 12 x 5 = 60 lines are needed.
  EXPECT_GT(scene.rasterizer.m_Lines.size(), 12u * (tree.m_Capture.nodes.size() + 2));
  tree.Remove(&object);
}

}  // namespace
