// The level's render passes through the render context onto a recording
// renderer, whose call record the drawing stand-ins share: the pass order and
// clears, the viewport slices, the sky's place, the object sort, the failure
// paths and the engine-debugging keys.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../camera/CameraFixture.h"
#include "LightmapSamples.h"
#include "MeshFiles.h"
#include "MeshFixtures.h"
#include "RecordingRasterizer.h"
#include "TestSupport.h"
#include "WorldLights.h"
#include "framework/world/MessageManager.h"
#include "platform/fs/FileSystem.h"
#include "platform/input/VirtualKeys.h"
#include "render/device/Light.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/device/FogState.h"
#include "core/files/ChunkFile.h"
#include "core/files/FileUtils.h"
#include "render/device/TextureLoader.h"
#include "render/effects/ImposterSet.h"
#include "render/effects/ShadowColour.h"
#include "render/effects/ShadowSet.h"
#include "framework/level/LevelReflections.h"
#include "render/effects/lighting/LightmapRegistry.h"
#include "render/scene/LightList.h"
#include "render/scene/LevelJoints.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/MeshSection.h"
#include "render/scene/SceneLight.h"
#include "render/scene/ShadedMesh.h"
#include "render/scene/VisibilityNetwork.h"
#include "render/terrain/GroundDrawInterface.h"
#include "render/terrain/LightmapBundle.h"

namespace {

using namespace vntest;
using namespace plat::input;

namespace {
// A new instance of the mesh for the level, which deletes it.
CMeshInstance* NewInstance(CShadedMesh* mesh) {
  auto instance = std::make_unique<CMeshInstance>();
  instance->Init(mesh, nullptr, nullptr);
  return instance.release();
}
}  // namespace
using Lines = std::vector<std::string>;

constexpr uint32_t kPlay = 0x1FE;

class TestObject : public CBoundedObject {
 public:
  TestObject(std::string name, float x) : m_Name(std::move(name)) {
    m_Bounds = CBox(C3DVector(x - 0.5f, -0.5f, -0.5f), C3DVector(x + 0.5f, 0.5f, 0.5f));
    m_Flags |= kBoundedRenderable;
  }
  void Render(CRenderContext*) override { vntest::NoteCall("Render " + m_Name); }

 private:
  std::string m_Name;
};

// Writes the texture name of every triangle batch into the call record, so
// that a mesh's draw takes its place among the frame's calls; also takes
// section textures as render targets and notes them.
class NamingRecorder : public CRecordingRasterizer {
 public:
  bool SetTextureRenderTarget(CTexture* texture, uint32_t, uint32_t, bool) override {
    m_Calls->push_back(texture != nullptr ? "SetTextureRenderTarget section"
                                          : "SetTextureRenderTarget back buffer");
    return true;
  }
  void DrawPrimitives(const CTLVertex* vertices, uint32_t vertexCount, const uint16_t* indices,
                      uint32_t triangleCount, CTexture* texture, CTexture* secondTexture,
                      uint32_t reserved) override {
    CRecordingRasterizer::DrawPrimitives(vertices, vertexCount, indices, triangleCount, texture,
                                         secondTexture, reserved);
    m_Calls->push_back(std::string("Draw ") + (texture != nullptr ? texture->GetName() : "untextured"));
  }
};

// A two-sided box of 2,000 units around the origin (so that some of it is in
// view from anywhere inside), drawn with a texture of the name.
void BuildNamedBox(CShadedMesh& mesh, CTexture& texture, const char* name) {
  vntest::BuildBoxMesh(mesh,
                       CBox(C3DVector(-1000.0f, -1000.0f, -1000.0f), C3DVector(1000.0f, 1000.0f, 1000.0f)));
  const uint32_t texel = 0xFFFFFFFFu;
  texture.Create(&texel, 4, 1, 1, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u, 0, name, true);
  texture.SetFlags(0, 0, 0, true);
  mesh.m_Textures.assign(1, &texture);
  mesh.m_NumTextures = 1;
  mesh.m_Flags |= meshflags::kTexturesNotOwned;
  for (MeshFace& face : mesh.m_Faces) face.m_Material = 0;
}

class LevelRenderTest : public LevelFixture {
 protected:
  void SetUp() override {
    LevelFixture::SetUp();
    CGameLevel::ResetRenderDebugState();
    m_EnvMesh.m_FileName = "env.mesh";
    m_SkyMesh.m_FileName = "sky.mesh";
    BuildNamedBox(m_EnvMesh, m_EnvTexture, "env");
    BuildNamedBox(m_SkyMesh, m_SkyTexture, "sky");
    m_Recorder.m_SourcesUnbuffered = true;
    m_SkyMesh.m_Radius = 100.0f;
    m_Recorder.m_Calls = &m_Calls;
    vntest::g_CallRecord = &m_Calls;
    Context()->Init(&m_Recorder, nullptr);
  }
  void TearDown() override {
    CGameLevel::ResetRenderDebugState();
    LevelFixture::TearDown();
    vntest::g_CallRecord = nullptr;
  }

