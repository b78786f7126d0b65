// The null device: adapter queries, state, resources, locks, copies, clears,
// drawing checks and the lost/reset cycle.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "TestSupport.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/Formats.h"
#include "platform/gfx/StateBlock.h"
#include "platform/gfx/VertexFormat.h"
#include "platform/gfx/null/NullDevice.h"

namespace plat::gfx {
namespace {

using null::AsNullDevice;
using null::AsNullSystem;

// Releases an object at the end of a scope.
template <typename T>
struct Ref {
  // Holds one reference that the Ref owns. It starts null so that a Ref whose create call was
  // refused releases nothing.
  T* p = nullptr;
  // Gives back the reference a create or get call handed over. Refs local to a test body end
  // before TearDown runs, so their objects are let go before the device's own count is checked.
  ~Ref() {
    if (p) p->Release();
  }
  // Hands out the address of the inner pointer, so a Ref can stand where a call wants a T**. The
  // old pointer is overwritten without a release, so a Ref must be empty when it is passed this
  // way.
  T** operator&() { return &p; }
  T* operator->() const { return p; }
  // Lets a Ref be passed as a plain pointer without taking a reference. Copying the Ref itself
  // would release the same reference twice, so it is handed on through this conversion.
  operator T*() const { return p; }
};

// Gives each test its own null system and device, with calls recorded, a D24S8 depth surface made
// by the device and a back buffer that can be locked. Tests drive the device through m_Device and
// use m_Null to look inside it or to force states such as a lost device.
class NullDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_System = CreateGfxSystem(true);
    ASSERT_NE(m_System, nullptr);
    // Recording is switched on before CreateDevice because the device takes the setting from the
    // system when it is created.
    null::AsNullSystem(m_System)->SetRecordCalls(true);
    PresentParameters pp;
    pp.windowed = true;
    pp.enableAutoDepthStencil = true;
    pp.autoDepthStencilFormat = Format::D24S8;
    // The clear tests read texels straight from the back buffer, so it must allow locks.
    pp.flags = kPresentFlagLockableBackBuffer;
    ASSERT_EQ(m_System->CreateDevice(0, DeviceType::Hal, nullptr,
                                     kCreateMixedVertexProcessing | kCreateFpuPreserve, &pp, &m_Device),
              kOk);
    // Copied after CreateDevice, which fills in the sizes and format left at zero. The viewport
    // test compares against the completed width, and the reset test starts from these values.
    m_Params = pp;
    m_Null = AsNullDevice(m_Device);
    ASSERT_NE(m_Null, nullptr);
  }
  // Runs even when an ASSERT in SetUp stopped early, hence the null checks. A count other than
  // zero means the test leaked a reference to the device.
  void TearDown() override {
    if (m_Device) {
      EXPECT_EQ(m_Device->Release(), 0u);
    }
    if (m_System) m_System->Release();
  }

  GfxSystem* m_System = nullptr;
  Device* m_Device = nullptr;
  // The same device as m_Device seen through its null interface. It carries no reference of its
  // own and must not be released.
  null::NullDevice* m_Null = nullptr;
  PresentParameters m_Params;
};

TEST(GfxSystemTest, HeadlessPicksTheNullBackEnd) {
  // The test runner sets VN_HEADLESS=1, so both requests give the null system.
  ASSERT_TRUE(IsHeadless());
  for (bool headless : {true, false}) {
    GfxSystem* system = CreateGfxSystem(headless);
    ASSERT_NE(system, nullptr);
    // AsNullSystem gives a non-null pointer here for both requests, which is what shows that the
    // null back end was chosen.
    EXPECT_NE(AsNullSystem(system), nullptr);
    EXPECT_EQ(system->Release(), 0u);
  }
}

// Recording can come from the system at creation or from the device afterwards. Each case runs one
// empty scene on a fresh device and compares the log with what was asked for.
TEST(GfxSystemTest, ADeviceRecordsItsCallsOnlyWhenAsked) {
  GfxSystem* system = CreateGfxSystem(true);
  ASSERT_NE(AsNullSystem(system), nullptr);
  auto scene = [](Device* device) {
    EXPECT_EQ(device->BeginScene(), kOk);
    EXPECT_EQ(device->EndScene(), kOk);
  };
  const struct {
    const char* what;
    bool systemRecords, deviceAsked;
    // Number of BeginScene entries expected in the log. The scene itself runs in all three cases,
    // recorded or not.
    size_t scenes;
  } cases[] = {
      {"nobody asked", false, false, 0},
      {"the device asked", false, true, 1},
      {"the system asked", true, false, 1},
  };
  for (const auto& c : cases) {
    // Set in every case, also to false, so that the value of the case before does not carry over
    // to the next device.
    AsNullSystem(system)->SetRecordCalls(c.systemRecords);
    PresentParameters pp;
    pp.windowed = true;
    Device* device = nullptr;
    ASSERT_EQ(system->CreateDevice(0, DeviceType::Hal, nullptr, kCreateHardwareVertexProcessing, &pp, &device),
              kOk);
    null::NullDevice* null = AsNullDevice(device);
    // Must come before the scene, as calls made earlier would be missing from the log.
    if (c.deviceAsked) null->RecordCalls(true);
    scene(device);
    EXPECT_EQ(null->IsRecordingCalls(), c.systemRecords || c.deviceAsked) << c.what;
    EXPECT_EQ(null->CountCalls("BeginScene"), c.scenes) << c.what;
    // A scene is a BeginScene and an EndScene, so one scene gives two entries. In the last case
    // recording is on from the start, so this also shows that creating the device adds no entry of
    // its own.
    EXPECT_EQ(null->Calls().size(), 2 * c.scenes) << c.what;
    device->Release();
  }
  system->Release();
}

// Walks the modes of the one adapter, then asks about formats in a table, and last takes one
// format away to see that both format queries follow.
TEST(GfxSystemTest, AdapterModesAndFormatChecks) {
  GfxSystem* system = CreateGfxSystem(true);
  null::NullGfxSystem* ns = AsNullSystem(system);
  EXPECT_EQ(system->GetAdapterCount(), 1u);
  // Adapter 1 does not exist, as the only one is number 0. The answer is a count of zero, not an
  // error code.
  EXPECT_EQ(system->GetAdapterModeCount(1), 0u);
  const uint32_t count = system->GetAdapterModeCount(0);
  ASSERT_GT(count, 0u);
  bool has800x600x32 = false;
  for (uint32_t i = 0; i < count; ++i) {
    DisplayMode m;
    ASSERT_EQ(system->EnumAdapterModes(0, i, &m), kOk);
    // The comparison is worked out first and then added to the flag, so one matching mode anywhere
    // in the list is enough.
    has800x600x32 |= m.width == 800 && m.height == 600 && m.format == Format::X8R8G8B8;
  }
  EXPECT_TRUE(has800x600x32);
  DisplayMode m;
  // Valid indices run from 0 to count - 1, so count itself is the first one refused.
  EXPECT_EQ(system->EnumAdapterModes(0, count, &m), kErrInvalidCall);

  struct Case {
    uint32_t usage;
    ResourceType type;
    Format format;
    Result expected;
  };
  // The usage decides which formats are accepted. P8 passes as a plain texture but not as a render
  // target, and D16 is refused as a texture while D24S8 and D32 pass as depth surfaces. A refusal
  // here is kErrNotAvailable, unlike the kErrInvalidCall given for a bad mode index.
  const Case cases[] = {
      {0, ResourceType::Texture, Format::DXT3, kOk},
      {0, ResourceType::Texture, Format::A8R3G3B2, kOk},
      {0, ResourceType::Texture, Format::P8, kOk},
      {0, ResourceType::CubeTexture, Format::A1R5G5B5, kOk},
      {0, ResourceType::Texture, Format::D16, kErrNotAvailable},
      {0, ResourceType::VolumeTexture, Format::A8R8G8B8, kErrNotAvailable},
      {kUsageRenderTarget, ResourceType::Texture, Format::A8R8G8B8, kOk},
      {kUsageRenderTarget, ResourceType::CubeTexture, Format::A4R4G4B4, kOk},
      {kUsageRenderTarget, ResourceType::Texture, Format::DXT1, kErrNotAvailable},
      {kUsageRenderTarget, ResourceType::Texture, Format::P8, kErrNotAvailable},
      {kUsageDepthStencil, ResourceType::Surface, Format::D24S8, kOk},
      {kUsageDepthStencil, ResourceType::Surface, Format::D32, kOk},
      {kUsageDepthStencil, ResourceType::Surface, Format::X8R8G8B8, kErrNotAvailable},
  };
  for (const Case& c : cases)
    EXPECT_EQ(system->CheckDeviceFormat(0, DeviceType::Hal, Format::X8R8G8B8, c.usage, c.type, c.format),
              c.expected)
        << "format " << ToU32(c.format) << " usage " << c.usage;

  // Done after the table, where D32 still has to pass. From here on both the format check and the
  // depth match must refuse it.
  ns->SetRefusedFormats({Format::D32});
  EXPECT_EQ(system->CheckDeviceFormat(0, DeviceType::Hal, Format::X8R8G8B8, kUsageDepthStencil,
                                      ResourceType::Surface, Format::D32),
            kErrNotAvailable);
  EXPECT_EQ(
      system->CheckDepthStencilMatch(0, DeviceType::Hal, Format::X8R8G8B8, Format::X8R8G8B8, Format::D32),
      kErrNotAvailable);
  // Refusing D32 leaves other depth formats alone: D16 still matches a 16-bit target.
  EXPECT_EQ(system->CheckDepthStencilMatch(0, DeviceType::Hal, Format::R5G6B5, Format::R5G6B5, Format::D16),
            kOk);
  system->Release();
}

