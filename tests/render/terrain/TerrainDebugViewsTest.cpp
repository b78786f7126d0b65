// The terrain's debug views under engine diagnostics: the ground-type number
// of every patch (T), the footprint-mark overlay (toggled by Ctrl+Shift+L)
// and the outline over each painted section (G).

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../support/RecordingRasterizer.h"
#include "core/diag/DebugSwitches.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "render/device/LightingModulation.h"
#include "render/device/Texture.h"
#include "render/terrain/GroundLabel.h"
#include "render/terrain/TerrainHost.h"
#include "render/terrain/GroundType.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

// One call of the ground label hook. The text is copied into a string, so a test can read it after
// the caller's buffer is gone.
struct Label {
  std::string text;
  C3DVector centre;
  float size;
};
// Kept at file scope because the hook is a plain function with no object to write to. Labels pile
// up across draws until a test or SetUp clears them.
std::vector<Label> s_Labels;

void RecordLabel(CRenderContext*, const char* text, const C3DVector& centre, float size) {
  s_Labels.push_back({text, centre, size});
}

// Builds a square texture of opaque white pixels, four bytes each. The size matters to the outline
// test: at 64 texels wide, one texel is 1/64 of the u range.
std::unique_ptr<CTexture> MakeTexture(uint32_t size, const char* name) {
  std::vector<uint32_t> pixels(size_t(size) * size, 0xFFFFFFFFu);
  auto texture = std::make_unique<CTexture>();
  texture->Create(pixels.data(), 4, size, size, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, name, true);
  return texture;
}

// Keys, switches and hooks as a test leaves them for the next.
class TerrainDebugViews : public ::testing::Test {
 protected:
  // The label hook and texture loader are installed before each test body, so terrain drawn there
  // reports to this fixture and gets its textures.
  void SetUp() override {
    plat::input::ResetKeyboard();
    s_Labels.clear();
    TerrainHost host;
    host.groundLabel = RecordLabel;
    InstallTerrainHost(host);
    // The loader captures this fixture and hands out pointers the fixture still owns, so it must
    // be removed before the fixture dies. It looks at m_White on each call: a test that moves the
    // texture out makes the load give null.
    SetGroundTextureLoader([this](const char* path) -> CTexture* {
      const std::string p = path;
      if (p == "data/textures/white.tga") return m_White.get();
      if (p == "data/textures/outline.tga") return m_Outline.get();
      return nullptr;
    });
  }
  // Everything put back here is global and would otherwise outlive the test: a switch or overlay
  // left on would change what the next test draws.
  void TearDown() override {
    DebugSwitches::EngineDiagnostics = false;
    CRenderablePatchGrid::SetFootprintOverlay(false);
    InstallTerrainHost(TerrainHost());
    SetGroundTextureLoader(nullptr);
    plat::input::ResetKeyboard();
  }
  // Replaces the whole keyboard state: keys from an earlier call are released first, and an empty
  // list leaves none held.
  static void Hold(const std::vector<int>& keys) {
    plat::input::ResetKeyboard();
    for (int k : keys) plat::input::SetKeyState(uint8_t(k), true);
  }

  std::unique_ptr<CTexture> m_White = MakeTexture(8, "white");
  std::unique_ptr<CTexture> m_Outline = MakeTexture(64, "outline");
};

// A strip of three 8 m patches of ground types 0, 1 and 2.
std::unique_ptr<CRenderablePatchGrid> MakeStrip() {
  auto grid = std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 8.0f, 3, 1);
  for (int32_t t = 0; t < 3; ++t) {
    grid->AddGroundType(std::make_unique<CGroundType>());
    // The index is set to the type's place in the list, so patch, type and number agree: patch 2
    // has type 2.
    grid->GetGroundTypes()[size_t(t)]->index = uint32_t(t);
    grid->GetPatchList()[size_t(t)]->SetGroundType(t, false);
  }
  return grid;
}

// A 64 m terrain of 4 x 4 patches drawn in four sections, the first
// hdSections of them of high detail.
std::unique_ptr<CRenderablePatchGrid> MakeSectionedTerrain(uint32_t hdSections) {
  // With 64 m over 4 x 4 patches, each patch is 16 m wide. The second argument is the number of
  // high-detail sections.
  auto grid = std::make_unique<CRenderablePatchGrid>(4, hdSections, 512, 289, 64, 32);
  const float dimensions[3] = {64, 64, 10};
  grid->BuildPatchTreeFromLayers(nullptr, dimensions, 4, 4);
  return grid;
}