  // Terrain, an environment mesh, a sky, imposters, a visibility network and
  // two objects of one mesh at 5 and 3 along the view direction.
  void BuildScene() {
    AddTerrain();
    SizeOctree();
    m_Level->m_EnvironmentMeshes.push_back(NewInstance(&m_EnvMesh));
    m_Level->m_SkyInstance = NewInstance(&m_SkyMesh);
    m_Level->m_ImposterSet = std::make_unique<CImposterSet>();
    m_Level->m_VisibilityNetwork = std::make_unique<CVisibilityNetwork>();
    m_Level->m_VisibilityNetwork->Build(m_Level->m_pOctree, {});
    AddObject("far", 5.0f);
    AddObject("near", 3.0f);
  }

  TestObject* AddObject(const std::string& name, float x) {
    auto* object = new TestObject(name, x);
    object->m_RenderInstance = &m_ObjectInstance;
    m_Level->m_pOctree->Add(object, false);
    return object;
  }

  // A box standing at 4 along the view direction that casts a shadow in a
  // sun, and a shadow set of one record for it.
  TestObject* AddShadowCaster() {
    vntest::BuildBoxMesh(m_CasterMesh, CBox(C3DVector(-0.5f, -0.5f, -0.5f), C3DVector(0.5f, 0.5f, 0.5f)));
    m_CasterInstance.Init(&m_CasterMesh, nullptr, nullptr);
    m_CasterInstance.SetLocalTransform(vntest::PlacedAt(C3DVector(4.0f, 0.0f, 0.0f)));
    auto* caster = new TestObject("caster", 4.0f);
    caster->m_Flags |= kShadowCasterMask;
    caster->m_RenderInstance = &m_CasterInstance;
    m_Level->m_pOctree->Add(caster, true);
    m_Level->GetLightList()->AddLight(
        vntest::MakeSunLight(1.0f, 1.0f, 1.0f, C3DVector(0.0f, 0.0f, -1.0f), kLightFlagLights | kLightFlagShadows));
    std::vector<int32_t> counts(kShadowSizeCount, 0);
    counts[6] = 1;
    m_Level->GetShadowSet()->Init(Context(), m_Level->m_pOctree, counts, 40.0f);
    return caster;
  }

  Lines Frame(uint32_t flags = kPlay) {
    m_Recorder.Reset();
    m_Level->Render(Context(), nullptr, flags);
    return m_Calls;
  }
  // The debug lines of the last frame in that colour.
  size_t LinesOf(uint32_t colour) { return m_Recorder.CountLinesOfColour(colour); }

  static bool Has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  static long IndexOf(const Lines& lines, const std::string& line) {
    auto found = std::find(lines.begin(), lines.end(), line);
    return found == lines.end() ? -1 : found - lines.begin();
  }
  static size_t Count(const Lines& lines, const std::string& prefix) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }

  CTexture m_EnvTexture;
  CTexture m_SkyTexture;
  CShadedMesh m_EnvMesh;
  CShadedMesh m_SkyMesh;
  CShadedMesh m_ObjectMesh;
  CMeshInstance m_ObjectInstance;
  CShadedMesh m_CasterMesh;
  CMeshInstance m_CasterInstance;
  NamingRecorder m_Recorder;
  Lines m_Calls;
};

// A weather whose first wind layer blows hard along y.
class GustyWeather : public vntest::QuietWeather {
 public:
  CRenderWindLayer GetWindLayer(int32_t index) const override {
    CRenderWindLayer layer;
    if (index == 0) layer.m_Frame.RotateZ(1.5f), layer.m_U = 2.0f, layer.m_W = 0.5f;
    return layer;
  }
};

// The renderer reads the level itself: its fog state, its weather's wind
// layers and the world's game time, not a copy somebody must keep current.
TEST_F(LevelRenderTest, TheRendererReadsTheLevelsOwnEnvironment) {
  BuildScene();
  m_Level->m_LevelWeather = std::make_unique<GustyWeather>();
  Frame();
  CRenderEnvironment* environment = m_Recorder.m_Environment;
  ASSERT_EQ(environment, static_cast<CRenderEnvironment*>(m_Level));
  EXPECT_EQ(environment->GetEnvironmentFog(), m_Level->GetFogState());
  const CRenderWindLayer gust = environment->GetWindLayer(0);
  EXPECT_EQ(gust.m_U, 2.0f);
  EXPECT_EQ(gust.m_W, 0.5f);
  EXPECT_NEAR(gust.m_Frame.rows[0].y, -std::sin(1.5f), 1e-6f);
  EXPECT_EQ(environment->GetWindLayer(1).m_U, 1.0f);
  EXPECT_EQ(environment->GetGameTime(), m_World->GetTotalGameTime());
}

TEST_F(LevelRenderTest, PlayDrawsThePassesInTheirFixedOrder) {
  m_ObjectInstance.m_pSourceMesh = &m_ObjectMesh;
  BuildScene();
  const Lines expected = {
      "SetEnvironment",
      // The scene begins on the whole screen with the level's fog.
      "SetCamera depth 0.000-1.000 far 10000.0",
      "SetEnvironment",
      "SetFogColor 0x00000000",
      "BeginScene",
      "Clear depth 0xFF000000",
      "SetCamera depth 0.050-0.950 far 10000.0",
      "Draw env",
      // The sky in the far slice with its own fog, then the level's again.
      "SetCamera depth 0.950-1.000 far 1600.0",
      "SetEnvironment",
      "SetFogColor 0x00000000",
      "Draw sky",
      "SetEnvironment",
      "SetFogColor 0x00000000",
      "SetCamera depth 0.050-0.950 far 10000.0",
      "Render near",
      "Render far",
      "RenderPrecipitation",
      "EndScene",
  };
  EXPECT_EQ(Frame(), expected);
  EXPECT_EQ(Context()->m_bImpostersActive, 0);
  EXPECT_EQ(Context()->m_Flags & 1u, 1u);
}

