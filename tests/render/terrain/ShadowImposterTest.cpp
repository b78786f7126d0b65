// The terrain's shadow imposters: which plants get a quad and the runs of the
// patch tree, the quads' vertices as the renderer refreshes them, the
// silhouettes drawn once into the shared texture, and the runs a composited
// patch draws.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RecordingRasterizer.h"
#include "TestSupport.h"
#include "WorldLights.h"
#include "core/resources/ResourceTable.h"
#include "render/device/Light.h"
#include "render/device/LightShadowColour.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/scene/CachedLightState.h"
#include "render/scene/EnvironmentContext.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/MeshResources.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/ShadowImposter.h"
#include "tests/support/PlacedPlant.h"
#include "tests/support/PlantMeshFile.h"

using vntest::LogCapture;
using vntest::ScopedTempDir;

namespace {

// A renderer that keeps the vertex refreshes (reading the four vertices of
// each as a buffer fill does: position, normal, then the channels), the
// range draws, the render targets set and the fog colour of each mesh draw.
class QuadRenderer : public CRecordingRasterizer {
 public:
  struct Vertex {
    C3DVector position;
    float uv[2];
    // Packed with alpha in the top byte and then three equal channels for a grey, as in
    // 0xFF3F3F3F.
    uint32_t colour;
  };
  struct Range {
    CRenderableInstance* instance;
    uint32_t part, first, count;
  };
  struct MeshDraw {
    CRenderableInstance* instance;
    COrientation transform;
    uint32_t fog;
    float viewport[6];
  };

  // Goes through the source's own getters, so what lands in `refreshed` is what the imposter would
  // hand to a real buffer. The normal is fetched but not kept. Vertices are appended, so a test
  // that wants a single refresh clears the list first.
  void UpdateSourceVertices(CRenderableSource* source, uint32_t part, uint32_t first,
                            uint32_t count) override {
    for (uint32_t v = first; v < first + count; ++v) {
      Vertex vertex{};
      C3DVector normal;
      source->GetVertexPosition(part, v, &vertex.position);
      source->GetVertexNormal(part, v, &normal);
      source->GetVertexChannel(part, v, kChannelColour, &vertex.colour);
      source->GetVertexChannel(part, v, kChannelTexture0, vertex.uv);
      refreshed.push_back(vertex);
    }
  }
  void DrawSourceRange(CRenderableInstance* instance, uint32_t part, uint32_t first,
                       uint32_t count) override {
    ranges.push_back({instance, part, first, count});
  }
  // Takes the transform, fog colour and viewport at the moment of the draw, because the imposter
  // moves a plant to the origin for its silhouette and puts it back afterwards. The cast requires
  // that the instance drawn is a mesh instance, and `context` must be set before the first mesh
  // draw, as it is used without a null check.
  void DrawSource(CRenderableInstance* instance, uint32_t part) override {
    CRecordingRasterizer::DrawSource(instance, part);
    auto* mesh = static_cast<CMeshInstance*>(instance);
    MeshDraw draw{instance, mesh->GetWorldTransform(), m_FogColour, {}};
    std::copy(context->m_Viewport, context->m_Viewport + 6, draw.viewport);
    meshDraws.push_back(draw);
  }
  // One state stands for whatever texture is asked about; the argument is ignored.
  uint32_t GetTextureState(CTextureBitmap*) override { return textureState; }
  // Records the request even when it is refused. Setting a texture successfully marks it valid, so
  // the next Update finds it already drawn; a refusal leaves the state alone. Passing null, which
  // ends rendering into a texture, succeeds whatever `targetWorks` says.
  bool SetTextureRenderTarget(CTexture* texture, uint32_t, uint32_t, bool) override {
    targets.push_back(texture);
    if (texture != nullptr && !targetWorks) return false;
    if (texture != nullptr) textureState = kTextureStateValid;
    return true;
  }

  // Borrowed from the test and needed only by DrawSource.
  CRenderContext* context = nullptr;
  std::vector<Vertex> refreshed;
  std::vector<Range> ranges;
  std::vector<MeshDraw> meshDraws;
  std::vector<CTexture*> targets;
  // With no device copy the imposter draws no silhouettes, so tests that leave this default see
  // only vertex refreshes and range draws.
  uint32_t textureState = kTextureStateNoDeviceCopy;
  bool targetWorks = true;
};

// A grid of 16-unit patches (nx x ny) whose corner (0, 0) stands `peak` high
// and the rest at 0, the plant mesh of the fixtures ("plant.mesh": a face 2
// wide and 4 tall on its origin) and a sun from the west.
class ShadowImposterTest : public ::testing::Test {
 protected:
  // The resource table is set before any mesh is loaded. The sun's direction has unit length (0.36
  // + 0.64 = 1) and moves 0.6 / 0.8 = 0.75 units east for each unit it falls, which the expected
  // quad corners rely on.
  ShadowImposterTest() {
    RegisterMeshResources();
    SetResourceTable(&m_Table);
    EXPECT_TRUE(vntest::WritePlantMeshFile("plant.mesh"));
    m_Kind = vntest::MakePlantKind(0.5f, 1.0f);
    m_Kind.m_CastsShadow = true;
    m_Sun = m_Lights.Add(kLightDirectional, 1.0f, C3DVector(0.6f, 0.0f, -0.8f),
                         kLightFlagLights | kLightFlagShadows);
  }
  // The grid, with the plants on it, is released while the resource table is still set.
  ~ShadowImposterTest() override {
    m_Grid.reset();
    SetResourceTable(nullptr);
  }

