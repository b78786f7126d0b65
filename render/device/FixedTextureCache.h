#pragma once
// The device texture cache: standard slots in power-of-two size classes for
// the game's textures and the custom textures that live on the device. Until
// the cache is built this keeps what it is given (objects, slot limits,
// weights, the cache word) and counts the flushes asked of it; it holds no
// device textures, so every flush has nothing to drop.

#include <cstdint>

#include "platform/gfx/Device.h"

// Texture size classes: index i for textures of 2^i texels on a side.
inline constexpr int kTextureSizeClasses = 10;

class CFixedTextureCache {
 public:
  CFixedTextureCache() = default;
  CFixedTextureCache(const CFixedTextureCache&) = delete;
  CFixedTextureCache& operator=(const CFixedTextureCache&) = delete;
  ~CFixedTextureCache();

  // Takes the graphics system and device (not owned) and the slot limits.
  void Init(plat::gfx::GfxSystem* system, plat::gfx::Device* device, uint32_t minSlots, uint32_t maxSlots,
            const float weights[kTextureSizeClasses]);
  void SetMaxCacheSize(uint32_t minSlots, uint32_t maxSlots, const float weights[kTextureSizeClasses]);
  void SetCacheWord(uint32_t word) { m_CacheWord = word; }
  // Drops every texture and deletes the custom ones.
  void ReleaseAll();
  // Drops every device texture; the textures stay registered.
  void FlushFromHardware();
  void DeleteCustomTextures();
  // The coarse clock callers compare to notice reassigned textures.
  uint32_t GetTick() const { return m_Tick; }

  plat::gfx::Device* GetDevice() const { return m_Device; }
  uint32_t GetMinSlots() const { return m_MinSlots; }
  uint32_t GetMaxSlots() const { return m_MaxSlots; }
  float GetWeight(int sizeClass) const { return m_Weights[sizeClass]; }
  uint32_t GetCacheWord() const { return m_CacheWord; }
  uint32_t GetReleaseAllCount() const { return m_ReleaseAllCount; }
  uint32_t GetHardwareFlushCount() const { return m_HardwareFlushCount; }
  uint32_t GetCustomDeleteCount() const { return m_CustomDeleteCount; }

 private:
  plat::gfx::GfxSystem* m_System = nullptr;
  plat::gfx::Device* m_Device = nullptr;
  uint32_t m_MinSlots = 0;
  uint32_t m_MaxSlots = 0;
  float m_Weights[kTextureSizeClasses] = {};
  uint32_t m_CacheWord = 0;
  uint32_t m_Tick = 0;
  uint32_t m_ReleaseAllCount = 0;
  uint32_t m_HardwareFlushCount = 0;
  uint32_t m_CustomDeleteCount = 0;
};

// The renderer's cache (null before the first Init and after it is gone).
CFixedTextureCache* GetTextureCache();
void SetTextureCache(CFixedTextureCache* cache);
