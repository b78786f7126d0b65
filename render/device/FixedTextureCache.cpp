/*
 * Serves square bitmaps from a fixed set of device textures: a bitmap gets a mipmapped
 * system-memory copy, and device slots of power-of-two sizes are refilled from those copies as
 * demand shifts. GetD3DTextureOf builds the slot table if needed, loads a bitmap that has no
 * device object, and asks that object for its texture. Slots of a class are sorted by priority,
 * lowest first, so index 0 is the one to give away and the last is the candidate for a larger
 * class. Init comes before use, and BeginFrame supplies the tick that ages the requests. A
 * hardware flush keeps the system copies.
 */
#include "render/device/FixedTextureCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/resources/ResourceTable.h"
#include "platform/gfx/SurfaceLoader.h"
#include "render/device/CustomTextureEntry.h"
#include "render/device/PixelFormat.h"
#include "render/device/TexelFormat.h"
#include "render/device/TextureBitmap.h"

using namespace plat::gfx;

namespace {

// Set by the constructor or by SetTextureCache, whichever ran last. It does not own the cache.
CFixedTextureCache* g_TextureCache = nullptr;

constexpr uint32_t kStages = 4;
constexpr float kLargestRequest = 10000.0f;
// Flag on a bitmap whose texels differ from the cached copy. GetD3DTexture and LoadBitmap clear it
// once they have taken the texels over.
constexpr uint32_t kBitmapChanged = 0x200;

// A negative FloorLog2 result becomes 0, so the value can be used as a level or class number
// without wrapping.
uint32_t Log2(uint32_t value) {
  const int32_t log = FloorLog2(value);
  return log < 0 ? 0 : static_cast<uint32_t>(log);
}

// Nulls only the pointer it is given. Callers that hold a derived type pass a local Object* and
// must null their own member as well.
void ReleaseObject(Object*& object) {
  if (object != nullptr) object->Release();
  object = nullptr;
}

// Bits set in a channel mask.
int MaskBits(uint32_t mask) {
  int bits = 0;
  // Each pass clears the lowest set bit, so 0xF0 takes four passes and gives 4.
  for (; mask != 0; mask &= mask - 1) ++bits;
  return bits;
}

// A channel of a texel moved so that the mask's highest bit becomes bit 7.
uint32_t Channel(uint32_t texel, uint32_t mask) {
  if (mask == 0) return 0;
  const int top = 31 - __builtin_clz(mask);
  const uint32_t value = texel & mask;
  return (top >= 7 ? value >> (top - 7) : value << (7 - top)) & 0xFF;
}

// Expands a 5:6:5 colour to 8 bits per channel (no bit replication).
void Expand565(uint16_t colour, uint32_t rgb[3]) {
  rgb[0] = ((colour >> 11) & 0x1F) << 3;
  rgb[1] = ((colour >> 5) & 0x3F) << 2;
  rgb[2] = (colour & 0x1F) << 3;
}

// Texel (x, y) of a DXT3 level as 0xAARRGGBB.
uint32_t DecodeDxt3Texel(const uint8_t* bits, int32_t pitch, uint32_t x, uint32_t y) {
  const uint8_t* block = bits + static_cast<size_t>(y / 4) * pitch + static_cast<size_t>(x / 4) * 16;
  const uint32_t bx = x % 4;
  const uint32_t by = y % 4;
  const uint16_t alphaRow = static_cast<uint16_t>(block[by * 2] | (block[by * 2 + 1] << 8));
  // Multiplying by 17 spreads 4 bits over the full range: 0 stays 0 and 15 becomes 255.
  const uint32_t alpha = ((alphaRow >> (bx * 4)) & 0xF) * 17;
  const uint16_t c0 = static_cast<uint16_t>(block[8] | (block[9] << 8));
  const uint16_t c1 = static_cast<uint16_t>(block[10] | (block[11] << 8));
  uint32_t a[3];
  uint32_t b[3];
  Expand565(c0, a);
  Expand565(c1, b);
  const uint32_t index = (block[12 + by] >> (bx * 2)) & 3;
  uint32_t rgb[3];
  for (int i = 0; i < 3; ++i) {
    // DXT3 always uses the four-colour form, so the order of c0 and c1 is not tested as it would
    // be for DXT1. Indices 2 and 3 are the points one third and two thirds of the way from a to b.
    switch (index) {
      case 0:
        rgb[i] = a[i];
        break;
      case 1:
        rgb[i] = b[i];
        break;
      case 2:
        rgb[i] = (2 * a[i] + b[i]) / 3;
        break;
      default:
        rgb[i] = (a[i] + 2 * b[i]) / 3;
        break;
    }
  }
  return (alpha << 24) | (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
}

// A coordinate of the unit square wrapped onto 0 .. size - 1.
uint32_t WrapCoordinate(float t, uint32_t size) {
  const int64_t n = static_cast<int64_t>(static_cast<float>(size) * t);
  const int64_t s = static_cast<int64_t>(size);
  return static_cast<uint32_t>(((n % s) + s) % s);
}

}  // namespace

// Without a scene clock, time stands still at 0.
double GetSceneSeconds() {
  const SceneClock clock = GetSceneClock();
  return clock != nullptr ? clock() : 0.0;
}

CFixedTextureCache* GetTextureCache() {
  return g_TextureCache;
}

void SetTextureCache(CFixedTextureCache* cache) {
  g_TextureCache = cache;
}

// ---------------------------------------------------------------------------
// Cached textures.

void CCachedTexture::RequestSize(float texels) {
  if (texels > m_Request) m_Request = std::min(texels, kLargestRequest);
}

// The cache owns this object and destroys it inside ReleaseCached, so nothing may touch it after
// the call.
void CCachedTexture::Release() {
  if (m_Cache != nullptr) m_Cache->ReleaseCached(this);
}

// Reads from the system copy, so it works whether or not the texture holds a device slot. The
// result stays opaque white when there is no level to read or the lock fails.
uint32_t& CCachedTexture::SampleColour(uint32_t& colour, float u, float v, int32_t level) {
  colour = 0xFFFFFFFFu;
  if (m_LevelSurfaces.empty()) return colour;
  int32_t last = static_cast<int32_t>(m_LevelSurfaces.size()) - 1;
  // The system copy stops at 4 x 4.
  if (m_LevelCount != 1) last = std::min(last, static_cast<int32_t>(m_LevelCount) - 3);
  // With nine levels, 256 down to 1, last is 9 - 3 = 6, the 4 x 4 surface. The inner max keeps the
  // upper bound from falling below 0.
  level = std::clamp(level, 0, std::max(last, 0));
  Surface* surface = m_LevelSurfaces[level];
  SurfaceDesc desc;
  LockedRect locked;
  if (surface == nullptr || Failed(surface->GetDesc(&desc))) return colour;
  const Result result = surface->LockRect(&locked, nullptr, kLockReadOnly);
  if (Failed(result)) {
    DebugPrintf("CFixedTextureCache: Error in texture surface lock getting Texture Color!\n");
    DebugPrintf("%s", GetD3DErrorText(result));
    return colour;
  }
  const uint32_t x = WrapCoordinate(u, desc.width);
  const uint32_t y = WrapCoordinate(v, desc.height);
  const auto* bits = static_cast<const uint8_t*>(locked.bits);
  if (desc.format == Format::DXT3) {
    colour = DecodeDxt3Texel(bits, locked.pitch, x, y);
  } else {
    CPixelFormat format;
    GetPixelFormat(ToU32(desc.format), &format);
    const uint8_t* texel =
        bits + static_cast<size_t>(y) * locked.pitch + static_cast<size_t>(x) * format.m_BytesPerTexel;
    uint32_t word = 0;
    // Copying at most 4 bytes into a zeroed word handles narrow texels without reading past them
    // or needing alignment.
    std::memcpy(&word, texel, std::min<uint32_t>(format.m_BytesPerTexel, 4));
    // A format without alpha bits counts as opaque.
    const uint32_t alpha = format.m_AlphaMask != 0 ? Channel(word, format.m_AlphaMask) : 0xFF;
    colour = (alpha << 24) | (Channel(word, format.m_RedMask) << 16) |
             (Channel(word, format.m_GreenMask) << 8) | Channel(word, format.m_BlueMask);
  }
  surface->UnlockRect();
  return colour;
}

// Returns the slot's own texture without adding a reference. A later call for another bitmap may
// refill that slot, so the pointer should not be kept.
BaseTexture* CCachedTexture::GetD3DTexture(CFixedTextureCache* cache) {
  if (cache == nullptr) return nullptr;
  const bool newTick = m_LastTick != cache->m_Tick;
  // On the first use in a tick the requests gathered so far become the effective request, and
  // gathering restarts at 1. The size asked for while drawing thus steers the slot at the next
  // tick. m_LastTick must be set before a slot is sought, because SlotPriority treats a texture
  // with an old tick as stale.
  if (newTick) {
    m_PreviousRequest = m_Request;
    m_Request = 1.0f;
    m_LastTick = cache->m_Tick;
    m_EffectiveRequest = std::max(1.0f, m_PreviousRequest);
  }
  if (m_SizeClass < 0) {
    if (cache->AllocateSlot(this) == nullptr) return nullptr;
  } else if (newTick) {
    // Resort may promote the texture to another class, so the slot is looked up only afterwards,
    // from the updated m_SizeClass and m_SlotIndex.
    if (!cache->Resort(m_SizeClass, m_SlotIndex, true)) return nullptr;
  }
  if (m_SizeClass < 0) return nullptr;
  TextureSlot& slot = cache->m_Slots[m_SizeClass][m_SlotIndex];
  if (m_Bitmap != nullptr && (m_Bitmap->GetDesc().m_Flags & kBitmapChanged) != 0) {
    // The system copy has to be refreshed first, since FillSlot reads from it and not from the
    // bitmap.
    cache->FillSystemCopy(this);
    cache->FillSlot(slot, this, m_SizeClass);
    m_Bitmap->GetDesc().m_Flags &= ~kBitmapChanged;
  }
  return slot.m_Texture;
}

// ---------------------------------------------------------------------------
// The cache.

CFixedTextureCache::CFixedTextureCache() {
  g_TextureCache = this;
}

CFixedTextureCache::~CFixedTextureCache() {
  ReleaseAll();
  // Another cache may have been registered since; its registration is left alone.
  if (g_TextureCache == this) g_TextureCache = nullptr;
}

// The order matters: old textures are released while the old device pointer is still held, the
// size limit is known before the weights are trimmed to it, and the class count is trimmed again
// because ChooseFormatAndSize can lower m_MaxSize.
void CFixedTextureCache::Init(GfxSystem* system, Device* device, uint32_t minSlots, uint32_t maxSlots,
                              const float weights[kTextureSizeClasses]) {
  ReleaseAll();
  m_System = system;
  m_Device = device;
  m_UploadsThisTick = m_UploadsTotal = m_PromotionsThisTick = 0;
  m_RecentWindow = 4;
  m_PromotionLimit = 1000;
  // Share of the managed custom textures' bytes that BuildSlotTable takes off its budget.
  m_ManagedCharge = 0.25f;
  m_Caps = Caps();
  if (m_Device != nullptr) m_Device->GetDeviceCaps(&m_Caps);
  if (m_Caps.maxTextureWidth == 0) m_Caps.maxTextureWidth = 256;
  if (m_Caps.maxTextureHeight == 0) m_Caps.maxTextureHeight = 256;
  m_MaxSize = std::min(m_Caps.maxTextureWidth, m_Caps.maxTextureHeight);
  DeleteCustomTextures();
  SetMaxCacheSize(minSlots, maxSlots, weights);
  ChooseFormatAndSize();
  // Class c holds textures of 2^c texels a side, so a limit of 1024 allows classes 0 to 10, eleven
  // in all.
  m_WeightCount = std::min<uint32_t>(m_WeightCount, Log2(m_MaxSize) + 1);
}

// The first candidate the adapter accepts wins, so the order in which candidates are pushed is the
// order of preference. A4R4G4B4 stands when there is no system to ask or all are refused.
void CFixedTextureCache::ChooseFormatAndSize() {
  DisplayMode desktop;
  if (m_System != nullptr) m_System->GetAdapterDisplayMode(0, &desktop);
  CPixelFormat desktopFormat;
  GetPixelFormat(ToU32(desktop.format), &desktopFormat);
  std::vector<Format> candidates;
  if ((m_Caps.devCaps & kDevCapsHwTransformAndLight) != 0) candidates.push_back(Format::DXT3);
  // 32-bit texels are considered only on a desktop of at least 3 bytes per texel and at full
  // texture detail.
  if (desktopFormat.m_BytesPerTexel >= 3 && GetTextureDetail() == 1.0f)
    candidates.push_back(Format::A8R8G8B8);
  for (Format f : {Format::A4R4G4B4, Format::A1R5G5B5, Format::A8R3G3B2}) candidates.push_back(f);
  m_StandardFormat = Format::A4R4G4B4;
  for (Format candidate : candidates) {
    if (m_System != nullptr &&
        Succeeded(m_System->CheckDeviceFormat(0, m_Caps.deviceType, desktop.format, 0,
                                              plat::gfx::ResourceType::Texture, candidate))) {
      m_StandardFormat = candidate;
      break;
    }
  }
  // Below vertex shader 1.1 the size is also held to the desktop width, but never taken under 256:
  // with a desktop 1024 wide, 4096 becomes 2048 and then 1024.
  if (m_Caps.vertexShaderVersion < VertexShaderVersion(1, 1)) {
    while (m_MaxSize > desktop.width && m_MaxSize > 256) m_MaxSize /= 2;
  }
  // The reported limit is tried out by creating a real default-pool texture, halving until one
  // succeeds. At 256 the loop ends without a probe.
  while (m_MaxSize > 256) {
    Texture* probe = CreateDeviceTexture(m_StandardFormat, m_MaxSize, true, true);
    if (probe != nullptr) {
      probe->Release();
      break;
    }
    m_MaxSize /= 2;
    DebugPrintf("CFixedTextureCache: Reducing Max Texture Size to %d!\n", static_cast<int>(m_MaxSize));
  }
}

void CFixedTextureCache::SetMaxCacheSize(uint32_t minSlots, uint32_t maxSlots,
                                         const float weights[kTextureSizeClasses]) {
  const uint32_t oldCount = m_WeightCount;
  m_MinSlots = minSlots;
  m_MaxSlots = maxSlots;
  for (int i = 0; i < kTextureSizeClasses; ++i) m_Weights[i] = weights[i];
  // Trailing classes of zero weight are dropped, down to three classes at the least, so the
  // largest counted class is one that is wanted.
  m_WeightCount = std::min<uint32_t>(kTextureSizeClasses, Log2(m_MaxSize) + 1);
  while (m_WeightCount > 3 && m_Weights[m_WeightCount - 1] == 0.0f) --m_WeightCount;
  for (uint32_t i = m_WeightCount; i < kTextureSizeClasses; ++i) m_Weights[i] = 0.0f;
  // Classes 0 and 1 would be 1 x 1 and 2 x 2 textures, which CreateDeviceTexture refuses.
  m_Weights[0] = m_Weights[1] = 0.0f;
  // The level count and wanted size of a cached texture are derived from m_WeightCount in
  // LoadBitmap, so a new count invalidates the system copies too. With the same count only the
  // slots have to be rebuilt.
  if (m_WeightCount != oldCount) {
    if (!m_Cached.empty() || m_SlotTableBuilt) {
      DebugPrintf("CFixedTextureCache: Changing Maximum Cache Size - Flushing All Textures!\n");
      FlushAll();
    }
  } else {
    FlushFromHardware();
  }
}

uint32_t CFixedTextureCache::BytesPerTexel() const {
  CPixelFormat format;
  GetPixelFormat(ToU32(m_StandardFormat), &format);
  return format.m_BytesPerTexel;
}

uint32_t CFixedTextureCache::GetAvailableMemory() const {
  return m_Device != nullptr ? m_Device->GetAvailableTextureMem() : 0;
}

uint32_t CFixedTextureCache::GetStandardBytes() const {
  double bytes = 0.0;
  for (size_t c = 0; c < m_Slots.size(); ++c)
    bytes += static_cast<double>(m_Slots[c].size()) * BytesPerTexel() * std::pow(4.0, static_cast<double>(c));
  return static_cast<uint32_t>(1.33333 * bytes);
}

// The caller owns the returned texture; null means it could not be made. The default pool is used
// for slots and system memory for the copies that fill them.
Texture* CFixedTextureCache::CreateDeviceTexture(Format format, uint32_t size, bool mipmapped,
                                                 bool defaultPool) const {
  if (size < 4) {
    DebugPrintf("Too Small Size!!!\n");
    return nullptr;
  }
  if (m_Device == nullptr) return nullptr;
  // The chain stops at 4 x 4: size 256 gives 8 - 1 = 7 levels, 256 down to 4, and size 4 gives
  // one.
  const uint32_t levels = mipmapped ? Log2(size) - 1 : 1;
  Texture* texture = nullptr;
  if (Failed(m_Device->CreateTexture(size, size, levels, 0, format,
                                     defaultPool ? Pool::Default : Pool::SystemMem, &texture))) {
    DebugPrintf("TextureSize = %d\n", static_cast<int>(size));
    return nullptr;
  }
  return texture;
}

// Does nothing once the table exists. BuildSlotTable measures the memory available when it runs,
// so device memory taken by the two calls before it is already out of the budget.
void CFixedTextureCache::EnsureSlotTable() {
  if (m_SlotTableBuilt) return;
  CreateEntryTextures(false);
  CreateRenderTargetDepthBuffers();
  BuildSlotTable();
  CreateEntryTextures(true);
  DebugPrintf("CFixedTextureCache - Cache Ratio Report:\n");
  DebugPrintf("----------------------------------------\n");
  const double managed = GetCustomBytes(true);
  DebugPrintf("Memory - Standard:%dK, Custom:%dK, Managed:%dK/%dK\n",
              static_cast<int>(GetStandardBytes() / 1024), static_cast<int>(GetCustomBytes(false) / 1024),
              static_cast<int>(managed / 1024), static_cast<int>(managed * m_ManagedCharge / 1024));
  CPixelFormat format;
  GetPixelFormat(ToU32(m_StandardFormat), &format);
  DebugPrintf("Standard Format: A%dR%dG%dB%d\n", MaskBits(format.m_AlphaMask), MaskBits(format.m_RedMask),
              MaskBits(format.m_GreenMask), MaskBits(format.m_BlueMask));
  std::string ratio = "Standard Ratio: ( ";
  size_t total = 0;
  for (const auto& slots : m_Slots) {
    ratio += std::to_string(slots.size()) + " ";
    total += slots.size();
  }
  DebugPrintf("%s)\nTotal Standard Textures: %d\n", ratio.c_str(), static_cast<int>(total));
  std::vector<int> perClass;
  for (const auto& entry : m_Custom) {
    const uint32_t sizeClass = entry->m_Width != 0 ? Log2(entry->m_Width) : 0;
    if (perClass.size() <= sizeClass) perClass.resize(sizeClass + 1, 0);
    ++perClass[sizeClass];
  }
  std::string custom = "Custom Count: ( ";
  for (int count : perClass) custom += std::to_string(count) + " ";
  DebugPrintf("%s)\nTotal Custom Textures: %d\n\n", custom.c_str(), static_cast<int>(m_Custom.size()));
}

// Turns the weights into slot counts that fit the memory budget, then creates the textures.
// Expects an empty table, since it overwrites m_Slots without releasing anything.
void CFixedTextureCache::BuildSlotTable() {
  const uint32_t available = GetAvailableMemory();
  double budget = available;
  if (available > m_ReserveBytes) budget -= m_ReserveBytes;
  budget -= m_ManagedCharge * GetCustomBytes(true);
  // A cap of 0 means no cap.
  if (m_BudgetCap != 0) budget = std::min(budget, static_cast<double>(m_BudgetCap));
  const uint32_t bytes = std::max<uint32_t>(BytesPerTexel(), 1);
  DebugPrintf("Texture Pixel Size: %d bytes.\n", static_cast<int>(BytesPerTexel()));

  int n = static_cast<int>(m_WeightCount);
  double scale = 0.0;
  if (n > 4) {
    // Finds how many slots one unit of weight buys. The 0.75 leaves room for the mip chain, which
    // adds about a third. With weight 1 on class 8 alone, 2 bytes a texel and 64 MB, 67108864 /
    // 131072 * 0.75 gives 384 slots.
    for (;;) {
      double weighted = 0.0;
      for (int i = 0; i < n; ++i) weighted += std::pow(4.0, i) * bytes * m_Weights[i];
      scale = weighted > 0.0 ? budget / weighted * 0.75 : 0.0;
      uint64_t sum = 0;
      for (int i = 0; i < n; ++i) sum += static_cast<uint64_t>(scale * m_Weights[i]);
      if (sum >= m_MinSlots) {
        // Scales the counts down in proportion: a sum of 800 against a maximum of 400 halves the
        // scale.
        if (sum > m_MaxSlots) scale *= static_cast<double>(m_MaxSlots) / static_cast<double>(sum);
        break;
      }
      // Too few slots fit, so the largest class is given up and its memory goes to the smaller
      // ones. The scale is worked out again while at least five classes remain.
      --n;
      if (n < 5) break;
    }
  }
  m_Slots.assign(static_cast<size_t>(std::max(n, 0)), {});
  std::vector<uint32_t> remaining(m_Slots.size());
  for (int i = 0; i < n; ++i) {
    remaining[i] = static_cast<uint32_t>(scale * m_Weights[i]);
    // Classes from 4 x 4 up get one slot even at zero weight. ChooseClass and the demotions in
    // AllocateSlot step down one class at a time and stop at an empty one.
    if (i >= 2 && remaining[i] == 0) remaining[i] = 1;
  }
  bool created = true;
  while (created) {
    created = false;
    // Each pass makes one texture for each class still short of its count, largest first, so the
    // classes fill side by side instead of one using up the memory. A failed creation ends the
    // pass, and a pass that creates nothing ends the outer loop.
    for (int c = n - 1; c >= 0; --c) {
      if (remaining[c] == 0) continue;
      Texture* texture = CreateDeviceTexture(m_StandardFormat, 1u << c, true, true);
      if (texture == nullptr) break;
      TextureSlot slot;
      slot.m_Texture = texture;
      slot.m_InverseSize = 1.0f / static_cast<float>(1u << c);
      m_Slots[c].push_back(slot);
      --remaining[c];
      created = true;
    }
  }
  m_SlotTableBuilt = true;
}

// Measures how much of a slot's resolution is in demand: -1 when empty, 0 when the occupant is
// stale, otherwise requested size over slot size. A request of 128 gives 0.5 in a 256 slot and 2
// in a 64 slot, so a value above 1 means the slot is too small.
float CFixedTextureCache::SlotPriority(const TextureSlot& slot) const {
  const CCachedTexture* texture = slot.m_Occupant;
  if (texture == nullptr) return -1.0f;
  // The comparison is signed so that a tick smaller than the window does not wrap around to a huge
  // threshold.
  if (static_cast<int64_t>(texture->m_LastTick) < static_cast<int64_t>(m_Tick) - m_RecentWindow) return 0.0f;
  return slot.m_InverseSize *
         std::min(static_cast<float>(texture->m_WantedSize), texture->m_EffectiveRequest);
}

// Picks the class a texture should enter, or -1 if there is none. It starts from the smallest
// class that covers the request and steps down while the lowest slot there is worth more than the
// newcomer.
int CFixedTextureCache::ChooseClass(const CCachedTexture* texture) const {
  const int largest = static_cast<int>(texture->m_LevelCount) - 1;
  int k;
  if (texture->m_EffectiveRequest >= static_cast<float>(texture->m_WantedSize)) {
    k = largest;
  } else {
    const auto whole = static_cast<uint32_t>(texture->m_EffectiveRequest);
    k = static_cast<int>(Log2(std::max<uint32_t>(whole, 1)));
    // Rounds up to the next power of two: a request of 100.5 gives k = 6 for 64, which is too
    // small, so k becomes 7 for 128.
    if (static_cast<float>(1u << k) < texture->m_EffectiveRequest) ++k;
    k = std::min(k, largest);
  }
  if (m_Slots.empty()) return -1;
  k = std::min(k, static_cast<int>(m_Slots.size()) - 1);
  // Climbs past classes without slots, but not beyond the size the texture wants.
  while (m_Slots[k].empty() && (1u << k) < texture->m_WantedSize && k + 1 < static_cast<int>(m_Slots.size()))
    ++k;
  if (m_Slots[k].empty()) return -1;
  float t = texture->m_EffectiveRequest / static_cast<float>(1u << k);
  for (;;) {
    const TextureSlot& lowest = m_Slots[k][0];
    float bar = SlotPriority(lowest);
    // An occupant already used this tick may be part of the current drawing, so the bar is set to
    // twice t and the newcomer cannot beat it here.
    if (lowest.m_Occupant != nullptr && lowest.m_Occupant->m_LastTick == m_Tick) bar = 2.0f * t;
    // When no smaller class has slots the search stops here without a win, and AllocateSlot takes
    // slot 0 all the same.
    if (t > bar || k == 0 || m_Slots[k - 1].empty()) break;
    --k;
    // In a slot half the size the same request counts twice as much.
    t *= 2.0f;
  }
  return k;
}

// Breaks both sides of the link between slot and occupant; the slot keeps its device texture and
// the occupant its system copy. The slot's priority drops to -1, so the class may need a Resort
// afterwards.
void CFixedTextureCache::Detach(TextureSlot& slot) {
  CCachedTexture* occupant = slot.m_Occupant;
  if (occupant == nullptr) return;
  if (m_Device != nullptr) {
    BaseTexture* bound = nullptr;
    if (Succeeded(m_Device->GetTexture(0, &bound)) && bound != nullptr) {
      if (bound == slot.m_Texture) m_Device->SetTexture(0, nullptr);
      // GetTexture hands out a reference of its own, which has to be given back whether or not the
      // texture was unbound.
      bound->Release();
    }
  }
  occupant->m_SizeClass = -1;
  occupant->m_SlotIndex = -1;
  slot.m_Occupant = nullptr;
}

// Links texture and slot, emptying the slot first and any slot the texture still holds, so that
// neither ever has two partners. The class is left unsorted: callers follow up with Resort. A
// class or index out of range changes nothing.
bool CFixedTextureCache::Assign(CCachedTexture* texture, int sizeClass, int index) {
  if (sizeClass < 0 || sizeClass >= static_cast<int>(m_Slots.size()) || index < 0 ||
      index >= static_cast<int>(m_Slots[sizeClass].size()))
    return false;
  TextureSlot& slot = m_Slots[sizeClass][index];
  Detach(slot);
  if (texture->m_SizeClass >= 0) {
    DebugPrintf("\nCTextureCache: cached texture already loaded!\n");
    Detach(m_Slots[texture->m_SizeClass][texture->m_SlotIndex]);
  }
  slot.m_Occupant = texture;
  texture->m_SizeClass = sizeClass;
  texture->m_SlotIndex = index;
  FillSlot(slot, texture, sizeClass);
  return true;
}

void CFixedTextureCache::FillSlot(TextureSlot& slot, const CCachedTexture* texture, int sizeClass) {
  ++m_UploadsThisTick;
  if (slot.m_Texture == nullptr || m_Device == nullptr) return;
  const uint32_t levels = slot.m_Texture->GetLevelCount();
  const bool single = texture->m_LevelCount == 1;
  // Finds the system level that matches the slot's size. A 256 texture has nine levels, so for
  // class 6 the offset is 9 - 6 - 1 = 2, its 64 x 64 level. A slot larger than the texture would
  // give a negative offset and is refused below.
  const int offset = single ? 0 : static_cast<int>(texture->m_LevelCount) - sizeClass - 1;
  for (uint32_t i = 0; i < levels; ++i) {
    const size_t source = single ? 0 : static_cast<size_t>(offset) + i;
    if (offset < 0 || source >= texture->m_LevelSurfaces.size() ||
        texture->m_LevelSurfaces[source] == nullptr) {
      DebugPrintf("\nError in mipmap filling!\n");
      return;
    }
    Surface* destination = nullptr;
    if (Failed(slot.m_Texture->GetSurfaceLevel(i, &destination))) continue;
    // A single-level texture gives every slot level from its one level:
    // the smaller levels are filtered down from it, so none keeps texels
    // of the slot's previous occupant.
    SurfaceDesc from{};
    SurfaceDesc to{};
    texture->m_LevelSurfaces[source]->GetDesc(&from);
    destination->GetDesc(&to);
    // CopyRects cannot stretch, so it serves only equal sizes; others go through the box filter.
    const Result result =
        from.width == to.width && from.height == to.height
            ? m_Device->CopyRects(texture->m_LevelSurfaces[source], nullptr, 0, destination, nullptr)
            : LoadSurfaceFromSurface(destination, nullptr, nullptr, texture->m_LevelSurfaces[source], nullptr,
                                     nullptr, kFilterBox, 0);
    if (Failed(result)) {
      DebugPrintf("CFixedTextureCache: Error in surface blt!\n");
      DebugPrintf("%s", GetD3DErrorText(result));
    }
    // GetSurfaceLevel added a reference, which would otherwise keep the slot's texture alive after
    // a flush.
    destination->Release();
  }
}

TextureSlot* CFixedTextureCache::AllocateSlot(CCachedTexture* texture) {
  EnsureSlotTable();
  CCachedTexture* current = texture;
  int sizeClass = ChooseClass(texture);
  // A recently used occupant that loses its slot falls one class down,
  // which may in turn displace another: a cascade of demotions.
  while (current != nullptr && sizeClass >= 0) {
    // Must be read before Assign, which detaches the occupant and clears the field.
    CCachedTexture* displaced = m_Slots[sizeClass][0].m_Occupant;
    // An occupant outside the recent window simply loses its slot. It keeps its system copy and
    // gets a slot again when next drawn.
    if (displaced != nullptr && displaced->m_LastTick + m_RecentWindow < m_Tick) displaced = nullptr;
    if (!Assign(current, sizeClass, 0)) break;
    // Slot 0 has just gained an occupant, so it is moved up to where its priority belongs.
    Resort(sizeClass, 0, false);
    current = nullptr;
    if (displaced != nullptr && sizeClass > 0 && !m_Slots[sizeClass - 1].empty()) {
      DebugPrintf("Tex%d--; ", sizeClass);
      current = displaced;
      --sizeClass;
    }
  }
  if (texture->m_SizeClass < 0) return nullptr;
  // Resort may have moved the texture, so its own fields are used and not index 0.
  return &m_Slots[texture->m_SizeClass][texture->m_SlotIndex];
}

// Moves one slot to its sorted place, and with promote set may carry its occupant up through
// several classes, one per turn of the loop. It assumes the other slots are in order. Returns
// false only if an Assign into a larger class fails.
bool CFixedTextureCache::Resort(int sizeClass, int index, bool promote) {
  for (;;) {
    std::vector<TextureSlot>& slots = m_Slots[sizeClass];
    auto swap = [&](int a, int b) {
      std::swap(slots[a], slots[b]);
      // The occupants' stored indices must follow the swap, or later lookups would reach another
      // texture's slot.
      if (slots[a].m_Occupant != nullptr) slots[a].m_Occupant->m_SlotIndex = a;
      if (slots[b].m_Occupant != nullptr) slots[b].m_Occupant->m_SlotIndex = b;
    };
    const int count = static_cast<int>(slots.size());
    while (index + 1 < count && SlotPriority(slots[index]) > SlotPriority(slots[index + 1])) {
      swap(index, index + 1);
      ++index;
    }
    while (index > 0 && SlotPriority(slots[index - 1]) > SlotPriority(slots[index])) {
      swap(index - 1, index);
      --index;
    }
    // Only the slot that ends up last, the most wanted of its class, may move up.
    if (!promote || index != count - 1) return true;
    const float priority = SlotPriority(slots[index]);
    CCachedTexture* texture = slots[index].m_Occupant;
    const int larger = sizeClass + 1;
    // The 0.5 also rules out empty and stale slots, whose priorities are -1 and 0. The last test
    // ensures the texture has a level large enough for the bigger slot.
    if (priority <= 0.5f || texture == nullptr || larger >= static_cast<int>(m_Slots.size()) ||
        m_Slots[larger].empty() || larger >= static_cast<int>(texture->m_LevelCount))
      return true;
    TextureSlot& target = m_Slots[larger][0];
    // Priority halves in a slot twice the size, hence the factor 2: a texture at 2 would count 1
    // there, so it moves only if the target counts less than 1. Targets used this tick are left
    // alone, and the limit bounds the uploads made this way per frame.
    if (priority <= 2.0f * SlotPriority(target) || m_PromotionsThisTick >= m_PromotionLimit ||
        (target.m_Occupant != nullptr && target.m_Occupant->m_LastTick == m_Tick))
      return true;
    ++m_PromotionsThisTick;
    Detach(slots[index]);
    CCachedTexture* displaced = target.m_Occupant;
    // A recently used occupant of the larger slot changes places with the promoted texture, taking
    // the slot just vacated.
    if (displaced != nullptr && displaced->m_LastTick + m_RecentWindow >= m_Tick) {
      Detach(target);
      Assign(displaced, sizeClass, index);
      Resort(sizeClass, index, false);
    }
    if (!Assign(texture, larger, 0)) return false;
    sizeClass = larger;
    index = 0;
  }
}

// Fills one surface from the bitmap level of the same width. Returns false when the bitmap's
// layout is none of the three handled, when the surface is wider than the bitmap, or when a lock
// or conversion fails.
bool CFixedTextureCache::FillSurface(Surface* surface, const CTextureBitmap* bitmap) {
  const TextureBitmapDesc& bd = bitmap->GetDesc();
  Format source;
  if ((bd.m_Flags & kBitmapDxt3) != 0)
    source = Format::DXT3;
  else if ((bd.m_Flags & kBitmapPalette) != 0)
    source = Format::P8;
  else if (bd.m_BytesPerTexel == 4 && bd.m_AlphaMask == 0xFF000000u && bd.m_RedMask == 0xFF0000u &&
           bd.m_GreenMask == 0xFF00u && bd.m_BlueMask == 0xFFu)
    source = Format::A8R8G8B8;
  else
    return false;
  SurfaceDesc desc;
  if (Failed(surface->GetDesc(&desc)) || desc.width == 0) return false;
  // A 256 bitmap and a 64 surface give 8 - 6 = 2, the bitmap's third level.
  int32_t level = static_cast<int32_t>(Log2(bd.m_Width)) - static_cast<int32_t>(Log2(desc.width));
  if (level < 0 || bd.m_LevelCount == 0) return false;
  // A level smaller than the bitmap's smallest (a bitmap of one level, as
  // the layers an editor paints) is filtered down from that smallest level.
  const bool smaller = level >= static_cast<int32_t>(bd.m_LevelCount);
  if (smaller) level = static_cast<int32_t>(bd.m_LevelCount) - 1;
  const uint8_t* data = bitmap->GetLevelData(static_cast<uint32_t>(level));
  if (data == nullptr) return false;
  const uint32_t width = bitmap->GetLevelWidth(level);
  const uint32_t height = bitmap->GetLevelHeight(level);
  // Palette indices cannot be averaged into a meaningful index, so there is no filtering from P8
  // to P8.
  if (smaller && source == Format::P8 && desc.format == Format::P8) return false;
  if (source == Format::P8 && desc.format == Format::P8) {
    // Indices go over as they are; the texture draws through its device
    // palette.
    LockedRect locked;
    if (Failed(surface->LockRect(&locked, nullptr, 0))) return false;
    // Copied row by row because the surface's pitch may be larger than its width.
    for (uint32_t y = 0; y < std::min(height, desc.height); ++y)
      std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                  data + static_cast<size_t>(y) * width, std::min(width, desc.width));
    surface->UnlockRect();
    return true;
  }
  // Direct conversion by masks works for surfaces with plain texels. Block-compressed and
  // palettized targets, and levels that need filtering, go to LoadSurfaceFromMemory below.
  if (!smaller && source == Format::A8R8G8B8 && desc.format != Format::DXT3 && desc.format != Format::P8) {
    LockedRect locked;
    const Result result = surface->LockRect(&locked, nullptr, 0);
    if (Failed(result)) {
      DebugPrintf("CFixedTextureCache: Error in texture surface lock!\n");
      DebugPrintf("%s", GetD3DErrorText(result));
      return false;
    }
    CPixelFormat to;
    GetPixelFormat(ToU32(desc.format), &to);
    ConvertPixels(data, static_cast<uint8_t*>(locked.bits), std::min(width, desc.width),
                  std::min(height, desc.height), width * 4, static_cast<uint32_t>(locked.pitch), 4,
                  bitmap->GetMasks(), to.m_BytesPerTexel,
                  {to.m_RedMask, to.m_GreenMask, to.m_BlueMask, to.m_AlphaMask}, nullptr, 0, 0xFFFFFFFFu);
    surface->UnlockRect();
    return true;
  }
  PaletteEntry palette[kPaletteEntryCount];
  const std::vector<uint32_t>& colours = bitmap->GetPalette();
  for (size_t i = 0; i < colours.size() && i < kPaletteEntryCount; ++i) {
    palette[i].red = static_cast<uint8_t>(colours[i] >> 16);
    palette[i].green = static_cast<uint8_t>(colours[i] >> 8);
    palette[i].blue = static_cast<uint8_t>(colours[i]);
    palette[i].flags = static_cast<uint8_t>(colours[i] >> 24);
  }
  // For DXT3 this is the size of a row of blocks: width 64 gives 16 * 16 = 256 bytes, and a width
  // under 4 still takes one whole block.
  const uint32_t pitch = source == Format::DXT3 ? std::max(width / 4, 1u) * 16
                         : source == Format::P8 ? width
                                                : width * 4;
  Rect rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
  const Result result = LoadSurfaceFromMemory(surface, nullptr, nullptr, data, source, pitch,
                                              source == Format::P8 ? palette : nullptr, &rect,
                                              smaller ? kFilterBox : kFilterNone, 0);
  if (Failed(result)) {
    DebugPrintf("CFixedTextureCache: Error in texture format conversion!\n");
    DebugPrintf("%s", GetD3DErrorText(result));
    return false;
  }
  return true;
}

