// The demo level's shadow imposters, tree imposters and lamp glow on the
// OpenGL device (SDL's off-screen driver), loaded through the game's world
// and drawn through its frames. Every check saves what it looked at in the
// build folder:
// - the sun's silhouette texture is pure fog, exactly the sun's shadow
//   colour wherever a tree covers it ("demo-shadow-silhouettes.tga");
// - the ground beside the trees, in the section textures, is darker on the
//   side away from the sun with the shadow imposters than without them, and
//   the same on the sun's side ("demo-shadows-on.tga", "-off.tga");
// - the far forest drawn through imposter sections matches the same forest
//   drawn as meshes ("demo-forest-imposters.tga", "-meshes.tga");
// - the fire station's lamp glow shows once it comes into view and reaches
//   full alpha within 0.3 s ("demo-lamp-glow.tga").

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/settings/SettingsData.h"
#include "framework/application/AppShell.h"
#include "framework/level/GlowEmitters.h"
#include "platform/gfx/Backends.h"
#include "render/device/CustomTextureEntry.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/Light.h"
#include "render/device/LightShadowColour.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/effects/ImposterSet.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/ShadowImposter.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "tests/framework/level/LevelFixtures.h"
#include "tests/framework/level/LevelView.h"

// (The program's sanitizer options are set once, in GlDemoLevelTest.cpp.)

namespace {

constexpr int kWidth = 320, kHeight = 240;
// The game's frame step in these runs.
constexpr uint32_t kStepMs = 30;

std::string BuildPath(const std::string& name) {
  return std::string(VN_BUILD_DIR) + "/" + name;
}

void SaveArgb(const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height, const std::string& name,
              bool opaque) {
  std::vector<uint32_t> texels(pixels);
  if (opaque)
    for (uint32_t& texel : texels) texel |= 0xFF000000u;
  CTexture image;
  image.Create(texels.data(), 4, width, height, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, name.c_str(),
               true);
  EXPECT_TRUE(image.SaveTarga(BuildPath(name).c_str(), true)) << BuildPath(name);
}

int Channel(uint32_t pixel, int shift) {
  return int((pixel >> shift) & 0xFFu);
}

int Brightness(uint32_t pixel) {
  return Channel(pixel, 16) + Channel(pixel, 8) + Channel(pixel, 0);
}

// The demo level loaded into a world drawing on the OpenGL device, from a
// scratch copy of the build's data folder.
class DemoEffects : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
    if (GetAdapterCount() == 0) GTEST_SKIP() << "no SDL video for the OpenGL back end";
    std::filesystem::copy(BuildPath("data"), "data", std::filesystem::copy_options::recursive);
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    m_Renderer = m_World->EnsureDeviceRasterizer();
    CSettingsData mode;
    mode.m_Width = kWidth;
    mode.m_Height = kHeight;
    mode.m_BitsPerPixel = 32;
    ASSERT_TRUE(m_Renderer->Init(nullptr, mode, false));
    m_World->GetRenderContext()->Init(m_Renderer, nullptr);
    m_World->LoadLevel("data/levels/demo/demo.ini", nullptr);
    m_Level = dynamic_cast<CVarnholtLevel*>(m_World->GetLevel());
    ASSERT_NE(m_Level, nullptr);
    m_Level->SetCameraIndex(0);
  }
  void TearDown() override {
    if (m_World != nullptr) m_World->CloseLevel(true);
    m_World.reset();
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
  }

  // One frame of the world, seen through the camera when one is given.
  void Frame(const CCamera* camera = nullptr) {
    if (camera != nullptr) {
      *m_Level->GetCurrentCamera() = *camera;
      m_World->GetRenderContext()->m_Camera = *camera;
    }
    m_World->RunFrame(kStepMs, kStepMs, kStepMs, kStepMs, FrameBudget);
  }
  std::vector<uint32_t> BackBuffer() {
    std::vector<uint32_t> pixels;
    CSurfaceLock* lock = m_Renderer->LockBackBuffer();
    if (lock == nullptr || lock->m_Pixels == nullptr) return pixels;
    pixels.resize(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lock->m_Pixels) +
                                                          size_t(y) * lock->m_Pitch);
      for (int x = 0; x < kWidth; ++x) pixels[size_t(y) * kWidth + size_t(x)] = row[x] & 0xFFFFFFu;
    }
    m_Renderer->UnlockBackBuffer();
    return pixels;
  }
  CShadowImposter* SunImposter() const {
    CRenderablePatchGrid* grid = m_Level->GetPatchGrid();
    if (grid == nullptr) return nullptr;
    for (const auto& imposter : grid->GetShadowImposters())
      if (imposter->GetLight()->m_Type == kLightDirectional) return imposter.get();
    return nullptr;
  }

  vntest::ScopedTempDir m_Dir;
  vntest::ScopedDetail m_Detail{1.0f};
  std::unique_ptr<CVarnholtWorld> m_World;
  CD3DRasterizer* m_Renderer = nullptr;
  CVarnholtLevel* m_Level = nullptr;
};