TEST_F(LevelRenderTest, ShadowsArePreparedBeforeTheSceneOnlyWhenAsked) {
  BuildScene();
  AddShadowCaster();
  EXPECT_EQ(Count(Frame(), "SetTextureRenderTarget section"), 0u) << "not asked";
  const Lines lines = Frame(kPlay | 0x001);
  const long picture = IndexOf(lines, "SetTextureRenderTarget section");
  ASSERT_GE(picture, 0) << "the caster's shadow picture is drawn";
  EXPECT_LT(picture, IndexOf(lines, "Render caster")) << "before the scene";
  EXPECT_GT(IndexOf(lines, "SetTextureRenderTarget back buffer"), picture);
  EXPECT_EQ(Count(Frame(kPlay | 0x001), "SetTextureRenderTarget"), 0u) << "a still caster keeps its picture";
}

TEST_F(LevelRenderTest, TheTerrainPaintsTheSectionsItRemakesBeforeTheScene) {
  auto terrain = std::make_unique<CRenderablePatchGrid>(4, 0, 512, 289, 64, 64);
  const float dimensions[3] = {256, 256, 20};
  terrain->BuildPatchTreeFromLayers(nullptr, dimensions, 8, 8);
  m_Level->SetPatchGrid(std::move(terrain));
  BuildScene();
  Lines lines = Frame();
  const long first = IndexOf(lines, "SetTextureRenderTarget section");
  const long back = IndexOf(lines, "SetTextureRenderTarget back buffer");
  ASSERT_GE(first, 0);
  // Each painted section is a scene of its own that starts from a cleared target.
  const Lines painting(lines.begin() + first, lines.begin() + back + 1);
  const size_t sections = Count(painting, "SetTextureRenderTarget section");
  EXPECT_GE(sections, 1u);
  EXPECT_EQ(Count(painting, "Clear depth colour 0x00000000"), sections);
  EXPECT_EQ(Count(painting, "EndScene"), sections);
  lines = Frame();
  EXPECT_EQ(Count(lines, "SetTextureRenderTarget"), 0u) << "nothing changed, nothing painted";
}

// A ground drawer with a shadow: it notes which light it casts for and draws
// a black square, which the compositor turns into the light's shadow.
class ShadowCaster : public CGroundDrawInterface {
 public:
  explicit ShadowCaster(Lines* calls) : m_Calls(calls) { m_HasShadow = 1; }
  void DrawShadow(CRenderContext* context, void* light) override {
    m_Lights.push_back(static_cast<CLight*>(light));
    m_Calls->push_back("DrawShadow");
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    context->DrawQuad(C3DVector(100, 100, 0), C3DVector(110, 100, 0), C3DVector(110, 110, 0),
                      C3DVector(100, 110, 0), 0xFF000000u, true, nullptr, nullptr, uv);
  }
  Lines* m_Calls;
  std::vector<CLight*> m_Lights;
};

TEST_F(LevelRenderTest, TheLevelsSunCastsTheGroundShadowsOfItsDrawers) {
  auto terrain = std::make_unique<CRenderablePatchGrid>(4, 0, 512, 289, 64, 64);
  const float dimensions[3] = {256, 256, 20};
  terrain->BuildPatchTreeFromLayers(nullptr, dimensions, 8, 8);
  CRenderablePatchGrid* grid = terrain.get();
  m_Level->SetPatchGrid(std::move(terrain));
  // The level's own lights: an ambient light and a sun that casts shadows.
  CreateLevelLights(*m_Level->GetLightList());
  CLight* sun = nullptr;
  for (const CLightRecord& record : m_Level->GetLightList()->GetRecords())
    if ((record.m_pLight->m_LightFlags & kLightFlagShadows) != 0) sun = record.m_pLight;
  ASSERT_NE(sun, nullptr);
  BuildScene();
  // Over the whole ground, so that every section painted has it.
  ShadowCaster caster(&m_Calls);
  grid->ModifyTerrain(&caster, CBox(C3DVector(0, 0, 0), C3DVector(256, 256, 4)), true, true);
  const Lines lines = Frame();
  grid->RemoveGroundDrawInterface(&caster);
  ASSERT_FALSE(caster.m_Lights.empty()) << "no shadow cast in play";
  for (CLight* light : caster.m_Lights) EXPECT_EQ(light, sun);
  // Each shadow is drawn under a fog colour darker than white in every
  // channel: the multiplying blend darkens the ground by it.
  const long cast = IndexOf(lines, "DrawShadow");
  uint32_t fog = 0xFFFFFFFFu;
  for (long i = cast; i >= 0 && fog == 0xFFFFFFFFu; --i)
    if (lines[size_t(i)].rfind("SetFogColor ", 0) == 0)
      fog = uint32_t(std::stoul(lines[size_t(i)].substr(12), nullptr, 16));
  EXPECT_EQ(fog >> 24, 0xFFu);
  for (int shift : {0, 8, 16}) {
    EXPECT_LT((fog >> shift) & 0xFFu, 0xFFu) << std::hex << fog;
    EXPECT_GT((fog >> shift) & 0xFFu, 0u) << std::hex << fog;
  }
  EXPECT_EQ(lines.at(size_t(cast) + 1), "Draw untextured");
}