  // Must run before Plant and Build, which use m_Grid unchecked. Heights belong to corners, not
  // patches, so a 4 x 4 grid takes 5 x 5 = 25 of them, and only the patch touching corner (0, 0)
  // has a raised corner.
  void MakeGrid(uint32_t nx, uint32_t ny, float peak = 0.0f) {
    m_Grid = std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 16.0f, nx, ny);
    std::vector<float> heights((nx + 1) * (ny + 1), 0.0f);
    heights[0] = peak;
    EXPECT_TRUE(m_Grid->SetCornerHeights(heights));
  }

  // A plant on the mesh (a bare instance when mesh is false) at the point
  // whose cached lighting holds the light at the weight (no entry for a
  // negative weight), listed on the patches under it.
  CTerrainDecoration* Plant(const C3DVector& at, float weight, bool mesh = true, CLight* light = nullptr) {
    CShadedMesh* shaded = nullptr;
    if (mesh) shaded = LoadPlantMesh();
    CTerrainDecoration* d = vntest::PlacePlant(*m_Grid, &m_Kind, at, 1.0f, shaded);
    if (d == nullptr) return nullptr;
    // With no mesh to give it extent, the plant is listed through a box shrunk to its own point.
    if (!mesh) m_Grid->ModifyTerrain(d->GetGDI(), CBox(at, at), false, false);
    // A plant whose flag is 0 gets no quad, so it is set here for every plant and a test clears it
    // where it wants the refusal.
    d->GetGDI()->m_HasShadow = 1;
    // The cast on the next line depends on this call having made a cached light state.
    d->m_Instance->InitLightState(true, 0.05f, 1.0f, true);
    auto* state = static_cast<CCachedLightState*>(d->m_Instance->m_pLightState);
    // Whatever entries are there are dropped, so the weight under test is the only one the
    // imposter can find.
    state->m_Entries.clear();
    // A weight of 0 still makes an entry, while a negative one leaves the list empty. These are
    // two separate ways for a plant to count as unlit.
    if (weight >= 0.0f) {
      auto entry = std::make_unique<CLightShadowState>();
      entry->m_pLight = light != nullptr ? light : m_Sun;
      entry->m_Weight = weight;
      state->m_Entries.push_back(std::move(entry));
    }
    return d;
  }
  // Loads the mesh on first use through a probe instance and returns the same pointer afterwards,
  // so plants share one mesh and the imposter finds one unique mesh among them. The probe stays in
  // m_Probes, so an instance goes on using the mesh for the whole test.
  CShadedMesh* LoadPlantMesh() {
    if (m_Mesh == nullptr) {
      auto probe = std::make_unique<CMeshInstance>();
      EXPECT_TRUE(probe->InitFromMeshName("plant.mesh", nullptr, nullptr));
      m_Mesh = probe->m_pSourceMesh;
      m_Probes.push_back(std::move(probe));
    }
    return m_Mesh;
  }
  // Plants are gathered in the constructor, so their lighting and flags must be set before this
  // call. A node with at most `patchLimit` leaves gathers for everything under it: with 64, a 4 x
  // 4 grid gathers at its root. The last argument, 256, is the texture's side in texels.
  std::unique_ptr<CShadowImposter> Build(CLight* light = nullptr, uint32_t patchLimit = 64) {
    return std::make_unique<CShadowImposter>(m_Grid.get(), light != nullptr ? light : m_Sun, patchLimit, 256);
  }
  // Gives the indices of the plant's quads, or an empty list when it has none.
  static std::vector<uint32_t> QuadsOf(const CShadowImposter& imposter, CTerrainDecoration* d) {
    std::vector<uint32_t> found;
    imposter.FindObjectQuads(d->GetGDI(), found);
    return found;
  }

  // Members are destroyed in reverse order, so the grid and the probes go before the kind, the
  // lights and the table declared above them.
  ScopedTempDir m_Dir;
  CResourceTable m_Table;
  vntest::WorldLights m_Lights;
  CLight* m_Sun = nullptr;
  CTerrainDecorationInfo m_Kind;
  // Not owned; it is read from the probe that loaded it.
  CShadedMesh* m_Mesh = nullptr;
  std::vector<std::unique_ptr<CMeshInstance>> m_Probes;
  std::unique_ptr<CRenderablePatchGrid> m_Grid;
};

