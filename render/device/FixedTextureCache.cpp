#include "render/device/FixedTextureCache.h"

namespace {
CFixedTextureCache* g_TextureCache = nullptr;
}  // namespace

CFixedTextureCache* GetTextureCache() {
  return g_TextureCache;
}

void SetTextureCache(CFixedTextureCache* cache) {
  g_TextureCache = cache;
}

CFixedTextureCache::~CFixedTextureCache() {
  if (g_TextureCache == this) g_TextureCache = nullptr;
}

void CFixedTextureCache::Init(plat::gfx::GfxSystem* system, plat::gfx::Device* device, uint32_t minSlots,
                              uint32_t maxSlots, const float weights[kTextureSizeClasses]) {
  ReleaseAll();
  m_System = system;
  m_Device = device;
  DeleteCustomTextures();
  SetMaxCacheSize(minSlots, maxSlots, weights);
}

void CFixedTextureCache::SetMaxCacheSize(uint32_t minSlots, uint32_t maxSlots,
                                         const float weights[kTextureSizeClasses]) {
  m_MinSlots = minSlots;
  m_MaxSlots = maxSlots;
  for (int i = 0; i < kTextureSizeClasses; ++i) m_Weights[i] = weights[i];
}

void CFixedTextureCache::ReleaseAll() {
  ++m_ReleaseAllCount;
}

void CFixedTextureCache::FlushFromHardware() {
  ++m_HardwareFlushCount;
}

void CFixedTextureCache::DeleteCustomTextures() {
  ++m_CustomDeleteCount;
}
