// Unwrapping a mesh into lightmap charts and baking its lightmaps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "LightmapSamples.h"
#include "MeshFixtures.h"
#include "WorldLights.h"
#include "core/settings/Settings.h"
#include "render/device/ColourPalette.h"
#include "render/device/LightingModulation.h"
#include "render/device/RenderableSource.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/effects/lighting/LightmapBaker.h"
#include "render/effects/lighting/LightmapRegistry.h"
#include "render/effects/lighting/LightmapUnwrapper.h"
#include "render/scene/LightmapRelight.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/SceneHost.h"
#include "render/scene/ShadedMesh.h"

namespace {

// One triangle with the corners, as a mesh of its own.
std::unique_ptr<CShadedMesh> TriangleMesh(const C3DVector& a, const C3DVector& b, const C3DVector& c) {
  auto mesh = std::make_unique<CShadedMesh>();
  mesh->m_VertexCount = 3;
  mesh->m_FaceCount = 1;
  mesh->m_AllPositions = {a, b, c};
  mesh->m_FaceIndices.assign(1, MeshFaceIndices{{0, 1, 2}});
  mesh->m_Faces.assign(1, MeshFace());
  mesh->UpdateBounds();
  return mesh;
}

std::unique_ptr<CMeshInstance> Place(CShadedMesh* mesh) {
  auto instance = std::make_unique<CMeshInstance>();
  instance->Init(mesh, nullptr, nullptr);
  return instance;
}

TEST(LightmapUnwrap, ACubeGivesOneSquareChartPerSide) {
  auto mesh = std::make_unique<CShadedMesh>();
  vntest::BuildBoxMesh(*mesh, CBox(C3DVector(-1, -1, -1), C3DVector(1, 1, 1)));
  auto instance = Place(mesh.get());
  CLightmapUnwrapper unwrapper(0.1f, 256, 0);
  const LightmapAtlas& atlas = unwrapper.Pack(instance.get());
  ASSERT_EQ(atlas.instances.size(), 1u);
  const LightmapInstanceCharts& charts = atlas.instances[0];
  ASSERT_EQ(charts.charts.size(), 6u);
  std::vector<int> sides(6, 0);
  for (size_t c = 0; c < charts.charts.size(); ++c) {
    const LightmapChart& chart = charts.charts[c];
    // Turned to axis alignment: the 2 x 2 side is a 2 x 2 rectangle.
    EXPECT_NEAR(chart.boxMax[0] - chart.boxMin[0], 2.0f, 1e-4f) << c;
    EXPECT_NEAR(chart.boxMax[1] - chart.boxMin[1], 2.0f, 1e-4f) << c;
    ASSERT_EQ(charts.chartTriangles[c].size(), 2u);
    const uint16_t direction = charts.triangles[charts.chartTriangles[c][0]].direction;
    EXPECT_EQ(charts.triangles[charts.chartTriangles[c][1]].direction, direction);
    ++sides.at(direction);
  }
  EXPECT_EQ(sides, std::vector<int>(6, 1));
  // Every corner lies inside the lightmap, half a texel from its edges.
  for (const UnwrapTriangle& t : charts.triangles) {
    for (const auto& corner : t.corners) {
      EXPECT_GE(corner[0], 0.5f / 256.0f);
      EXPECT_LE(corner[0], 255.5f / 256.0f);
    }
    EXPECT_EQ(t.lightmapIndex, 0u);
  }
}

TEST(LightmapUnwrap, ANormalBetweenDirectionsTakesTheFirstListed) {
  struct Case {
    C3DVector normal;
    uint16_t direction;
  };
  // Directions in order: +x, -x, +y, -y, +z, -z.
  const Case cases[] = {{{1, 1, 0}, 0}, {{0, -1, -1}, 3}, {{-1, 0, 1}, 1}, {{0, 0, -1}, 5}};
  for (const Case& c : cases) {
    // A triangle whose front (corners clockwise seen from it) faces the
    // normal.
    C3DVector n = c.normal;
    n.Normalize();
    C3DVector u = std::fabs(n.z) < 0.9f ? CrossProduct(n, C3DVector(0, 0, 1)) : CrossProduct(n, C3DVector(1, 0, 0));
    u.Normalize();
    const C3DVector v = CrossProduct(n, u);
    auto mesh = TriangleMesh(C3DVector(), v, u);
    ASSERT_GT(CSimpleMesh::FaceNormal(C3DVector(), v, u).Dot(n), 0.99f);
    auto instance = Place(mesh.get());
    CLightmapUnwrapper unwrapper(0.1f, 256, 0);
    const LightmapAtlas& atlas = unwrapper.Pack(instance.get());
    EXPECT_EQ(atlas.instances[0].triangles[0].direction, c.direction) << n.x << " " << n.y << " " << n.z;
  }
}

TEST(LightmapUnwrap, AStripLongerThanAQuarterLightmapIsCutIntoSlabs) {
  // 40 x 1 units at 0.1 a texel: the largest chart side is 64 texels, 6.4
  // units.
  // Two triangles a unit, so that the strip can be cut between them.
  auto strip = std::make_unique<CShadedMesh>();
  const uint32_t quads = 40;
  strip->m_VertexCount = 2 * (quads + 1);
  strip->m_FaceCount = 2 * quads;
  for (uint32_t i = 0; i <= quads; ++i) {
    strip->m_AllPositions.emplace_back(float(i), 0.0f, 0.0f);
    strip->m_AllPositions.emplace_back(float(i), 1.0f, 0.0f);
  }
  for (uint32_t i = 0; i < quads; ++i) {
    const uint16_t a = uint16_t(2 * i), b = uint16_t(2 * i + 1), c = uint16_t(2 * i + 2), d = uint16_t(2 * i + 3);
    strip->m_FaceIndices.push_back(MeshFaceIndices{{a, b, c}});
    strip->m_FaceIndices.push_back(MeshFaceIndices{{b, d, c}});
  }
  strip->m_Faces.assign(strip->m_FaceCount, MeshFace());
  strip->UpdateBounds();
  auto instance = Place(strip.get());
  CLightmapUnwrapper unwrapper(0.1f, 256, 0);
  const LightmapAtlas& atlas = unwrapper.Pack(instance.get());
  const auto& charts = atlas.instances[0].charts;
  ASSERT_GE(charts.size(), 6u);
  size_t triangles = 0;
  for (const LightmapChart& chart : charts) {
    const float longest = std::max(chart.boxMax[0] - chart.boxMin[0], chart.boxMax[1] - chart.boxMin[1]);
    // A slab of 0.95 of the largest side, and the unit that straddles its
    // end.
    EXPECT_LE(longest, 0.95f * 6.4f + 1.0f + 1e-3f);
    triangles += chart.triangles.size();
  }
  EXPECT_EQ(triangles, 2u * quads);
}

TEST(LightmapUnwrap, UnwrapWritesTheCoordinateSetWithItsLightmapCount) {
  auto mesh = std::make_unique<CShadedMesh>();
  vntest::BuildBoxMesh(*mesh, CBox(C3DVector(-1, -1, -1), C3DVector(1, 1, 1)));
  auto instance = Place(mesh.get());
  LightmapBakeParams params;
  params.texelSize = 0.05f;
  UnwrapMeshUVs(instance.get(), params);
  const CMeshDataLayer* set = mesh->GetLightmapSet();
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->m_LightmapCount, 1u);
  EXPECT_EQ(set->m_FaceCount, 12u);
  EXPECT_EQ(mesh->GetLightmapSize(), 256u);
}