// The texels of every composited ground section, with the frames that place
// them in the world.
struct SectionPictures {
  struct Picture {
    const float* frame;
    std::vector<uint32_t> pixels;
    uint32_t width = 0, height = 0;
  };
  std::vector<Picture> pictures;

  // The texel over the world point, if a section shows it.
  bool At(float x, float y, uint32_t& texel) const {
    for (const Picture& p : pictures) {
      const float* f = p.frame;
      const float det = f[2] * f[5] - f[3] * f[4];
      if (det == 0.0f || p.width == 0) continue;
      const float dx = x - f[0], dy = y - f[1];
      const float s = (dx * f[5] - dy * f[4]) / det, t = (f[2] * dy - f[3] * dx) / det;
      if (s < 0.0f || s >= 1.0f || t < 0.0f || t >= 1.0f) continue;
      texel = p.pixels[size_t(t * float(p.height)) * p.width + size_t(s * float(p.width))];
      return true;
    }
    return false;
  }
};

SectionPictures CompositeSections(CRenderablePatchGrid& grid, CRenderContext& context,
                                  CD3DRasterizer& renderer) {
  SectionPictures out;
  for (uint32_t i = 0; i < grid.GetSections().size(); ++i) {
    const CPatchSectionRecord& section = grid.GetSections()[i];
    if (section.m_Node == nullptr) continue;
    grid.RenderSectionTexture(&context, i);
    if (section.m_Texture == nullptr) continue;
    SectionPictures::Picture picture;
    picture.frame = section.m_TextureFrame;
    if (renderer.ReadTexturePixels(section.m_Texture, picture.pixels, picture.width, picture.height))
      out.pictures.push_back(std::move(picture));
  }
  renderer.SetTextureRenderTarget(nullptr, 0, 0xFFFFFFFFu, true);
  return out;
}

TEST_F(DemoEffects, TheSunsSilhouettesArePureFogInItsShadowColour) {
  CShadowImposter* imposter = SunImposter();
  ASSERT_NE(imposter, nullptr);
  ASSERT_GT(imposter->GetQuads().size(), 0u) << "the demo's trees cast shadows";
  // The first frame that draws makes the section textures, which takes the
  // device copies of the earlier render targets; they come back for the
  // next one, whose fresh copy the silhouettes are drawn into, once.
  for (int frame = 0; frame < 4; ++frame) Frame();
  EXPECT_EQ(imposter->GetSilhouetteRenders(), 1u);
  std::vector<uint32_t> texels;
  uint32_t width = 0, height = 0;
  ASSERT_TRUE(m_Renderer->ReadTexturePixels(imposter->GetShadowTexture(), texels, width, height));
  ASSERT_EQ(width, 256u);
  SaveArgb(texels, width, height, "demo-shadow-silhouettes.tga", false);

  float r = 0.0f, g = 0.0f, b = 0.0f;
  GetLightShadowColour(r, g, b, *imposter->GetLight());
  // The texture holds 4 bits a channel when the device has that format:
  // the expected colour is the shadow colour's byte stored at that depth.
  const CCustomTextureEntry* entry =
      CFixedTextureCache::AsCustom(imposter->GetShadowTexture()->GetBitmap()->GetDeviceTexture());
  ASSERT_NE(entry, nullptr);
  const bool fourBits = entry->m_Format == plat::gfx::Format::A4R4G4B4;
  auto stored = [&](float c) {
    const int byte = std::clamp(int(c * 255.0f), 0, 255);
    return fourBits ? int(std::lround(float(byte) * 15.0f / 255.0f)) * 17 : byte;
  };
  const uint32_t expected = uint32_t(stored(r)) << 16 | uint32_t(stored(g)) << 8 | uint32_t(stored(b));
  size_t covered = 0, wrong = 0;
  for (uint32_t texel : texels) {
    if (Channel(texel, 24) < 0x40) continue;
    ++covered;
    if ((texel & 0xFFFFFFu) != expected) ++wrong;
  }
  EXPECT_GT(covered, size_t(200)) << "the trees' silhouettes";
  EXPECT_EQ(wrong, 0u) << "of " << covered << " covered texels, expected colour " << std::hex << expected;
}