// Does nothing when the bitmap holds no texels, so a copy made earlier survives after they have
// been freed.
void CFixedTextureCache::FillSystemCopy(CCachedTexture* texture) {
  const CTextureBitmap* bitmap = texture->m_Bitmap;
  if (bitmap == nullptr || !bitmap->HasTexels()) return;
  const TextureBitmapDesc& bd = bitmap->GetDesc();
  // The levels the bitmap has are copied; each smaller one is filtered down
  // from the level above it, already filled, so that no level of the copy
  // stays black and a refill reads the bitmap's texels once.
  Surface* previous = nullptr;
  for (Surface* surface : texture->m_LevelSurfaces) {
    if (surface == nullptr) {
      previous = nullptr;
      continue;
    }
    SurfaceDesc desc;
    // True when the bitmap has a level of this size. A 256 bitmap with one level passes for the
    // 256 surface (8 < 8 + 1) but not for 128 (8 < 7 + 1). Written as a sum, the test cannot
    // underflow.
    const bool own = Failed(surface->GetDesc(&desc)) || desc.width == 0 ||
                     Log2(bd.m_Width) < Log2(desc.width) + bd.m_LevelCount;
    bool filled = false;
    if (own || previous == nullptr) {
      filled = FillSurface(surface, bitmap);
    } else {
      const Result result =
          LoadSurfaceFromSurface(surface, nullptr, nullptr, previous, nullptr, nullptr, kFilterBox, 0);
      filled = !Failed(result);
      if (!filled) {
        DebugPrintf("CFixedTextureCache: Error in texture format conversion!\n");
        DebugPrintf("%s", GetD3DErrorText(result));
      }
    }
    // After a failure the next level must not be filtered from this one, so it goes back to the
    // bitmap.
    previous = filled ? surface : nullptr;
  }
}

