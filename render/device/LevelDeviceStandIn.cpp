/*
 * Answers a level load's questions about the renderer with fixed values, whichever renderer or
 * mesh is passed, and holds the texture cache limits in static members shared by the whole
 * program.
 */
#include "render/device/LevelDeviceStandIn.h"

uint32_t CFixedTextureCache::s_LowLimit = 0;
uint32_t CFixedTextureCache::s_HighLimit = 0;
float CFixedTextureCache::s_SizeTable[kTextureSizeClasses] = {};
uint32_t CFixedTextureCache::s_CacheWord = 0;

void DeleteCustomTextures(CD3DRasterizer*) {}

uint32_t GetCacheSetupWord(const CD3DRasterizer*) {
  return 0;
}

bool HasHardwareTnL(const CD3DRasterizer*) {
  return false;
}

bool SupportsEnvironmentMaps(const CD3DRasterizer*) {
  return false;
}

bool IsSourceUnbuffered(const CD3DRasterizer*, const CShadedMesh*) {
  return false;
}

// The table must have kTextureSizeClasses entries, as the compiler does not check an array
// parameter's length. It is copied, so the caller may discard it afterwards.
void CFixedTextureCache::SetMaxCacheSize(uint32_t lowLimit, uint32_t highLimit,
                                         const float table[kTextureSizeClasses]) {
  s_LowLimit = lowLimit;
  s_HighLimit = highLimit;
  for (int i = 0; i < kTextureSizeClasses; ++i) s_SizeTable[i] = table[i];
}

void CFixedTextureCache::SetCacheWord(uint32_t word) {
  s_CacheWord = word;
}