// CreateDevice both reads and completes the parameters. Accepted cases are checked against the
// back buffer that was really made, refused ones by the device pointer staying null.
TEST(GfxSystemTest, CreateDeviceCompletesAndChecksParameters) {
  GfxSystem* system = CreateGfxSystem(true);
  null::NullGfxSystem* ns = AsNullSystem(system);
  struct Case {
    bool windowed;
    uint32_t width, height;
    Format format;
    uint32_t behaviour;
    Result expected;
  };
  const Case cases[] = {
      {true, 0, 0, Format::Unknown, kCreateSoftwareVertexProcessing, kOk},
      {false, 1024, 768, Format::X8R8G8B8, kCreateHardwareVertexProcessing, kOk},
      {false, 1000, 700, Format::X8R8G8B8, kCreateHardwareVertexProcessing, kErrInvalidCall},  // no such mode
      {true, 0, 0, Format::Unknown, 0, kErrInvalidCall},  // no processing flag
      {true, 0, 0, Format::Unknown, kCreateSoftwareVertexProcessing | kCreateMixedVertexProcessing,
       kErrInvalidCall},
  };
  for (const Case& c : cases) {
    PresentParameters pp;
    pp.windowed = c.windowed;
    pp.backBufferWidth = c.width;
    pp.backBufferHeight = c.height;
    pp.backBufferFormat = c.format;
    Device* device = nullptr;
    // The parameters are passed by address and are written back on success, which is what the
    // checks below rely on.
    EXPECT_EQ(system->CreateDevice(0, DeviceType::Hal, nullptr, c.behaviour, &pp, &device), c.expected);
    if (device) {
      // The first case asks for a zero size and an unknown format, so these two lines show that
      // the call filled them in.
      EXPECT_NE(pp.backBufferWidth, 0u);
      EXPECT_NE(pp.backBufferFormat, Format::Unknown);
      Surface* back = nullptr;
      ASSERT_EQ(device->GetBackBuffer(0, &back), kOk);
      SurfaceDesc d;
      back->GetDesc(&d);
      EXPECT_EQ(d.width, pp.backBufferWidth);
      EXPECT_EQ(d.format, pp.backBufferFormat);
      back->Release();
      // No automatic depth surface was asked for.
      Surface* depth = nullptr;
      EXPECT_EQ(device->GetDepthStencilSurface(&depth), kErrNotFound);
      // A count of zero needs the back buffer reference given back first, and shows that the
      // failed depth query handed nothing out.
      EXPECT_EQ(device->Release(), 0u);
    } else {
      // Reached when no device came back, which is right only for a case that expects an error.
      EXPECT_NE(c.expected, kOk);
    }
  }
  // Hardware processing needs hardware transform and lighting.
  Caps caps = null::NullGfxSystem::DefaultCaps();
  // Zero takes away every device capability bit, the one for hardware transform and lighting among
  // them.
  caps.devCaps = 0;
  ns->SetCaps(caps);
  PresentParameters pp;
  Device* device = nullptr;
  EXPECT_EQ(system->CreateDevice(0, DeviceType::Hal, nullptr, kCreateHardwareVertexProcessing, &pp, &device),
            kErrInvalidCall);
  system->Release();
}

// Reads the defaults of a new device, then sets states and reads them back. It ends with the
// texture stages, where each stage has values of its own.
TEST_F(NullDeviceTest, StatesStartAtTheirDefaultsAndRoundTrip) {
  struct Default {
    RenderState state;
    uint32_t value;
  };
  const Default defaults[] = {
      {RenderState::ZEnable, 1},  // automatic depth surface
      {RenderState::ZWriteEnable, 1},
      {RenderState::CullMode, static_cast<uint32_t>(Cull::CCW)},
      {RenderState::ZFunc, 4},
      {RenderState::SrcBlend, static_cast<uint32_t>(Blend::One)},
      {RenderState::DestBlend, 1},
      {RenderState::AlphaFunc, 8},
      {RenderState::Lighting, 1},
      {RenderState::TextureFactor, 0xFFFFFFFFu},
      {RenderState::FogEnd, FloatBits(1.0f)},
      {RenderState::DiffuseMaterialSource, 1},
      {RenderState::SpecularMaterialSource, 2},
      {RenderState::FillMode, 3},
  };
  for (const Default& d : defaults) {
    // None of the defaults is 0xDEAD, so a read that leaves the variable unwritten cannot pass.
    uint32_t v = 0xDEAD;
    ASSERT_EQ(m_Device->GetRenderState(d.state, &v), kOk);
    EXPECT_EQ(v, d.value) << "state " << static_cast<uint32_t>(d.state);
  }
  // Float states travel as the bit pattern of the float in a uint32_t, which is why FogStart goes
  // through FloatBits. No value here is zero, so the zeroed variable below shows up a read that
  // writes nothing.
  const Default sets[] = {
      {RenderState::AlphaBlendEnable, 1},
      {RenderState::FogColor, 0xFF336699u},
      {RenderState::FogStart, FloatBits(500000.0f)},
      {RenderState::ZBias, 3},
      {RenderState::Ambient, 0xFF202020u},
      {RenderState::FogVertexMode, 3},
  };
  for (const Default& s : sets) {
    ASSERT_EQ(m_Device->SetRenderState(s.state, s.value), kOk);
    uint32_t v = 0;
    m_Device->GetRenderState(s.state, &v);
    EXPECT_EQ(v, s.value);
  }
  // States are numbered below kRenderStateCount, so the count itself is the first number out of
  // range.
  EXPECT_EQ(m_Device->SetRenderState(static_cast<RenderState>(kRenderStateCount), 1), kErrInvalidCall);

  // Stage 0 modulates, the others are off; each stage uses its own coordinates.
  uint32_t v;
  m_Device->GetTextureStageState(0, TextureStageState::ColorOp, &v);
  EXPECT_EQ(v, static_cast<uint32_t>(TextureOp::Modulate));
  m_Device->GetTextureStageState(1, TextureStageState::ColorOp, &v);
  EXPECT_EQ(v, static_cast<uint32_t>(TextureOp::Disable));
  m_Device->GetTextureStageState(3, TextureStageState::TexCoordIndex, &v);
  EXPECT_EQ(v, 3u);
  EXPECT_EQ(m_Device->SetTextureStageState(kMaxTextureStages, TextureStageState::ColorOp, 1),
            kErrInvalidCall);
  ASSERT_EQ(
      m_Device->SetTextureStageState(1, TextureStageState::TexCoordIndex, kTciCameraSpaceReflectionVector),
      kOk);
  m_Device->GetTextureStageState(1, TextureStageState::TexCoordIndex, &v);
  EXPECT_EQ(v, kTciCameraSpaceReflectionVector);

  // The call log keeps what was set, in order.
  const null::NullCall* last = m_Null->LastCall("SetTextureStageState");
  ASSERT_NE(last, nullptr);
  // The arguments are logged as stage, state and value, so 11 stands where TexCoordIndex was
  // passed. The refused call for stage kMaxTextureStages came earlier and cannot be the last one.
  EXPECT_EQ(last->args, (std::vector<uint32_t>{1, 11, kTciCameraSpaceReflectionVector}));
}