// Each of the four refused plants fails for a different reason: zero weight, no entry for the
// light, its shadow flag off, or no cached light state at all.
TEST_F(ShadowImposterTest, OnlyShadowCastingPlantsLitByTheLightGetAQuadWhichTakesOverTheirShadow) {
  MakeGrid(4, 4);
  CTerrainDecoration* lit = Plant(C3DVector(8, 8, 0), 1.0f);
  CTerrainDecoration* unweighted = Plant(C3DVector(24, 8, 0), 0.0f);
  CTerrainDecoration* unknown = Plant(C3DVector(40, 8, 0), -1.0f);
  CTerrainDecoration* shadeless = Plant(C3DVector(56, 8, 0), 1.0f);
  shadeless->GetGDI()->m_HasShadow = 0;
  CTerrainDecoration* cacheless = Plant(C3DVector(8, 40, 0), 1.0f);
  // Replaces the cached state that Plant made, so there are no entries to search.
  cacheless->m_Instance->InitLightState(false, 0.0f, 0.0f, true);
  CTerrainDecoration* second = Plant(C3DVector(40, 40, 0), 0.5f);

  // Opened before Build because the constructor writes the messages.
  LogCapture log;
  auto imposter = Build();
  EXPECT_TRUE(log.Contains("CShadowImposter: Creating 2 quads.\n")) << log.Text();
  EXPECT_TRUE(log.Contains("CShadowImposter: Found 1 unique meshes.\n")) << log.Text();
  EXPECT_FALSE(log.Contains("Maximum number of Quads")) << log.Text();
  // Quad numbers follow the order of gathering and skip refused plants, so the second accepted
  // plant is quad 1.
  EXPECT_EQ(QuadsOf(*imposter, lit), std::vector<uint32_t>{0});
  EXPECT_EQ(QuadsOf(*imposter, second), std::vector<uint32_t>{1});
  for (CTerrainDecoration* none : {unweighted, unknown, shadeless, cacheless})
    EXPECT_TRUE(QuadsOf(*imposter, none).empty());
  // The imposter draws the shadows of its plants now; the others keep theirs.
  EXPECT_EQ(lit->GetGDI()->m_HasShadow, 0);
  EXPECT_EQ(second->GetGDI()->m_HasShadow, 0);
  EXPECT_EQ(unweighted->GetGDI()->m_HasShadow, 1);
  EXPECT_EQ(unknown->GetGDI()->m_HasShadow, 1);
  // Sixteen patches gather at the root, which holds the one run.
  const std::vector<ShadowImposterRun>& runs = m_Grid->GetRoot()->m_ShadowRuns;
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].imposter, imposter.get());
  EXPECT_EQ(runs[0].first, 0u);
  // A run counts quads, while the range draws count triangles, two for each quad.
  EXPECT_EQ(runs[0].count, 2u);
  // Each quad has four vertices of its own and two triangles: 2 quads give 8 and 4.
  EXPECT_EQ(imposter->m_VertexCount, 8u);
  EXPECT_EQ(imposter->m_TriangleCount, 4u);
  EXPECT_EQ(imposter->m_SourceFlags & 0x44u, 0x44u);

  // A second shadow light finds the plants taken.
  CLight* moon = m_Lights.Add(kLightDirectional, 0.5f, C3DVector(-0.6f, 0.0f, -0.8f),
                              kLightFlagLights | kLightFlagShadows);
  // All three plants get full weight for the moon, so weight cannot explain a refusal. Only
  // `unweighted` still has its shadow flag, since the first imposter cleared it on the other two.
  for (CTerrainDecoration* d : {lit, second, unweighted}) {
    auto* state = static_cast<CCachedLightState*>(d->m_Instance->m_pLightState);
    auto entry = std::make_unique<CLightShadowState>();
    entry->m_pLight = moon;
    entry->m_Weight = 1.0f;
    state->m_Entries.push_back(std::move(entry));
  }
  auto other = Build(moon);
  ASSERT_EQ(other->GetQuads().size(), 1u);
  EXPECT_EQ(other->GetQuads()[0], unweighted->GetGDI());
}