TEST_F(LevelRenderTest, EachPlantIsDrawnOnceAFrameThroughTheImposterSetWhenTheLevelHasOne) {
  // Plants of the environment's mesh on four patches; each frame draws them
  // once: with the terrain's visible sections, or, once they belong to the
  // level's imposter set, with the set's near objects.
  for (bool imposters : {false, true}) {
    m_Level->SetPatchGrid(nullptr);
    m_Level->m_ImposterSet.reset();
    if (imposters) m_Level->m_ImposterSet = std::make_unique<CImposterSet>();
    auto terrain = std::make_unique<CRenderablePatchGrid>(4, 0, 512, 289, 64, 64);
    const float dimensions[3] = {256, 256, 20};
    terrain->BuildPatchTreeFromLayers(nullptr, dimensions, 8, 8);
    m_Level->SetPatchGrid(std::move(terrain));
    SizeOctree();
    Frame();
    const uint32_t without = Context()->m_MeshesDrawn;
    Frame();
    const uint32_t bare = Context()->m_MeshesDrawn - without;

    std::vector<CMeshInstance*> plants;
    for (uint32_t i : {0u, 9u, 18u, 27u}) {
      CRenderablePatchSquare* patch = m_Level->GetPatchGrid()->GetPatchList()[i];
      auto plant = std::make_unique<CMeshInstance>();
      plant->Init(&m_EnvMesh, nullptr, nullptr);
      plants.push_back(patch->AddDecoration(std::move(plant), nullptr, 1)->m_Instance);
      EXPECT_EQ(plants.back()->m_ImposterIndex != -1, imposters);
    }
    const uint32_t before = Context()->m_MeshesDrawn;
    Frame();
    EXPECT_EQ(Context()->m_MeshesDrawn - before, bare + 4u)
        << (imposters ? "with" : "without") << " imposters";
    if (imposters) {
      // All four leave the set with the level's terrain.
      m_Level->SetPatchGrid(nullptr);
      for (const ImposterObjectEntry& member : m_Level->GetImposterSet()->GetObjects())
        EXPECT_EQ(member.instance, nullptr);
    }
  }
}

TEST_F(LevelRenderTest, TheRefractionBackgroundDrawsThePlantsAsTheMainViewDoes) {
  // Behind a refracting pane the plants show as the main view shows them:
  // far ones through their imposter sections only, near ones as meshes.
  const struct {
    float minDistance;
    uint32_t meshes;  // plants drawn as meshes, in each pass
  } cases[] = {{1.0e6f, 4u}, {1.0f, 0u}};
  for (const auto& c : cases) {
    m_Level->SetPatchGrid(nullptr);
    m_Level->m_ImposterSet = std::make_unique<CImposterSet>();
    m_Level->m_ImposterSet->Init(4, 4, 16, c.minDistance, 0.1f, "");
    auto terrain = std::make_unique<CRenderablePatchGrid>(4, 0, 512, 289, 64, 64);
    const float dimensions[3] = {256, 256, 20};
    terrain->BuildPatchTreeFromLayers(nullptr, dimensions, 8, 8);
    m_Level->SetPatchGrid(std::move(terrain));
    SizeOctree();
    CLevelReflections reflections(*m_Level);
    auto count = [&](auto draw) {
      const uint32_t before = Context()->m_MeshesDrawn;
      draw();
      return Context()->m_MeshesDrawn - before;
    };
    auto frame = [&] { Frame(); };
    auto background = [&] { reflections.DrawRefractionBackground(Context()); };
    count(frame);
    const uint32_t bareFrame = count(frame);
    const uint32_t bareBackground = count(background);

    // Two-metre plants on patches 3, 12, 21 and 30, 112 to 208 m ahead of
    // the camera.
    CShadedMesh plantMesh;
    vntest::BuildBoxMesh(plantMesh, CBox(C3DVector(-1, -1, 0), C3DVector(1, 1, 2)));
    for (uint32_t k = 0; k < 4; ++k) {
      CRenderablePatchSquare* patch = m_Level->GetPatchGrid()->GetPatchList()[3 + 9 * k];
      const COrientation place = vntest::PlacedAt(C3DVector(112.0f + 32.0f * float(k), 16.0f + 32.0f * float(k), 0));
      auto plant = std::make_unique<CMeshInstance>();
      plant->Init(&plantMesh, &place, nullptr);
      ASSERT_NE(patch->AddDecoration(std::move(plant), nullptr, 1)->m_Instance->m_ImposterIndex, -1);
    }
    count(frame);  // the imposter sections draw their members into their textures
    EXPECT_EQ(count(frame) - bareFrame, c.meshes) << "main view, nearest imposter " << c.minDistance;
    EXPECT_EQ(count(background) - bareBackground, c.meshes) << "refraction, nearest imposter " << c.minDistance;
    m_Level->SetPatchGrid(nullptr);
  }
}

