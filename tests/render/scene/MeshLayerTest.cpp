// Decal layers on mesh instances: the ring of pooled layers, quads projected
// onto a flat ground mesh through the octree (corner coordinates, the
// bilinear coordinates between them, faces turned away, reuse of a caller's
// layers), polygon removal, and the layers drawn with their instance.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "core/spatial/Octree.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/MeshLayer.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "tests/support/MeshFixtures.h"
#include "tests/support/RecordingRasterizer.h"

namespace {

// The point of the owner's face that the vertex names, in the world.
C3DVector PointOf(CMeshInstance& owner, const MeshLayerPolygon& polygon, const MeshLayerVertex& v) {
  C3DVector p[3];
  C3DVector normal;
  owner.GetFaceCorners(polygon.face, p, normal);
  return owner.GetWorldTransform().TransformPoint(p[0] + (p[1] - p[0]) * v.a + (p[2] - p[0]) * v.b);
}

class MeshLayers : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Octree.Init(CBox(C3DVector(-1000, -1000, -1000), C3DVector(1000, 1000, 1000)));
    m_Mesh = vntest::MakeGroundMesh(10.0f, 0.0f);
    m_Instance.Init(m_Mesh.get(), nullptr, nullptr);
    Register(m_Object, m_Instance, kMeshLayerReceiverMask);
  }
  void TearDown() override {
    for (CBoundedObject* object : m_Registered) m_Octree.Remove(object);
  }

  // Placed static unless dynamic (which clears the static flag).
  // An object of a test's own that lives until TearDown takes it out of the octree.
  CBoundedObject& NewObject() {
    m_Objects.push_back(std::make_unique<CBoundedObject>());
    return *m_Objects.back();
  }
  void Register(CBoundedObject& object, CMeshInstance& instance, uint32_t flags, bool dynamic = false) {
    object.m_Bounds = CBox(C3DVector(-10, -10, -1), C3DVector(10, 10, 1));
    object.m_Flags = flags;
    object.m_RenderInstance = &instance;
    m_Octree.Add(&object, dynamic);
    m_Registered.push_back(&object);
  }

  // The square (x0, y0)..(x1, y1) at height 1 projected straight down:
  // c0 (x1, y1), c1 (x0, y1), c2 (x0, y0), c3 (x1, y0).
  void ProjectDown(float x0, float y0, float x1, float y1, MeshLayerList* list) {
    const C3DVector corners[4] = {{x1, y1, 1.0f}, {x0, y1, 1.0f}, {x0, y0, 1.0f}, {x1, y0, 1.0f}};
    CMeshLayer::ProjectQuad(corners, C3DVector(0, 0, -1), 2.0f, &m_Octree, kMeshLayerReceiverMask, nullptr,
                            list);
  }

  COctree m_Octree;
  std::unique_ptr<CShadedMesh> m_Mesh;
  CMeshInstance m_Instance;
  CBoundedObject m_Object;
  std::vector<CBoundedObject*> m_Registered;
  std::vector<std::unique_ptr<CBoundedObject>> m_Objects;
};

TEST_F(MeshLayers, AQuadStraightDownTakesItsCornersCoordinatesExactly) {
  MeshLayerList list;
  // Inside one face of the ground: the quad itself is cut out.
  ProjectDown(2.0f, 2.0f, 4.0f, 4.0f, &list);
  ASSERT_EQ(list.size(), 1u);
  CMeshLayer& layer = *list[0];
  EXPECT_EQ(layer.GetOwner(), &m_Instance);
  ASSERT_EQ(m_Instance.GetLayers().size(), 1u);
  ASSERT_EQ(layer.m_Polygons.size(), 1u);
  struct Corner {
    float x, y, u, v;
  } corners[] = {{4, 4, 1, 1}, {2, 4, 0, 1}, {2, 2, 0, 0}, {4, 2, 1, 0}};
  int seen = 0;
  for (const MeshLayerPolygon& polygon : layer.m_Polygons) {
    ASSERT_EQ(polygon.end - polygon.first, 4u);
    for (uint32_t i = polygon.first; i < polygon.end; ++i) {
      const MeshLayerVertex& v = layer.m_Vertices[i];
      const C3DVector at = PointOf(m_Instance, polygon, v);
      EXPECT_NEAR(at.z, 0.0f, 1e-5f);
      for (const Corner& c : corners) {
        if (std::fabs(at.x - c.x) > 1e-4f || std::fabs(at.y - c.y) > 1e-4f) continue;
        ++seen;
        EXPECT_EQ(v.u, c.u) << c.x << ", " << c.y;
        EXPECT_EQ(v.v, c.v) << c.x << ", " << c.y;
      }
      EXPECT_EQ(v.fade, 0.0f);
    }
  }
  EXPECT_EQ(seen, 4) << "every vertex lies on a corner";
}

