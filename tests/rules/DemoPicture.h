#pragma once
// A frame of the demo level as the OpenGL device drew it: read back from the
// back buffer, kept as 0x00RRGGBB pixels (top row first) and saved as a Targa
// in the build folder, where it can be looked at.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/settings/SettingsData.h"
#include "framework/camera/ObserverCam.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/Texture.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "tests/framework/level/LevelFixtures.h"
#include "tests/framework/level/LevelView.h"

namespace vntest {

// A test that draws on the OpenGL device through SDL's off-screen driver;
// skipped where no context opens.
class OffscreenGlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
    if (GetAdapterCount() == 0) GTEST_SKIP() << "no SDL video for the OpenGL back end";
  }
  void TearDown() override {
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
  }
};

struct Rgb {
  int r, g, b;
  int Sum() const { return r + g + b; }
};

struct DemoPicture {
  int width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first
  Rgb At(int x, int y) const {
    const uint32_t c = pixels[size_t(y) * size_t(width) + size_t(x)];
    return {int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)};
  }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

inline std::string BuildPath(const std::string& name) {
  return std::string(VN_BUILD_DIR) + "/" + name;
}

// The back buffer of a 32-bit device; false when it cannot be locked.
inline bool ReadBackBuffer(CD3DRasterizer& renderer, int width, int height, DemoPicture& picture) {
  CSurfaceLock* lock = renderer.LockBackBuffer();
  if (lock == nullptr || lock->m_Pixels == nullptr) return false;
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(lock->m_Pixels) +
                                                        size_t(y) * lock->m_Pitch);
    for (int x = 0; x < width; ++x) picture.pixels[size_t(y) * size_t(width) + size_t(x)] = row[x] & 0xFFFFFFu;
  }
  renderer.UnlockBackBuffer();
  return true;
}

// The demo level in a world whose renderer draws off screen on the OpenGL
// device at width x height, at full detail, in a folder of the test's own
// holding a copy of the build's data/ (a level load writes its caches beside
// the level). `world` is null when the renderer does not start; it has no
// level when the level does not load.
class DemoWorld {
 public:
  DemoWorld(int width, int height) {
    std::filesystem::copy(BuildPath("data"), "data", std::filesystem::copy_options::recursive);
    auto made = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    CD3DRasterizer* renderer = made->EnsureDeviceRasterizer();
    CSettingsData mode;
    mode.m_Width = width;
    mode.m_Height = height;
    mode.m_BitsPerPixel = 32;
    if (renderer == nullptr || !renderer->Init(nullptr, mode, false)) return;
    made->GetRenderContext()->Init(renderer, nullptr);
    made->LoadLevel("data/levels/demo/demo.ini", nullptr);
    world = std::move(made);
  }

  ScopedTempDir m_Folder;
  ScopedDetail m_Detail{1.0f};
  std::unique_ptr<CVarnholtWorld> world;
};

// Frames of the level drawn through its own render alone from the camera
// (the world's tick would move the camera back to the level's own): two,
// then more until the ground in view is painted (at most 60).
inline void RenderUntilGroundPainted(CGameLevel& level, CRenderContext& context, const CCamera& camera) {
  auto frame = [&] {
    context.m_Camera = camera;
    level.Render(&context, nullptr, 0x1FE);
  };
  for (int i = 0; i < 2; ++i) frame();
  for (int i = 0;
       i < 60 && level.GetPatchGrid() != nullptr && level.GetPatchGrid()->CountPendingSections() > 0; ++i)
    frame();
}

// Saves the picture under the name in the build folder.
inline bool SaveDemoPicture(const DemoPicture& picture, const std::string& name) {
  std::vector<uint32_t> texels(picture.pixels.size());
  for (size_t i = 0; i < texels.size(); ++i) texels[i] = picture.pixels[i] | 0xFF000000u;
  CTexture image;
  image.Create(texels.data(), 4, uint32_t(picture.width), uint32_t(picture.height), 0xFF0000u, 0xFF00u, 0xFFu,
               0xFF000000u, 0, name.c_str(), true);
  return image.SaveTarga(BuildPath(name).c_str(), true);
}

// The demo level loaded through the game's world on the OpenGL device (SDL's
// off-screen driver) at 320 x 240, in a scratch folder holding a copy of the
// build's data/, seen through the level's observer camera; skipped where no
// context opens.
class DemoLevelOnGl : public ::testing::Test {
 protected:
  static constexpr int kWidth = 320, kHeight = 240;

  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    SetGfxSystemFactory(&plat::gfx::gl::CreateGlGfxSystem);
    if (GetAdapterCount() == 0) GTEST_SKIP() << "no SDL video for the OpenGL back end";
    std::filesystem::copy(BuildPath("data"), "data", std::filesystem::copy_options::recursive);
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    ASSERT_TRUE(OpenDisplay(*m_World, kWidth, kHeight));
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

  // The observer camera at the eye, looking at the focus.
  void Look(const C3DVector& eye, const C3DVector& focus) {
    auto* observer = dynamic_cast<CObserverCam*>(m_Level->GetCurrentCameraObject());
    ASSERT_NE(observer, nullptr);
    COrientation o;
    AimAt(o, eye, focus);
    float rotation[9];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) rotation[3 * r + c] = o.rows[r][c];
    const float at[3] = {eye.x, eye.y, eye.z};
    observer->SetView(rotation, at, CObserverCam::kFreeLook, 0.95f, 0);
  }
  // The last frame's picture, saved in the build folder.
  DemoPicture Grab(const char* name) {
    DemoPicture picture;
    CD3DRasterizer& renderer = *m_World->GetRenderContext()->GetDeviceRasterizer();
    EXPECT_TRUE(ReadBackBuffer(renderer, kWidth, kHeight, picture));
    EXPECT_TRUE(SaveDemoPicture(picture, name)) << name;
    return picture;
  }
  C3DVector Ground(float x, float y) {
    C3DVector ground, normal;
    EXPECT_TRUE(m_Level->GetPatchGrid()->GetGroundPointAndNormal(x, y, ground, normal, -1));
    return ground;
  }
  // Where the last frame's camera showed a world point.
  void ScreenPoint(const C3DVector& point, int& x, int& y) {
    CRenderContext* context = m_World->GetRenderContext();
    const C3DVector view = context->GetCamera().m_Orientation.InverseTransformPoint(point);
    ViewVertex vertex;
    context->ProjectViewVertex(vertex, view.x, view.y, view.z, 0);
    x = int(std::lround(vertex.sx));
    y = int(std::lround(vertex.sy));
  }

  // The scratch folder the data is copied into, the working folder.
  ScopedTempDir m_Dir;
  std::unique_ptr<CVarnholtWorld> m_World;
  CVarnholtLevel* m_Level = nullptr;
};

}  // namespace vntest
