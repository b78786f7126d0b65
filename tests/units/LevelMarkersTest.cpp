// The markers of a level mesh that become units' objects and bodies: a path
// graph moved to its joint, a spline carried through its joint, and a
// cross-reference mesh made a body with its glow markers, all from one level
// load; and the spline marker's data read against its size.

#include <gtest/gtest.h>

#include <filesystem>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MeshFiles.h"
#include "TestSupport.h"
#include "core/resources/ResourceTable.h"
#include "core/spatial/BoundedObject.h"
#include "framework/body/Body.h"
#include "framework/level/GlowEmitters.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ShadedMesh.h"
#include "tests/framework/level/LevelFixtures.h"
#include "units/3DPath.h"
#include "units/BezierSpline.h"
#include "units/LevelMarkerObjects.h"

using namespace vntest;

namespace {

template <typename T>
void PutValue(std::vector<uint8_t>& out, T value) {
  const size_t at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}

// A spline marker: its head, then the points at the offset it names.
std::vector<uint8_t> SplineMarker(const std::vector<BezierControlPoint>& points, uint32_t claimed) {
  std::vector<uint8_t> out;
  PutValue(out, uint32_t{77});  // id word
  out.push_back(1);             // flag
  out.insert(out.end(), 3, 0);
  PutValue(out, uint32_t{9});  // further word
  for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f}) PutValue(out, v);
  PutValue(out, uint32_t(kSplineMarkerHeadSize));
  PutValue(out, claimed);
  for (const BezierControlPoint& point : points) PutValue(out, point);
  return out;
}

BezierControlPoint Point(float x, float y, float z) {
  return BezierControlPoint{C3DVector(x, y, z), C3DVector(x - 1, y, z), C3DVector(x + 1, y, z), 0.5f};
}

// An attachment joint naming the mesh file to hang there, with an empty
// property text.
std::vector<uint8_t> CrossReference(const std::string& path) {
  std::vector<uint8_t> payload(16, 0);
  const uint32_t words[4] = {16, 0, 16, uint32_t(16 + path.size() + 1)};
  std::memcpy(payload.data(), words, sizeof(words));
  payload.insert(payload.end(), path.begin(), path.end());
  payload.insert(payload.end(), 2, 0);
  return payload;
}

void AddJoint(CShadedMesh& mesh, uint32_t type, const std::vector<uint8_t>& payload, const C3DVector& at) {
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  mesh.AddJoint(rotation, at, type, uint32_t(payload.size()), payload.empty() ? nullptr : payload.data(),
                false, -1);
}

template <typename T>
std::vector<T*> MarkerObjectsOf(const CGameLevel& level) {
  std::vector<T*> out;
  for (const std::unique_ptr<CBoundedObject>& object : level.GetMarkerObjects())
    if (auto* typed = dynamic_cast<T*>(object.get())) out.push_back(typed);
  return out;
}

std::vector<CBody*> BodiesOf(CGameLevel& level) {
  std::vector<CBody*> out;
  for (auto& [id, object] : *level.GetRegistry())
    if (auto* body = dynamic_cast<CBody*>(object.get())) out.push_back(body);
  return out;
}