TEST(LightmapSize, FollowsTheSmallestCoordinate) {
  struct Case {
    float smallest;
    uint32_t size;
  };
  const Case cases[] = {{1.0f / 512.0f, 256}, {0.0f, 256}, {1.0f / 128.0f, 64}, {1e-12f, 4096}};
  for (const Case& c : cases) {
    auto mesh = TriangleMesh(C3DVector(), C3DVector(0, 1, 0), C3DVector(1, 0, 0));
    mesh->CreateVertexSet(CShadedMesh::kLightmapSet, 2, false);
    CMeshDataLayer* set = mesh->GetLightmapSet();
    const float uv[3][2] = {{0.5f, 0.5f}, {c.smallest, 0.7f}, {0.6f, 0.6f}};
    std::memcpy(set->m_Data.data(), uv, sizeof uv);
    EXPECT_EQ(mesh->GetLightmapSize(), c.size) << c.smallest;
  }
}

class LightmapTriangleBake : public ::testing::Test {
 protected:
  void SetUp() override {
    UseStandardLightingModulation();
    m_Mesh = TriangleMesh(C3DVector(0, 0, 0), C3DVector(0, 8, 0), C3DVector(8, 0, 0));
    m_Instance = Place(m_Mesh.get());
  }
  void TearDown() override { UseStandardLightingModulation(); }
  std::unique_ptr<CShadedMesh> m_Mesh;
  std::unique_ptr<CMeshInstance> m_Instance;
};

