// Disc shadows: nothing without a shadow-casting light, otherwise a ground
// square sized by the instance's bounds, under the instance
// or one of its joints, on the registered ground (or the flat one), in the
// caster's shadow colour.

#include <gtest/gtest.h>

#include <memory>

#include "RecordingRasterizer.h"
#include "render/device/Light.h"
#include "render/scene/DiscShadow.h"
#include "render/scene/GroundQuery.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/SceneHost.h"
#include "render/scene/ShadedMesh.h"
#include "tests/support/PlainLight.h"

namespace {

vntest::PlainLight g_Sun;

bool SunCastsShadow(const CMeshInstance&, CShadowCaster& out) {
  out.m_pLight = &g_Sun;
  out.m_Value = 1.0f;
  return true;
}

// Out-of-range channels, to be clamped.
void WildColour(float out[3], const CMeshInstance&, const CLight&, float, const CRenderContext&) {
  out[0] = 2.0f;
  out[1] = -1.0f;
  out[2] = 0.5f;
}

// A terrain whose ground lies at z = 7 and tilts toward +x.
bool RaisedGround(const CPatchChild*, float x, float y, C3DVector& point, C3DVector& normal) {
  point.Set(x, y, 7.0f);
  normal.Set(0.6f, 0.0f, 0.8f);
  return true;
}

// A mesh whose bounds run from (0, 0, 0) to (2, 3, 5) (extents summing to
// 10), with a joint at (3, 4, 0).
std::unique_ptr<CShadedMesh> MakeBlock() {
  auto mesh = std::make_unique<CShadedMesh>();
  mesh->Init("block", 3, 1, 0, 0, 3, 1);
  mesh->m_AllPositions[0].Set(0, 0, 0);
  mesh->m_AllPositions[1].Set(2, 3, 0);
  mesh->m_AllPositions[2].Set(0, 0, 5);
  for (int c = 0; c < 3; ++c) mesh->m_FaceIndices[0].m_Vertices[c] = uint16_t(c);
  mesh->UpdateBounds();
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  mesh->AddJoint(rotation, C3DVector(3, 4, 0), 1, 0, nullptr, false, -1);
  return mesh;
}

class DiscShadows : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Sun.m_Color[0] = 1.0f;
    g_Sun.m_Color[1] = 0.5f;
    g_Sun.m_Color[2] = 0.2f;
    // Shining straight down.
    g_Sun.m_World.rows[0].Set(0.0f, 0.0f, -1.0f);
    m_Mesh = MakeBlock();
    ASSERT_FLOAT_EQ(m_Mesh->GetBounds().max.z, 5.0f);
    m_Instance.Init(m_Mesh.get(), nullptr, nullptr);
    COrientation place;
    place.position.Set(10.0f, 0.0f, 0.0f);
    m_Instance.SetLocalTransform(place);
  }
  void TearDown() override { InstallSceneHost(SceneHost()); }

  // The scene host's disc-shadow answers and ground query, as the program
  // gives them.
  static void UseHost(ShadowCasterQuery caster, ShadowColourQuery colour, GroundPointQuery ground = nullptr) {
    SceneHost host = GetSceneHost();
    host.discShadowCaster = caster;
    host.discShadowColour = colour;
    host.groundPoint = ground;
    InstallSceneHost(host);
  }

  // The drawn square's four corners in world space.
  std::vector<C3DVector> Corners() const {
    std::vector<C3DVector> corners;
    if (m_Scene.rasterizer.m_Batches.size() != 1) return corners;
    const CRecordingRasterizer::Batch& batch = m_Scene.rasterizer.m_Batches[0];
    for (size_t i = 0; i < 4 && i < batch.vertices.size(); ++i)
      corners.push_back(UnprojectToWorld(m_Scene.context, batch.vertices[i]));
    return corners;
  }

  std::unique_ptr<CShadedMesh> m_Mesh;
  CMeshInstance m_Instance;
  CRecordingScene m_Scene;
};

TEST_F(DiscShadows, WithoutAShadowCastingLightNothingIsDrawn) {
  DrawDiscShadow(m_Scene.context, nullptr, m_Instance, -1);
  EXPECT_TRUE(m_Scene.rasterizer.m_Batches.empty());
}

TEST_F(DiscShadows, TheSquareLiesOnTheGroundUnderTheInstanceOrItsJoint) {
  int dummyRoot = 0;
  const auto* root = reinterpret_cast<const CPatchChild*>(&dummyRoot);
  const struct {
    const char* what;
    bool terrain;
    const CPatchChild* root;
    int32_t joint;
    C3DVector centre;  // the ground point under the shadow
    C3DVector normal;
  } cases[] = {
      {"flat ground without a terrain", false, root, -1, {10, 0, 0}, {0, 0, 1}},
      {"flat ground without a root", true, nullptr, -1, {10, 0, 0}, {0, 0, 1}},
      {"the terrain's ground", true, root, -1, {10, 0, 7}, {0.6f, 0, 0.8f}},
      {"under the joint", false, nullptr, 0, {13, 4, 0}, {0, 0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    UseHost(SunCastsShadow, nullptr, c.terrain ? RaisedGround : nullptr);
    COrientation place;
    place.position.Set(10.0f, 0.0f, 0.0f);
    m_Instance.SetLocalTransform(place);
    ASSERT_FLOAT_EQ(m_Instance.GetWorldScale(), 1.0f);
    m_Scene.rasterizer.Reset();

    DrawDiscShadow(m_Scene.context, c.root, m_Instance, c.joint);
    const std::vector<C3DVector> corners = Corners();
    ASSERT_EQ(corners.size(), 4u);
    // Half size: world scale 1 x extents 10 x 0.16; lift a fifth of it, pulled five
    // lifts toward the camera (which looks along +x) and one up.
    const float half = 10.0f * 0.16f, lift = half * 0.2f;
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
      const float dx = signs[i][0] * half, dy = signs[i][1] * half;
      const float dz = -(c.normal.x * dx + c.normal.y * dy) / c.normal.z;
      const C3DVector want = c.centre + C3DVector(dx - 5.0f * lift, dy, dz + lift);
      EXPECT_NEAR(corners[size_t(i)].x, want.x, 1e-3f) << i;
      EXPECT_NEAR(corners[size_t(i)].y, want.y, 1e-3f) << i;
      EXPECT_NEAR(corners[size_t(i)].z, want.z, 1e-3f) << i;
    }
  }
}

TEST_F(DiscShadows, TheCastersShadowColourIsClampedIntoBytes) {
  UseHost(SunCastsShadow, nullptr);
  DrawDiscShadow(m_Scene.context, nullptr, m_Instance, -1);
  ASSERT_EQ(m_Scene.rasterizer.m_Batches.size(), 1u);
  // The sun's colour x |z| of its direction 1 x the default intensity 0.75.
  EXPECT_EQ(m_Scene.rasterizer.m_Batches[0].vertices[0].diffuse, 0xFFBF5F26u);

  UseHost(SunCastsShadow, WildColour);
  m_Scene.rasterizer.Reset();
  DrawDiscShadow(m_Scene.context, nullptr, m_Instance, -1);
  ASSERT_EQ(m_Scene.rasterizer.m_Batches.size(), 1u);
  EXPECT_EQ(m_Scene.rasterizer.m_Batches[0].vertices[0].diffuse, 0xFFFF007Fu);
}

}  // namespace
