#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WorldLights.h"
#include "platform/fs/FileSystem.h"
#include "render/device/Light.h"
#include "render/device/Texture.h"
#include "render/scene/LightList.h"
#include "render/terrain/LightmapBundle.h"
#include "render/terrain/PatchChangeSet.h"
#include "render/terrain/RenderablePatchGrid.h"

using vntest::LogCapture;
using vntest::ScopedTempDir;
using vntest::WorldLights;

namespace {

// nx x ny patches of 10 m from the origin with corner heights h(column, row).
template <class Height>
std::unique_ptr<CRenderablePatchGrid> Terrain(uint32_t nx, uint32_t ny, Height h) {
  auto grid = std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 10.0f, nx, ny);
  std::vector<float> heights;
  for (uint32_t r = 0; r <= ny; ++r)
    for (uint32_t c = 0; c <= nx; ++c) heights.push_back(h(float(c), float(r)));
  EXPECT_TRUE(grid->SetCornerHeights(heights));
  return grid;
}
auto Flat = [](float, float) { return 0.0f; };

uint32_t Grey(int value) {
  return 0xFF000000u | uint32_t(value) * 0x010101u;
}

}  // namespace

TEST(TerrainLighting, PatchesSumTheLightsThatReachThemAtNineSamples) {
  // Ambient 0.2 plus a sun straight down at 0.5 on flat ground: 0.7 x 255
  // truncated. A sun from the side adds nothing; too much light clamps.
  const struct {
    const char* what;
    float sun;
    C3DVector direction;
    int expected;
  } cases[] = {
      {"sun overhead", 0.5f, C3DVector(0, 0, -1), 178},
      {"sun on the horizon", 0.5f, C3DVector(1, 0, 0), 51},
      {"sun from below", 0.5f, C3DVector(0, 0, 1), 51},
      {"too bright", 3.0f, C3DVector(0, 0, -1), 255},
  };
  for (const auto& c : cases) {
    WorldLights lights;
    lights.Add(kLightAmbient, 0.2f);
    lights.Add(kLightDirectional, c.sun, c.direction);
    auto grid = Terrain(2, 2, Flat);
    grid->RelightPatches();
    EXPECT_TRUE(grid->IsLit());
    for (CRenderablePatchSquare* patch : grid->GetPatchList())
      for (int k = 0; k < 9; ++k)
        EXPECT_EQ(patch->GetVertexLight()[k], Grey(c.expected)) << c.what << " " << k;
  }
}

TEST(TerrainLighting, SamplesFollowTheSlopeRowVMajorAndWithoutLightsStayWhite) {
  auto grid = Terrain(1, 1, [](float c, float) { return c * 10.0f; });  // a 45 degree ramp along x
  CRenderablePatchSquare* patch = grid->GetPatchList()[0];
  for (int k = 0; k < 9; ++k) EXPECT_EQ(patch->GetVertexLight()[k], 0xFFFFFFFFu) << "white before lighting";
  {
    WorldLights lights;
    // A point light above the ramp's low edge: the samples differ along the
    // ramp and each holds the light at its own (u, v) = (i / 2, j / 2).
    CLight* lamp = lights.AddPoint(1.0f, C3DVector(0.0f, 5.0f, 20.0f), 100.0f);
    grid->RelightPatches();
    const uint32_t* light = patch->GetVertexLight();
    std::set<uint32_t> distinct;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        C3DVector point, normal;
        patch->SampleSurface(float(i) * 0.5f, float(j) * 0.5f, point, normal);
        C3DVector reaching;
        lamp->ComputeWeight(point, nullptr, &lamp->m_World, false, 0);
        const float value = lamp->GetContribution(reaching, &normal, &point, &lamp->m_World).x;
        const int expected = value >= 1.0f ? 255 : int(value * 255.0f);
        EXPECT_EQ(light[i + 3 * j], Grey(expected)) << i << "," << j;
        distinct.insert(light[i + 3 * j]);
      }
    EXPECT_GE(distinct.size(), 3u);
  }
  grid->RelightPatches();
  for (int k = 0; k < 9; ++k) EXPECT_EQ(patch->GetVertexLight()[k], 0xFFFFFFFFu) << "no light list";
}

