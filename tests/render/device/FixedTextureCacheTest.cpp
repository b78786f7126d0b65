// The device texture cache on the null device: which bitmaps it takes, how
// the slot table is cut from the budget, where textures land, what a
// displaced texture does, flushing, and reading texels back from the device.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "TestSupport.h"
#include "platform/gfx/Backends.h"
#include "platform/gfx/SurfaceLoader.h"
#include "platform/gfx/null/NullDevice.h"
#include "render/device/FixedTextureCache.h"
#include "render/device/TextureBitmap.h"

using namespace plat::gfx;
using vntest::LogCapture;

namespace {

constexpr float kGameWeights[kTextureSizeClasses] = {16, 16, 16, 20, 32, 20, 16, 16, 4, 1};

// Every level of a slot's texture, read back, has the given first and last
// texel in its top row.
void ExpectLevelEnds(Texture* slot, uint32_t left, uint32_t right, const char* when) {
  for (uint32_t level = 0; level < slot->GetLevelCount(); ++level) {
    Surface* surface = nullptr;
    ASSERT_EQ(slot->GetSurfaceLevel(level, &surface), kOk);
    image::Image texels;
    ASSERT_EQ(ReadSurface(surface, nullptr, &texels), kOk);
    surface->Release();
    ASSERT_EQ(texels.format, Format::A8R8G8B8);
    const auto* row = reinterpret_cast<const uint32_t*>(texels.pixels.data());
    EXPECT_EQ(row[0], left) << when << ", level " << level << " of " << texels.width;
    EXPECT_EQ(row[texels.width - 1], right) << when << ", level " << level << " of " << texels.width;
  }
}

class TextureCacheTest : public ::testing::Test {
 protected:
  void Open(bool hardwareTnL, uint32_t memory = 64u << 20) {
    m_System = null::CreateNullGfxSystem();
    auto* system = null::AsNullSystem(m_System);
    Caps caps = null::NullGfxSystem::DefaultCaps();
    if (!hardwareTnL) caps.devCaps &= ~kDevCapsHwTransformAndLight;
    system->SetCaps(caps);
    system->SetTextureMemory(memory);
    PresentParameters pp;
    pp.windowed = true;
    ASSERT_EQ(
        m_System->CreateDevice(0, DeviceType::Hal, nullptr,
                               hardwareTnL ? kCreateMixedVertexProcessing : kCreateSoftwareVertexProcessing,
                               &pp, &m_Device),
        kOk);
    m_Cache = std::make_unique<CFixedTextureCache>();
  }
  void TearDown() override {
    m_Bitmaps.clear();
    m_Cache.reset();
    if (m_Device != nullptr) m_Device->Release();
    if (m_System != nullptr) m_System->Release();
  }

  // A bitmap of standard ARGB texels with its mip chain: the left half one
  // colour, the right half another.
  CTextureBitmap* Bitmap(uint32_t width, uint32_t height, uint32_t left = 0xFFFF0000u,
                         uint32_t right = 0xFF0000FFu) {
    std::vector<uint32_t> texels(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x) texels[y * width + x] = x < width / 2 ? left : right;
    auto bitmap = std::make_unique<CTextureBitmap>();
    // Mip levels would make a smaller bitmap 4 x 4.
    const uint32_t requests = width >= 4 && height >= 4 ? 0x10 : 0;
    bitmap->Init(texels.data(), 4, width, height, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, requests, true);
    m_Bitmaps.push_back(std::move(bitmap));
    return m_Bitmaps.back().get();
  }

  static std::vector<size_t> Counts(const CFixedTextureCache& cache) {
    std::vector<size_t> counts;
    for (int c = 0; c < cache.GetClassCount(); ++c) counts.push_back(cache.GetSlots(c).size());
    return counts;
  }