// Checks that these settings read back as they were set and that slots out of range are refused.
TEST_F(NullDeviceTest, TransformsMaterialLightsAndConstants) {
  Matrix m = Matrix::Identity();
  m.m[3][0] = 5.0f;
  ASSERT_EQ(m_Device->SetTransform(TransformState::Texture1, &m), kOk);
  Matrix got{};
  ASSERT_EQ(m_Device->GetTransform(TransformState::Texture1, &got), kOk);
  EXPECT_EQ(got.m[3][0], 5.0f);
  // 5 names no transform slot of the device, so the matrix is refused.
  EXPECT_EQ(m_Device->SetTransform(static_cast<TransformState>(5), &m), kErrInvalidCall);

  Material mat;
  mat.diffuse = {1, 0.5f, 0.25f, 0.5f};
  m_Device->SetMaterial(&mat);
  Material back;
  m_Device->GetMaterial(&back);
  EXPECT_EQ(back.diffuse.a, 0.5f);

  // A light never set has no record until enabling gives it the default one.
  Light light;
  EXPECT_EQ(m_Device->GetLight(2, &light), kErrInvalidCall);
  ASSERT_EQ(m_Device->LightEnable(2, true), kOk);
  ASSERT_EQ(m_Device->GetLight(2, &light), kOk);
  EXPECT_EQ(light.type, LightType::Directional);
  EXPECT_EQ(light.direction.z, 1.0f);
  Light spot;
  spot.type = LightType::Spot;
  spot.range = 100.0f;
  spot.attenuation1 = 1.0f;
  ASSERT_EQ(m_Device->SetLight(7, &spot), kOk);
  // Light 7 was accepted and 8 is not, so valid lights are numbered 0 to 7.
  EXPECT_EQ(m_Device->SetLight(8, &spot), kErrInvalidCall);
  bool on = true;
  ASSERT_EQ(m_Device->GetLightEnable(7, &on), kOk);
  // Setting a light does not switch it on. The variable starts as true so that an unwritten result
  // would be noticed.
  EXPECT_FALSE(on);

  const float c[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // A constant is four floats, so the eight floats fill two registers. 94 + 2 ends at 96 and fits,
  // while 95 + 2 would end at 97 and is refused below.
  ASSERT_EQ(m_Device->SetVertexShaderConstant(94, c, 2), kOk);
  EXPECT_EQ(m_Device->SetVertexShaderConstant(95, c, 2), kErrInvalidCall);
  float out[8] = {};
  ASSERT_EQ(m_Device->GetVertexShaderConstant(94, out, 2), kOk);
  EXPECT_EQ(0, std::memcmp(c, out, sizeof c));
}

TEST_F(NullDeviceTest, PalettesAndViewport) {
  std::vector<PaletteEntry> pal(256);
  pal[7] = PaletteEntry{10, 20, 30, 255};
  EXPECT_EQ(m_Device->SetCurrentTexturePalette(3), kErrInvalidCall);  // never set
  // Takes a full palette of 256 entries, the size of both vectors here. Only after this can
  // palette 3 be made the current one.
  ASSERT_EQ(m_Device->SetPaletteEntries(3, pal.data()), kOk);
  ASSERT_EQ(m_Device->SetCurrentTexturePalette(3), kOk);
  uint32_t current = 0;
  m_Device->GetCurrentTexturePalette(&current);
  EXPECT_EQ(current, 3u);
  std::vector<PaletteEntry> back(256);
  ASSERT_EQ(m_Device->GetPaletteEntries(3, back.data()), kOk);
  EXPECT_EQ(back[7].green, 20);

  Viewport vp;
  m_Device->GetViewport(&vp);
  // The first viewport covers the whole back buffer, whose width CreateDevice filled in.
  EXPECT_EQ(vp.width, m_Params.backBufferWidth);
  // 700 + 200 gives a right edge of 900.
  Viewport bad{700, 0, 200, 100, 0.0f, 1.0f};  // beyond the 800-wide target
  EXPECT_EQ(m_Device->SetViewport(&bad), kErrInvalidCall);
  Viewport good{10, 20, 100, 50, 0.25f, 0.75f};
  ASSERT_EQ(m_Device->SetViewport(&good), kOk);
  m_Device->GetViewport(&vp);
  EXPECT_EQ(vp.y, 20u);
  EXPECT_EQ(vp.maxZ, 0.75f);
}

// Follows the sizes of mip levels for a plain and a block-compressed format, then goes through
// requests that must be refused.
TEST_F(NullDeviceTest, TexturesHaveTheirLevelsAndRefuseBadRequests) {
  Ref<Texture> tex;
  ASSERT_EQ(m_Device->CreateTexture(64, 16, 0, 0, Format::A4R4G4B4, Pool::Managed, &tex), kOk);
  // A level count of 0 asks for the full chain. The width goes 64, 32, 16, 8, 4, 2, 1, which makes
  // seven levels; the height reaches 1 earlier and stays there.
  EXPECT_EQ(tex->GetLevelCount(), 7u);  // 64x16 down to 1x1
  SurfaceDesc d;
  // Level 3 halves the size three times: 64 becomes 8 and 16 becomes 2. At two bytes a texel that
  // is 32 bytes.
  ASSERT_EQ(tex->GetLevelDesc(3, &d), kOk);
  EXPECT_EQ(d.width, 8u);
  EXPECT_EQ(d.height, 2u);
  EXPECT_EQ(d.size, 8u * 2 * 2);
  EXPECT_EQ(tex->GetLevelDesc(7, &d), kErrInvalidCall);

  Ref<Texture> dxt;
  ASSERT_EQ(m_Device->CreateTexture(256, 256, 7, 0, Format::DXT1, Pool::SystemMem, &dxt), kOk);
  // Level 6 is the last of the seven: 256 halved six times is 4, just one compressed block wide
  // and high.
  ASSERT_EQ(dxt->GetLevelDesc(6, &d), kOk);
  EXPECT_EQ(d.width, 4u);
  EXPECT_EQ(d.size, 8u);  // one block

  struct Bad {
    uint32_t w, h, usage;
    Format format;
    Pool pool;
  };
  const Bad bad[] = {
      {0, 16, 0, Format::A8R8G8B8, Pool::Managed},
      {4096, 16, 0, Format::A8R8G8B8, Pool::Managed},  // beyond the largest texture
      {64, 64, 0, Format::D16, Pool::Managed},         // depth is no texture format here
      {64, 64, kUsageRenderTarget, Format::A8R8G8B8,
       Pool::Managed},  // render targets live in the default pool
      {64, 64, kUsageRenderTarget, Format::DXT3, Pool::Default},
      {64, 64, kUsageDynamic, Format::A8R8G8B8, Pool::SystemMem},
  };
  for (const Bad& b : bad) {
    // The pointer starts as a marker that is never followed. It has to be null afterwards, so a
    // refused create must clear its result and not just leave it alone.
    Texture* t = reinterpret_cast<Texture*>(0x1);
    EXPECT_EQ(m_Device->CreateTexture(b.w, b.h, 1, b.usage, b.format, b.pool, &t), kErrInvalidCall);
    EXPECT_EQ(t, nullptr);
  }
}

// Follows one count through its owners. It is 1 after creation, 2 with the level, 3 once bound, 2
// after the test's own release, 1 after the level goes and 0 when the stage is unbound. Plain
// pointers are used here because Ref would release a second time.
TEST_F(NullDeviceTest, ReferencesFollowLevelsAndBindings) {
  Texture* tex = nullptr;
  ASSERT_EQ(m_Device->CreateTexture(32, 32, 1, 0, Format::A8R8G8B8, Pool::Managed, &tex), kOk);
  Surface* level = nullptr;
  ASSERT_EQ(tex->GetSurfaceLevel(0, &level), kOk);
  EXPECT_EQ(tex->GetRefCount(), 2u);  // the level counts with its texture
  ASSERT_EQ(m_Device->SetTexture(0, tex), kOk);
  EXPECT_EQ(tex->GetRefCount(), 3u);
  EXPECT_EQ(tex->Release(), 2u);
  // The level stays usable while anything holds the texture.
  LockedRect lr;
  ASSERT_EQ(level->LockRect(&lr, nullptr, 0), kOk);
  level->UnlockRect();
  EXPECT_EQ(level->Release(), 1u);
  BaseTexture* bound = nullptr;
  ASSERT_EQ(m_Device->GetTexture(0, &bound), kOk);
  // The test's own reference is gone, but the binding keeps the texture alive, so the pointer
  // still names the same object.
  EXPECT_EQ(bound, tex);
  // GetTexture added a reference, bringing the count to 2. Giving it back leaves the one of the
  // binding.
  EXPECT_EQ(bound->Release(), 1u);
  ASSERT_EQ(m_Device->SetTexture(0, nullptr), kOk);  // gives the last reference back

  // The default back buffer is held by the device: one reference left after
  // the caller's own is given back.
  Surface* back = nullptr;
  ASSERT_EQ(m_Device->GetBackBuffer(0, &back), kOk);
  EXPECT_GE(back->Release(), 1u);
}

// Writes through a locked rectangle and finds the value again through a lock of the whole level,
// then tries rectangles that must be refused.
TEST_F(NullDeviceTest, LocksKeepTheirBytesAndCheckRectangles) {
  Ref<Texture> tex;
  ASSERT_EQ(m_Device->CreateTexture(16, 8, 1, kUsageDynamic, Format::R5G6B5, Pool::Default, &tex), kOk);
  LockedRect lr;
  const Rect r{4, 2, 8, 4};
  ASSERT_EQ(tex->LockRect(0, &lr, &r, kLockDiscard), kOk);
  // The pitch is that of the whole level, 16 texels of two bytes, although the locked rectangle is
  // only four texels wide.
  EXPECT_EQ(lr.pitch, 32);
  // The pointer starts at the corner of the rectangle, so this writes texel (4, 2) of the level.
  static_cast<uint16_t*>(lr.bits)[0] = 0xF800;
  EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), kErrInvalidCall);  // already locked
  ASSERT_EQ(tex->UnlockRect(0), kOk);
  EXPECT_EQ(tex->UnlockRect(0), kErrInvalidCall);
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, kLockReadOnly), kOk);
  uint16_t v;
  // Texel (4, 2) seen from the start of the level: two rows of 32 bytes and four texels of two
  // bytes, byte 72.
  std::memcpy(&v, static_cast<uint8_t*>(lr.bits) + 2 * 32 + 4 * 2, 2);
  EXPECT_EQ(v, 0xF800);
  tex->UnlockRect(0);

  // In order: a right edge past the width of 16, a negative left edge, no width at all, and a
  // bottom edge past the height of 8.
  const Rect outside[] = {{0, 0, 17, 8}, {-1, 0, 4, 4}, {4, 4, 4, 8}, {0, 6, 4, 9}};
  for (const Rect& o : outside) EXPECT_EQ(tex->LockRect(0, &lr, &o, 0), kErrInvalidCall);

  // Compressed levels lock in whole blocks only.
  Ref<Surface> dxt;
  ASSERT_EQ(m_Device->CreateImageSurface(16, 16, Format::DXT3, &dxt), kOk);
  // The left and right edges, 2 and 6, are not multiples of the block size of 4.
  const Rect misaligned{2, 0, 6, 4};
  EXPECT_EQ(dxt->LockRect(&lr, &misaligned, 0), kErrInvalidCall);
  const Rect aligned{4, 4, 8, 8};
  ASSERT_EQ(dxt->LockRect(&lr, &aligned, 0), kOk);
  EXPECT_EQ(lr.pitch, 64);  // four blocks of 16 bytes per row of blocks
  dxt->UnlockRect();
}

