// The level's render passes through the render context onto a recording
// renderer, whose call record the drawing stand-ins share: the pass order and
// clears, the viewport slices, the sky's place, the object sort, the failure
// paths and the engine-debugging keys.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../camera/CameraFixture.h"
#include "RecordingRasterizer.h"
#include "framework/world/MessageManager.h"
#include "platform/input/VirtualKeys.h"
#include "render/effects/LevelEffectsStandIn.h"
#include "render/effects/LevelPassesStandIn.h"
#include "render/scene/LevelSceneStandIn.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/ScenePassesStandIn.h"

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
  void Render(CRenderContext*) override { LogStandInCall("Render " + m_Name); }

 private:
  std::string m_Name;
};

// Also takes section textures as render targets and notes them.
class CTargetRecorder : public CRecordingRasterizer {
 public:
  bool SetTextureRenderTarget(CTexture* texture, uint32_t, uint32_t, bool) override {
    m_Calls->push_back(texture != nullptr ? "SetTextureRenderTarget section"
                                          : "SetTextureRenderTarget back buffer");
    return true;
  }
};

class LevelRenderTest : public LevelFixture {
 protected:
  void SetUp() override {
    LevelFixture::SetUp();
    CGameLevel::ResetRenderDebugState();
    m_EnvMesh.m_FileName = "env.mesh";
    m_SkyMesh.m_FileName = "sky.mesh";
    GetShadedMeshData(&m_SkyMesh).m_Radius = 100.0f;
    m_Recorder.m_Calls = &m_Calls;
    SetStandInLog(&m_Calls);
    Context()->Init(&m_Recorder, nullptr);
  }
  void TearDown() override {
    CGameLevel::ResetRenderDebugState();
    LevelFixture::TearDown();
    SetStandInLog(nullptr);
    ForgetShadedMeshData(&m_EnvMesh);
    ForgetShadedMeshData(&m_SkyMesh);
    ForgetShadedMeshData(&m_ObjectMesh);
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
    AddObject("far", 5.0f);
    AddObject("near", 3.0f);
  }

  TestObject* AddObject(const std::string& name, float x) {
    auto* object = new TestObject(name, x);
    object->m_RenderInstance = &m_ObjectInstance;
    m_Level->m_Octree->Add(object, false);
    return object;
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

  CShadedMesh m_EnvMesh;
  CShadedMesh m_SkyMesh;
  CShadedMesh m_ObjectMesh;
  CMeshInstance m_ObjectInstance;
  CTargetRecorder m_Recorder;
  Lines m_Calls;
};

TEST_F(LevelRenderTest, PlayDrawsThePassesInTheirFixedOrder) {
  m_ObjectInstance.m_pSourceMesh = &m_ObjectMesh;
  BuildScene();
  const Lines expected = {
      "SetEnvironment",
      "PrepareReflections",
      "SelectImposters",
      // The scene begins on the whole screen with the level's fog.
      "SetCamera depth 0.000-1.000 far 10000.0",
      "SetEnvironment",
      "SetFogColor 0xFFFFFFFF",
      "BeginScene",
      "Clear depth 0xFF000000",
      "SetCamera depth 0.050-0.950 far 10000.0",
      "UpdateInstanceLighting 3",
      "DrawMesh env.mesh",
      // The sky in the far slice with its own fog, then the level's again.
      "SetCamera depth 0.950-1.000 far 1600.0",
      "SetEnvironment",
      "SetFogColor 0xFFFFFFFF",
      "DrawMesh sky.mesh",
      "SetEnvironment",
      "SetFogColor 0xFFFFFFFF",
      "SetCamera depth 0.050-0.950 far 10000.0",
      "RenderNearImposters",
      "UpdateInstanceLighting 5",
      "Render near",
      "Render far",
      "RenderPrecipitation",
      "RenderContactParticles",
      "EndScene",
  };
  EXPECT_EQ(Frame(), expected);
  EXPECT_EQ(Context()->m_bImpostersActive, 0);
  EXPECT_EQ(Context()->m_Flags & 1u, 1u);

  const Lines withShadows = Frame(kPlay | 0x001);
  EXPECT_EQ(IndexOf(withShadows, "PrepareShadows"), 1) << "shadows are prepared first, only when asked";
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
  EXPECT_LT(IndexOf(lines, "PrepareReflections"), first);
  EXPECT_LT(back, IndexOf(lines, "SelectImposters"));
  // Each painted section is a scene of its own that starts from a cleared target.
  const Lines painting(lines.begin() + first, lines.begin() + back + 1);
  const size_t sections = Count(painting, "SetTextureRenderTarget section");
  EXPECT_GE(sections, 1u);
  EXPECT_EQ(Count(painting, "Clear depth colour 0x00000000"), sections);
  EXPECT_EQ(Count(painting, "EndScene"), sections);
  lines = Frame();
  EXPECT_EQ(Count(lines, "SetTextureRenderTarget"), 0u) << "nothing changed, nothing painted";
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
    EXPECT_EQ(Has(lines, "DrawMesh sky.mesh"), c.sky && (c.flags & 0x040) != 0);
  }
}