CCamera NearTheCorner() {
  CCamera camera;
  camera.m_Orientation.position.Set(8, 8, 30);
  return camera;
}

TEST_F(TerrainDebugViews, GroundTypeNumbersAreWrittenOncePerPatchAtItsCentreWithDiagnosticsAndT) {
  auto grid = MakeStrip();
  const struct {
    bool diagnostics;
    std::vector<int> keys;
    size_t labels;
  } cases[] = {{true, {'T'}, 3}, {false, {'T'}, 0}, {true, {}, 0}};
  for (const auto& c : cases) {
    DebugSwitches::EngineDiagnostics = c.diagnostics;
    Hold(c.keys);
    // SetUp clears the list once per test, but each case draws again; without this the second case
    // would still see the first one's three labels.
    s_Labels.clear();
    CRecordingScene scene;
    grid->CompositePatchTexture(&scene.context, grid->GetRoot(), true);
    ASSERT_EQ(s_Labels.size(), c.labels) << c.diagnostics << c.keys.size();
    for (size_t i = 0; i < s_Labels.size(); ++i) {
      EXPECT_EQ(s_Labels[i].text, std::to_string(i));
      // Centres lie half a patch in and 8 m apart: 4, 12 and 20 for patches 0, 1 and 2.
      EXPECT_NEAR(s_Labels[i].centre.x, 4.0f + 8.0f * float(i), 1e-4f);
      EXPECT_NEAR(s_Labels[i].centre.y, 4.0f, 1e-4f);
      EXPECT_NEAR(s_Labels[i].size, 0.85f * 8.0f, 1e-4f);
    }
  }
}

TEST_F(TerrainDebugViews, CtrlShiftLTogglesTheFootprintOverlayOnceEveryTenFrames) {
  auto grid = MakeSectionedTerrain(0);
  const CCamera camera = NearTheCorner();
  float time = 0.0f;
  // Runs one frame with the keys and switches as they stand, moves time on by 0.1 and returns the
  // overlay flag as that frame left it.
  auto frame = [&] {
    grid->PrepareFrame(nullptr, camera, nullptr, time);
    time += 0.1f;
    return CRenderablePatchGrid::GetFootprintOverlay();
  };
  // Let any rest left by an earlier chord run out.
  DebugSwitches::EngineDiagnostics = true;
  Hold({});
  // Twelve idle frames outlast the ten-frame rest, which is not reset by TearDown.
  for (int i = 0; i < 12; ++i) frame();
  ASSERT_FALSE(CRenderablePatchGrid::GetFootprintOverlay());

  const int L = 'L', C = plat::input::VK_CONTROL, S = plat::input::VK_SHIFT;
  // The steps share one grid and run in order. Each of the first four lacks one part of the chord,
  // so the flag must stay off; the full chord comes last because its flip starts the rest counted
  // below.
  const struct {
    bool diagnostics;
    std::vector<int> keys;
    bool overlay;
  } steps[] = {
      {false, {L, C, S}, false}, {true, {L, S}, false},   {true, {L, C}, false},
      {true, {C, S}, false},     {true, {L, C, S}, true},  // the chord flips it ...
  };
  for (const auto& s : steps) {
    DebugSwitches::EngineDiagnostics = s.diagnostics;
    Hold(s.keys);
    EXPECT_EQ(frame(), s.overlay) << s.diagnostics << " " << s.keys.size();
  }
  // ... and, held on, not again for ten frames; the eleventh flips it back.
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(frame()) << i;
  // The keys are still held from the last step, so the chord repeats without being released.
  EXPECT_FALSE(frame());
}