// Writes a different texel into each face through the cube, then reads them through the surfaces
// of the faces. Both ways must reach the same storage.
TEST_F(NullDeviceTest, CubeFacesAreSeparateImages) {
  Ref<CubeTexture> cube;
  ASSERT_EQ(m_Device->CreateCubeTexture(32, 0, 0, Format::A8R8G8B8, Pool::Managed, &cube), kOk);
  // 32, 16, 8, 4, 2 and 1 make six levels.
  EXPECT_EQ(cube->GetLevelCount(), 6u);
  // All faces are written before one is read. If they shared an image, each would show the mark of
  // face 5.
  for (uint32_t f = 0; f < 6; ++f) {
    LockedRect lr;
    ASSERT_EQ(cube->LockRect(static_cast<CubeFace>(f), 0, &lr, nullptr, 0), kOk);
    static_cast<uint32_t*>(lr.bits)[0] = 0xFF000000u | f;
    cube->UnlockRect(static_cast<CubeFace>(f), 0);
  }
  for (uint32_t f = 0; f < 6; ++f) {
    Surface* s = nullptr;
    ASSERT_EQ(cube->GetCubeMapSurface(static_cast<CubeFace>(f), 0, &s), kOk);
    LockedRect lr;
    ASSERT_EQ(s->LockRect(&lr, nullptr, kLockReadOnly), kOk);
    EXPECT_EQ(static_cast<uint32_t*>(lr.bits)[0], 0xFF000000u | f);
    s->UnlockRect();
    s->Release();
  }
  Surface* s = nullptr;
  // Faces are numbered 0 to 5, so 6 is the first refused.
  EXPECT_EQ(cube->GetCubeMapSurface(static_cast<CubeFace>(6), 0, &s), kErrInvalidCall);
}

TEST_F(NullDeviceTest, BuffersLockByRangeWithTheirFlags) {
  Ref<VertexBuffer> vb;
  ASSERT_EQ(m_Device->CreateVertexBuffer(40960, kUsageWriteOnly | kUsageDynamic, 0xC2, Pool::Default, &vb),
            kOk);
  uint8_t* p = nullptr;
  // Covers bytes 40 to 59, and the pointer given back stands at byte 40.
  ASSERT_EQ(vb->Lock(40, 20, &p, kLockNoOverwrite), kOk);
  std::memset(p, 0xAB, 20);
  ASSERT_EQ(vb->Unlock(), kOk);
  ASSERT_EQ(vb->Lock(0, 0, &p, kLockReadOnly), kOk);  // size 0: the whole buffer
  EXPECT_EQ(p[40], 0xAB);
  // Byte 60 is the first after the written range. It reads as zero because the new buffer starts
  // out zeroed.
  EXPECT_EQ(p[60], 0);
  // The buffer has to be unlocked before the refused locks, or they could fail for being a second
  // lock.
  vb->Unlock();
  struct Range {
    uint32_t offset, size, flags;
  };
  // The first range ends at 40970, past the 40960 bytes. The second starts beyond the end, the
  // third is one byte too long, and the last asks for two lock flags that exclude each other.
  const Range bad[] = {{40950, 20, 0}, {40961, 0, 0}, {0, 40961, 0}, {0, 4, kLockDiscard | kLockNoOverwrite}};
  for (const Range& r : bad) {
    EXPECT_EQ(vb->Lock(r.offset, r.size, &p, r.flags), kErrInvalidCall);
    EXPECT_EQ(p, nullptr);
  }
  VertexBufferDesc vd;
  vb->GetDesc(&vd);
  EXPECT_EQ(vd.fvf, 0xC2u);
  EXPECT_EQ(vd.size, 40960u);

  Ref<IndexBuffer> ib;
  EXPECT_EQ(m_Device->CreateIndexBuffer(60, 0, Format::D16, Pool::Managed, &ib), kErrInvalidCall);
  // The same Ref can be used again because the refused create above left it without an object.
  ASSERT_EQ(m_Device->CreateIndexBuffer(60, 0, Format::Index32, Pool::Managed, &ib), kOk);
  IndexBufferDesc id;
  ib->GetDesc(&id);
  EXPECT_EQ(id.format, Format::Index32);
}