// Creates the cached object and its system copy but takes no device slot; that happens in
// GetD3DTexture. Returns null for a bitmap that is not square or is under 4 texels wide.
CCachedTexture* CFixedTextureCache::LoadBitmap(CTextureBitmap* bitmap) {
  const TextureBitmapDesc& desc = bitmap->GetDesc();
  if (desc.m_Width != desc.m_Height || desc.m_Width < 4) {
    DebugPrintf("TextureCache: Texture must be at least 4x4 square!\n");
    return nullptr;
  }
  auto owned = std::make_unique<CCachedTexture>();
  CCachedTexture* texture = owned.get();
  texture->m_Cache = this;
  texture->m_Bitmap = bitmap;
  texture->m_Format = m_StandardFormat;
  // Sizes beyond the largest class are cut: with nine classes a 1024 bitmap gets nine levels and a
  // wanted size of 256.
  texture->m_LevelCount = std::min<uint32_t>(std::max<uint32_t>(m_WeightCount, 1), Log2(desc.m_Width) + 1);
  texture->m_WantedSize = std::min(desc.m_Width, 1u << (std::max<uint32_t>(m_WeightCount, 1) - 1));
  // Starts at the full wanted size, as no drawing has reported a need yet.
  texture->m_Request = texture->m_EffectiveRequest = static_cast<float>(texture->m_WantedSize);
  bitmap->SetDeviceTexture(texture);
  // m_Cached is the owner; the bitmap holds only a plain pointer, which ReleaseCached clears.
  m_Cached.push_back(std::move(owned));

  texture->m_SystemTexture =
      CreateDeviceTexture(m_StandardFormat, texture->m_WantedSize, texture->m_LevelCount > 1, false);
  if (texture->m_SystemTexture != nullptr) {
    for (uint32_t i = 0; i < texture->m_SystemTexture->GetLevelCount(); ++i) {
      Surface* surface = nullptr;
      texture->m_SystemTexture->GetSurfaceLevel(i, &surface);
      // The reference on each level is kept until ReleaseCached.
      texture->m_LevelSurfaces.push_back(surface);
    }
    FillSystemCopy(texture);
  }
  // Freed only now that the system copy has been filled; slots are filled from that copy.
  if ((desc.m_Flags & kBitmapKeepTexels) == 0) bitmap->FreePixels();
  bitmap->GetDesc().m_Flags &= ~kBitmapChanged;
  return texture;
}