TEST_F(LightmapTriangleBake, CoverageIsFullInsideAndSmallJustOutside) {
  constexpr uint32_t kSide = 16;
  std::vector<uint32_t> pixels(kSide * kSide, 0);
  std::vector<float> coverage(kSide * kSide, -1.0f);
  const float corners[3][2] = {{2.0f, 2.0f}, {2.0f, 12.0f}, {12.0f, 2.0f}};
  LightmapTexelRect rect;
  BakeTriangleLightmap(m_Instance.get(), nullptr, 0, pixels.data(), kSide, kSide, corners, 3, coverage.data(),
                       &rect);
  EXPECT_NEAR(coverage[3 * kSide + 3], 1.0f, 1e-4f);
  // (7, 7) lies just beyond the long edge (x + y = 14), its centre 0.7
  // texels from it.
  EXPECT_FLOAT_EQ(coverage[7 * kSide + 7], 0.001f);
  // (9, 9) is too far from it to border it.
  EXPECT_FLOAT_EQ(coverage[9 * kSide + 9], 0.0f);
  // (6, 7) is cut by the edge: about half of its points are inside.
  EXPECT_NEAR(coverage[7 * kSide + 6], 0.5f, 0.1f);
  EXPECT_LE(rect.minX, 2);
  EXPECT_GE(rect.maxX, 11);
}

TEST_F(LightmapTriangleBake, ASelfLitSurfaceBakesWhiteAndHalfOfItInDoubleMode) {
  auto texture = std::make_unique<CTexture>();
  texture->SetFlagWord(texture->GetFlags() | 0x200u);
  m_Mesh->m_Textures.push_back(texture.get());
  m_Mesh->m_Faces[0].m_Material = 0;
  vntest::WorldLights lights;  // none: only the surface itself can light it
  constexpr uint32_t kSide = 8;
  const float corners[3][2] = {{0.5f, 0.5f}, {0.5f, 7.5f}, {7.5f, 0.5f}};
  for (bool doubleMode : {false, true}) {
    if (doubleMode) UseDoubleLightingModulation();
    std::vector<uint32_t> pixels(kSide * kSide, 0);
    BakeTriangleLightmap(m_Instance.get(), &lights.m_List, 0, pixels.data(), kSide, kSide, corners, 3, nullptr,
                         nullptr);
    EXPECT_EQ(pixels[1 * kSide + 1], doubleMode ? 0xFF7F7F7Fu : 0xFFFFFFFFu) << doubleMode;
  }
  m_Mesh->m_Textures.clear();
}

TEST_F(LightmapTriangleBake, ACornerAtTheFarEdgeWritesNothingPastTheLastTexel) {
  constexpr uint32_t kSide = 8;
  // Guard texels after the lightmap's last row.
  std::vector<uint32_t> pixels(kSide * kSide + kSide, 0x12345678u);
  std::vector<float> coverage(kSide * kSide + kSide, -5.0f);
  const float corners[3][2] = {{0.0f, 0.0f}, {0.0f, float(kSide)}, {float(kSide), float(kSide)}};
  LightmapTexelRect rect;
  vntest::WorldLights lights;
  lights.Add(kLightAmbient, 0.5f);
  BakeTriangleLightmap(m_Instance.get(), &lights.m_List, 0, pixels.data(), kSide, kSide, corners, 1,
                       coverage.data(), &rect);
  EXPECT_EQ(rect.maxX, int32_t(kSide - 1));
  EXPECT_EQ(rect.maxY, int32_t(kSide - 1));
  for (uint32_t i = kSide * kSide; i < pixels.size(); ++i) {
    EXPECT_EQ(pixels[i], 0x12345678u) << i;
    EXPECT_EQ(coverage[i], -5.0f) << i;
  }
  // And the texel at the corner was lit.
  EXPECT_EQ(pixels[(kSide - 1) * kSide + 0] & 0xFF000000u, 0xFF000000u);
}

// A 4 m box under a dim sky with the sun on its +x side, baked at 0.25 m a
// texel (the registry keeps its lightmaps).
struct SunlitBox {
  explicit SunlitBox(CLightmapRegistry& registry, const LightmapProgressTitle& title = {}) {
    lights.Add(kLightAmbient, 0.2f);
    // The sun shines along -x onto the +x side.
    lights.Add(kLightDirectional, 0.7f, C3DVector(-1, 0, 0));
    vntest::BuildBoxMesh(*mesh, CBox(C3DVector(-2, -2, -2), C3DVector(2, 2, 2)));
    mesh->ComputeFaceNormals();
    instance = Place(mesh.get());
    LightmapBakeParams params;
    params.texelSize = 0.25f;
    baked = BakeLightmaps(instance.get(), &lights.m_List, &params, &registry, title);
  }
  uint32_t Side(CTexture& map, const C3DVector& normal) const { return vntest::FaceLightmapColour(*mesh, map, normal); }
  vntest::WorldLights lights;
  std::unique_ptr<CShadedMesh> mesh = std::make_unique<CShadedMesh>();
  std::unique_ptr<CMeshInstance> instance;
  bool baked = false;
};