// Every source texel holds its own index, so a value in the destination tells where it came from.
TEST_F(NullDeviceTest, CopyRectsMovesRectanglesOfOneFormat) {
  Ref<Surface> src, dst, other;
  ASSERT_EQ(m_Device->CreateImageSurface(8, 8, Format::A8R8G8B8, &src), kOk);
  ASSERT_EQ(m_Device->CreateImageSurface(8, 8, Format::A8R8G8B8, &dst), kOk);
  ASSERT_EQ(m_Device->CreateImageSurface(8, 8, Format::X8R8G8B8, &other), kOk);
  LockedRect lr;
  src->LockRect(&lr, nullptr, 0);
  // Indexes the surface as one run of texels, which needs rows without padding: eight texels of
  // four bytes, 32 bytes a row.
  for (uint32_t i = 0; i < 64; ++i) static_cast<uint32_t*>(lr.bits)[i] = i;
  src->UnlockRect();

  // Rectangle i goes to point i. The top left corner moves to (6, 0) and the bottom right corner
  // to (0, 6).
  const Rect rects[] = {{0, 0, 2, 2}, {6, 6, 8, 8}};
  const Point points[] = {{6, 0}, {0, 6}};
  ASSERT_EQ(m_Device->CopyRects(src, rects, 2, dst, points), kOk);
  dst->LockRect(&lr, nullptr, kLockReadOnly);
  const uint32_t* d = static_cast<uint32_t*>(lr.bits);
  EXPECT_EQ(d[6], 0u);
  // Texel (7, 1) comes from source texel (1, 1), whose index is 8 + 1 = 9.
  EXPECT_EQ(d[8 + 7], 9u);
  // Texel (0, 6) comes from source texel (6, 6): 6 * 8 + 6 = 54.
  EXPECT_EQ(d[6 * 8 + 0], 54u);
  EXPECT_EQ(d[7 * 8 + 1], 63u);
  EXPECT_EQ(d[0], 0u);
  EXPECT_EQ(d[3 * 8 + 3], 0u);  // untouched
  dst->UnlockRect();

  EXPECT_EQ(m_Device->CopyRects(src, nullptr, 0, other, nullptr), kErrInvalidCall);  // formats differ
  // One bad rectangle refuses the whole call.
  const Rect mixed[] = {{0, 0, 2, 2}, {0, 0, 9, 1}};
  const Point zero[] = {{2, 2}, {0, 0}};
  ASSERT_EQ(m_Device->CopyRects(src, mixed, 2, dst, zero), kErrInvalidCall);
  dst->LockRect(&lr, nullptr, kLockReadOnly);
  EXPECT_EQ(static_cast<uint32_t*>(lr.bits)[2 * 8 + 2], 0u);
  dst->UnlockRect();
  // The whole surface when no rectangles are given.
  ASSERT_EQ(m_Device->CopyRects(src, nullptr, 0, dst, nullptr), kOk);
  dst->LockRect(&lr, nullptr, kLockReadOnly);
  // Texel 35 lies at (3, 4), outside both rectangles copied before, so its value can only come
  // from the whole copy.
  EXPECT_EQ(static_cast<uint32_t*>(lr.bits)[35], 35u);
  dst->UnlockRect();
}

// Makes the viewport small and clears without rectangles, so the viewport alone limits the fill.
TEST_F(NullDeviceTest, ClearFillsTargetAndDepthWithinTheViewport) {
  Viewport vp{0, 0, 4, 2, 0.0f, 1.0f};
  ASSERT_EQ(m_Device->SetViewport(&vp), kOk);
  ASSERT_EQ(m_Device->Clear(0, nullptr, kClearTarget | kClearZBuffer | kClearStencil, 0xFF112233u, 1.0f, 0),
            kOk);
  Ref<Surface> back, depth;
  m_Device->GetBackBuffer(0, &back);
  m_Device->GetDepthStencilSurface(&depth);
  LockedRect lr;
  ASSERT_EQ(back->LockRect(&lr, nullptr, kLockReadOnly), kOk);
  const uint32_t* px = static_cast<const uint32_t*>(lr.bits);
  // The mask drops the top byte and compares the colour only. Index 3 is the last column inside
  // the four-wide viewport.
  EXPECT_EQ(px[3] & 0xFFFFFF, 0x112233u);
  EXPECT_EQ(px[4], 0u);  // outside the viewport
  back->UnlockRect();
  ASSERT_EQ(depth->LockRect(&lr, nullptr, kLockReadOnly), kOk);
  // Depth 1.0 fills the 24 depth bits with ones, and the stencil value 0 leaves the low byte zero.
  EXPECT_EQ(static_cast<const uint32_t*>(lr.bits)[0], 0xFFFFFF00u);  // D24S8: far plane in the top 24 bits
  depth->UnlockRect();
}

// A scissor rectangle limits a clear as the viewport does, is refused when
// empty and goes with a change of target.
TEST_F(NullDeviceTest, ClearStaysInsideTheScissorRectangleUntilTheTargetChanges) {
  Ref<Surface> back;
  m_Device->GetBackBuffer(0, &back);
  // Reads one back buffer texel without its top byte. A failed lock returns 0xDEADBEEF, which has
  // a top byte and so matches none of the expected colours.
  auto texel = [&](int x, int y) {
    LockedRect lr;
    uint32_t v = 0xDEADBEEFu;
    if (back->LockRect(&lr, nullptr, kLockReadOnly) != kOk) return v;
    std::memcpy(&v, static_cast<const uint8_t*>(lr.bits) + size_t(y) * lr.pitch + size_t(x) * 4, 4);
    back->UnlockRect();
    return v & 0xFFFFFFu;
  };
  ASSERT_EQ(m_Device->Clear(0, nullptr, kClearTarget, 0u, 1.0f, 0), kOk);
  // Right and bottom edges are exclusive, so columns 2 to 4 and rows 1 and 2 are filled.
  const Rect box{2, 1, 5, 3};
  ASSERT_EQ(m_Device->SetScissorRect(&box), kOk);
  const Rect empty{4, 1, 4, 3};
  // Left and right are both 4. The clear after this still keeps to the first box, so a refused
  // rectangle does not replace the one in force.
  EXPECT_EQ(m_Device->SetScissorRect(&empty), kErrInvalidCall);
  ASSERT_EQ(m_Device->Clear(0, nullptr, kClearTarget, 0xFF112233u, 1.0f, 0), kOk);
  // Covers the box with a margin on every side, so a fill that is one texel too large would be
  // seen.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(texel(x, y), x >= 2 && x < 5 && y >= 1 && y < 3 ? 0x112233u : 0u) << x << "," << y;
  // The back buffer is already the target. Setting it again still counts as a change and drops the
  // scissor rectangle.
  ASSERT_EQ(m_Device->SetRenderTarget(back, nullptr), kOk);
  ASSERT_EQ(m_Device->Clear(0, nullptr, kClearTarget, 0xFF445566u, 1.0f, 0), kOk);
  // This texel and the one below lie outside the old box, on opposite sides of it.
  EXPECT_EQ(texel(0, 0), 0x445566u);
  EXPECT_EQ(texel(6, 4), 0x445566u);
}