TEST_F(DemoEffects, TheGroundIsDarkerDownwindOfTheTreesWithShadowImpostersThanWithout) {
  CShadowImposter* imposter = SunImposter();
  ASSERT_NE(imposter, nullptr);
  CRenderablePatchGrid* grid = m_Level->GetPatchGrid();
  // Only the imposters darken the ground in this comparison: the plants'
  // own ground shadows stay off in both pictures.
  auto ownShadowsOff = [&] {
    for (CRenderablePatchSquare* patch : grid->GetPatchList())
      for (CTerrainDecoration& d : patch->GetDecorations())
        if (d.m_Instance != nullptr) d.GetGDI()->m_HasShadow = 0;
  };
  ownShadowsOff();
  for (int frame = 0; frame < 4; ++frame) Frame();
  ASSERT_EQ(imposter->GetSilhouetteRenders(), 1u);
  SaveArgb(BackBuffer(), kWidth, kHeight, "demo-shadows-on.tga", true);
  CRenderContext& context = *m_World->GetRenderContext();
  std::vector<C3DVector> trees;
  for (CDecorationGDI* gdi : imposter->GetQuads())
    if (gdi != nullptr) trees.push_back(gdi->GetMeshInstance()->GetWorldTransform().position);
  ASSERT_FALSE(trees.empty());
  C3DVector away = imposter->GetLight()->m_World.rows[0];
  away.z = 0.0f;
  ASSERT_GT(away.Length(), 0.1f) << "a sun not straight overhead";
  away = away * (1.0f / away.Length());
  const SectionPictures on = CompositeSections(*grid, context, *m_Renderer);
  ASSERT_FALSE(on.pictures.empty());
  SaveArgb(on.pictures[0].pixels, on.pictures[0].width, on.pictures[0].height, "demo-section-shadows-on.tga",
           true);

  grid->ClearShadowImposters();
  ownShadowsOff();
  const SectionPictures off = CompositeSections(*grid, context, *m_Renderer);
  ASSERT_EQ(off.pictures.size(), on.pictures.size());
  SaveArgb(off.pictures[0].pixels, off.pictures[0].width, off.pictures[0].height,
           "demo-section-shadows-off.tga", true);
  for (CPatchSectionRecord& section : const_cast<std::vector<CPatchSectionRecord>&>(grid->GetSections()))
    section.m_TextureDirty = 1;
  for (int frame = 0; frame < 2; ++frame) Frame();
  SaveArgb(BackBuffer(), kWidth, kHeight, "demo-shadows-off.tga", true);

  // The brightness the imposters took from the ground 2, 4 and 6 m from
  // each trunk, away from the sun and towards it. In the demo's dense woods
  // most of the ground lies in some tree's shadow either way: a tree's own
  // shadow shows as the extra darkening away from the sun.
  long downwind = 0, upwind = 0;
  int samples = 0;
  for (const C3DVector& tree : trees)
    for (float metres : {2.0f, 4.0f, 6.0f}) {
      uint32_t a = 0, b = 0, c = 0, d = 0;
      const C3DVector down = tree + away * metres, up = tree - away * metres;
      if (!on.At(down.x, down.y, a) || !off.At(down.x, down.y, b) || !on.At(up.x, up.y, c) ||
          !off.At(up.x, up.y, d))
        continue;
      downwind += Brightness(b) - Brightness(a);
      upwind += Brightness(d) - Brightness(c);
      ++samples;
    }
  ASSERT_GT(samples, 10);
  const double darkerDown = double(downwind) / samples, darkerUp = double(upwind) / samples;
  EXPECT_GT(darkerDown, 40.0) << "brightness lost downwind, of 765";
  EXPECT_GT(darkerDown - darkerUp, 4.0) << "upwind " << darkerUp << " downwind " << darkerDown;
}