TEST_F(MeshLayers, BetweenTheCornersCoordinatesFollowThePlaceInTheQuad) {
  MeshLayerList list;
  // Shifted, the diagonal cuts the quad's edges between its corners.
  ProjectDown(-0.5f, -1.0f, 1.5f, 1.0f, &list);
  ASSERT_EQ(list.size(), 1u);
  const CMeshLayer& layer = *list[0];
  ASSERT_EQ(layer.m_Polygons.size(), 2u);
  size_t vertices = 0;
  for (const MeshLayerPolygon& polygon : layer.m_Polygons) {
    for (uint32_t i = polygon.first; i < polygon.end; ++i, ++vertices) {
      const MeshLayerVertex& v = layer.m_Vertices[i];
      const C3DVector at = PointOf(m_Instance, polygon, v);
      EXPECT_NEAR(v.u, (at.x + 0.5f) / 2.0f, 1e-4f) << at.x << ", " << at.y;
      EXPECT_NEAR(v.v, (at.y + 1.0f) / 2.0f, 1e-4f) << at.x << ", " << at.y;
      EXPECT_GE(at.x, -0.5f - 1e-4f);
      EXPECT_LE(at.x, 1.5f + 1e-4f);
    }
  }
  EXPECT_EQ(vertices, 8u) << "a triangle and a pentagon cut from the two faces";
}

TEST_F(MeshLayers, OnlyFacesTurnedTowardsTheProjectorAndObjectsThatTakeDecalsReceiveThem) {
  auto under = vntest::MakeGroundMesh(10.0f, 0.0f, true);
  CMeshInstance flipped;
  flipped.Init(under.get(), nullptr, nullptr);
  CBoundedObject& flippedObject = NewObject();
  Register(flippedObject, flipped, kMeshLayerReceiverMask);
  auto other = vntest::MakeGroundMesh(10.0f, 0.0f);
  CMeshInstance refusing;
  refusing.Init(other.get(), nullptr, nullptr);
  CBoundedObject& refusingObject = NewObject();
  Register(refusingObject, refusing, kMeshLayerReceiverMask | kBoundedNoDecals);
  CMeshInstance unflagged;
  unflagged.Init(other.get(), nullptr, nullptr);
  CBoundedObject& unflaggedObject = NewObject();
  Register(unflaggedObject, unflagged, kBoundedRenderable, true);  // a moving object

  MeshLayerList list;
  ProjectDown(2.0f, 2.0f, 3.0f, 3.0f, &list);
  size_t withPolygons = 0;
  for (const auto& layer : list) {
    if (layer->GetOwner() == &flipped) {
      EXPECT_TRUE(layer->m_Polygons.empty()) << "faces turned away";
    }
    EXPECT_NE(layer->GetOwner(), &refusing);
    EXPECT_NE(layer->GetOwner(), &unflagged);
    withPolygons += layer->m_Polygons.empty() ? 0 : 1;
  }
  EXPECT_EQ(withPolygons, 1u);
  EXPECT_TRUE(refusing.GetLayers().empty());
}

TEST_F(MeshLayers, ACallersLayerIsReusedForItsInstanceAndDiesDetached) {
  MeshLayerList list;
  ProjectDown(2.0f, 2.0f, 3.0f, 3.0f, &list);
  ProjectDown(5.0f, 5.0f, 6.0f, 6.0f, &list);
  ASSERT_EQ(list.size(), 1u) << "one layer per receiving instance";
  EXPECT_EQ(list[0]->m_Polygons.size(), 2u) << "the second quad adds to the first";
  list.clear();
  EXPECT_TRUE(m_Instance.GetLayers().empty());
}