  GfxSystem* m_System = nullptr;
  Device* m_Device = nullptr;
  std::unique_ptr<CFixedTextureCache> m_Cache;
  std::vector<std::unique_ptr<CTextureBitmap>> m_Bitmaps;
};

TEST_F(TextureCacheTest, OnlySquareBitmapsOfAtLeastFourTexelsAreRegistered) {
  Open(true);
  m_Cache->Init(m_System, m_Device, 120, 400, kGameWeights);
  struct Case {
    uint32_t width, height;
    bool registered;
  };
  const Case cases[] = {{2, 2, false}, {64, 32, false}, {4, 4, true}, {64, 64, true}};
  for (const Case& c : cases) {
    LogCapture log;
    CTextureBitmap* bitmap = Bitmap(c.width, c.height);
    BaseTexture* texture = m_Cache->GetD3DTextureOf(bitmap);
    EXPECT_EQ(texture != nullptr, c.registered) << c.width << " x " << c.height;
    EXPECT_EQ(bitmap->GetDeviceTexture() != nullptr, c.registered) << c.width << " x " << c.height;
    EXPECT_EQ(log.Contains("TextureCache: Texture must be at least 4x4 square!"), !c.registered);
  }
  EXPECT_EQ(m_Cache->GetCachedCount(), 2u);
}

TEST_F(TextureCacheTest, SlotTableFollowsTheWeightsAndTheBudget) {
  Open(true);
  {
    // Plenty of memory: no 1 x 1 or 2 x 2 slots, every other class has one.
    m_Cache->Init(m_System, m_Device, 120, 400, kGameWeights);
    EXPECT_EQ(m_Cache->GetStandardFormat(), Format::DXT3);
    LogCapture log;
    m_Cache->EnsureSlotTable();
    const std::vector<size_t> counts = Counts(*m_Cache);
    ASSERT_EQ(counts.size(), 10u);
    EXPECT_EQ(counts[0], 0u);
    EXPECT_EQ(counts[1], 0u);
    size_t total = 0;
    for (size_t c = 2; c < counts.size(); ++c) {
      EXPECT_GE(counts[c], 1u) << c;
      total += counts[c];
    }
    EXPECT_LE(total, 400u + 8u);
    EXPECT_TRUE(log.Contains("Texture Pixel Size: 1 bytes."));
    EXPECT_TRUE(log.Contains("CFixedTextureCache - Cache Ratio Report:"));
    EXPECT_TRUE(log.Contains("Standard Format: A0R0G0B0"));
  }
  {
    // Five classes (4^i x weight: 256 + 1280 + 8192 = 9728 bytes a unit)
    // with a budget of two units give 24 + 30 + 48 = 102 slots, below 120:
    // the 16 x 16 class is dropped and the rest keeps the five-class scale.
    m_Cache->Init(m_System, m_Device, 120, 400, kGameWeights);
    m_Cache->SetBudgetCap(2 * 9728);
    m_Cache->EnsureSlotTable();
    EXPECT_EQ(Counts(*m_Cache), (std::vector<size_t>{0, 0, 24, 30}));
  }
}

TEST_F(TextureCacheTest, DisplacedTexturesFallOneClassWhenRecent) {
  struct Case {
    uint32_t secondTick;
    int firstClassAfter;
    bool logged;
  };
  // Ticks are half seconds (milliseconds >> 9).
  const Case cases[] = {{1, 5, true}, {4, 5, true}, {5, -1, false}, {10, -1, false}};
  for (const Case& c : cases) {
    Open(true);
    // One slot in each class from 4 x 4 to 64 x 64.
    const float weights[kTextureSizeClasses] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0};
    m_Cache->Init(m_System, m_Device, 1, 400, weights);
    m_Cache->SetBudgetCap(6830);
    m_Cache->EnsureSlotTable();
    ASSERT_EQ(Counts(*m_Cache), (std::vector<size_t>{0, 0, 1, 1, 1, 1, 1}));

    CTextureBitmap* first = Bitmap(64, 64);
    CTextureBitmap* second = Bitmap(64, 64);
    m_Cache->BeginFrame(0);
    ASSERT_NE(m_Cache->GetD3DTextureOf(first), nullptr);
    auto* firstEntry = static_cast<CCachedTexture*>(first->GetDeviceTexture());
    EXPECT_EQ(firstEntry->m_SizeClass, 6);

    m_Cache->BeginFrame(c.secondTick << 9);
    CCachedTexture* secondEntry = m_Cache->LoadBitmap(second);
    ASSERT_NE(secondEntry, nullptr);
    // Drawn larger than it is: it wants its own largest class.
    secondEntry->RequestSize(100.0f);
    LogCapture log;
    ASSERT_NE(m_Cache->GetD3DTextureOf(second), nullptr);
    EXPECT_EQ(secondEntry->m_SizeClass, 6) << c.secondTick;
    EXPECT_EQ(firstEntry->m_SizeClass, c.firstClassAfter) << c.secondTick;
    EXPECT_EQ(log.Contains("Tex6--; "), c.logged) << c.secondTick;
    m_Bitmaps.clear();
    m_Cache.reset();
    m_Device->Release();
    m_System->Release();
    m_Device = nullptr;
    m_System = nullptr;
  }
}