TEST_F(DemoEffects, TheFarForestThroughImpostersLooksLikeItsMeshes) {
  CImposterSet* imposters = m_Level->GetImposterSet();
  ASSERT_NE(imposters, nullptr);
  for (int frame = 0; frame < 3; ++frame) Frame();
  // Both pictures show the ground of every section in view painted.
  vntest::RunUntilGroundPainted(*m_World, [&] { Frame(); });
  EXPECT_GT(imposters->GetDrawOrderCount(), 0u) << "the far forest shows as imposter sections";
  const std::vector<uint32_t> through = BackBuffer();
  SaveArgb(through, kWidth, kHeight, "demo-forest-imposters.tga", true);
  // The same trees as ordinary meshes.
  std::vector<CMeshInstance*> members;
  for (const ImposterObjectEntry& entry : imposters->GetObjects())
    if (entry.instance != nullptr) members.push_back(entry.instance);
  for (CMeshInstance* member : members) imposters->RemoveObject(member);
  for (int frame = 0; frame < 2; ++frame) Frame();
  const std::vector<uint32_t> meshes = BackBuffer();
  SaveArgb(meshes, kWidth, kHeight, "demo-forest-meshes.tga", true);
  ASSERT_EQ(through.size(), meshes.size());

  // Per block of 16 x 16 pixels the mean colour; the pictures may differ in
  // single pixels (an imposter is a picture of the trees from one direction)
  // but not in what an area shows.
  int worst = 0, differing = 0, total = 0, blocks = 0;
  for (int by = 0; by < kHeight / 16; ++by)
    for (int bx = 0; bx < kWidth / 16; ++bx) {
      int sum[2][3] = {};
      for (int y = by * 16; y < by * 16 + 16; ++y)
        for (int x = bx * 16; x < bx * 16 + 16; ++x)
          for (int k = 0; k < 3; ++k) {
            sum[0][k] += Channel(through[size_t(y) * kWidth + size_t(x)], 16 - 8 * k);
            sum[1][k] += Channel(meshes[size_t(y) * kWidth + size_t(x)], 16 - 8 * k);
          }
      int block = 0;
      for (int k = 0; k < 3; ++k) block = std::max(block, std::abs(sum[0][k] - sum[1][k]) / 256);
      worst = std::max(worst, block);
      differing += block > 12 ? 1 : 0;
      total += block;
      ++blocks;
    }
  EXPECT_LE(worst, 32) << "the most a 16-pixel block's mean differs";
  EXPECT_LE(differing, 20) << "blocks (of " << blocks << ") whose mean differs by more than 12";
  EXPECT_LE(double(total) / blocks, 4.0) << "the mean difference of a block";
}

TEST_F(DemoEffects, TheLampsGlowShowsAndReachesFullAlphaWithinAThirdOfASecond) {
  CGlowEmitter* lamp = nullptr;
  for (CGlowEmitter* emitter : GetGlowEmitters())
    if (emitter->m_Instance != nullptr) lamp = emitter;
  ASSERT_NE(lamp, nullptr) << "the fire station's lamp";
  const C3DVector glow = lamp->m_JointTransform.position;
  // Twelve metres in front of the lamp's wall (its marker stands on the -y
  // side of the station), a little below it, first looking away.
  CCamera camera = *m_Level->GetCurrentCamera();
  camera.m_Orientation.SetIdentity();
  camera.m_Orientation.position = glow + C3DVector(2.0f, -12.0f, -1.5f);
  camera.m_Orientation.LookAt(camera.m_Orientation.position - (glow - camera.m_Orientation.position), true);
  // Long enough for the glow's occlusion test to be due when it comes into
  // view, as it is in a game running for a while.
  for (int frame = 0; frame < 10; ++frame) Frame(&camera);
  EXPECT_EQ(lamp->m_Alpha, 0) << "out of view";

  camera.m_Orientation.SetIdentity();
  camera.m_Orientation.position = glow + C3DVector(2.0f, -12.0f, -1.5f);
  camera.m_Orientation.LookAt(glow, true);
  std::vector<int> alphas;
  for (int frame = 0; frame < 12; ++frame) {
    Frame(&camera);
    alphas.push_back(lamp->m_Alpha);
  }
  std::string trace;
  for (int a : alphas) trace += std::to_string(a) + " ";
  // In view from the first frame on; full within 300 ms of game time.
  EXPECT_GT(alphas[0], 0) << trace;
  const auto full = std::find(alphas.begin(), alphas.end(), 255);
  ASSERT_NE(full, alphas.end()) << trace;
  EXPECT_LE(int(full - alphas.begin() + 1) * int(kStepMs), 300) << trace;
  EXPECT_TRUE(std::is_sorted(alphas.begin(), alphas.end())) << trace;

  const std::vector<uint32_t> shown = BackBuffer();
  SaveArgb(shown, kWidth, kHeight, "demo-lamp-glow.tga", true);
  // The halo at the middle of the picture, where the lamp is: warm white
  // pixels around the centre.
  CRenderContext& context = *m_World->GetRenderContext();
  const C3DVector view = context.GetCamera().m_Orientation.InverseTransformPoint(glow);
  ASSERT_GT(view.x, 1.0f);
  const int cx = kWidth / 2, cy = kHeight / 2;
  int bright = 0;
  for (int y = cy - 6; y <= cy + 6; ++y)
    for (int x = cx - 6; x <= cx + 6; ++x) {
      const uint32_t p = shown[size_t(y) * kWidth + size_t(x)];
      bright += Channel(p, 16) >= 200 && Channel(p, 16) >= Channel(p, 0) ? 1 : 0;
    }
  EXPECT_GT(bright, 20) << "halo pixels near the lamp";
}

}  // namespace
