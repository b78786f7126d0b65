// The rasterizer on the null device: display-mode choice, what Init reads
// of the video block and sets up, device loss and reset, and the ends of
// the program when no graphics system or no device can be had.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "core/settings/SettingsData.h"
#include "platform/gfx/Backends.h"
#include "platform/gfx/null/NullDevice.h"
#include "render/device/BufferManager.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/FixedTextureCache.h"
#include "render/device/PaletteList.h"
#include "render/device/RenderableSource.h"
#include "render/device/ShaderManager.h"
#include "render/device/LightingModulation.h"

using namespace plat::gfx;

namespace {

// Checks the rasterizer from outside: a test sets up the null graphics system, runs Init with a
// mode, then reads the present parameters, recorded calls and log. This pointer is shared by the
// fixture and the factory function, which takes no arguments and so has no other way to reach the
// system. The fixture installs the factory before a test body runs and takes it away afterwards.
// Modes, caps and adapter counts must be set before Init, which reads them; loss and reset are
// forced on the device afterwards.
GfxSystem* g_System = nullptr;

// The receiver gets a reference of its own, because the fixture releases its own separately at the
// end. Without AddRef the system would be released once too often.
GfxSystem* HandOutSystem() {
  if (g_System != nullptr) g_System->AddRef();
  return g_System;
}

// Every renderer of a case draws on a null system the case configures.
class RasterizerTest : public ::testing::Test {
 protected:
  // System() reads g_System, so the system has to exist first. Recording is switched on before any
  // device is made, so that the calls made during Init are counted too.
  RasterizerTest() {
    g_System = null::CreateNullGfxSystem();
    System()->SetRecordCalls(true);
    SetGfxSystemFactory(&HandOutSystem);
  }
  // The renderer's hold on the system goes first, then the factory, so that nothing can ask for a
  // system while it is being destroyed. The fixture's own reference is the last to go.
  ~RasterizerTest() override {
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
    g_System->Release();
    g_System = nullptr;
  }

  static null::NullGfxSystem* System() { return null::AsNullSystem(g_System); }
  // The cast is valid because the devices here come from the null system that the factory hands
  // out.
  static null::NullDevice* Null(const CD3DRasterizer& renderer) {
    return null::AsNullDevice(renderer.GetDevice());
  }