TEST_F(LevelRenderTest, TheColourIsClearedUnlessTheSkyCoversIt) {
  const struct {
    bool sky;
    uint32_t flags;
    const char* clear;
  } cases[] = {{false, kPlay, "Clear depth colour 0xFF000000"},
               {true, kPlay, "Clear depth 0xFF000000"},
               {true, kPlay & ~0x040u, "Clear depth colour 0xFF000000"}};
  for (const auto& c : cases) {
    if (c.sky && m_Level->m_SkyInstance == nullptr) m_Level->m_SkyInstance = NewInstance(&m_SkyMesh);
    const Lines lines = Frame(c.flags);
    EXPECT_TRUE(Has(lines, c.clear)) << "sky " << c.sky << " flags " << c.flags;
    EXPECT_EQ(Has(lines, "Draw sky"), c.sky && (c.flags & 0x040) != 0);
  }
}

TEST_F(LevelRenderTest, SkyFirstDrawsItBeforeTheTerrain) {
  BuildScene();
  Lines lines = Frame();
  EXPECT_LT(IndexOf(lines, "Draw env"), IndexOf(lines, "Draw sky"));
  m_Level->m_RenderSkyFirst = 1;
  lines = Frame();
  EXPECT_LT(IndexOf(lines, "Draw sky"), IndexOf(lines, "Draw env"));
  EXPECT_TRUE(Has(lines, "SetCamera depth 0.950-1.000 far 1600.0"));
}

TEST_F(LevelRenderTest, TheSkyOfALoadedMeshReachesByItsRadiusAndMovesWithTheWorld) {
  ScopedTempDir dir;
  // The corners (+-12, +-16, +-15) lie 25 from the origin: the far plane is
  // 4 x 25 + 1200.
  const CBox box(C3DVector(-12, -16, -15), C3DVector(12, 16, 15));
  ASSERT_TRUE(WriteBoxMeshFile("sky.mesh", box));
  ASSERT_TRUE(WriteBoxMeshFile("shifted.mesh", box));
  m_Level->m_LevelText = "SkyMesh = sky.mesh\r\n";
  m_Level->LoadSkyMesh();
  ASSERT_NE(m_Level->GetSky(), nullptr);
  EXPECT_TRUE(Has(Frame(), "SetCamera depth 0.950-1.000 far 1300.0"));

  // A level moved to positive coordinates moves its sky by minus the offset.
  m_Level->m_WorldOffset.Set(-1000, 0, 0);
  m_Level->m_LevelText = "SkyMesh = shifted.mesh\r\n";
  m_Level->LoadSkyMesh();
  ASSERT_NE(m_Level->GetSky(), nullptr);
  const CShadedMesh* shifted = m_Level->GetSky()->m_pSourceMesh;
  EXPECT_FLOAT_EQ(shifted->GetBounds().min.x, 988.0f);
  EXPECT_FLOAT_EQ(shifted->GetBounds().max.x, 1012.0f);
  EXPECT_FLOAT_EQ(shifted->GetBounds().max.y, 16.0f);
}

TEST_F(LevelRenderTest, WithoutAVolumeTheSceneStillDrawsButNoObject) {
  BuildScene();
  // A network that was never built has no region to see from.
  m_Level->m_VisibilityNetwork = std::make_unique<CVisibilityNetwork>();
  const Lines lines = Frame();
  EXPECT_TRUE(Has(lines, "Draw env"));
  EXPECT_TRUE(Has(lines, "Draw sky"));
  EXPECT_EQ(Count(lines, "Render "), 0u);
}

TEST_F(LevelRenderTest, NoRendererDrawsNothingAndAFailedSceneOnlyPrepares) {
  BuildScene();
  Context()->Init(nullptr, nullptr);
  EXPECT_TRUE(Frame().empty());
  Context()->Init(&m_Recorder, nullptr);
  m_Recorder.m_BeginSceneResult = false;
  const Lines lines = Frame();
  EXPECT_TRUE(Has(lines, "BeginScene failed"));
  EXPECT_EQ(Count(lines, "Draw "), 0u);
  EXPECT_FALSE(Has(lines, "EndScene"));
  EXPECT_EQ(Context()->m_bImpostersActive, 0);
}

TEST_F(LevelRenderTest, MainViewportLeavesTheMarginsToOverlayAndSky) {
  const struct {
    float min, max;
    float mainMin, mainMax;
  } cases[] = {{0.0f, 1.0f, 0.05f, 0.95f}, {0.2f, 0.6f, 0.22f, 0.58f}, {0.5f, 0.5f, 0.5f, 0.5f}};
  for (const auto& c : cases) {
    const float in[6] = {10, 20, c.min, 300, 200, c.max};
    float out[6];
    m_Level->ComputeMainViewport(out, in);
    EXPECT_FLOAT_EQ(out[2], c.mainMin);
    EXPECT_FLOAT_EQ(out[5], c.mainMax);
    EXPECT_EQ(out[3], 300.0f);
  }
  float whole[6];
  m_Level->ComputeMainViewport(whole, nullptr);
  EXPECT_EQ(whole[3], 800.0f) << "null takes the whole screen";
  EXPECT_EQ(whole[4], 600.0f);
  EXPECT_FLOAT_EQ(whole[5], 0.95f);
}

