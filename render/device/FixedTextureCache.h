#pragma once
// The device texture cache. Every texture in use keeps a system-memory copy
// of its mip chain; a fixed set of device textures ("slots") in power-of-two
// size classes receives those copies at the resolution a texture is drawn
// at. Slots are made once per device within the texture-memory budget;
// textures compete for them by priority, a recently used texture that loses
// its slot falls one class down, and well-used textures climb to larger
// slots.

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "platform/gfx/Device.h"
#include "render/device/BitmapBase.h"
#include "render/device/DDTexture.h"

class CTextureBitmap;
class CFixedTextureCache;
class CCustomTextureEntry;
class CChunkFileRef;
class CD3DRasterizer;

// Texture size classes: index i for textures of 2^i texels on a side.
inline constexpr int kTextureSizeClasses = 10;

class CCachedTextureBase : public CDDTexture {};

// The device side of one registered bitmap.
class CCachedTexture : public CCachedTextureBase {
 public:
  ~CCachedTexture() override = default;
  uint32_t& SampleColour(uint32_t& colour, float u, float v, int32_t level) override;
  void SetWeight(float weight) override { m_Weight = weight; }
  void RequestSize(float texels) override;
  void Release() override;
  plat::gfx::BaseTexture* GetD3DTexture(CFixedTextureCache* cache) override;

  CTextureBitmap* m_Bitmap = nullptr;
  plat::gfx::Format m_Format = plat::gfx::Format::Unknown;
  uint32_t m_LevelCount = 0;
  plat::gfx::Texture* m_SystemTexture = nullptr;
  std::vector<plat::gfx::Surface*> m_LevelSurfaces;
  uint32_t m_Reserved = 0;
  int32_t m_SizeClass = -1;
  int32_t m_SlotIndex = -1;
  uint32_t m_WantedSize = 0;
  uint32_t m_LastTick = 0;
  float m_Weight = 1.0f;
  float m_Request = -1.0f;
  float m_PreviousRequest = 0.0f;
  float m_EffectiveRequest = 0.0f;
  CFixedTextureCache* m_Cache = nullptr;
};

struct TextureSlot {
  plat::gfx::Texture* m_Texture = nullptr;
  CCachedTexture* m_Occupant = nullptr;
  float m_InverseSize = 0.0f;
};

class CFixedTextureCache {
 public:
  CFixedTextureCache();
  CFixedTextureCache(const CFixedTextureCache&) = delete;
  CFixedTextureCache& operator=(const CFixedTextureCache&) = delete;
  ~CFixedTextureCache();

  // Takes the graphics system and device (not owned) and the slot limits.
  void Init(plat::gfx::GfxSystem* system, plat::gfx::Device* device, uint32_t minSlots, uint32_t maxSlots,
            const float weights[kTextureSizeClasses]);
  void SetMaxCacheSize(uint32_t minSlots, uint32_t maxSlots, const float weights[kTextureSizeClasses]);
  // Texture memory kept out of the slot budget.
  void SetReserve(uint32_t bytes) { m_ReserveBytes = bytes; }
  void SetBudgetCap(uint32_t bytes) { m_BudgetCap = bytes; }
  void EnsureSlotTable();
  void BeginFrame(uint32_t milliseconds);
  CCachedTexture* LoadBitmap(CTextureBitmap* bitmap);
  plat::gfx::BaseTexture* GetD3DTextureOf(CTextureBitmap* bitmap);
  // Drops every device texture; the textures stay registered.
  void FlushFromHardware();
  // Also drops the system copies and the registrations.
  void FlushAll();
  // Drops every texture and deletes the custom ones.
  void ReleaseAll();
  void DeleteCustomTextures();
  // --- custom textures (FixedTextureCacheCustom.cpp)
  // A new entry (or the number of a reused ownerless static one); -1 when
  // the device cannot make the format.
  int32_t CreateCustom(plat::gfx::Format format, CD3DRasterizer* renderer, uint32_t width, uint32_t height,
                       uint32_t depth, bool renderTarget, bool mipmapped, bool dynamic, bool cube,
                       bool managed);
  bool AttachCustom(CBitmapBase* bitmap, uint32_t number);
  CCustomTextureEntry* GetCustom(uint32_t number) const;
  plat::gfx::BaseTexture* GetCustomTexture(uint32_t number);
  // 0 valid, 1 not produced, 2 no device texture.
  uint32_t GetCustomState(uint32_t number) const;
  void SetCustomContentsValid(uint32_t number, bool valid);
  size_t GetCustomCount() const { return m_Custom.size(); }
  // The entry behind a device object, or null when it is not a custom one.
  static CCustomTextureEntry* AsCustom(CDDTexture* object);
  void CreateRenderTargetDepthBuffers();
  plat::gfx::Surface* GetDepthBufferFor(uint32_t width) const;
  double GetCustomBytes(bool managed) const;
  // Dumps of a device object's texture: Targa files for inspection (a cube
  // as six files), and DDS data in an archive chunk (a cube in six chunks
  // from the reference's, or from 0 for a whole-file reference).
  void SaveTexture(CDDTexture* object, const char* fileName);
  bool SaveTextureToChunk(CDDTexture* object, const CChunkFileRef& ref);
  bool LoadTextureFromChunk(CDDTexture* object, const CChunkFileRef& ref);