TEST(TerrainLighting, BakedTexelsAverageTheirHitsAndMissesAreBlack) {
  auto grid = Terrain(2, 2, Flat);  // 20 x 20 m
  std::vector<uint32_t> pixels(16, 0x12345678u);
  CLightmap record;
  record.box = grid->GetBounds();
  record.box.max.x += 20.0f;  // the right half of the tile lies off the terrain
  grid->BakeLightmapTile(record, pixels.data(), 4);
  for (uint32_t p : pixels) EXPECT_EQ(p, 0xFFFFFFFFu) << "no light list: white";

  WorldLights lights;
  lights.Add(kLightAmbient, 0.25f);
  lights.Add(kLightDirectional, 0.5f, C3DVector(0, 0, -1));
  grid->BakeLightmapTile(record, pixels.data(), 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_EQ(pixels[size_t(y * 4 + x)], x < 2 ? Grey(191) : 0xFF000000u) << x << "," << y;
  EXPECT_EQ(grid->GetBakedTexels(), 16u);
}

TEST(TerrainLighting, BakedTexelsRunAlongWorldXAndY) {
  // A lamp over the corner (0, 0): the texel nearest it is the brightest,
  // texel (3, 0) lies along x and (0, 3) along y.
  auto grid = Terrain(2, 2, Flat);
  WorldLights lights;
  lights.AddPoint(1.0f, C3DVector(0.0f, 0.0f, 3.0f), 40.0f);
  CLightmap record;
  record.box = grid->GetBounds();
  record.box.max.y += 20.0f;  // rows 2 and 3 miss
  std::vector<uint32_t> pixels(16);
  grid->BakeLightmapTile(record, pixels.data(), 4);
  EXPECT_GT(pixels[0] & 0xFF, pixels[3] & 0xFF);
  EXPECT_GT(pixels[0] & 0xFF, pixels[4] & 0xFF);
  EXPECT_EQ(pixels[12], 0xFF000000u);
  EXPECT_NE(pixels[3], 0xFF000000u);
}

TEST(TerrainLighting, GeneratedLightmapsAreWrittenAndLoadedAsTheSameGrid) {
  ScopedTempDir dir;
  WorldLights lights;
  lights.Add(kLightAmbient, 0.3f);
  lights.Add(kLightDirectional, 0.6f, C3DVector(1, 0, -1));
  auto grid = Terrain(4, 2, [](float c, float r) { return c * r; });
  const char* file = "maps/terrain_LT.mob";

  EXPECT_FALSE(grid->LoadCache(file, 2, 2, 4, false)) << "no bundle, none asked for";
  EXPECT_FALSE(grid->AreLightmapsLoaded());
  EXPECT_TRUE(grid->LoadCache(file, 2, 2, 4, true)) << "generated and written";
  ASSERT_EQ(grid->GetLightmaps().size(), 4u);
  ASSERT_TRUE(plat::fs::Exists(file));
  std::vector<uint32_t> texels;
  for (const CLightmap& map : grid->GetLightmaps()) {
    EXPECT_EQ(map.texture->GetFlags() & 0x230000u, 0x230000u);
    for (float u : {0.1f, 0.9f}) {
      uint32_t colour = 0;
      texels.push_back(map.texture->SamplePixel(colour, u, u));
    }
  }

  auto loaded = Terrain(4, 2, [](float c, float r) { return c * r; });
  EXPECT_TRUE(loaded->LoadCache(file, -1, -1, -1, false));
  EXPECT_TRUE(loaded->AreLightmapsLoaded());
  EXPECT_EQ(loaded->GetLightmapColumns(), 2);
  EXPECT_EQ(loaded->GetLightmapRows(), 2);
  ASSERT_EQ(loaded->GetLightmaps().size(), 4u);
  // Entry 1 ("1,0/2,2") lies at the larger x and the smaller y.
  const CBox& second = loaded->GetLightmaps()[1].box;
  EXPECT_FLOAT_EQ(second.min.x, 20.0f);
  EXPECT_FLOAT_EQ(second.max.y, 10.0f);
  size_t k = 0;
  for (const CLightmap& map : loaded->GetLightmaps())
    for (float u : {0.1f, 0.9f}) {
      uint32_t colour = 0;
      EXPECT_EQ(map.texture->SamplePixel(colour, u, u), texels[k++]);
    }

  loaded->ClearLightmaps();
  EXPECT_TRUE(loaded->GetLightmaps().empty());
  EXPECT_EQ(loaded->GetLightmapColumns(), -1);
  EXPECT_TRUE(loaded->WriteLightmaps(file));
  EXPECT_FALSE(plat::fs::Exists(file)) << "writing no lightmaps deletes the bundle";
}

TEST(TerrainLighting, ABundleThatCannotBeWrittenReportsFailure) {
  ScopedTempDir dir;
  auto grid = Terrain(2, 2, Flat);
  grid->GenerateLightmaps(1, 1, 4, nullptr);
  ASSERT_EQ(grid->GetLightmaps().size(), 1u);
  // A plain file where the bundle's folder should be.
  std::FILE* blocker = std::fopen("blocked", "wb");
  ASSERT_NE(blocker, nullptr);
  std::fclose(blocker);
  LogCapture log;
  EXPECT_FALSE(grid->WriteLightmaps("blocked/terrain_LT.mob"));
  EXPECT_TRUE(log.Contains("Error Creating File: 'blocked/terrain_LT.mob' - Check Path and File Attributes!"))
      << log.Text();
}

TEST(TerrainLighting, ShadowImpostersGoToTheShadowCastingLightsOverTheTerrain) {
  // The lights outlive the grid: its imposters let go of their lights as they go.
  WorldLights lights;
  auto grid = Terrain(2, 2, Flat);
  lights.Add(kLightAmbient, 0.3f, C3DVector(0, 0, -1), kLightFlagLights | kLightFlagShadows);
  CLight* sun =
      lights.Add(kLightDirectional, 0.6f, C3DVector(1, 0, -1), kLightFlagLights | kLightFlagShadows);
  CLight* unlit = lights.Add(kLightDirectional, 0.6f, C3DVector(1, 0, -1), kLightFlagShadows);
  CLight* lamp = lights.Add(kLightDirectional, 0.6f, C3DVector(1, 0, -1), kLightFlagLights);
  CLight* far = lights.Add(kLightPoint, 1.0f, C3DVector(0, 0, -1), kLightFlagLights | kLightFlagShadows);
  far->m_Bounds = CBox(C3DVector(500, 500, -10), C3DVector(600, 600, 10));
  grid->CreateShadowImposters(&lights.m_List);
  ASSERT_EQ(grid->GetShadowImposters().size(), 2u);
  EXPECT_EQ(grid->GetShadowImposters()[1]->GetLight(), sun);
  EXPECT_EQ(sun->m_ShadowImposter, grid->GetShadowImposters()[1].get());
  EXPECT_EQ(sun->m_ShadowImposter->GetGrid(), grid.get());
  EXPECT_EQ(sun->m_ShadowImposter->GetPatchLimit(), 64u);
  EXPECT_EQ(sun->m_ShadowImposter->GetTextureSize(), 256u);
  for (CLight* none : {unlit, lamp, far}) EXPECT_EQ(none->m_ShadowImposter, nullptr);
}

TEST(TerrainLighting, FlatteningABuildingsFootprintRelightsTheGroundItShaded) {
  // A spike 8 m high at the corner (40, 50) under a sun low along +x. The
  // footprint on patch (3, 4) is levelled, which lowers the spike and the
  // patches around it: the ground downwind, which the spike used to shade,
  // relights, though flattening never touched it.
  auto grid = Terrain(8, 8, [](float c, float r) { return c == 4.0f && r == 5.0f ? 8.0f : 0.0f; });
  WorldLights lights;
  lights.Add(kLightAmbient, 0.2f);
  lights.Add(kLightDirectional, 0.6f, C3DVector(1, 0, -0.5f), kLightFlagLights | kLightFlagShadows);
  for (CRenderablePatchSquare* patch : grid->GetPatchList()) patch->ComputeVertexLight(nullptr);  // white
  const std::vector<CBox> footprint{CBox(C3DVector(32, 42, 0), C3DVector(38, 48, 0))};
  grid->MarkPatchesUnderFootprint(footprint, true, false);
  LogCapture log;
  EXPECT_FLOAT_EQ(grid->RebuildPatchesInRegion(footprint, true), 2.0f);
  auto isRelit = [](CRenderablePatchSquare* p) { return p->GetVertexLight()[4] != 0xFFFFFFFFu; };
  const struct {
    uint32_t column, row;
    bool relit;
    const char* what;
  } cases[] = {
      {3, 4, true, "the flattened patch"},
      {4, 5, true, "a levelled neighbour"},
      {6, 4, true, "downwind, in the old shadow"},
      {0, 4, false, "upwind"},
      {6, 0, false, "another row"},
  };
  for (const auto& c : cases) EXPECT_EQ(isRelit(grid->GetPatch(c.column, c.row)), c.relit) << c.what;
  uint32_t counted = 0;
  for (CRenderablePatchSquare* patch : grid->GetPatchList()) counted += isRelit(patch) ? 1 : 0;
  EXPECT_TRUE(log.Contains("Found a total of " + std::to_string(counted) +
                           " patches in shadow, with 64 total patches."))
      << log.Text();
}

TEST(TerrainLighting, AnEditRelightsTheChangedPatchesAndThoseInTheirShadow) {
  // A sun low along +x: raising a patch shades the patches downwind of it
  // (larger x) in the same row, not those upwind or in far rows.
  auto grid = Terrain(8, 8, Flat);
  WorldLights lights;
  lights.Add(kLightAmbient, 0.2f);
  lights.Add(kLightDirectional, 0.6f, C3DVector(1, 0, -0.5f), kLightFlagLights | kLightFlagShadows);
  for (CRenderablePatchSquare* patch : grid->GetPatchList()) patch->ComputeVertexLight(nullptr);  // white
  CRenderablePatchSquare* raised = grid->GetPatch(3, 4);
  ASSERT_NE(raised, nullptr);
  CBox before = raised->GetBounds();
  before.max.z += 8.0f;  // what the edit raised it to and back: its old box was taller
  PatchChangeSet changes;
  changes.Add(raised, before);
  changes.Add(raised, before);
  LogCapture log;
  const uint32_t relit = grid->RelightShadowedPatches(changes);
  auto isRelit = [](CRenderablePatchSquare* p) { return p->GetVertexLight()[4] != 0xFFFFFFFFu; };
  EXPECT_TRUE(isRelit(raised));
  EXPECT_TRUE(isRelit(grid->GetPatch(5, 4))) << "downwind";
  EXPECT_FALSE(isRelit(grid->GetPatch(0, 4))) << "upwind";
  EXPECT_FALSE(isRelit(grid->GetPatch(6, 0))) << "another row";
  uint32_t counted = 0;
  for (CRenderablePatchSquare* patch : grid->GetPatchList()) counted += isRelit(patch) ? 1 : 0;
  EXPECT_EQ(relit, counted) << "each patch once";
  EXPECT_LT(counted, 64u);
  EXPECT_TRUE(log.Contains("Found a total of " + std::to_string(counted) +
                           " patches in shadow, with 64 total patches."))
      << log.Text();
}