TEST_F(LevelRenderTest, RenderOrderIsAThreeWayComparison) {
  CShadedMesh meshes[2];
  meshes[0].m_RenderSortKey = 1;
  meshes[1].m_RenderSortKey = 1;
  CShadedMesh keyed;
  keyed.m_RenderSortKey = 0;
  CMeshInstance a, b, k;
  a.m_pSourceMesh = &meshes[0];
  b.m_pSourceMesh = &meshes[1];
  k.m_pSourceMesh = &keyed;
  TestObject near("n", 3), far("f", 5), other("o", 1), low("l", 9), none("x", 0), none2("y", 0);
  near.m_RenderInstance = &a;
  far.m_RenderInstance = &a;
  other.m_RenderInstance = &b;
  low.m_RenderInstance = &k;
  const C3DVector axis(1, 0, 0);
  const int meshOrder = std::less<const CShadedMesh*>()(&meshes[0], &meshes[1]) ? -1 : 1;
  const struct {
    const CBoundedObject* a;
    const CBoundedObject* b;
    int expected;
  } cases[] = {{&near, &far, -1},          {&far, &near, 1},  {&near, &near, 0},
               {&low, &near, -1},          {&near, &low, 1},  {&near, &other, meshOrder},
               {&other, &far, -meshOrder}, {&none, &low, -1}, {&none, &none2, 0}};
  for (const auto& c : cases) EXPECT_EQ(CGameLevel::CompareRenderOrder(c.a, c.b, axis), c.expected);
  EXPECT_EQ(CGameLevel::CompareRenderOrder(&near, &far, C3DVector(-1, 0, 0)), 1) << "along the view axis";
}

TEST_F(LevelRenderTest, DebugKeysToggleTheirViews) {
  BuildScene();
  DebugSwitches::EngineDiagnostics = true;
  CMessageManager own;
  CMessageManager& messages = *CMessageManager::GetInstance();
  Key(VK_LCONTROL, true);
  Key(VK_LSHIFT, true);

  // Ctrl+Shift+F10: view on (mode 1), off, on (mode 2), off, on (mode 0).
  const struct {
    size_t tree;
    size_t red;
  } presses[] = {{0, 0}, {0, 0}, {0, 2}, {0, 0}, {1, 0}};
  for (size_t i = 0; i < std::size(presses); ++i) {
    Tap(VK_F1 + 9);
    Frame();
    // The tree's node boxes in white; each red box is twelve red edges.
    EXPECT_EQ(LinesOf(0xFFFFFFFFu) > 0, presses[i].tree > 0) << "press " << i + 1;
    EXPECT_EQ(LinesOf(0xFFFF0000u), 12 * presses[i].red) << "press " << i + 1;
  }
  Tap(VK_F1 + 9);
  Frame();

  // Ctrl+Shift+F11 toggles wireframe; the sky is drawn solid in between.
  Tap(VK_F1 + 10);
  Frame();
  EXPECT_EQ(m_Recorder.m_WireframeSwitches, (std::vector<bool>{true, false, true}));
  Tap(VK_F1 + 10);
  Frame();
  ASSERT_FALSE(m_Recorder.m_WireframeSwitches.empty());
  EXPECT_FALSE(m_Recorder.m_WireframeSwitches.back());

  // F8 copies the current view into the cull camera and back off.
  Key(VK_LCONTROL, false);
  Key(VK_LSHIFT, false);
  Context()->m_Camera = CCamera();
  Tap(VK_F1 + 7);
  // The frozen view's volumes are drawn in blue.
  auto blueLines = [this] {
    return std::count_if(m_Recorder.m_Lines.begin(), m_Recorder.m_Lines.end(),
                         [](const CRecordingRasterizer::Line& l) { return l.from.diffuse == 0xFF0000FFu; });
  };
  Lines lines = Frame();
  EXPECT_NE(std::string(messages.GetLine(0) ? messages.GetLine(0) : "").find("Cull Cam Enabled."),
            std::string::npos);
  EXPECT_GT(blueLines(), 0);
  EXPECT_TRUE(Has(lines, "Clear depth colour 0xFF000000")) << "with the cull camera on the colour is cleared";
  Tap(VK_F1 + 7);
  lines = Frame();
  EXPECT_NE(std::string(messages.GetLine(0) ? messages.GetLine(0) : "").find("Cull Cam Disabled."),
            std::string::npos);
  EXPECT_EQ(blueLines(), 0) << "no volume drawn with the cull camera off";
}

TEST_F(LevelRenderTest, DebugKeysDoNothingWithoutEngineDiagnostics) {
  BuildScene();
  Key(VK_LCONTROL, true);
  Key(VK_LSHIFT, true);
  Tap(VK_F1 + 9);
  Tap(VK_F1 + 10);
  Tap('S');
  const Lines lines = Frame();
  EXPECT_EQ(LinesOf(0xFFFFFFFFu) + LinesOf(0xFFFF0000u) + LinesOf(0xFFFFFF00u), 0u) << "no debug boxes";
  EXPECT_TRUE(m_Recorder.m_WireframeSwitches.empty());
}