TEST_F(TerrainDebugViews, TheOverlayTintsPatchesWithFootprintMarksBySign) {
  // 0x40FFA000 and 0x40FF1818, halved as the ground's doubled range draws
  // them over the white texture.
  const uint32_t kOrange = HalveColorWord(0x40FFA000u), kRed = HalveColorWord(0x40FF1818u);
  auto grid = MakeStrip();
  // Only the sign picks the tint: 2 gives plain orange, -1 gives red. The third patch gets no
  // marks here and must add no tint.
  grid->GetPatchList()[0]->SetFootprintMarks(2);
  grid->GetPatchList()[1]->SetFootprintMarks(-1);
  const struct {
    const char* what;
    bool overlay;
    bool whiteLoads;
    std::vector<uint32_t> tints;  // per marked patch, in patch order
  } cases[] = {{"on", true, true, {kOrange, kRed}},
               {"off", false, true, {}},
               {"no white texture", true, false, {}}};
  for (const auto& c : cases) {
    CRenderablePatchGrid::SetFootprintOverlay(c.overlay);
    // Taking the texture out of the fixture makes the loader return null for this draw, while the
    // local pointer keeps it alive until it is put back.
    std::unique_ptr<CTexture> white = c.whiteLoads ? nullptr : std::move(m_White);
    CRecordingScene scene;
    grid->CompositePatchTexture(&scene.context, grid->GetRoot(), true);
    if (white != nullptr) m_White = std::move(white);
    // The overlay's quads: drawn in a mark tint, always with the white texture.
    std::vector<uint32_t> tints;
    for (const CRecordingRasterizer::Batch& batch : scene.rasterizer.m_Batches) {
      // The first vertex stands for its batch; batches in other colours are the ground's own and
      // are skipped. A matching batch then has all its vertices checked.
      const uint32_t tint = batch.vertices.empty() ? 0 : batch.vertices[0].diffuse;
      if (tint != kOrange && tint != kRed) continue;
      EXPECT_EQ(batch.texture, m_White.get()) << c.what;
      for (const CTLVertex& v : batch.vertices) EXPECT_EQ(v.diffuse, tint) << c.what;
      tints.push_back(tint);
    }
    EXPECT_EQ(tints, c.tints) << c.what;
  }
}

// A renderer that takes every section texture as a render target.
class TargetTaker : public CRecordingRasterizer {
 public:
  // Answering true lets the section's drawing go ahead, so its batches are recorded.
  bool SetTextureRenderTarget(CTexture*, uint32_t, uint32_t, bool) override { return true; }
};

TEST_F(TerrainDebugViews, GDrawsTheOutlineOverEachSectionTintedByItsDetail) {
  // Four sections, the first of high detail.
  auto terrain = MakeSectionedTerrain(1);
  CRenderablePatchGrid& grid = *terrain;
  // One prepared frame serves all the cases: the switch and keys are set after it, so the outline
  // must follow their state when the section is drawn.
  grid.PrepareFrame(nullptr, NearTheCorner(), nullptr, 0.0f);
  const struct {
    bool diagnostics;
    std::vector<int> keys;
    bool drawn;
  } cases[] = {{true, {'G'}, true}, {true, {}, false}, {false, {'G'}, false}};
  for (const auto& c : cases) {
    DebugSwitches::EngineDiagnostics = c.diagnostics;
    Hold(c.keys);
    for (uint32_t s = 0; s < grid.GetSectionCount(); ++s) {
      if (grid.GetSections()[s].m_Node == nullptr) continue;
      // A new renderer for each section keeps its batches apart from those of other sections and
      // cases.
      TargetTaker renderer;
      CRenderContext context;
      context.Init(&renderer, nullptr);
      grid.RenderSectionTexture(&context, s);
      std::vector<const CRecordingRasterizer::Batch*> outlines;
      for (const CRecordingRasterizer::Batch& batch : renderer.m_Batches)
        if (batch.texture == m_Outline.get()) outlines.push_back(&batch);
      if (!c.drawn) {
        EXPECT_TRUE(outlines.empty()) << s << c.diagnostics;
        continue;
      }
      ASSERT_EQ(outlines.size(), 1u) << s;
      const CRecordingRasterizer::Batch& b = *outlines[0];
      const float size = float(grid.GetSections()[s].m_TextureSize);
      // The extremes start at the opposite ends, so the first vertices pull them into place.
      float minX = size, maxX = 0, minU = 1, maxU = 0;
      for (const CTLVertex& v : b.vertices) {
        // Section 0 is the high-detail one and is outlined in blue, the others in white.
        EXPECT_EQ(v.diffuse, s == 0 ? 0xFF0000FFu : 0xFFFFFFFFu) << s;
        minX = std::min(minX, v.x);
        maxX = std::max(maxX, v.x);
        minU = std::min(minU, v.u0);
        maxU = std::max(maxU, v.u0);
      }
      // The frame overfills the texture by 0.2 % on each side.
      EXPECT_NEAR(minX, -0.002f * size, 0.01f) << s;
      // For a 512-texel section the frame would run from -1.024 to 513.024.
      EXPECT_NEAR(maxX, 1.002f * size, 0.01f) << s;
      // The u range stops one texel short of each edge of the 64-texel outline.
      EXPECT_FLOAT_EQ(minU, 1.0f / 64.0f);
      EXPECT_FLOAT_EQ(maxU, 63.0f / 64.0f);
    }
  }
}

}  // namespace