BaseTexture* CFixedTextureCache::GetD3DTextureOf(CTextureBitmap* bitmap) {
  if (bitmap == nullptr) return nullptr;
  // While this is set FlushFromHardware and FlushAll refuse to run, as they would destroy slots
  // and objects in use here. It has to be cleared on the way out.
  m_Critical = true;
  EnsureSlotTable();
  CDDTexture* object = bitmap->GetDeviceTexture();
  if (object == nullptr) object = LoadBitmap(bitmap);
  BaseTexture* texture = object != nullptr ? object->GetD3DTexture(this) : nullptr;
  m_Critical = false;
  return texture;
}

void CFixedTextureCache::ClearStages() {
  if (m_Device == nullptr) return;
  for (uint32_t stage = 0; stage < kStages; ++stage) m_Device->SetTexture(stage, nullptr);
}

// To be called once per frame with a running time in milliseconds.
void CFixedTextureCache::BeginFrame(uint32_t milliseconds) {
  const uint32_t oldTick = m_Tick;
  // One tick lasts 512 ms, so 2000 ms is tick 3, and the window of 4 set in Init is about two
  // seconds.
  m_Tick = milliseconds >> 9;
  m_StaleThreshold = m_Tick - m_RecentWindow;
  m_PromotionsThisTick = 0;
  m_UploadsTotal += m_UploadsThisTick;
  m_UploadsThisTick = 0;
  // Bindings from the last frame are dropped, so the drawing code has to bind its textures anew.
  ClearStages();
  // Priorities age only with the tick. The first sweep sinks slots that have gone stale towards
  // index 0, which makes them targets for the promotions tried in the second sweep, from the
  // largest class down.
  if (m_Tick != oldTick) {
    for (int c = 0; c < static_cast<int>(m_Slots.size()); ++c)
      for (int i = 0; i < static_cast<int>(m_Slots[c].size()); ++i) {
        const CCachedTexture* occupant = m_Slots[c][i].m_Occupant;
        if (occupant != nullptr &&
            static_cast<int64_t>(occupant->m_LastTick) < static_cast<int64_t>(m_Tick) - m_RecentWindow)
          Resort(c, i, false);
      }
    for (int c = static_cast<int>(m_Slots.size()) - 1; c >= 0; --c)
      for (int i = static_cast<int>(m_Slots[c].size()) - 1; i >= 0; --i) Resort(c, i, true);
  }
  ++m_FrameCounter;
}