TEST(LightmapBake, ASunnySideBakesBrighterThanAShadedOneAndIsRegistered) {
  UseStandardLightingModulation();
  CSettings settings;
  settings.GetData().m_FeatureFlags = kFeatureOption;
  SetSettings(&settings);
  CLightmapRegistry registry;
  std::vector<std::string> titles;
  SunlitBox box(registry, [&titles](const char* title) { titles.emplace_back(title); });
  ASSERT_TRUE(box.baked);
  CMeshInstance* instance = box.instance.get();
  CShadedMesh* mesh = box.mesh.get();
  ASSERT_FALSE(titles.empty());
  EXPECT_EQ(titles.front(), "Unwrapping Mesh UVs...");
  ASSERT_EQ(instance->m_Lightmaps.size(), 1u);
  ASSERT_EQ(registry.GetEntries().size(), 1u);
  ASSERT_EQ(registry.GetBaked().size(), 1u);
  CTexture* map = instance->m_Lightmaps[0];
  EXPECT_EQ(map->GetFlags() & kLightmapShiftMask, 0u);

  // The colour of each side at its triangles' middle.
  ASSERT_NE(mesh->GetLightmapSet(), nullptr);
  const uint32_t sunny = box.Side(*map, C3DVector(1, 0, 0)), shaded = box.Side(*map, C3DVector(-1, 0, 0));
  EXPECT_GT(sunny & 0xFF, (shaded & 0xFF) + 60u) << std::hex << sunny << " " << shaded;
  EXPECT_GT(shaded & 0xFF, 20u);
  box.instance.reset();
  EXPECT_TRUE(registry.GetEntries().empty());
  SetSettings(nullptr);
}

// The lightmap's texels as a bundle holds them: indices into one palette.
void Palettise(CTexture& map) {
  CTextureBitmap* bitmap = map.GetBitmap();
  bitmap->ConvertToStandardArgb();
  const TextureBitmapDesc& desc = bitmap->GetDesc();
  ColourCountMap colours;
  CountColours(colours, reinterpret_cast<const uint32_t*>(bitmap->GetLevelData(0)), desc.m_Width, desc.m_Height,
               desc.m_Width * 4);
  bitmap->Palettize(*BuildPalette(colours, 256, 255));
}

// A tint change lights the lightmaps again (from the world's lights as they
// now stand) only for a mesh that has lightmap coordinates but draws
// neither with its lightmaps nor with colours moved out of them; a
// palettised lightmap becomes 32-bit on the way.
TEST(LightmapRelight, ATintChangeRelightsOnlyAMeshThatTakesNoBakedLight) {
  UseStandardLightingModulation();
  const SceneHost kept = GetSceneHost();
  SceneHost host = kept;
  host.relightTriangle = RelightTriangleLightmap;
  InstallSceneHost(host);
  const struct {
    uint32_t flags;
    bool palettised;
    bool relit;
  } cases[] = {
      {0, false, true},
      {0, true, true},
      {kSourceLightmap, true, false},
      {kSourceVertexColour, false, false},
  };
  for (const auto& c : cases) {
    CLightmapRegistry registry;
    SunlitBox box(registry);
    ASSERT_TRUE(box.baked);
    vntest::WorldLights& lights = box.lights;
    CShadedMesh* mesh = box.mesh.get();
    CMeshInstance* instance = box.instance.get();
    CTexture& map = *instance->m_Lightmaps.at(0);
    if (c.palettised) Palettise(map);
    const uint32_t east = box.Side(map, C3DVector(1, 0, 0));
    const uint32_t west = box.Side(map, C3DVector(-1, 0, 0));
    ASSERT_GT(east & 0xFF, (west & 0xFF) + 60u);

    // The sun moves to the -x side; the tint changes.
    lights.m_List.Clear();
    lights.Add(kLightAmbient, 0.2f);
    lights.Add(kLightDirectional, 0.7f, C3DVector(1, 0, 0));
    mesh->m_SourceFlags = (mesh->m_SourceFlags & ~(kSourceLightmap | kSourceVertexColour)) | c.flags;
    instance->SetColor(1.0f, 1.0f, 1.0f, false);
    const uint32_t eastAfter = box.Side(map, C3DVector(1, 0, 0));
    const uint32_t westAfter = box.Side(map, C3DVector(-1, 0, 0));
    if (c.relit) {
      EXPECT_GT(westAfter & 0xFF, (eastAfter & 0xFF) + 60u) << c.flags << c.palettised;
      EXPECT_EQ(map.GetBitmap()->GetFlags() & kBitmapPalette, 0u);
      EXPECT_EQ(map.GetBitmap()->GetDesc().m_BytesPerTexel, 4u);
    } else {
      EXPECT_EQ(eastAfter, east) << c.flags;
      EXPECT_EQ(westAfter, west) << c.flags;
    }
  }
  InstallSceneHost(kept);
}

}  // namespace