// Runs one set of plants through three builds: one below the limit, exactly at it and one above.
// The warning already comes when the last quad is used, not only when a plant is turned away.
TEST_F(ShadowImposterTest, GatheringStopsAtTheQuadLimitWithAWarningOnlyWhenItIsReached) {
  // Bare instances keep 16,385 plants cheap.
  MakeGrid(2, 2);
  // Deals the plants round the four patch centres: i = 5 goes to (24, 8), as 5 % 2 is 1 and 5 / 2
  // % 2 is 0.
  for (uint32_t i = 0; i < kMaxShadowQuads + 1; ++i)
    ASSERT_NE(Plant(C3DVector(8.0f + 16.0f * float(i % 2), 8.0f + 16.0f * float(i / 2 % 2), 0), 1.0f, false),
              nullptr);
  // The records, once placed (a patch's slots move as they grow).
  std::vector<CTerrainDecoration*> plants;
  for (CRenderablePatchSquare* patch : m_Grid->GetPatchList())
    for (CTerrainDecoration& d : patch->GetDecorations())
      if (d.m_Instance != nullptr) plants.push_back(&d);
  ASSERT_EQ(plants.size(), kMaxShadowQuads + 1);
  const struct {
    uint32_t lit;
    uint32_t quads;
    bool warning;
  } cases[] = {{kMaxShadowQuads - 1, kMaxShadowQuads - 1, false},
               {kMaxShadowQuads, kMaxShadowQuads, true},
               {kMaxShadowQuads + 1, kMaxShadowQuads, true}};
  for (const auto& c : cases) {
    for (uint32_t i = 0; i < plants.size(); ++i) {
      // The build before this one cleared the flag on the plants it took, so each case hands it
      // back first.
      plants[i]->GetGDI()->m_HasShadow = 1;
      auto* state = static_cast<CCachedLightState*>(plants[i]->m_Instance->m_pLightState);
      // Entry 0 exists because every plant was placed with a weight of 1.
      state->m_Entries[0]->m_Weight = i < c.lit ? 1.0f : 0.0f;
    }
    // Each case starts with no run on the root left by the case before.
    m_Grid->GetRoot()->m_ShadowRuns.clear();
    LogCapture log;
    auto imposter = Build();
    EXPECT_EQ(imposter->GetQuads().size(), c.quads) << c.lit;
    EXPECT_TRUE(log.Contains("CShadowImposter: Creating " + std::to_string(c.quads) + " quads.\n")) << c.lit;
    EXPECT_EQ(log.Contains("CShadowImposter: Warning - Maximum number of Quads Used!\n"), c.warning) << c.lit;
    // Every plant gathered once; the one past the limit gets no quad and
    // keeps its own shadow.
    uint32_t kept = 0;
    // Counts the plants that still have their own shadow. At one below the limit two are left,
    // both unlit; in the other two cases one is left.
    for (CTerrainDecoration* plant : plants) kept += plant->GetGDI()->m_HasShadow;
    EXPECT_EQ(kept, uint32_t(plants.size()) - c.quads) << c.lit;
  }
}