  // The coarse clock callers compare to notice reassigned textures.
  uint32_t GetTick() const { return m_Tick; }

  uint32_t GetAvailableMemory() const;
  uint32_t GetStandardBytes() const;

  plat::gfx::Device* GetDevice() const { return m_Device; }
  uint32_t GetMinSlots() const { return m_MinSlots; }
  uint32_t GetMaxSlots() const { return m_MaxSlots; }
  float GetWeight(int sizeClass) const { return m_Weights[sizeClass]; }
  uint32_t GetWeightCount() const { return m_WeightCount; }
  uint32_t GetReserve() const { return m_ReserveBytes; }
  uint32_t GetHardwareFlushCount() const { return m_HardwareFlushCount; }
  plat::gfx::Format GetStandardFormat() const { return m_StandardFormat; }
  uint32_t GetMaxTextureSize() const { return m_MaxSize; }
  bool HasSlotTable() const { return m_SlotTableBuilt; }
  // Classes of the slot table and the slots of a class.
  int GetClassCount() const { return static_cast<int>(m_Slots.size()); }
  const std::vector<TextureSlot>& GetSlots(int sizeClass) const { return m_Slots[sizeClass]; }
  size_t GetCachedCount() const { return m_Cached.size(); }
  uint32_t GetUploadsThisTick() const { return m_UploadsThisTick; }
  uint32_t GetUploadsTotal() const { return m_UploadsTotal; }
  uint32_t GetPromotionsThisTick() const { return m_PromotionsThisTick; }
  uint32_t GetFrameCounter() const { return m_FrameCounter; }

 private:
  friend class CCachedTexture;
  friend class CCustomTextureEntry;

  plat::gfx::BaseTexture* CreateCustomDeviceTexture(const CCustomTextureEntry& entry) const;
  void CreateEntryTexture(CCustomTextureEntry* entry);
  void CreateEntryTextures(bool managed);
  void ReleaseCustomDeviceTextures();

  void ChooseFormatAndSize();
  plat::gfx::Texture* CreateDeviceTexture(plat::gfx::Format format, uint32_t size, bool mipmapped,
                                          bool defaultPool) const;
  void BuildSlotTable();
  float SlotPriority(const TextureSlot& slot) const;
  int ChooseClass(const CCachedTexture* texture) const;
  TextureSlot* AllocateSlot(CCachedTexture* texture);
  bool Assign(CCachedTexture* texture, int sizeClass, int index);
  void Detach(TextureSlot& slot);
  void FillSlot(TextureSlot& slot, const CCachedTexture* texture, int sizeClass);
  bool Resort(int sizeClass, int index, bool promote);
  void FillSystemCopy(CCachedTexture* texture);
  // Fills a surface from the bitmap's level of its size, or filtered down
  // from the bitmap's smallest level when the surface is smaller; false
  // when nothing was written.
  bool FillSurface(plat::gfx::Surface* surface, const CTextureBitmap* bitmap);
  void ReleaseCached(CCachedTexture* texture);
  void DeleteAllSystemSurfaces();
  void ClearStages();
  uint32_t BytesPerTexel() const;

  plat::gfx::GfxSystem* m_System = nullptr;
  plat::gfx::Device* m_Device = nullptr;
  plat::gfx::Caps m_Caps;
  std::vector<std::vector<TextureSlot>> m_Slots;
  bool m_SlotTableBuilt = false;
  uint32_t m_MinSlots = 0;
  uint32_t m_MaxSlots = 0;
  uint32_t m_ReserveBytes = 0;
  uint32_t m_BudgetCap = 0;
  float m_ManagedCharge = 0.25f;
  float m_Weights[kTextureSizeClasses] = {};
  uint32_t m_WeightCount = 0;
  plat::gfx::Format m_StandardFormat = plat::gfx::Format::A4R4G4B4;
  uint32_t m_MaxSize = 256;
  std::list<std::unique_ptr<CCachedTexture>> m_Cached;
  uint32_t m_Tick = 0;
  uint32_t m_StaleThreshold = 0;
  uint32_t m_RecentWindow = 4;
  uint32_t m_UploadsThisTick = 0;
  uint32_t m_UploadsTotal = 0;
  uint32_t m_PromotionsThisTick = 0;
  uint32_t m_PromotionLimit = 1000;
  uint32_t m_FrameCounter = 1;
  bool m_Critical = false;
  uint32_t m_HardwareFlushCount = 0;
  std::vector<std::unique_ptr<CCustomTextureEntry>> m_Custom;
  std::vector<plat::gfx::Surface*> m_DepthBuffers;
};

// The clock of the cache's ticks: the world's time in seconds, which the
// renderer's host gives (DeviceHost.h; 0 without it).
using SceneClock = double (*)();
SceneClock GetSceneClock();
double GetSceneSeconds();

// The renderer's cache (null before the first Init and after it is gone).
CFixedTextureCache* GetTextureCache();
void SetTextureCache(CFixedTextureCache* cache);