TEST_F(TextureCacheTest, SmallDrawsTakeSmallClasses) {
  Open(true);
  m_Cache->Init(m_System, m_Device, 120, 400, kGameWeights);
  CTextureBitmap* bitmap = Bitmap(256, 256);
  m_Cache->BeginFrame(0);
  CCachedTexture* entry = m_Cache->LoadBitmap(bitmap);
  // Registered, a texture asks for its whole size.
  ASSERT_NE(m_Cache->GetD3DTextureOf(bitmap), nullptr);
  EXPECT_EQ(entry->m_SizeClass, 8);
  // Drawn 40 texels wide through a tick, it comes back in a 64 slot or less.
  m_Cache->BeginFrame(1 << 9);
  ASSERT_NE(m_Cache->GetD3DTextureOf(bitmap), nullptr);
  entry->RequestSize(40.0f);
  entry->RequestSize(20.0f);
  m_Cache->FlushFromHardware();
  m_Cache->BeginFrame(2 << 9);
  ASSERT_NE(m_Cache->GetD3DTextureOf(bitmap), nullptr);
  EXPECT_GE(entry->m_SizeClass, 2);
  EXPECT_LE(entry->m_SizeClass, 6);
  // Drawn larger than it is, it takes its own largest class.
  entry->RequestSize(20000.0f);
  m_Cache->FlushFromHardware();
  m_Cache->BeginFrame(3 << 9);
  ASSERT_NE(m_Cache->GetD3DTextureOf(bitmap), nullptr);
  EXPECT_EQ(entry->m_SizeClass, 8);
}

// A request between two powers of two takes the larger class: 40 texels
// need a 64 slot, since a 32 slot would draw the texture blurred. Requests on
// a power of two take that class.
TEST_F(TextureCacheTest, ARequestBetweenTwoClassesTakesTheLargerOne) {
  struct Case {
    float request;
    int sizeClass;
  } cases[] = {{40.0f, 6}, {33.0f, 6}, {32.0f, 5}, {20.0f, 5}, {16.0f, 4}};
  for (const Case& c : cases) {
    Open(true);
    // One slot in each class from 4 x 4 to 64 x 64.
    const float weights[kTextureSizeClasses] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0};
    m_Cache->Init(m_System, m_Device, 1, 400, weights);
    m_Cache->SetBudgetCap(6830);
    m_Cache->EnsureSlotTable();
    ASSERT_EQ(Counts(*m_Cache), (std::vector<size_t>{0, 0, 1, 1, 1, 1, 1}));
    CTextureBitmap* bitmap = Bitmap(64, 64);
    m_Cache->BeginFrame(0);
    CCachedTexture* entry = m_Cache->LoadBitmap(bitmap);
    ASSERT_NE(entry, nullptr);
    // Drawn at the request through one tick, then loaded afresh.
    m_Cache->BeginFrame(1 << 9);
    ASSERT_NE(m_Cache->GetD3DTextureOf(bitmap), nullptr);
    entry->RequestSize(c.request);
    m_Cache->FlushFromHardware();
    m_Cache->BeginFrame(2 << 9);
    ASSERT_NE(m_Cache->GetD3DTextureOf(bitmap), nullptr) << c.request;
    EXPECT_EQ(entry->m_SizeClass, c.sizeClass) << c.request;
    TearDown();
    m_Device = nullptr;
    m_System = nullptr;
  }
}