// Changes plants one at a time and checks the four vertices that each Update sends for the quad
// concerned.
TEST_F(ShadowImposterTest, RefreshedQuadsLieAlongTheLightAtTheirOwnLevelInTheirPlantsGrey) {
  // A terrain peak of 8; two quads: quad 0 at the top of the terrain's
  // height range, quad 1 half way down.
  MakeGrid(4, 4, 8.0f);
  CTerrainDecoration* first = Plant(C3DVector(24, 24, 0), 1.0f);
  CTerrainDecoration* other = Plant(C3DVector(40, 40, 0), 0.5f);
  QuadRenderer renderer;
  SetRasterizer(&renderer);
  auto imposter = Build();
  // The quads' levels span the terrain's box (the patches' curved surface
  // dips a little below 0 beside the peak).
  const CBox& terrain = m_Grid->GetRoot()->GetBox();
  EXPECT_EQ(imposter->GetTopHeight(), terrain.max.z);
  EXPECT_EQ(imposter->GetBottomHeight(), terrain.min.z);
  EXPECT_GE(terrain.max.z, 8.0f);
  // The height range is divided by the number of quads, and quad q lies q steps below the top. For
  // a range of 0 to 8 and two quads the levels would be 8 and 4.
  EXPECT_FLOAT_EQ(imposter->GetHeightStep(), (terrain.max.z - terrain.min.z) / 2.0f);
  const ShadowMeshView& view = imposter->GetMeshRecords().at(0).views.at(0);

  // The cases build on each other and must keep their order: each change stays in force, and the
  // removal comes last because it takes away the first plant's quad. The grey is opacity times
  // weight: 0.5 x 0.5 x 255 = 63.75, cut to 63, which is 0x3F.
  const struct {
    const char* what;
    std::function<void()> change;
    CTerrainDecoration* plant;
    bool removed;
    // Corners 0 to 3 in x and y (for a quad that is not collapsed).
    float x[4], y[4];
    uint32_t colour;
  } cases[] = {
      // The face's box, 2 x 2 x 4 at (24, 24), seen along (0.6, 0, -0.8): its
      // silhouette's top lands 4 units east of its base, at the quad's level.
      {"a standing plant", [] {}, first, false, {23, 28, 28, 23}, {25, 25, 23, 23}, 0xFFFFFFFFu},
      {"half its opacity at weight 0.5",
       [&] { other->m_Instance->SetOpacityRecursive(0.5f, true); },
       other,
       false,
       {39, 44, 44, 39},
       {41, 41, 39, 39},
       0xFF3F3F3Fu},
      {"a cleared plant",
       [&] { first->m_Instance->SetVisible(false, true); },
       first,
       false,
       {23, 28, 28, 23},
       {25, 25, 23, 23},
       0xFF000000u},
      {"a removed plant",
       [&] { imposter->RemoveObjectQuads(first->GetGDI()); },
       first,
       true,
       {},
       {},
       0xFF000000u},
  };
  for (const auto& c : cases) {
    c.change();
    // Only queues the plant's quads; the vertices are sent by the next Update.
    imposter->AddObjectQuads(c.plant->GetGDI());
    const uint32_t q = c.plant == first ? 0u : 1u;
    // A removed plant has no quad left to find: it was queued as it went.
    EXPECT_EQ(imposter->GetPendingQuads(), std::vector<uint32_t>{q}) << c.what;
    renderer.refreshed.clear();
    // Without a context only the queued quads are sent; no silhouette is drawn.
    imposter->Update(nullptr);
    EXPECT_TRUE(imposter->GetPendingQuads().empty());
    ASSERT_EQ(renderer.refreshed.size(), 4u) << c.what;
    const float level = imposter->GetTopHeight() - float(q) * imposter->GetHeightStep();
    for (uint32_t k = 0; k < 4; ++k) {
      const QuadRenderer::Vertex& v = renderer.refreshed[k];
      EXPECT_EQ(v.colour, c.colour) << c.what << " corner " << k;
      // A removed quad keeps its four vertices but has them all at one point, so it covers no area
      // and the quads after it keep their numbers.
      if (c.removed) {
        EXPECT_EQ(v.position, C3DVector(0, 0, 0)) << c.what;
        EXPECT_EQ(v.uv[0], 1.0f) << c.what;
        EXPECT_EQ(v.uv[1], 1.0f) << c.what;
        continue;
      }
      EXPECT_NEAR(v.position.x, c.x[k], 1e-4f) << c.what << " corner " << k;
      EXPECT_NEAR(v.position.y, c.y[k], 1e-4f) << c.what << " corner " << k;
      EXPECT_NEAR(v.position.z, level, 1e-5f) << c.what << " corner " << k;
      // The texture's vertical axis runs along the light: corners 0 and 3 are the plant's base in
      // the west, corners 1 and 2 its top in the east. The horizontal axis runs across it, with
      // the left edge at the larger y.
      EXPECT_EQ(v.uv[0], k <= 1 ? view.uLeft : view.uRight) << c.what;
      EXPECT_EQ(v.uv[1], k == 0 || k == 3 ? view.vBottom : view.vTop) << c.what;
    }
  }
  // The quad count never shrinks.
  EXPECT_EQ(imposter->GetQuads().size(), 2u);
  EXPECT_EQ(imposter->m_VertexCount, 8u);
  // The renderer lives on this test's stack, so the global pointer is cleared before it goes.
  SetRasterizer(nullptr);
}

// A direction with no fall in z never reaches a level plane, so there is no finite shadow to lay
// out.
TEST_F(ShadowImposterTest, ALightAlongTheGroundCollapsesItsQuadsAtTheOrigin) {
  MakeGrid(2, 2);
  CLight* dusk = m_Lights.Add(kLightDirectional, 1.0f, C3DVector(1.0f, 0.0f, 0.0f),
                              kLightFlagLights | kLightFlagShadows);
  // The plant's entry must name the same light as the build, or it would get no quad at all.
  Plant(C3DVector(8, 8, 0), 1.0f, true, dusk);
  auto imposter = Build(dusk);
  ASSERT_EQ(imposter->GetQuads().size(), 1u);
  for (uint32_t v = 0; v < 4; ++v) {
    // Starts away from the expected origin, so the check fails if the getter writes nothing.
    C3DVector corner(1, 1, 1);
    imposter->GetVertexPosition(0, v, &corner);
    EXPECT_EQ(corner, C3DVector(0, 0, 0)) << v;
  }
}