// Releases the slot textures and the custom device textures. Cached textures are only detached,
// and the next request builds the table again with whatever weights and limits are then set.
void CFixedTextureCache::FlushFromHardware() {
  if (m_Critical) {
    DebugPrintf("CFixedTextureCache: error! Trying to flush textures during critical op!\n");
    return;
  }
  ++m_HardwareFlushCount;
  // The device holds a reference to each bound texture, so the stages are cleared before the slots
  // are released.
  ClearStages();
  if (!m_SlotTableBuilt) return;
  DebugPrintf("CFixedTextureCache: Flushing All Textures From Hardware!\n");
  for (auto& slots : m_Slots)
    for (TextureSlot& slot : slots) {
      // Must come before the slots vanish, or occupants would keep indices into an empty table.
      Detach(slot);
      Object* texture = slot.m_Texture;
      ReleaseObject(texture);
      slot.m_Texture = nullptr;
    }
  m_Slots.clear();
  m_SlotTableBuilt = false;
  ReleaseCustomDeviceTextures();
}

void CFixedTextureCache::DeleteAllSystemSurfaces() {
  // ReleaseCached removes the entry from m_Cached, which is what ends the loop; front() is read
  // afresh since the former entry is destroyed.
  while (!m_Cached.empty()) {
    CCachedTexture* texture = m_Cached.front().get();
    if (texture->m_SizeClass >= 0)
      DebugPrintf("Error - DeleteAllSystemSurfaces - Texture Still on Hardware!\n");
    ReleaseCached(texture);
  }
}