// A clear of rectangles fills exactly them, with every texel width: a row
// shorter or longer than the fill's doubling steps, a rectangle reaching past
// the target's edge, and the texels just outside each keep their value.
TEST_F(NullDeviceTest, ClearFillsRectanglesExactlyForEveryTexelWidth) {
  struct Case {
    Format format;
    uint32_t bytes;
    uint32_t cleared;  // the texel of colour 0xFF102030 in the format, its colour bits
    uint32_t colourBits;
  };
  // For R5G6B5 the colour parts 0x10, 0x20 and 0x30 shrink to 2, 8 and 6, and 2 << 11 | 8 << 5 | 6
  // gives 0x1106.
  const Case cases[] = {
      {Format::R5G6B5, 2, 0x1106u, 0xFFFFu},
      {Format::R8G8B8, 3, 0x102030u, 0xFFFFFFu},
      {Format::X8R8G8B8, 4, 0x102030u, 0xFFFFFFu},
  };
  constexpr uint32_t kSize = 37;
  // The widths are 1, 31, 30 and 7. The second stops at column 35 and leaves the last column
  // alone; the third is cut to columns and rows below 37, which leaves seven columns.
  const Rect rects[] = {{3, 1, 4, 2}, {5, 4, 36, 9}, {30, 20, 60, 60}, {0, 12, 7, 13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    Ref<Texture> tex;
    ASSERT_EQ(m_Device->CreateTexture(kSize, kSize, 1, kUsageRenderTarget, c.format, Pool::Default, &tex),
              kOk);
    Ref<Surface> level, back;
    tex->GetSurfaceLevel(0, &level);
    ASSERT_EQ(m_Device->SetRenderTarget(level, nullptr), kOk);
    // Gives every texel a known zero first, so those outside the rectangles can be compared too.
    ASSERT_EQ(m_Device->Clear(0, nullptr, kClearTarget, 0u, 1.0f, 0), kOk);
    ASSERT_EQ(m_Device->Clear(4, rects, kClearTarget, 0xFF102030u, 1.0f, 0), kOk);
    LockedRect lr;
    ASSERT_EQ(level->LockRect(&lr, nullptr, kLockReadOnly), kOk);
    for (int32_t y = 0; y < int32_t(kSize); ++y)
      for (int32_t x = 0; x < int32_t(kSize); ++x) {
        bool inside = false;
        // The coordinates stay below 37, so the rectangle that reaches past the edge needs no
        // cutting here.
        for (const Rect& r : rects) inside |= x >= r.left && x < r.right && y >= r.top && y < r.bottom;
        uint32_t texel = 0;
        // Copies just the bytes of one texel into a zeroed word, so a three-byte texel reads as
        // 0x102030 with nothing of its neighbour. Rows are found by the pitch, as they may be
        // padded.
        std::memcpy(&texel, static_cast<const uint8_t*>(lr.bits) + size_t(y) * lr.pitch + size_t(x) * c.bytes,
                    c.bytes);
        // Stops at the first wrong texel instead of reporting up to 37 * 37 of them.
        ASSERT_EQ(texel & c.colourBits, inside ? c.cleared : 0u) << "(" << x << ", " << y << ")";
      }
    level->UnlockRect();
    m_Device->GetBackBuffer(0, &back);
    // Makes the back buffer the target again before the texture's references end with this pass of
    // the loop.
    ASSERT_EQ(m_Device->SetRenderTarget(back, nullptr), kOk);
  }
}

// Goes through the states in order: lost, where Reset is refused; ready for reset, where a live
// default-pool texture still blocks it; and working again once that texture is gone. A second
// round makes the reset itself fail.
TEST_F(NullDeviceTest, LostDeviceResetsOnlyWhenReadyAndFreeOfDefaultResources) {
  Ref<Texture> target;
  ASSERT_EQ(m_Device->CreateTexture(64, 64, 1, kUsageRenderTarget, Format::A8R8G8B8, Pool::Default, &target),
            kOk);
  Ref<Texture> managed;
  ASSERT_EQ(m_Device->CreateTexture(64, 64, 1, 0, Format::A8R8G8B8, Pool::Managed, &managed), kOk);
  m_Device->SetRenderState(RenderState::FogEnable, 1);

  m_Null->ForceLost();
  EXPECT_EQ(m_Device->TestCooperativeLevel(), kErrDeviceLost);
  EXPECT_EQ(m_Device->Present(), kErrDeviceLost);
  // A copy, because Reset takes the parameters by address and m_Params should keep what the device
  // was created with.
  PresentParameters pp = m_Params;
  EXPECT_EQ(m_Device->Reset(&pp), kErrDeviceLost);

  m_Null->ForceNotReset();
  EXPECT_EQ(m_Device->TestCooperativeLevel(), kErrDeviceNotReset);
  {
    // Captured in a block of its own, so the message looked for must come from this one refused
    // Reset.
    vntest::LogCapture log;
    EXPECT_EQ(m_Device->Reset(&pp), kErrInvalidCall);  // the render target is still alive
    EXPECT_TRUE(log.Contains("default-pool"));
  }
  target.p->Release();
  // Cleared by hand so that the Ref does not release the texture again at the end of the test.
  target.p = nullptr;
  Surface* oldBack = nullptr;
  // This reference is kept across the reset on purpose. Unlike the render target texture, an old
  // back buffer held by a caller does not block it.
  m_Device->GetBackBuffer(0, &oldBack);
  ASSERT_EQ(m_Device->Reset(&pp), kOk);
  EXPECT_EQ(m_Device->TestCooperativeLevel(), kOk);
  uint32_t fog = 1;
  m_Device->GetRenderState(RenderState::FogEnable, &fog);
  EXPECT_EQ(fog, 0u);  // states are back at their defaults
  Surface* newBack = nullptr;
  m_Device->GetBackBuffer(0, &newBack);
  // The old buffer is still alive, so the new one cannot have been given the same address.
  EXPECT_NE(newBack, oldBack);
  EXPECT_EQ(oldBack->Release(), 0u);  // the device let go of the old one
  newBack->Release();
  // Managed resources survive.
  LockedRect lr;
  EXPECT_EQ(managed->LockRect(0, &lr, nullptr, 0), kOk);
  managed->UnlockRect(0);
  EXPECT_EQ(m_Device->Present(), kOk);

  m_Null->ForceNotReset();
  m_Null->SetResetFails(true);
  EXPECT_EQ(m_Device->Reset(&pp), kErrDeviceLost);
  // A failed reset leaves the device ready for another try, which then succeeds below.
  EXPECT_EQ(m_Device->TestCooperativeLevel(), kErrDeviceNotReset);
  m_Null->SetResetFails(false);
  EXPECT_EQ(m_Device->Reset(&pp), kOk);
  // Reset was called five times in this test, but only the two that succeeded are counted.
  EXPECT_EQ(m_Null->ResetCount(), 2u);
}

// Compares the free memory before and after each create. Then it shrinks the memory, so that
// default-pool requests fail while a managed one still passes.
TEST_F(NullDeviceTest, TextureMemoryIsChargedForDefaultPoolResourcesOnly) {
  const uint32_t before = m_Device->GetAvailableTextureMem();
  EXPECT_EQ(before, null::kDefaultTextureMemory);
  {
    // The block ends the life of both textures, and the check after it shows that their memory is
    // given back.
    Ref<Texture> sys;
    ASSERT_EQ(m_Device->CreateTexture(256, 256, 1, 0, Format::A8R8G8B8, Pool::SystemMem, &sys), kOk);
    EXPECT_EQ(m_Device->GetAvailableTextureMem(), before);
    Ref<Texture> dev;
    ASSERT_EQ(m_Device->CreateTexture(256, 256, 1, 0, Format::A8R8G8B8, Pool::Default, &dev), kOk);
    // 256 * 256 texels of four bytes cost 262144 bytes. The system-memory texture of the same size
    // cost nothing.
    EXPECT_EQ(m_Device->GetAvailableTextureMem(), before - 256 * 256 * 4);
  }
  EXPECT_EQ(m_Device->GetAvailableTextureMem(), before);
  // Less than the 262144 bytes of the next texture and the 200000 of the vertex buffer, so both
  // are refused.
  m_Null->SetTextureMemory(100000);
  Ref<Texture> tooBig;
  EXPECT_EQ(m_Device->CreateTexture(256, 256, 1, 0, Format::A8R8G8B8, Pool::Default, &tooBig),
            kErrOutOfVideoMemory);
  Ref<VertexBuffer> vb;
  EXPECT_EQ(m_Device->CreateVertexBuffer(200000, 0, 0x112, Pool::Default, &vb), kErrOutOfVideoMemory);
  // Managed resources are paged in by the runtime and never run out here.
  Ref<Texture> managed;
  EXPECT_EQ(m_Device->CreateTexture(256, 256, 1, 0, Format::A8R8G8B8, Pool::Managed, &managed), kOk);
  // Neither the refused requests nor the managed texture took anything.
  EXPECT_EQ(m_Device->GetAvailableTextureMem(), 100000u);
}

// Draws first from memory and then from buffers. The counts at the end separate calls that were
// made from primitives that were accepted.
TEST_F(NullDeviceTest, DrawsAreCheckedAndCounted) {
  struct Tl {
    float x, y, z, rhw;
    uint32_t diffuse, specular;
    float u0, v0, u1, v1;
  };
  // The draws pass a stride of 40, which must be the true size: 16 bytes of position, 8 of colours
  // and 16 of texture coordinates.
  static_assert(sizeof(Tl) == 40);
  // All zero, because the null device is asked here to check and count, not to produce an image.
  const Tl verts[3] = {};
  const uint16_t good[3] = {0, 1, 2};
  // With three vertices the valid indices are 0 to 2, so 3 is one too many.
  const uint16_t bad[3] = {0, 1, 3};
  ASSERT_EQ(m_Device->SetVertexShader(kFvfXyzRhw | kFvfDiffuse | kFvfSpecular | kFvfTex2), kOk);
  EXPECT_EQ(m_Device->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 3, 1, good, Format::Index16,
                                             verts, 40),
            kErrInvalidCall);  // outside a scene
  ASSERT_EQ(m_Device->BeginScene(), kOk);
  EXPECT_EQ(m_Device->BeginScene(), kErrInvalidCall);
  EXPECT_EQ(
      m_Device->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 3, 1, bad, Format::Index16, verts, 40),
      kErrInvalidCall);
  EXPECT_EQ(m_Device->DrawIndexedPrimitiveUP(PrimitiveType::TriangleList, 0, 3, 1, good, Format::Index16,
                                             verts, 40),
            kOk);
  // The two refused draws before this one added nothing.
  EXPECT_EQ(m_Null->PrimitivesDrawn(), 1u);

  // From buffers: indices must address vertices of the bound buffer.
  Ref<VertexBuffer> vb;
  Ref<IndexBuffer> ib;
  ASSERT_EQ(m_Device->CreateVertexBuffer(32 * 4, 0, 0x112, Pool::Managed, &vb), kOk);
  ASSERT_EQ(m_Device->CreateIndexBuffer(6 * 2, 0, Format::Index16, Pool::Managed, &ib), kOk);
  uint8_t* p;
  ib->Lock(0, 0, &p, 0);
  const uint16_t idx[6] = {0, 1, 2, 2, 1, 3};
  std::memcpy(p, idx, sizeof idx);
  ib->Unlock();
  m_Device->SetVertexShader(0x112);
  m_Device->SetStreamSource(0, vb, 32);
  m_Device->SetIndices(ib, 0);
  EXPECT_EQ(m_Device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 0, 2), kOk);
  // Two triangles need six indices. Starting at 3 they would end at 9, but the buffer holds 6.
  EXPECT_EQ(m_Device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 3, 2), kErrInvalidCall);
  m_Device->SetIndices(ib, 1);  // base vertex 1 puts index 3 beyond the four vertices
  EXPECT_EQ(m_Device->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 4, 0, 2), kErrInvalidCall);
  m_Device->SetIndices(ib, 0);

  // The stride must match the vertex format.
  EXPECT_EQ(m_Device->DrawPrimitiveUP(PrimitiveType::LineList, 1, verts, 40), kErrInvalidCall);
  // Drawing from memory leaves stream 0 unbound, as the real device does.
  m_Device->SetVertexShader(0x2C4);
  // Format 0x2C4 takes 40 bytes a vertex, so the stride refused with 0x112 fits now.
  ASSERT_EQ(m_Device->DrawPrimitiveUP(PrimitiveType::LineList, 1, verts, 40), kOk);
  // The pointer starts as a marker and the stride as 7, so both must really be written. A null
  // result also means there is no reference to give back.
  VertexBuffer* bound = reinterpret_cast<VertexBuffer*>(0x1);
  uint32_t stride = 7;
  m_Device->GetStreamSource(0, &bound, &stride);
  EXPECT_EQ(bound, nullptr);
  EXPECT_EQ(stride, 0u);
  EXPECT_EQ(m_Device->EndScene(), kOk);
  // Refused calls are logged as well: one of these three draws was accepted.
  EXPECT_EQ(m_Null->CountCalls("DrawIndexedPrimitive"), 3u);
  EXPECT_EQ(m_Null->CountCalls("DrawPrimitiveUP"), 2u);
  // One triangle from memory, two from buffers and one line.
  EXPECT_EQ(m_Null->PrimitivesDrawn(), 4u);
}