TEST_F(ShadowImposterTest, EachMeshHasOneSilhouetteCellAndTheTextureItsFormat) {
  // A second mesh, twice as tall: its own record and cell.
  ASSERT_TRUE(vntest::WritePlantMeshFile("tall.mesh", 8.0f, "tall"));
  MakeGrid(4, 4);
  Plant(C3DVector(8, 8, 0), 1.0f);
  CTerrainDecoration* high = Plant(C3DVector(24, 8, 0), 1.0f);
  COrientation place;
  place.SetIdentity();
  place.position = C3DVector(24, 8, 0);
  // Changes the mesh of a plant already placed. With the third plant back on the first mesh, three
  // quads share two records.
  ASSERT_TRUE(high->m_Instance->InitFromMeshName("tall.mesh", &place, nullptr));
  Plant(C3DVector(40, 8, 0), 1.0f);
  LogCapture log;
  auto imposter = Build();
  EXPECT_TRUE(log.Contains("CShadowImposter: Found 2 unique meshes.\n")) << log.Text();
  // A copy, so that the records can be swapped below without touching the imposter's own.
  std::vector<ShadowMeshRecord> records = imposter->GetMeshRecords();
  ASSERT_EQ(records.size(), 2u);
  for (const ShadowMeshRecord& record : records) {
    // The representative is the first quad of the mesh.
    const std::vector<CDecorationGDI*>& quads = imposter->GetQuads();
    ASSERT_LT(record.representative, quads.size());
    EXPECT_EQ(quads[record.representative]->GetMeshInstance()->m_pSourceMesh, record.mesh);
    // No earlier quad may use the same mesh, or the representative would not be the first.
    for (uint32_t q = 0; q < record.representative; ++q)
      EXPECT_NE(quads[q]->GetMeshInstance()->m_pSourceMesh, record.mesh);
    ASSERT_EQ(record.views.size(), 1u);
    const ShadowMeshView& view = record.views[0];
    EXPECT_EQ(view.pixelBox.min.z, 0.0f);
    EXPECT_EQ(view.pixelBox.max.z, 1.0f);
    EXPECT_GT(view.pixelBox.max.x, view.pixelBox.min.x + 1.0f);
    EXPECT_LE(view.pixelBox.max.x, 256.0f);
    EXPECT_LE(view.pixelBox.max.y, 256.0f);
    // Texture coordinates point at texel centres, and the box's max is exclusive. A cell from 0 to
    // 64 runs from 0.5 / 256 to 63.5 / 256, so a quad's edge samples the cell's outermost texel
    // and not the border with its neighbour.
    EXPECT_EQ(view.uLeft, (view.pixelBox.min.x + 0.5f) / 256.0f);
    EXPECT_EQ(view.vTop, (view.pixelBox.min.y + 0.5f) / 256.0f);
    EXPECT_EQ(view.uRight, (view.pixelBox.max.x - 1.0f + 0.5f) / 256.0f);
    EXPECT_EQ(view.vBottom, (view.pixelBox.max.y - 1.0f + 0.5f) / 256.0f);
    // The representative was laid out at the origin and put back.
    EXPECT_EQ(view.lightFrame.position.x, 0.0f);
  }
  // The taller silhouette takes the taller cell.
  if (records[0].mesh != m_Mesh) std::swap(records[0], records[1]);
  const float h0 = records[0].views[0].pixelBox.max.y - records[0].views[0].pixelBox.min.y;
  const float w0 = records[0].views[0].pixelBox.max.x - records[0].views[0].pixelBox.min.x;
  const float h1 = records[1].views[0].pixelBox.max.y - records[1].views[0].pixelBox.min.y;
  const float w1 = records[1].views[0].pixelBox.max.x - records[1].views[0].pixelBox.min.x;
  // Compares the longer sides, so the check holds whichever way a silhouette lies in its cell.
  EXPECT_GT(std::max(h1, w1), std::max(h0, w0));
  EXPECT_EQ(high->m_Instance->GetWorldTransform().position, C3DVector(24, 8, 0));

  CTexture* texture = imposter->GetShadowTexture();
  ASSERT_NE(texture, nullptr);
  EXPECT_STREQ(texture->GetName(), "ShadowImposter");
  EXPECT_EQ(texture->GetFlags() & 0x1u, 0x1u);
  // Texels of less coverage than this are not drawn.
  EXPECT_EQ(texture->GetRenderWord() & 0xFFu, 0x40u);
  // The section and its material must both lead to the shared texture.
  EXPECT_EQ(imposter->GetSectionTexture(0), texture);
  EXPECT_EQ(imposter->GetSectionMaterial(0)->m_Texture, texture);
}

