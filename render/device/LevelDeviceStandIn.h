#pragma once
// What a level load asks of the renderer and its texture cache, until the
// device code stands: custom textures to drop, the cache set-up word (0: the
// level sets the limits), hardware transform and lighting, cube-map support,
// and whether a source mesh draws without vertex buffers. The texture cache
// keeps the limits it was given.

#include <cstdint>

class CD3DRasterizer;
class CShadedMesh;

void DeleteCustomTextures(CD3DRasterizer* renderer);
uint32_t GetCacheSetupWord(const CD3DRasterizer* renderer);
bool HasHardwareTnL(const CD3DRasterizer* renderer);
bool SupportsEnvironmentMaps(const CD3DRasterizer* renderer);
bool IsSourceUnbuffered(const CD3DRasterizer* renderer, const CShadedMesh* mesh);

// Texture size classes: index i for textures of 2^i texels on a side.
inline constexpr int kTextureSizeClasses = 10;

class CFixedTextureCache {
 public:
  static void SetMaxCacheSize(uint32_t lowLimit, uint32_t highLimit, const float table[kTextureSizeClasses]);
  static void SetCacheWord(uint32_t word);

  static uint32_t s_LowLimit;
  static uint32_t s_HighLimit;
  static float s_SizeTable[kTextureSizeClasses];
  static uint32_t s_CacheWord;
};