// Checks byte offsets within a vertex for whole formats, then formats that must be refused, and
// last the offsets worked out from a declaration.
TEST(VertexFormatTest, LayoutsOfTheFormatsInUse) {
  struct Case {
    uint32_t fvf, stride;
    // Byte offsets from the start of the vertex, with -1 where the format lacks the part.
    int32_t normal, diffuse, specular, tex0, tex1;
  };
  // In 0x112 the position takes 12 bytes, the normal sits at 12 and the texture coordinates at 24,
  // which ends the vertex at 32. In 0x2C4 the position takes 16 bytes, so the first colour starts
  // at 16.
  const Case cases[] = {
      {0x2C4, 40, -1, 16, 20, 24, 32},  // screen-space triangles
      {0x0C2, 20, -1, 12, 16, -1, -1},  // lines
      {0x112, 32, 12, -1, -1, 24, -1}, {0x152, 36, 12, 24, -1, 28, -1}, {0x212, 40, 12, -1, -1, 24, 32},
  };
  for (const Case& c : cases) {
    FvfLayout l;
    ASSERT_TRUE(DescribeFvf(c.fvf, &l)) << c.fvf;
    EXPECT_EQ(l.stride, c.stride) << c.fvf;
    EXPECT_EQ(l.normal, c.normal) << c.fvf;
    EXPECT_EQ(l.diffuse, c.diffuse) << c.fvf;
    EXPECT_EQ(l.specular, c.specular) << c.fvf;
    EXPECT_EQ(l.texCoord[0], c.tex0) << c.fvf;
    EXPECT_EQ(l.texCoord[1], c.tex1) << c.fvf;
    EXPECT_EQ(l.transformed, c.fvf == 0x2C4);
  }
  FvfLayout l;
  EXPECT_FALSE(DescribeFvf(0x40, &l));     // no position
  EXPECT_FALSE(DescribeFvf(0x6, &l));      // blend weights
  EXPECT_FALSE(DescribeFvf(0x10112, &l));  // a texture set of other than two floats
  EXPECT_FALSE(DescribeFvf(0x14, &l));     // screen-space position with a normal

  // The packed 24-byte layout: float3 then three colours, with a skipped word.
  const uint32_t decl[] = {VsdStream(0),
                           VsdReg(0, VsdType::Float3),
                           VsdReg(3, VsdType::D3DColor),
                           VsdSkip(1),
                           VsdReg(14, VsdType::D3DColor),
                           VsdStream(1),
                           VsdReg(5, VsdType::Float2),
                           kVsdEnd};
  std::vector<VertexElement> e;
  std::vector<uint32_t> copy;
  ASSERT_TRUE(ParseVertexDeclaration(decl, &e, &copy));
  // Stream and skip words steer the offsets but make no elements, so eight words give four
  // elements.
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[1].offset, 12u);
  // The first colour ends at 16 and the skipped word takes four bytes more.
  EXPECT_EQ(e[2].offset, 20u);
  EXPECT_EQ(e[2].reg, 14u);
  EXPECT_EQ(e[3].stream, 1u);
  // Offsets start again from zero with each stream word.
  EXPECT_EQ(e[3].offset, 0u);
  // The copy keeps every word, the end marker included.
  EXPECT_EQ(copy.size(), 8u);
}