// Runs Update through the texture states that must draw nothing and then the one that must draw.
TEST_F(ShadowImposterTest, SilhouettesAreDrawnInPureFogOnceTheDeviceTextureIsFresh) {
  MakeGrid(4, 4);
  CTerrainDecoration* plant = Plant(C3DVector(24, 24, 0), 1.0f);
  QuadRenderer renderer;
  SetRasterizer(&renderer);
  auto imposter = Build();
  CEnvironmentContext level;
  CRenderContext context;
  context.Init(&renderer, &level);
  renderer.context = &context;
  CCamera camera;
  camera.m_Orientation.position = C3DVector(1, 2, 3);
  const float screen[6] = {0, 0, 0, 800, 600, 1};
  context.SetCamera(camera, screen);
  // Marks the plant's mesh source as having device buffers.
  plant->m_Instance->m_pSource->m_VertexBufferEntry = 0;
  const COrientation standing = plant->m_Instance->GetWorldTransform();

  // The fresh texture comes last: its draw is the one examined after the loop, and success turns
  // the state to valid.
  const struct {
    const char* what;
    uint32_t state;
    bool targetWorks;
    size_t draws;
  } cases[] = {
      {"no device texture", kTextureStateNoDeviceCopy, true, 0},
      {"the texture already drawn", kTextureStateValid, true, 0},
      {"the render target refused", kTextureStateNotProduced, false, 0},
      {"a fresh device texture", kTextureStateNotProduced, true, 1},
  };
  for (const auto& c : cases) {
    // Set again for each case, because a successful render target changes it.
    renderer.textureState = c.state;
    renderer.targetWorks = c.targetWorks;
    renderer.meshDraws.clear();
    imposter->Update(&context);
    EXPECT_EQ(renderer.meshDraws.size(), c.draws) << c.what;
    // A refused target leaves the texture waiting for the next frame.
    if (!c.targetWorks) {
      EXPECT_EQ(renderer.textureState, kTextureStateNotProduced);
    }
  }
  ASSERT_EQ(renderer.meshDraws.size(), 1u);
  const QuadRenderer::MeshDraw& draw = renderer.meshDraws[0];
  EXPECT_EQ(draw.instance, plant->m_Instance);
  // Drawn at the origin, in the sun's shadow colour: 0.8 x 0.75 = 0.6 of
  // white, 153.
  EXPECT_EQ(draw.transform.position, C3DVector(0, 0, 0));
  float r, g, b;
  GetLightShadowColour(r, g, b, *m_Sun);
  EXPECT_NEAR(r, 0.6f, 1e-5f);
  EXPECT_EQ(draw.fog, 0xFF999999u);
  // The viewport during the draw is the mesh's own cell, so the silhouette cannot spill into
  // another one.
  const ShadowMeshView& view = imposter->GetMeshRecords()[0].views[0];
  EXPECT_EQ(draw.viewport[0], view.pixelBox.min.x);
  EXPECT_EQ(draw.viewport[1], view.pixelBox.min.y);
  EXPECT_EQ(draw.viewport[3], view.pixelBox.max.x);
  EXPECT_EQ(draw.viewport[4], view.pixelBox.max.y);
  // Into the texture and back; the level's environment and camera return.
  ASSERT_GE(renderer.targets.size(), 2u);
  // Counted from the end, because the refused case has left entries in the list too.
  EXPECT_EQ(renderer.targets[renderer.targets.size() - 2], imposter->GetShadowTexture());
  EXPECT_EQ(renderer.targets.back(), nullptr);
  EXPECT_EQ(context.GetEnvironment(), &level);
  EXPECT_EQ(context.GetCamera().m_Orientation.position, C3DVector(1, 2, 3));
  EXPECT_EQ(context.m_Viewport[3], 800.0f);
  // The plants stand where they stood, shown as before.
  EXPECT_EQ(plant->m_Instance->GetWorldTransform().position, standing.position);
  EXPECT_EQ(plant->m_Instance->m_bHidden, 0);
  // One render over four updates: the refused attempt does not count.
  EXPECT_EQ(imposter->GetSilhouetteRenders(), 1u);
  SetRasterizer(nullptr);
}