TEST_F(TextureCacheTest, FlushesKeepOrDropTheRegistrations) {
  Open(true);
  m_Cache->Init(m_System, m_Device, 120, 400, kGameWeights);
  CTextureBitmap* bitmap = Bitmap(64, 64);
  ASSERT_NE(m_Cache->GetD3DTextureOf(bitmap), nullptr);
  ASSERT_TRUE(m_Cache->HasSlotTable());

  // The same number of classes: only the device side goes.
  m_Cache->SetMaxCacheSize(120, 400, kGameWeights);
  EXPECT_FALSE(m_Cache->HasSlotTable());
  EXPECT_EQ(m_Cache->GetCachedCount(), 1u);
  EXPECT_NE(bitmap->GetDeviceTexture(), nullptr);
  EXPECT_NE(m_Cache->GetD3DTextureOf(bitmap), nullptr);

  // Fewer classes: the system copies go too and the bitmap is let go.
  const float fewer[kTextureSizeClasses] = {0, 0, 1, 1, 1, 1, 1, 0, 0, 0};
  LogCapture log;
  m_Cache->SetMaxCacheSize(1, 400, fewer);
  EXPECT_TRUE(log.Contains("CFixedTextureCache: Changing Maximum Cache Size - Flushing All Textures!"));
  EXPECT_EQ(m_Cache->GetCachedCount(), 0u);
  EXPECT_EQ(bitmap->GetDeviceTexture(), nullptr);

  // A bitmap that goes releases its device side.
  CTextureBitmap* other = Bitmap(16, 16);
  ASSERT_NE(m_Cache->GetD3DTextureOf(other), nullptr);
  EXPECT_EQ(m_Cache->GetCachedCount(), 1u);
  m_Bitmaps.pop_back();
  EXPECT_EQ(m_Cache->GetCachedCount(), 0u);
}

TEST_F(TextureCacheTest, TexelsAreReadBackFromTheSystemCopy) {
  struct Case {
    bool hardwareTnL;
    Format format;
    uint32_t left, right;
  };
  // DXT3 end points are 5:6:5 without bit replication.
  const Case cases[] = {{true, Format::DXT3, 0xFFF80000u, 0xFF0000F8u},
                        {false, Format::A8R8G8B8, 0xFFFF0000u, 0xFF0000FFu}};
  for (const Case& c : cases) {
    Open(c.hardwareTnL);
    m_Cache->Init(m_System, m_Device, 120, 400, kGameWeights);
    EXPECT_EQ(m_Cache->GetStandardFormat(), c.format);
    CTextureBitmap* bitmap = Bitmap(64, 64);
    ASSERT_NE(m_Cache->GetD3DTextureOf(bitmap), nullptr);
    EXPECT_FALSE(bitmap->HasTexels());
    CDDTexture* device = bitmap->GetDeviceTexture();
    uint32_t colour = 0;
    struct Sample {
      float u, v;
      bool left;
    };
    // Wrapping keeps a non-negative remainder however far out u lies.
    const Sample samples[] = {{0.1f, 0.5f, true},    {0.9f, 0.5f, false},    {-0.25f, 0.5f, false},
                              {-0.75f, -3.5f, true}, {4000.25f, 0.1f, true}, {-4000.25f, 0.1f, false}};
    for (const Sample& s : samples)
      EXPECT_EQ(device->SampleColour(colour, s.u, s.v, 0), s.left ? c.left : c.right) << s.u << " " << s.v;
    // The same through the bitmap, whose texels are gone.
    EXPECT_EQ(bitmap->GetPixelColor(colour, 0.1f, 0.5f, 0, 0), c.left);
    m_Bitmaps.clear();
    m_Cache.reset();
    m_Device->Release();
    m_System->Release();
    m_Device = nullptr;
    m_System = nullptr;
  }
}

// A texture of one level that takes a slot fills every level of the slot
// from that one level, filtered down to the slot's size: nothing of the
// slot's previous occupant stays.
TEST_F(TextureCacheTest, ASingleLevelTextureFillsEverySlotLevel) {
  Open(false);
  const float weights[kTextureSizeClasses] = {0, 0, 0, 0, 0, 1, 1, 0, 0, 0};
  m_Cache->Init(m_System, m_Device, 1, 400, weights);
  m_Cache->SetBudgetCap(6830);
  m_Cache->EnsureSlotTable();
  ASSERT_EQ(m_Cache->GetSlots(2).size(), 1u);
  // A mip-mapped red and blue texture of 4 x 4 in the 4 x 4 slot.
  CTextureBitmap* mipped = Bitmap(4, 4);
  m_Cache->BeginFrame(0);
  ASSERT_NE(m_Cache->GetD3DTextureOf(mipped), nullptr);
  ASSERT_EQ(static_cast<CCachedTexture*>(mipped->GetDeviceTexture())->m_SizeClass, 2);

  // A green texture of 64 x 64 used through its largest level only.
  CTextureBitmap* flat = Bitmap(64, 64, 0xFF00FF00u, 0xFF00FF00u);
  CCachedTexture* single = m_Cache->LoadBitmap(flat);
  ASSERT_NE(single, nullptr);
  single->m_LevelCount = 1;
  m_Cache->BeginFrame(10 << 9);
  LogCapture log;
  ASSERT_NE(m_Cache->GetD3DTextureOf(flat), nullptr);
  ASSERT_EQ(single->m_SizeClass, 2);
  EXPECT_FALSE(log.Contains("Error"));

  ExpectLevelEnds(m_Cache->GetSlots(2)[0].m_Texture, 0xFF00FF00u, 0xFF00FF00u, "loaded");
}