TEST_F(LevelRenderTest, SkyFirstDrawsItBeforeTheTerrain) {
  BuildScene();
  Lines lines = Frame();
  EXPECT_LT(IndexOf(lines, "DrawMesh env.mesh"), IndexOf(lines, "DrawMesh sky.mesh"));
  m_Level->m_RenderSkyFirst = 1;
  lines = Frame();
  EXPECT_LT(IndexOf(lines, "DrawMesh sky.mesh"), IndexOf(lines, "DrawMesh env.mesh"));
  EXPECT_TRUE(Has(lines, "SetCamera depth 0.950-1.000 far 1600.0"));
}

TEST_F(LevelRenderTest, WithoutAVolumeTheSceneStillDrawsButNoObject) {
  BuildScene();
  SetVisibilityVolumeAvailable(m_Level->GetVisibilityNetwork(), false);
  const Lines lines = Frame();
  EXPECT_TRUE(Has(lines, "DrawMesh env.mesh"));
  EXPECT_TRUE(Has(lines, "DrawMesh sky.mesh"));
  EXPECT_EQ(Count(lines, "Render "), 0u);
  SetVisibilityVolumeAvailable(m_Level->GetVisibilityNetwork(), true);
}

TEST_F(LevelRenderTest, NoRendererDrawsNothingAndAFailedSceneOnlyPrepares) {
  BuildScene();
  Context()->Init(nullptr, nullptr);
  EXPECT_TRUE(Frame().empty());
  Context()->Init(&m_Recorder, nullptr);
  m_Recorder.m_BeginSceneResult = false;
  const Lines lines = Frame();
  EXPECT_TRUE(Has(lines, "PrepareReflections"));
  EXPECT_TRUE(Has(lines, "BeginScene failed"));
  EXPECT_EQ(Count(lines, "DrawMesh"), 0u);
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

  // Ctrl+Shift+S: every frame refreshes every shadow until pressed again.
  Tap('S');
  EXPECT_EQ(Count(Frame(), "RefreshAllShadows"), 1u);
  EXPECT_EQ(Count(Frame(), "RefreshAllShadows"), 1u);
  Tap('S');
  EXPECT_EQ(Count(Frame(), "RefreshAllShadows"), 0u);

  // F8 copies the current view into the cull camera and back off.
  Key(VK_LCONTROL, false);
  Key(VK_LSHIFT, false);
  Context()->m_Camera = CCamera();
  Tap(VK_F1 + 7);
  Lines lines = Frame();
  EXPECT_NE(std::string(messages.GetLine(0) ? messages.GetLine(0) : "").find("Cull Cam Enabled."),
            std::string::npos);
  EXPECT_TRUE(Has(lines, "DrawVisibilityDebug"));
  EXPECT_TRUE(Has(lines, "Clear depth colour 0xFF000000")) << "with the cull camera on the colour is cleared";
  Tap(VK_F1 + 7);
  lines = Frame();
  EXPECT_NE(std::string(messages.GetLine(0) ? messages.GetLine(0) : "").find("Cull Cam Disabled."),
            std::string::npos);
  EXPECT_FALSE(Has(lines, "DrawVisibilityDebug"));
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
  EXPECT_EQ(Count(lines, "RefreshAllShadows"), 0u);
  EXPECT_TRUE(m_Recorder.m_WireframeSwitches.empty());
}

TEST_F(LevelRenderTest, ShadowRefreshOfADrawnObjectIsTakenUp) {
  BuildScene();
  m_ObjectInstance.m_ShadowRefresh = true;
  const Lines lines = Frame();
  EXPECT_EQ(Count(lines, "RefreshShadowLight"), 1u) << "the first object drawn takes it up and clears it";
  EXPECT_FALSE(m_ObjectInstance.m_ShadowRefresh);
}

TEST_F(LevelRenderTest, LightDataTilesCoverTheTerrainAtTheChosenResolution) {
  CPatchGridShape& shape = AddTerrain(C3DVector(0, 0, 0), 100.0f, 10, 6);
  const struct {
    const char* text;
    float metres;
    int writes;
    const char* file;
    int tilesX, tilesY;
  } cases[] = {
      {"ProceduralTerrain = data/terrain/ground.bmp", 0.5f, 1, "data/terrain/ground_LT.mob", 8, 5},
      {"ProceduralTerrain = a.b.tga", 2.0f, 1, "a.b_LT.mob", 2, 2},
      {"ProceduralTerrain = noextension", 1.0f, 0, "", 0, 0},
      {"Other = 1", 1.0f, 0, "", 0, 0},
  };
  for (const auto& c : cases) {
    shape.m_LightWrites = 0;
    shape.m_LightFile.clear();
    m_Level->m_LevelText = c.text;
    m_Level->GenerateLightData(c.metres, 256, 0, 1);
    EXPECT_EQ(shape.m_LightWrites, c.writes) << c.text;
    EXPECT_EQ(shape.m_LightFile, c.file);
    if (c.writes == 0) continue;
    EXPECT_EQ(shape.m_LightTiles[0], c.tilesX);
    EXPECT_EQ(shape.m_LightTiles[1], c.tilesY);
    EXPECT_EQ(shape.m_LightTiles[2], 256);
  }
  m_Level->GenerateLightData(0.5f, 256, 0, 0);
  EXPECT_EQ(shape.m_LightWrites, 0) << "no passes, no bake";
}

}  // namespace