// Checks how a patch finds its run by climbing from its leaf, and that the climb ends at the node
// whose size is within the limit.
TEST_F(ShadowImposterTest, APatchDrawsTheRunOfTheNodeThatGatheredItsPlants) {
  // 16 x 16 patches: the root (256) and its quarters (64 each) are split no
  // further than the limit; the quarters gather. Plants in quarter 0 only.
  MakeGrid(16, 16);
  CPatchNode* root = m_Grid->GetRoot();
  auto* quarter0 = static_cast<CPatchNode*>(root->GetChild(0));
  ASSERT_NE(quarter0, nullptr);
  ASSERT_FALSE(quarter0->IsLeaf());
  ASSERT_EQ(quarter0->GetNumLeafs(), 64);
  // The middle of the quarter, so that the second plant, 4 units further east, is still inside it.
  const C3DVector inside = (quarter0->GetBox().min + quarter0->GetBox().max) * 0.5f;
  Plant(C3DVector(inside.x, inside.y, 0), 1.0f);
  Plant(C3DVector(inside.x + 4, inside.y, 0), 1.0f);
  QuadRenderer renderer;
  SetRasterizer(&renderer);
  auto imposter = Build();
  ASSERT_EQ(imposter->GetQuads().size(), 2u);
  ASSERT_EQ(quarter0->m_ShadowRuns.size(), 1u);
  // The root is too large to gather but still holds a run, which covers the quads of all its
  // quarters.
  ASSERT_EQ(root->m_ShadowRuns.size(), 1u);
  CRenderContext context;
  context.Init(&renderer, nullptr);
  context.BeginScene(nullptr, nullptr, true);

  auto* emptyQuarter = static_cast<CPatchNode*>(root->GetChild(3));
  CPatchChild* leafOfQuarter0 = quarter0->GetLeaves()[5];
  CPatchChild* leafOfEmpty = emptyQuarter->GetLeaves()[5];
  // The expected counts are triangles: 2 quads x 2 = 4.
  const struct {
    const char* what;
    CPatchChild* node;
    bool buffered;
    bool drawn;
    uint32_t first, count;
  } cases[] = {
      {"a leaf draws its quarter's run", leafOfQuarter0, true, true, 0, 4},
      {"the gathering quarter itself", quarter0, true, true, 0, 4},
      {"the root draws every quad", root, true, true, 0, 4},
      {"a quarter of limit size without plants", emptyQuarter, true, false, 0, 0},
      {"a leaf under it climbs no higher", leafOfEmpty, true, false, 0, 0},
      {"no device buffers yet", leafOfQuarter0, false, false, 0, 0},
  };
  for (const auto& c : cases) {
    // The only difference between the first case and the last is this entry, so the missing
    // buffers alone stop the draw.
    imposter->m_VertexBufferEntry = c.buffered ? 0 : kSourceNotBuffered;
    renderer.ranges.clear();
    imposter->DrawForPatch(c.node, &context);
    ASSERT_EQ(renderer.ranges.size(), c.drawn ? 1u : 0u) << c.what;
    if (!c.drawn) continue;
    EXPECT_EQ(renderer.ranges[0].instance, static_cast<CRenderableInstance*>(imposter.get())) << c.what;
    EXPECT_EQ(renderer.ranges[0].part, 0u);
    EXPECT_EQ(renderer.ranges[0].first, c.first) << c.what;
    EXPECT_EQ(renderer.ranges[0].count, c.count) << c.what;
  }
  // Entry 0 was set by hand and not given out by a renderer, so it is withdrawn before the
  // imposter is destroyed.
  imposter->m_VertexBufferEntry = kSourceNotBuffered;
  SetRasterizer(nullptr);
}

// The only plant has weight 0, so the imposter is built with nothing in it and must still accept
// Update and DrawForPatch.
TEST_F(ShadowImposterTest, WithoutQuadsNothingIsDrawnOrSent) {
  MakeGrid(4, 4);
  Plant(C3DVector(8, 8, 0), 0.0f);
  QuadRenderer renderer;
  SetRasterizer(&renderer);
  LogCapture log;
  auto imposter = Build();
  EXPECT_TRUE(log.Contains("CShadowImposter: Creating 0 quads.\n")) << log.Text();
  // With no quads to divide the height range among, the step is 0.
  EXPECT_EQ(imposter->GetHeightStep(), 0.0f);
  EXPECT_TRUE(m_Grid->GetRoot()->m_ShadowRuns.empty());
  CRenderContext context;
  context.Init(&renderer, nullptr);
  context.BeginScene(nullptr, nullptr, true);
  // Pretends the buffers exist, so that only the lack of quads can explain why nothing is drawn.
  imposter->m_VertexBufferEntry = 0;
  imposter->Update(&context);
  imposter->DrawForPatch(m_Grid->GetRoot(), &context);
  imposter->DrawForPatch(m_Grid->GetRoot()->GetLeaves()[0], &context);
  EXPECT_TRUE(renderer.ranges.empty());
  EXPECT_TRUE(renderer.refreshed.empty());
  imposter->m_VertexBufferEntry = kSourceNotBuffered;
  SetRasterizer(nullptr);
}

// Covers the links the grid keeps between a light, its imposter and the runs in the patch tree,
// through creation, a second creation and clearing.
TEST_F(ShadowImposterTest, TheTerrainGivesEachShadowLightAnImposterThatForgetsItsLightWhenGone) {
  MakeGrid(4, 4);
  Plant(C3DVector(8, 8, 0), 1.0f);
  m_Grid->CreateShadowImposters(&m_Lights.m_List);
  ASSERT_EQ(m_Grid->GetShadowImposters().size(), 1u);
  // The light points at an imposter that the grid owns, so the pointer must be reset when the
  // imposter goes.
  EXPECT_EQ(m_Sun->m_ShadowImposter, m_Grid->GetShadowImposters()[0].get());
  // Made again: the old imposter's runs go with it.
  m_Grid->CreateShadowImposters(&m_Lights.m_List);
  ASSERT_EQ(m_Grid->GetShadowImposters().size(), 1u);
  // A run exists only if the plant got a quad again, so dropping the first imposter must have
  // given the plant back its shadow flag.
  ASSERT_EQ(m_Grid->GetRoot()->m_ShadowRuns.size(), 1u);
  EXPECT_EQ(m_Grid->GetRoot()->m_ShadowRuns[0].imposter, m_Grid->GetShadowImposters()[0].get());
  m_Grid->ClearShadowImposters();
  EXPECT_EQ(m_Sun->m_ShadowImposter, nullptr);
  EXPECT_TRUE(m_Grid->GetRoot()->m_ShadowRuns.empty());
}

}  // namespace