// A texture that keeps its texels and has one level of its own (a terrain
// layer an editor paints) still has a whole mip chain in its system copy:
// the smaller levels are filtered down from the larger, so that a slot of a
// smaller class, and the smaller levels of any slot, show its colours and
// not black; after a change every level shows the new texels.
TEST_F(TextureCacheTest, AKeptTextureOfOneLevelShowsItsColoursInEverySlotLevelAndClass) {
  struct Case {
    float request;
    int sizeClass;
  };
  // The largest class holds 32 x 32: the texture's copy is smaller than
  // its one level.
  const Case cases[] = {{100.0f, 5}, {8.0f, 3}, {4.0f, 2}};
  for (const Case& c : cases) {
    Open(false);
    // One slot in each class from 4 x 4 to 32 x 32.
    const float weights[kTextureSizeClasses] = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    m_Cache->Init(m_System, m_Device, 1, 400, weights);
    m_Cache->SetBudgetCap(6830);
    m_Cache->EnsureSlotTable();
    ASSERT_EQ(Counts(*m_Cache), (std::vector<size_t>{0, 0, 1, 1, 1, 1}));
    std::vector<uint32_t> texels(64 * 64);
    for (uint32_t i = 0; i < texels.size(); ++i) texels[i] = i % 64 < 32 ? 0xFF3C8C28u : 0xFFAAA050u;
    auto owned = std::make_unique<CTextureBitmap>();
    owned->Init(texels.data(), 4, 64, 64, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, true);
    owned->GetDesc().m_Flags |= kBitmapKeepTexels;
    m_Bitmaps.push_back(std::move(owned));
    CTextureBitmap* bitmap = m_Bitmaps.back().get();
    ASSERT_EQ(bitmap->GetDesc().m_LevelCount, 1u);

    m_Cache->BeginFrame(0);
    CCachedTexture* entry = m_Cache->LoadBitmap(bitmap);
    ASSERT_NE(entry, nullptr);
    ASSERT_TRUE(bitmap->HasTexels());
    // Drawn at the request through one tick, then loaded afresh.
    m_Cache->BeginFrame(1 << 9);
    ASSERT_NE(m_Cache->GetD3DTextureOf(bitmap), nullptr);
    entry->RequestSize(c.request);
    m_Cache->FlushFromHardware();
    m_Cache->BeginFrame(2 << 9);
    LogCapture log;
    ASSERT_NE(m_Cache->GetD3DTextureOf(bitmap), nullptr) << c.request;
    ASSERT_EQ(entry->m_SizeClass, c.sizeClass) << c.request;
    EXPECT_FALSE(log.Contains("Error")) << log.Text();
    Texture* slot = m_Cache->GetSlots(c.sizeClass)[0].m_Texture;
    ExpectLevelEnds(slot, 0xFF3C8C28u, 0xFFAAA050u, "loaded");

    // Painted over: the whole bitmap one colour, marked changed.
    for (int32_t y = 0; y < 64; ++y)
      for (int32_t x = 0; x < 64; ++x) {
        const uint32_t grey = 0xFF808080u;
        std::memcpy(bitmap->GetPixelPtr(x, y), &grey, 4);
      }
    bitmap->GetDesc().m_Flags |= 0x200u;
    ASSERT_NE(m_Cache->GetD3DTextureOf(bitmap), nullptr);
    ExpectLevelEnds(slot, 0xFF808080u, 0xFF808080u, "changed");
    TearDown();
    m_Device = nullptr;
    m_System = nullptr;
  }
}

}  // namespace