void CFixedTextureCache::FlushAll() {
  if (m_Critical) {
    DebugPrintf("CFixedTextureCache: error! Trying to flush textures during critical op!\n");
    return;
  }
  // Slots go first, so that no texture is still on the hardware when its system copy is deleted.
  FlushFromHardware();
  DeleteAllSystemSurfaces();
}

// Destroys the texture in its last statement, so callers must not use the pointer again.
void CFixedTextureCache::ReleaseCached(CCachedTexture* texture) {
  if (texture->m_SizeClass >= 0) {
    const int sizeClass = texture->m_SizeClass;
    const int index = texture->m_SlotIndex;
    Detach(m_Slots[sizeClass][index]);
    // The emptied slot now has priority -1 and sinks to the front, where it is the next to be
    // taken.
    Resort(sizeClass, index, false);
  }
  for (Surface*& surface : texture->m_LevelSurfaces) {
    Object* object = surface;
    ReleaseObject(object);
  }
  texture->m_LevelSurfaces.clear();
  Object* system = texture->m_SystemTexture;
  ReleaseObject(system);
  texture->m_SystemTexture = nullptr;
  // The bitmap may have been given another device object meanwhile, and that link must stay.
  if (texture->m_Bitmap != nullptr && texture->m_Bitmap->GetDeviceTexture() == texture)
    texture->m_Bitmap->SetDeviceTexture(nullptr);
  texture->m_Bitmap = nullptr;
  m_Cached.remove_if([texture](const std::unique_ptr<CCachedTexture>& p) { return p.get() == texture; });
}

void CFixedTextureCache::ReleaseAll() {
  FlushAll();
  DeleteCustomTextures();
}