TEST_F(LevelRenderTest, ShadowPicturesAreDrawnAgainWhenAsked) {
  BuildScene();
  AddShadowCaster();
  constexpr uint32_t kWithShadows = kPlay | 0x001;
  ASSERT_EQ(Count(Frame(kWithShadows), "SetTextureRenderTarget section"), 1u);
  ASSERT_EQ(Count(Frame(kWithShadows), "SetTextureRenderTarget section"), 0u);

  // A drawn caster whose shadow must be refreshed has it drawn again (at the
  // next preparation, the scene being open) and the flag cleared.
  m_CasterInstance.m_ShadowRefresh = true;
  EXPECT_EQ(Count(Frame(kWithShadows), "SetTextureRenderTarget section"), 0u);
  EXPECT_FALSE(m_CasterInstance.m_ShadowRefresh);
  EXPECT_EQ(Count(Frame(kWithShadows), "SetTextureRenderTarget section"), 1u);
  EXPECT_EQ(Count(Frame(kWithShadows), "SetTextureRenderTarget section"), 0u);

  // Ctrl+Shift+S: every frame draws every shadow again until pressed again.
  DebugSwitches::EngineDiagnostics = true;
  Key(VK_LCONTROL, true);
  Key(VK_LSHIFT, true);
  Tap('S');
  Frame(kWithShadows);
  EXPECT_EQ(Count(Frame(kWithShadows), "SetTextureRenderTarget section"), 1u);
  EXPECT_EQ(Count(Frame(kWithShadows), "SetTextureRenderTarget section"), 1u);
  Tap('S');
  Frame(kWithShadows);
  EXPECT_EQ(Count(Frame(kWithShadows), "SetTextureRenderTarget section"), 0u);
  Key(VK_LCONTROL, false);
  Key(VK_LSHIFT, false);
  DebugSwitches::EngineDiagnostics = false;
}