// Creates a shader, draws with it, tries declarations that must be refused and then deletes it
// while it is current.
TEST_F(NullDeviceTest, VertexShadersComeFromDeclarationAndProgram) {
  const uint32_t decl[] = {VsdStream(0),
                           VsdReg(0, VsdType::Float3),
                           VsdReg(3, VsdType::D3DColor),
                           VsdReg(2, VsdType::D3DColor),
                           VsdReg(14, VsdType::D3DColor),
                           kVsdEnd};
  const char* program = "void VertexMain() { oPos = vec4(v0.xyz, 1.0) * c[4]; }";
  uint32_t handle = 0;
  ASSERT_EQ(m_Device->CreateVertexShader(decl, program, &handle, 0), kOk);
  // SetVertexShader takes both shader handles and vertex format codes, so a handle must be
  // recognisable as one.
  EXPECT_TRUE(IsVertexShaderHandle(handle));
  ASSERT_NE(m_Null->VertexShaderProgram(handle), nullptr);
  ASSERT_EQ(m_Device->SetVertexShader(handle), kOk);
  EXPECT_EQ(m_Device->SetVertexShader(handle + 2), kErrInvalidCall);
  EXPECT_EQ(m_Device->SetVertexShader(0x10112), kErrInvalidCall);  // a vertex format the layer does not draw

  // The declaration reads 24 bytes per vertex: a 20-byte stride is refused.
  Ref<VertexBuffer> vb;
  // Room for three vertices of 24 bytes: 12 for the float3 and 4 for each of the three colours.
  ASSERT_EQ(m_Device->CreateVertexBuffer(24 * 3, 0, 0, Pool::Managed, &vb), kOk);
  ASSERT_EQ(m_Device->BeginScene(), kOk);
  m_Device->SetStreamSource(0, vb, 20);
  EXPECT_EQ(m_Device->DrawPrimitive(PrimitiveType::TriangleList, 0, 1), kErrInvalidCall);
  m_Device->SetStreamSource(0, vb, 24);
  EXPECT_EQ(m_Device->DrawPrimitive(PrimitiveType::TriangleList, 0, 1), kOk);
  // Starting at vertex 1, the triangle would need vertices 1 to 3, and the last one held is 2.
  EXPECT_EQ(m_Device->DrawPrimitive(PrimitiveType::TriangleList, 1, 1),
            kErrInvalidCall);  // beyond the buffer
  m_Device->EndScene();

  // The end marker is present. It is the word 0x80000000u before it that makes this declaration
  // unacceptable.
  const uint32_t noEnd[] = {VsdStream(0), VsdReg(0, VsdType::Float3), 0x80000000u, kVsdEnd};
  // A register comes before any stream word, so there is no stream to read it from.
  const uint32_t noStream[] = {VsdReg(0, VsdType::Float3), kVsdEnd};
  const uint32_t badReg[] = {VsdStream(0), VsdReg(16, VsdType::Float3), kVsdEnd};
  for (const uint32_t* d : {noEnd, noStream, badReg}) {
    // Starts at 5 so that the check below shows a refused create setting the handle to 0.
    uint32_t h = 5;
    EXPECT_EQ(m_Device->CreateVertexShader(d, program, &h, 0), kErrInvalidCall);
    EXPECT_EQ(h, 0u);
  }
  // The shader is still the current one. Deleting it also takes it out of use, so the current
  // shader reads as 0 afterwards.
  ASSERT_EQ(m_Device->DeleteVertexShader(handle), kOk);
  uint32_t current = 1;
  m_Device->GetVertexShader(&current);
  EXPECT_EQ(current, 0u);
  EXPECT_EQ(m_Device->DeleteVertexShader(handle), kErrInvalidCall);
}

TEST_F(NullDeviceTest, CursorTakesACopyOfItsImage) {
  Ref<Surface> image;
  ASSERT_EQ(m_Device->CreateImageSurface(32, 32, Format::A8R8G8B8, &image), kOk);
  LockedRect lr;
  image->LockRect(&lr, nullptr, 0);
  // Texel 33 is column 1 of row 1 in an image 32 wide.
  static_cast<uint32_t*>(lr.bits)[33] = 0xFFFF0000u;
  image->UnlockRect();
  ASSERT_EQ(m_Device->SetCursorProperties(1, 2, image), kOk);
  image->LockRect(&lr, nullptr, 0);
  // Changes the surface after the cursor was set. The cursor must still show the old texel, which
  // it could not if it read from the surface.
  static_cast<uint32_t*>(lr.bits)[33] = 0;
  image->UnlockRect();
  EXPECT_EQ(m_Null->CursorImage()[33], 0xFFFF0000u);
  EXPECT_EQ(m_Null->CursorHotSpotY(), 2u);
  // Columns run from 0 to 31 in this image.
  EXPECT_EQ(m_Device->SetCursorProperties(32, 0, image), kErrInvalidCall);  // hot spot outside
  m_Device->SetCursorPosition(100, 50, kCursorImmediateUpdate);
  // ShowCursor returns the state before the call: hidden at first, then shown by this very line.
  EXPECT_FALSE(m_Device->ShowCursor(true));
  EXPECT_TRUE(m_Device->ShowCursor(false));
  EXPECT_EQ(m_Null->CursorX(), 100);
}

// Switches between targets with a fitting, a too small and no depth surface, and watches the
// viewport and the clears follow.
TEST_F(NullDeviceTest, RenderTargetsAndDepthSurfacesSwitch) {
  Ref<Texture> tex;
  ASSERT_EQ(m_Device->CreateTexture(128, 128, 1, kUsageRenderTarget, Format::X8R8G8B8, Pool::Default, &tex),
            kOk);
  Ref<Surface> level, depth, small;
  tex->GetSurfaceLevel(0, &level);
  ASSERT_EQ(m_Device->CreateDepthStencilSurface(128, 128, Format::D16, MultiSample::None, &depth), kOk);
  ASSERT_EQ(m_Device->CreateDepthStencilSurface(64, 64, Format::D16, MultiSample::None, &small), kOk);
  EXPECT_EQ(m_Device->SetRenderTarget(level, small), kErrInvalidCall);  // depth smaller than the target
  ASSERT_EQ(m_Device->SetRenderTarget(level, depth), kOk);
  Viewport vp;
  m_Device->GetViewport(&vp);
  // A change of target sets the viewport to the whole of the new one, here 128 wide.
  EXPECT_EQ(vp.width, 128u);
  // Without a depth surface a depth clear is refused.
  ASSERT_EQ(m_Device->SetRenderTarget(level, nullptr), kOk);
  EXPECT_EQ(m_Device->Clear(0, nullptr, kClearZBuffer, 0, 1.0f, 0), kErrInvalidCall);
  EXPECT_EQ(m_Device->Clear(0, nullptr, kClearTarget, 0xFF00FF00u, 1.0f, 0), kOk);
  LockedRect lr;
  ASSERT_EQ(level->LockRect(&lr, nullptr, kLockReadOnly), kOk);
  // Index 127 is the last texel of the first row, so the clear reached the full width of the new
  // viewport.
  EXPECT_EQ(static_cast<uint32_t*>(lr.bits)[127] & 0xFFFFFF, 0x00FF00u);
  level->UnlockRect();
  // An ordinary texture level is no render target.
  Ref<Texture> plain;
  // Made without kUsageRenderTarget, which is what sets it apart from the texture accepted above.
  m_Device->CreateTexture(128, 128, 1, 0, Format::X8R8G8B8, Pool::Managed, &plain);
  Ref<Surface> plainLevel;
  plain->GetSurfaceLevel(0, &plainLevel);
  EXPECT_EQ(m_Device->SetRenderTarget(plainLevel, nullptr), kErrInvalidCall);
  Ref<Surface> back, depthBack;
  m_Device->GetBackBuffer(0, &back);
  // Puts the back buffer in place again, so the texture level is no longer the target when the
  // Refs release it.
  ASSERT_EQ(m_Device->SetRenderTarget(back, nullptr), kOk);
}

}  // namespace
}  // namespace plat::gfx