TEST_F(MeshLayers, TheHundredAndFirstPooledLayerIsTheFirstAgainClearedAndDetached) {
  ProjectDown(2.0f, 2.0f, 3.0f, 3.0f, nullptr);
  ASSERT_EQ(m_Instance.GetLayers().size(), 1u);
  CMeshLayer* first = m_Instance.GetLayers()[0];
  EXPECT_FALSE(first->m_Polygons.empty());
  EXPECT_EQ(first->GetFade(), 252) << "the newest layer has 0.99 of full";
  CMeshLayer* last = nullptr;
  for (uint32_t i = 1; i < kMeshLayerPoolSize; ++i) last = CMeshLayer::AllocateFromPool();
  EXPECT_NE(last, first);
  EXPECT_EQ(first->GetFade(), 0) << "the layer about to be recycled";
  EXPECT_EQ(CMeshLayer::AllocateFromPool(), first);
  EXPECT_EQ(first->GetOwner(), nullptr);
  EXPECT_TRUE(first->m_Polygons.empty());
  EXPECT_TRUE(first->m_Vertices.empty());
  EXPECT_TRUE(m_Instance.GetLayers().empty());
}

TEST(MeshLayer, RemovingTheMiddlePolygonKeepsTheThirdsVerticesAndRenumbersIt) {
  CMeshLayer layer;
  for (uint32_t p = 0; p < 3; ++p) {
    const uint32_t first = uint32_t(layer.m_Vertices.size());
    for (uint32_t v = 0; v < 3 + p; ++v) {
      MeshLayerVertex vertex;
      vertex.u = float(10 * p + v);
      layer.AddVertex(vertex);
    }
    layer.AddPolygon(p, first, uint32_t(layer.m_Vertices.size()));
  }
  layer.RemovePolygon(1);
  ASSERT_EQ(layer.m_Polygons.size(), 2u);
  EXPECT_EQ(layer.m_Polygons[1].face, 2u);
  EXPECT_EQ(layer.m_Polygons[1].first, 3u);
  EXPECT_EQ(layer.m_Polygons[1].end, 8u);
  ASSERT_EQ(layer.m_Vertices.size(), 8u);
  for (uint32_t v = 0; v < 5; ++v) EXPECT_EQ(layer.m_Vertices[3 + v].u, float(20 + v));
  layer.RemovePolygon(7);  // no such polygon
  EXPECT_EQ(layer.m_Polygons.size(), 2u);
}

TEST_F(MeshLayers, TheRenderContextDrawsALayerOnItsFaceWithItsCoordinatesAndFade) {
  MeshLayerList list;
  ProjectDown(2.0f, 2.0f, 4.0f, 4.0f, &list);
  ASSERT_EQ(list.size(), 1u);
  for (MeshLayerVertex& vertex : list[0]->m_Vertices) vertex.colour = 0x80102030u;
  CRecordingScene scene(C3DVector(-20.0f, 3.0f, 5.0f));  // looking along +x, above the ground
  m_Instance.SetOpacity(0.5f);
  scene.context.DrawMeshLayers(&m_Instance);
  const auto& batches = scene.rasterizer.m_Batches;
  ASSERT_EQ(batches.size(), 1u);
  ASSERT_EQ(batches[0].triangles, 2u) << "the quad's fan";
  for (uint32_t t = 0; t < 2; ++t) {
    for (int i = 0; i < 3; ++i) {
      const CTLVertex& corner = batches[0].Corner(t, i);
      const C3DVector at = UnprojectToWorld(scene.context, corner);
      // Pulled a little towards the camera, on the quad's place otherwise.
      EXPECT_NEAR(at.z, 0.0f, 0.2f);
      EXPECT_NEAR(corner.u0, (at.x - 2.0f) / 2.0f, 0.05f);
      EXPECT_NEAR(corner.v0, (at.y - 2.0f) / 2.0f, 0.05f);
      // The vertex alpha 0x80 times the layer's fade (the owner's opacity).
      EXPECT_EQ(corner.diffuse >> 24, 0x80u * 127u / 255u);
    }
  }
  // A layer whose owner is not shown draws nothing.
  scene.rasterizer.m_Batches.clear();
  m_Instance.SetOpacity(0.0f);
  scene.context.DrawMeshLayers(&m_Instance);
  EXPECT_TRUE(scene.rasterizer.m_Batches.empty());
  m_Instance.SetOpacity(1.0f);
}

}  // namespace