TEST_F(LevelRenderTest, LightDataTilesCoverTheTerrainAtTheChosenResolution) {
  // A 1000 x 600 m terrain; the bundle lands beside the terrain file (its
  // folder made when missing).
  ScopedTempDir dir;
  CRenderablePatchGrid* grid = AddTerrain(C3DVector(0, 0, 0), 100.0f, 10, 6);
  const struct {
    const char* text;
    float metres;
    const char* file;  // null: nothing is written
    int tilesX, tilesY;
  } cases[] = {
      {"ProceduralTerrain = terrain/ground.bmp", 50.0f, "terrain/ground_LT.mob", 5, 3},
      {"ProceduralTerrain = a.b.tga", 200.0f, "a.b_LT.mob", 2, 1},
      {"ProceduralTerrain = noextension", 50.0f, nullptr, 0, 0},
      {"Other = 1", 50.0f, nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    m_Level->m_LevelText = c.text;
    grid->ClearLightmaps();
    m_Level->GenerateLightData(c.metres, 4, 0, 1);
    if (c.file == nullptr) {
      EXPECT_TRUE(grid->GetLightmaps().empty()) << c.text;
      continue;
    }
    std::vector<CLightmap> maps;
    ASSERT_TRUE(LoadLightmapBundle(c.file, grid->GetBounds(), maps)) << c.text;
    ASSERT_EQ(maps.size(), size_t(c.tilesX * c.tilesY)) << c.text;
    EXPECT_EQ(maps[0].texture->GetBitmap()->GetDesc().m_Width, 4u) << c.text;
    // The last tile reaches the terrain's far corner.
    EXPECT_NEAR(maps.back().box.max.x, 1000.0f, 0.01f) << c.text;
    EXPECT_NEAR(maps.back().box.max.y, 600.0f, 0.01f) << c.text;
  }
  std::remove("a.b_LT.mob");
  m_Level->m_LevelText = cases[1].text;
  m_Level->GenerateLightData(200.0f, 4, 0, 0);
  EXPECT_FALSE(plat::fs::Exists("a.b_LT.mob")) << "no passes, no bake";
}

// The bake of the level's first mesh in two passes: the second pass sees
// every level light turned half a turn about the x axis (the sun that lit
// the box's top lights its bottom), its lightmaps follow the first pass's as
// a second set of the bundle, the lights stand as before once it is done,
// and no registry entry outlives the bake's copy of the mesh.
TEST_F(LevelRenderTest, ABakeOfTwoPassesTurnsTheLevelsLightsForTheSecond) {
  ScopedTempDir dir;
  CShadedMesh box;
  vntest::BuildBoxMesh(box, CBox(C3DVector(-2, -2, -2), C3DVector(2, 2, 2)));
  box.ComputeFaceNormals();
  ASSERT_TRUE(box.Save("site.mesh"));
  box.m_FileName = "site.mesh";
  auto instance = std::make_unique<CMeshInstance>();
  instance->Init(&box, nullptr, nullptr);
  m_Level->m_EnvironmentMeshes.push_back(instance.get());
  struct Unlist {
    std::vector<CMeshInstance*>& list;
    ~Unlist() { list.clear(); }
  } unlist{m_Level->m_EnvironmentMeshes};
  CLightList& lights = *m_Level->GetLightList();
  lights.Clear();
  vntest::AddTo(lights, vntest::MakeAmbientLight(0.2f, 0.2f, 0.2f));
  // The sun shines down onto the top, from 5000 units above.
  CSceneLight* sun = vntest::AddTo(lights, vntest::MakeSunLight(0.7f, 0.7f, 0.7f, C3DVector(0, 0, -1)));
  const COrientation before = sun->GetLocalTransform();
  CLightmapRegistry* registry = GetLightmapRegistry();
  ASSERT_NE(registry, nullptr);
  const size_t entries = registry->GetEntries().size();

  ASSERT_TRUE(m_Level->GenerateMeshLightData(0.25f, 256, 2));
  const COrientation after = sun->GetLocalTransform();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(after.rows[i].x, before.rows[i].x) << i;
    EXPECT_EQ(after.rows[i].y, before.rows[i].y) << i;
    EXPECT_EQ(after.rows[i].z, before.rows[i].z) << i;
  }
  EXPECT_EQ(after.position.z, before.position.z);
  EXPECT_EQ(registry->GetEntries().size(), entries);

  // The saved mesh carries the coordinates both sets of the bundle fit:
  // chunk 0 is the first pass's lightmap, chunk 1 the second's.
  CShadedMesh saved;
  ASSERT_TRUE(saved.Load("site.mesh", nullptr, 0, false, true, false));
  ASSERT_NE(saved.GetLightmapSet(), nullptr);
  ASSERT_EQ(saved.GetLightmapCount(), 1u);
  EXPECT_EQ(GetChunkCount("site_LtMap.mob"), 2u);
  std::unique_ptr<CTexture> maps[2];
  for (int32_t pass = 0; pass < 2; ++pass) {
    CChunkFileRef chunk;
    chunk.Set("site_LtMap.mob", pass);
    uint32_t size = 0;
    uint8_t* bytes = chunk.Read(&size);
    ASSERT_NE(bytes, nullptr) << pass;
    maps[pass].reset(CreateTextureFromBytes(chunk, bytes, size, false));
    ReleaseFileBuffer(bytes);
    ASSERT_NE(maps[pass], nullptr) << pass;
  }
  CTexture* passes[2] = {maps[0].get(), maps[1].get()};
  const C3DVector up(0, 0, 1), down(0, 0, -1);
  const uint32_t top0 = vntest::FaceLightmapColour(saved, *passes[0], up) & 0xFF;
  const uint32_t bottom0 = vntest::FaceLightmapColour(saved, *passes[0], down) & 0xFF;
  const uint32_t top1 = vntest::FaceLightmapColour(saved, *passes[1], up) & 0xFF;
  const uint32_t bottom1 = vntest::FaceLightmapColour(saved, *passes[1], down) & 0xFF;
  EXPECT_GT(top0, bottom0 + 60u) << "first pass";
  EXPECT_GT(bottom1, top1 + 60u) << "second pass";
}

// The visibility pass stamps the sections of a large piece that it finds in
// the frame it draws, before the piece itself is drawn; a frame without a
// visibility volume finds none, and the piece's sections are not drawn in it.
TEST_F(LevelRenderTest, TheVisibilityPassStampsTheSectionsItFinds) {
  BuildScene();
  CShadedMesh hall;
  hall.Init("hall", 6, 2, 0, 0, 6, 1);
  const C3DVector corners[6] = {{4, -1, -1}, {4, 1, -1}, {4, 0, 1}, {40, -1, -1}, {40, 1, -1}, {40, 0, 1}};
  for (uint32_t v = 0; v < 6; ++v) hall.m_AllPositions[v] = corners[v];
  for (uint32_t f = 0; f < 2; ++f)
    for (int c = 0; c < 3; ++c) hall.m_FaceIndices[f].m_Vertices[c] = uint16_t(3 * f + uint32_t(c));
  hall.m_SectionTable = std::make_unique<CVertexSectionTable>();
  hall.m_SectionTable->m_FirstFaces = {0, 1, 2};
  CMeshInstance instance;
  instance.Init(&hall, nullptr, nullptr);
  CMeshSection::RegisterSections(instance, *m_Level->m_pOctree);
  ASSERT_EQ(instance.m_Sections.size(), 2u);

  const uint32_t frame = Context()->GetFrameNumber();
  Frame();
  for (uint32_t k = 0; k < 2; ++k) {
    EXPECT_EQ(instance.m_Sections[k]->m_DrawnFrame, frame) << k;
    EXPECT_TRUE(instance.IsSectionDrawn(k, frame)) << k;
  }
  m_Level->m_VisibilityNetwork = std::make_unique<CVisibilityNetwork>();
  Frame();
  for (uint32_t k = 0; k < 2; ++k) {
    EXPECT_EQ(instance.m_Sections[k]->m_DrawnFrame, frame) << k;
    EXPECT_FALSE(instance.IsSectionDrawn(k, frame + 1)) << k;
  }
}

}  // namespace