  static CSettingsData Mode(uint32_t width, uint32_t height, uint32_t bits, bool fullScreen,
                            int32_t adapter = 0) {
    CSettingsData mode;
    mode.m_Width = width;
    mode.m_Height = height;
    mode.m_BitsPerPixel = bits;
    mode.m_Fullscreen = fullScreen ? 1 : 0;
    mode.m_Adapter = adapter;
    return mode;
  }
};

// The default format has 32 bits a texel, so lists meant to offer 16-bit modes must name theirs.
DisplayMode M(uint32_t width, uint32_t height, uint32_t hz, Format format = Format::X8R8G8B8) {
  return DisplayMode{width, height, hz, format};
}

TEST_F(RasterizerTest, ModeChoiceOverTheAdaptersModes) {
  // All rows ask for 1024 x 768 at 32 bits. When that size is missing, the results fit a search
  // that starts from the first mode and moves to an 800 x 600 one whose rate is not lower. With a
  // first mode of 70 Hz, 60 is passed over and 72 taken; with 85 Hz first, 60 is too slow and the
  // first mode stays. In the tie row only the format tells the two 85 Hz modes apart.
  struct Case {
    const char* name;
    std::vector<DisplayMode> modes;
    DisplayMode expected;
  } cases[] = {
      {"the asked size at its highest rate",
       {M(800, 600, 60), M(1024, 768, 60), M(1024, 768, 85)},
       M(1024, 768, 85)},
      {"a later mode wins a tie",
       {M(1024, 768, 85), M(1024, 768, 85, Format::A8R8G8B8), M(1024, 768, 60)},
       M(1024, 768, 85, Format::A8R8G8B8)},
      {"no such size: 800 x 600 at its highest rate",
       {M(640, 480, 60), M(800, 600, 75), M(800, 600, 72)},
       M(800, 600, 75)},
      {"800 x 600 only at rates at least the first mode's",
       {M(640, 480, 70), M(800, 600, 60), M(800, 600, 72), M(1280, 1024, 60)},
       M(800, 600, 72)},
      {"no 800 x 600 fast enough: the first mode", {M(640, 480, 85), M(800, 600, 60)}, M(640, 480, 85)},
      {"no 800 x 600: the first mode", {M(1280, 1024, 60), M(640, 480, 60)}, M(1280, 1024, 60)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    System()->SetModes(c.modes);
    CD3DRasterizer renderer;
    ASSERT_TRUE(renderer.Init(nullptr, Mode(1024, 768, 32, true), false));
    const DisplayMode& chosen = renderer.GetDeviceWrapper()->GetDisplayMode();
    EXPECT_EQ(chosen.width, c.expected.width);
    EXPECT_EQ(chosen.height, c.expected.height);
    EXPECT_EQ(chosen.refreshRate, c.expected.refreshRate);
    EXPECT_EQ(chosen.format, c.expected.format);
    // The choice must also reach the device: the wrapper could hold the right mode while the back
    // buffer was made with the asked size.
    const PresentParameters& p = Null(renderer)->GetPresentParameters();
    EXPECT_FALSE(p.windowed);
    EXPECT_EQ(p.backBufferWidth, c.expected.width);
    EXPECT_EQ(p.backBufferHeight, c.expected.height);
  }
}

TEST_F(RasterizerTest, DepthAndAdapterFallBacks) {
  // A 32-bit request with only 16-bit modes takes a 16-bit one and says so.
  {
    vntest::LogCapture log;
    // The asked size is in the list, but only at 16 bits. Depth gives way before size does, and
    // the surface lock must report the depth obtained, not the one requested.
    System()->SetModes({M(800, 600, 60, Format::R5G6B5), M(1024, 768, 60, Format::R5G6B5)});
    CD3DRasterizer renderer;
    ASSERT_TRUE(renderer.Init(nullptr, Mode(1024, 768, 32, true), false));
    EXPECT_TRUE(log.Contains("CD3DRasterizer: No display mode found for 32bpp - trying for 16bpp\n"));
    EXPECT_EQ(Null(renderer)->GetPresentParameters().backBufferFormat, Format::R5G6B5);
    EXPECT_EQ(renderer.GetSurfaceLock()->m_BitsPerPixel, 16);
  }
  // No mode at all: false, and no device.
  {
    vntest::LogCapture log;
    System()->SetModes({});
    CD3DRasterizer renderer;
    // The search falls back in both directions: a 16-bit request tries 32 bits before giving up.
    // Finding no mode is an ordinary failure returned to the caller, unlike a missing system or
    // device, which ends the program.
    EXPECT_FALSE(renderer.Init(nullptr, Mode(1024, 768, 16, true), false));
    EXPECT_TRUE(log.Contains("No display mode found for 16bpp - trying for 32bpp\n"));
    EXPECT_TRUE(log.Contains("CD3DRasterizer: Error - D3D Hardware Display Mode Not Found!\n"));
    EXPECT_EQ(renderer.GetDevice(), nullptr);
  }
  // An adapter beyond the count uses adapter 0.
  System()->SetModes(null::NullGfxSystem::DefaultModes());
  // With two adapters the valid ordinals are 0 and 1. Of the three tried, 1 is used as it stands,
  // while 2 and -1 both end up on adapter 0.
  System()->SetAdapterCount(2);
  for (int32_t adapter : {1, 2, -1}) {
    CD3DRasterizer renderer;
    ASSERT_TRUE(renderer.Init(nullptr, Mode(1024, 768, 32, true, adapter), false));
    EXPECT_EQ(renderer.GetDeviceWrapper()->GetCaps().adapterOrdinal, adapter == 1 ? 1u : 0u) << adapter;
  }
}

TEST_F(RasterizerTest, InitReadsTheFieldsOfTheVideoBlock) {
  // The block as the settings file stores it; everything else is noise.
  uint8_t block[56];
  // Filling with noise means that a field read from a wrong offset gives 0xA5 bytes instead of a
  // harmless zero, so the checks below would notice.
  std::memset(block, 0xA5, sizeof(block));
  auto put = [&block](size_t offset, uint32_t value) { std::memcpy(block + offset, &value, 4); };
  // Byte 33 is the full-screen flag; the words from 36 on are width, height, bits a pixel and
  // adapter. The copy below lays these bytes straight over CSettingsData, so moving a member there
  // breaks the stored layout and this test.
  block[33] = 1;
  put(36, 640);
  put(40, 480);
  put(44, 16);
  put(48, 1);
  // The block names adapter 1; with a single adapter it would fall back to 0 and the ordinal check
  // would prove nothing.
  System()->SetAdapterCount(2);
  CSettingsData mode;
  std::memcpy(&mode, block, sizeof(block));
  CD3DRasterizer renderer;
  ASSERT_TRUE(renderer.Init(nullptr, mode, false));
  const PresentParameters& p = Null(renderer)->GetPresentParameters();
  EXPECT_FALSE(p.windowed);
  EXPECT_FALSE(renderer.IsWindowed());
  EXPECT_EQ(p.backBufferWidth, 640u);
  EXPECT_EQ(p.backBufferHeight, 480u);
  EXPECT_EQ(p.backBufferFormat, Format::R5G6B5);
  EXPECT_EQ(renderer.GetDeviceWrapper()->GetCaps().adapterOrdinal, 1u);

  // Windowed (byte 33 = 0): the desktop's format, whatever depth is asked.
  block[33] = 0;
  std::memcpy(&mode, block, sizeof(block));
  // The same renderer is initialised a second time, so this also covers switching from full screen
  // to a window. The block still says 16 bits, yet the back buffer and the lock report 32, while
  // the width still comes from the block.
  ASSERT_TRUE(renderer.Init(nullptr, mode, false));
  EXPECT_TRUE(Null(renderer)->GetPresentParameters().windowed);
  EXPECT_TRUE(renderer.IsWindowed());
  EXPECT_EQ(Null(renderer)->GetPresentParameters().backBufferFormat, Format::X8R8G8B8);
  EXPECT_EQ(renderer.GetSurfaceLock()->m_Width, 640);
  EXPECT_EQ(renderer.GetSurfaceLock()->m_BitsPerPixel, 32);
}

TEST_F(RasterizerTest, InitClearsThreeBlackFramesAndSetsUpTheDevice) {
  CD3DRasterizer renderer;
  EXPECT_EQ(GetD3DDevice(), nullptr);
  ASSERT_TRUE(renderer.Init(nullptr, Mode(800, 600, 16, true), true));
  null::NullDevice* device = Null(renderer);
  ASSERT_NE(device, nullptr);
  // Presents and clears are counted separately, so each of the three frames must be both cleared
  // and shown.
  EXPECT_EQ(device->PresentCount(), 3u);
  ASSERT_EQ(device->CountCalls("Clear"), 3u);
  const null::NullCall* clear = device->LastCall("Clear");
  // For a recorded Clear, args[1] holds the flags and args[2] the colour. Depth is cleared along
  // with the picture, and the black is opaque.
  EXPECT_EQ(clear->args[1], kClearTarget | kClearZBuffer);
  EXPECT_EQ(clear->args[2], 0xFF000000u);
  // The renderer is the one the getters answer.
  EXPECT_EQ(GetRasterizer(), &renderer);
  EXPECT_EQ(GetD3DDevice(), renderer.GetDevice());
  // The back buffer is described, not locked.
  const CSurfaceLock* lock = renderer.GetSurfaceLock();
  // Pixels and pitch stay empty until LockBackBuffer fills them; size and format are known from
  // Init on.
  EXPECT_EQ(lock->m_Pixels, nullptr);
  EXPECT_EQ(lock->m_Width, 800);
  EXPECT_EQ(lock->m_Height, 600);
  EXPECT_EQ(lock->m_Pitch, 0);
  // 23 is Direct3D's number for R5G6B5, which fits the other values: two bytes a texel and six
  // green bits, 0x7E0.
  EXPECT_EQ(lock->m_Format, 23u);
  EXPECT_EQ(lock->m_BytesPerTexel, 2u);
  EXPECT_EQ(lock->m_BitCount, 16u);
  EXPECT_EQ(lock->m_GreenMask, 0x7E0u);
  // A hardware transform-and-lighting card with two back buffers, mixed
  // processing, a 16-bit depth surface.
  EXPECT_EQ(device->GetPresentParameters().backBufferCount, 2u);
  EXPECT_EQ(device->GetPresentParameters().autoDepthStencilFormat, Format::D16);
  EXPECT_TRUE(device->GetBehaviorFlags() & kCreateMixedVertexProcessing);
  EXPECT_TRUE(renderer.HasHardwareTnL());
  EXPECT_TRUE(renderer.HasVertexShaders());
  // Forcing software processing hides both abilities although the card has them. Callers must
  // therefore ask the renderer, not the device caps.
  renderer.ForceSoftwareProcessing(true);
  EXPECT_FALSE(renderer.HasHardwareTnL());
  EXPECT_FALSE(renderer.HasVertexShaders());
  renderer.ForceSoftwareProcessing(false);
  // The off-screen pair of the back buffer's size.
  ASSERT_NE(renderer.GetOffscreenColor(), nullptr);
  ASSERT_NE(renderer.GetOffscreenDepth(), nullptr);
  SurfaceDesc desc;
  renderer.GetOffscreenDepth()->GetDesc(&desc);
  EXPECT_EQ(desc.width, 800u);
  EXPECT_EQ(desc.format, Format::D16);
  // The cache is new, with its slot limits and weights.
  CFixedTextureCache* cache = renderer.GetCache();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(GetTextureCache(), cache);
  EXPECT_EQ(cache->GetDevice(), renderer.GetDevice());
  EXPECT_EQ(cache->GetMinSlots(), 120u);
  EXPECT_EQ(cache->GetMaxSlots(), 400u);
  EXPECT_EQ(cache->GetWeight(4), 32.0f);
  EXPECT_EQ(cache->GetWeight(9), 1.0f);
  EXPECT_TRUE(renderer.GetBufferManager()->HasKinds());
  EXPECT_TRUE(renderer.SupportsEnvironmentMaps());
  EXPECT_TRUE(renderer.EnableEnvironmentMaps(true));
  EXPECT_EQ(renderer.GetZCompareFunction(), 4u);
  EXPECT_TRUE(renderer.IsCullingEnabled());
  // With no formats to try there is nothing to create, so the answer is the same -1 as for a
  // refused format.
  EXPECT_EQ(renderer.CreateCustomTextureOfFormats(nullptr, {}, 64, 64, 0, true, false, false, false, false),
            -1);
}

TEST_F(RasterizerTest, CapabilitiesTheRendererDistrusts) {
  // Vertex shaders are turned off only when both signs meet: more than 196 constants and no pixel
  // shaders. 197 and 196 stand on either side of the limit, and 256 is accepted once pixel shaders
  // exist. 0xFFFF0000 is Direct3D's pixel shader version 0.0.
  struct Case {
    const char* name;
    uint32_t constants;
    uint32_t pixelShaderVersion;
    bool modulate4x;
    bool vertexShaders;
    bool suspicious;
  } cases[] = {
      {"a plain card", 96, PixelShaderVersion(1, 1), true, true, false},
      {"197 constants without pixel shaders", 197, 0xFFFF0000u, true, false, true},
      {"196 constants without pixel shaders", 196, 0xFFFF0000u, true, true, false},
      {"256 constants with pixel shaders", 256, PixelShaderVersion(1, 1), true, true, false},
      {"no modulate by four", 96, PixelShaderVersion(1, 1), false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Caps caps = null::NullGfxSystem::DefaultCaps();
    caps.maxVertexShaderConst = c.constants;
    caps.pixelShaderVersion = c.pixelShaderVersion;
    // Texture operation 6 is Direct3D's modulate by four; clearing its bit leaves the other
    // operations available.
    if (!c.modulate4x) caps.textureOpCaps &= ~TextureOpCapBit(6);
    System()->SetCaps(caps);
    // Double modulation is selected on purpose before Init. Finding mode 0 and operation 4, plain
    // modulate, afterwards then shows that Init made the change.
    UseDoubleLightingModulation();
    vntest::LogCapture log;
    CD3DRasterizer renderer;
    ASSERT_TRUE(renderer.Init(nullptr, Mode(800, 600, 16, true), false));
    EXPECT_EQ(renderer.HasVertexShaders(), c.vertexShaders);
    EXPECT_EQ(log.Contains("D3D8Caps Suspicious Contant Value! Disabling Vertex Shaders!\n"), c.suspicious);
    // Whatever was left selected, the renderer starts in standard modulation.
    EXPECT_EQ(GetLightingModulation().m_Mode, 0u);
    EXPECT_EQ(GetLightingModulation().m_TextureStageOp, 4u);
  }
  // The modulation is reached through free functions and outlives the renderer, so it is put back
  // for the tests that follow.
  UseStandardLightingModulation();
}

TEST_F(RasterizerTest, ALostDeviceDrawsNothingUntilItCanBeReset) {
  CD3DRasterizer renderer;
  ASSERT_TRUE(renderer.Init(nullptr, Mode(800, 600, 16, true), true));
  null::NullDevice* device = Null(renderer);
  // A complete healthy frame comes first, so that the failures below can only be due to the loss.
  ASSERT_TRUE(renderer.BeginScene());
  EXPECT_TRUE(renderer.IsInScene());
  renderer.EndScene();
  EXPECT_TRUE(renderer.Present());

  // Lost: every frame finds it lost; the objects go once and stay gone.
  vntest::LogCapture log;
  device->ForceLost();
  // The count is read before the first lost frame, since that is the frame in which the release
  // happens.
  const uint32_t shaderReleases = renderer.GetShaderManager()->GetReleaseCount();
  for (int frame = 0; frame < 3; ++frame) {
    // A refused BeginScene must not leave the renderer in a scene, so the caller has no EndScene
    // to make up for. Present fails as well instead of showing a stale picture.
    EXPECT_FALSE(renderer.BeginScene()) << frame;
    EXPECT_FALSE(renderer.IsInScene());
    EXPECT_FALSE(renderer.Present());
  }
  EXPECT_GT(renderer.GetShaderManager()->GetReleaseCount(), shaderReleases);
  // Direct3D refuses to reset a device while resources of its default pool are alive, so the
  // off-screen surfaces have to be gone before a reset can be tried.
  EXPECT_EQ(renderer.GetOffscreenColor(), nullptr);
  EXPECT_TRUE(renderer.HasNoCursorSurface());
  EXPECT_TRUE(log.Contains("Rasterizer: Memory Left After Release - "));
  // While the device is merely lost no reset is attempted; that waits until the device says it is
  // ready for one.
  EXPECT_EQ(device->ResetCount(), 0u);

  // Ready for a reset, but the reset fails: still released, tried again.
  device->SetResetFails(true);
  device->ForceNotReset();
  const uint32_t creates = renderer.GetShaderManager()->GetCreateCount();
  EXPECT_FALSE(renderer.BeginScene());
  EXPECT_FALSE(renderer.BeginScene());
  // Each BeginScene tries the reset once. The recorded calls count attempts and ResetCount()
  // counts successes, so after two failures and one success ResetCount() below is 1.
  EXPECT_EQ(device->CountCalls("Reset"), 2u);
  // Nothing may be created on a device whose reset failed, so the count must not have moved.
  EXPECT_EQ(renderer.GetShaderManager()->GetCreateCount(), creates);

  // The reset goes through: reset, then restore, and the frame draws.
  device->SetResetFails(false);
  const uint32_t flushes = renderer.GetCache()->GetHardwareFlushCount();
  EXPECT_TRUE(renderer.BeginScene());
  EXPECT_EQ(device->ResetCount(), 1u);
  // Exactly one more creation: the two failed attempts leave no restores to catch up on.
  EXPECT_EQ(renderer.GetShaderManager()->GetCreateCount(), creates + 1);
  EXPECT_EQ(renderer.GetCache()->GetHardwareFlushCount(), flushes + 1);
  EXPECT_EQ(GetRasterizer(), &renderer);
  // The surface lock must describe the back buffer again after the restore, because callers take
  // their drawing size from it.
  EXPECT_EQ(renderer.GetSurfaceLock()->m_Width, 800);
  renderer.EndScene();
  EXPECT_TRUE(renderer.Present());
}

TEST_F(RasterizerTest, CheckDeviceShowsOneBlackFrameOnlyWhileUnusable) {
  CD3DRasterizer renderer;
  ASSERT_TRUE(renderer.Init(nullptr, Mode(800, 600, 16, true), false));
  null::NullDevice* device = Null(renderer);
  // Drops the three black frames that Init recorded, so that the counts below belong to
  // CheckDevice alone.
  device->ClearCalls();
  renderer.CheckDevice();
  EXPECT_EQ(device->CountCalls("Clear"), 0u) << "usable";
  // Lost: the empty black frame.
  device->ForceLost();
  renderer.CheckDevice();
  ASSERT_EQ(device->CountCalls("Clear"), 1u);
  // This frame is cleared to colour 0, unlike the opaque 0xFF000000 that Init uses.
  EXPECT_EQ(device->LastCall("Clear")->args[2], 0u);
  // Ready for a reset: the check resets and restores, nothing is cleared.
  device->ClearCalls();
  device->ForceNotReset();
  renderer.CheckDevice();
  // A successful reset makes the device usable within the same call, so no black frame is needed
  // any more.
  EXPECT_EQ(device->ResetCount(), 1u);
  EXPECT_EQ(device->CountCalls("Clear"), 0u);
}

TEST_F(RasterizerTest, BackBufferLocksGiveThePictureSoFar) {
  CD3DRasterizer renderer;
  ASSERT_TRUE(renderer.Init(nullptr, Mode(800, 600, 32, true), false));
  renderer.Clear(false, true, 0xFF3366CC);
  CSurfaceLock* lock = renderer.LockBackBuffer();
  ASSERT_NE(lock, nullptr);
  // The lock is one object kept by the renderer, not a new one for each call. That is why the
  // pointer can still be read after the unlock below.
  EXPECT_EQ(lock, renderer.GetSurfaceLock());
  EXPECT_EQ(renderer.m_CurrentLock, lock);
  ASSERT_NE(lock->m_Pixels, nullptr);
  // The pitch is in bytes and may include padding: 800 texels need at least 3200. Code that steps
  // down the rows must use it, not the width.
  EXPECT_GE(lock->m_Pitch, 800 * 4);
  const auto* row = static_cast<const uint32_t*>(lock->m_Pixels);
  // The top byte is masked off, leaving only red, green and blue to compare. The first and last
  // texels of the row show that the clear reached its full width.
  EXPECT_EQ(row[0] & 0xFFFFFF, 0x3366CCu);
  EXPECT_EQ(row[799] & 0xFFFFFF, 0x3366CCu);
  renderer.UnlockBackBuffer();
  // The unlock takes the pixel pointer away, so a caller that keeps the lock finds null instead of
  // memory it may no longer touch.
  EXPECT_EQ(lock->m_Pixels, nullptr);
}

TEST_F(RasterizerTest, SourcesAreUnbufferedWithoutEntryOrShader) {
  CD3DRasterizer renderer;
  CRenderableSource source;
  // The renderer has not been initialised: the question is answered from the source alone and
  // needs no device.
  EXPECT_TRUE(renderer.IsSourceUnbuffered(&source));
  source.m_VertexBufferEntry = 3;
  EXPECT_TRUE(renderer.IsSourceUnbuffered(&source)) << "no shader yet";
  // Any address that is not null will do as a shader, here the source's own. This works only as
  // long as IsSourceUnbuffered tests the pointer without following it.
  source.m_Shader = reinterpret_cast<CShaderInterface*>(&source);
  EXPECT_FALSE(renderer.IsSourceUnbuffered(&source));
  // Neither entry 3 nor the shader exists, so both are taken back before the source is destroyed.
  source.m_VertexBufferEntry = kSourceNotBuffered;
  source.m_Shader = nullptr;
}

TEST_F(RasterizerTest, NoGraphicsSystemEndsTheProgramWithAFailure) {
  SetGfxSystemFactory([]() -> GfxSystem* { return nullptr; });
  // Drops any system obtained earlier, so that the Init below has to ask the new factory and gets
  // null.
  ReleaseDirect3D();
  // The block runs in a child process, so its exit does not end the test run. Both the exit code
  // and the text on standard error must match.
  EXPECT_EXIT(
      {
        CD3DRasterizer renderer;
        renderer.Init(nullptr, Mode(800, 600, 16, true), false);
      },
      testing::ExitedWithCode(1),
      "Could not create D3D, probably because DirectX runtimes need to be updated.");
}

TEST_F(RasterizerTest, NoDeviceEndsTheProgramWithAFailure) {
  // Here the system exists and only the creation of the device fails. Exit code 255 instead of 1
  // tells the two endings apart.
  System()->SetCreateDeviceFails(true);
  EXPECT_EXIT(
      {
        CD3DRasterizer renderer;
        renderer.Init(nullptr, Mode(800, 600, 16, true), false);
      },
      testing::ExitedWithCode(255), "Check For Graphics Hardware Acceleration!");
}

}  // namespace