TEST(LevelMarkers, PathGraphSplineAndCrossReferenceJointsMakeTheirObjects) {
  RegisterLevelMarkerMakers();
  for (bool xrefs : {true, false}) {
    ScopedTempDir dir;
    WriteEmptyMeshFile("coast.mesh");
    WriteEmptyMeshFile("lamp.mesh");
    std::filesystem::create_directories("data/textures");
    WriteText("data/textures/lamp.tga", "");  // the lamp's glow texture
    LevelWorld world;
    CResourceTable* resources = world.GetResourceTable();
    ASSERT_NE(resources, nullptr);
    auto* lamp = static_cast<CShadedMesh*>(resources->Get(resources->Register("lamp.mesh")));
    auto* coast = static_cast<CShadedMesh*>(resources->Get(resources->Register("coast.mesh")));
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(coast, nullptr);
    // The cross-referenced mesh carries a glow marker of its own.
    CMeshJoint glow;
    glow.m_Type = kGlowMarkerJoint;
    glow.m_Text = "glow=lamp.tga";
    lamp->m_JointRecords.push_back(glow);

    C3DPath road;
    road.CreateEdge(C3DVector(0, 0, 0), C3DVector(10, 0, 0), "road", 0.0f, false);
    std::vector<uint8_t> roadImage;
    road.Serialize(roadImage);
    AddJoint(*coast, kJointPathGraph, roadImage, C3DVector(100, 0, 0));
    AddJoint(*coast, kJointSpline, SplineMarker({Point(0, 0, 0), Point(5, 0, 0)}, 2), C3DVector(0, 50, 0));
    // A spline whose points run past its data makes nothing.
    AddJoint(*coast, kJointSpline, SplineMarker({Point(0, 0, 0)}, 2), C3DVector());
    AddJoint(*coast, kJointCrossReference, CrossReference("lamp.mesh"), C3DVector(0, 0, 7));

    const std::string text = std::string(xrefs ? "LoadXRefs = true\r\n" : "LoadXRefs = false\r\n") +
                             "NumTerrainMeshes = 1\r\nTerrainMesh0 = coast.mesh\r\n"
                             "EnableTerrainCollisionAndPhysics = false\r\n";
    LogCapture log;
    world.LoadLevel(text.c_str(), nullptr);
    TestLevel* level = world.Level();
    ASSERT_NE(level, nullptr);
    EXPECT_TRUE(log.Contains("Spline marker: 2 control points")) << log.Text();
    EXPECT_FALSE(log.Contains("not built")) << log.Text();

    // The path graph read from the joint, moved by the joint's position and
    // placed in the octree.
    const std::vector<C3DPath*> paths = MarkerObjectsOf<C3DPath>(*level);
    ASSERT_EQ(paths.size(), 1u);
    ASSERT_EQ(paths[0]->GetNumNodes(), 2);
    EXPECT_EQ(paths[0]->GetNodeByIndex(1)->position, C3DVector(110, 0, 0));
    EXPECT_FLOAT_EQ(paths[0]->m_Bounds.min.x, 100.0f);
    EXPECT_NE(paths[0]->GetFlags() & kBoundedRegistered, 0u);

    // The spline with the record's words and its points carried to the joint.
    const std::vector<CBezierSpline*> splines = MarkerObjectsOf<CBezierSpline>(*level);
    ASSERT_EQ(splines.size(), 1u);
    EXPECT_EQ(splines[0]->GetIdWord(), 77u);
    EXPECT_EQ(splines[0]->GetFlag(), 1);
    EXPECT_EQ(splines[0]->GetWord(), 9u);
    ASSERT_EQ(splines[0]->GetControlPoints().size(), 2u);
    EXPECT_EQ(splines[0]->GetControlPoints()[1].position, C3DVector(5, 50, 0));
    EXPECT_FLOAT_EQ(splines[0]->m_Bounds.min.x, -1.0f);
    EXPECT_FLOAT_EQ(splines[0]->m_Bounds.max.x, 6.0f);
    EXPECT_FLOAT_EQ(splines[0]->m_Bounds.min.y, 50.0f);
    EXPECT_NE(splines[0]->GetFlags() & kBoundedRegistered, 0u);

    // The cross-reference: a body whose scene node is the lamp, hung at the
    // joint, with the lamp's glow marker made an emitter; none while the
    // level switches cross-references off.
    const std::vector<CBody*> bodies = BodiesOf(*level);
    size_t lampGlows = 0;
    for (const CGlowEmitter* emitter : GetGlowEmitters())
      lampGlows += emitter->m_Texture == "data\\textures\\lamp.tga" ? 1 : 0;
    if (!xrefs) {
      EXPECT_TRUE(bodies.empty());
      EXPECT_EQ(lampGlows, 0u);
      continue;
    }
    ASSERT_EQ(bodies.size(), 1u);
    ASSERT_NE(bodies[0]->GetSceneNode(), nullptr);
    EXPECT_EQ(bodies[0]->GetSceneNode()->m_pSourceMesh, lamp);
    EXPECT_FLOAT_EQ(bodies[0]->GetWorldTransform().position.z, 7.0f);
    EXPECT_EQ(lampGlows, 1u);
    ASSERT_EQ(GetGlowEmitters().size(), 1u);
    EXPECT_EQ(GetGlowEmitters()[0]->m_Instance, bodies[0]->GetSceneNode());
  }
}

TEST(LevelMarkers, ASplineMarkerIsReadOnlyWithinItsBytes) {
  const std::vector<uint8_t> whole = SplineMarker({Point(1, 2, 3), Point(4, 5, 6)}, 2);
  struct Case {
    const char* what;
    size_t size;
    uint32_t offset;
    bool read;
  } cases[] = {
      {"whole", whole.size(), uint32_t(kSplineMarkerHeadSize), true},
      {"head only", kSplineMarkerHeadSize, uint32_t(kSplineMarkerHeadSize), false},
      {"head cut short", kSplineMarkerHeadSize - 1, uint32_t(kSplineMarkerHeadSize), false},
      {"last point cut short", whole.size() - 1, uint32_t(kSplineMarkerHeadSize), false},
      {"points inside the head", whole.size(), 8, false},
      {"offset past the end", whole.size(), 0xFFFFFFF0u, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> data(whole.begin(), whole.begin() + ptrdiff_t(c.size));
    if (data.size() >= 40) std::memcpy(data.data() + 36, &c.offset, 4);
    BezierSplineRecord record;
    std::vector<BezierControlPoint> points;
    LogCapture log;
    EXPECT_EQ(ReadSplineMarker(data.data(), data.size(), record, points), c.read) << c.what;
    EXPECT_EQ(log.Contains("Spline marker:"), !c.read) << c.what;
    if (!c.read) continue;
    EXPECT_EQ(record.count, 2u);
    EXPECT_EQ(record.points, points.data());
    EXPECT_EQ(points[1].handleOut, C3DVector(5, 5, 6));
    EXPECT_FLOAT_EQ(record.box.max.y, 1.0f);
  }
}

}  // namespace
