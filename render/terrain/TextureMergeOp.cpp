/*
 * Supplies the per-pixel arithmetic for merging a stroke into a layer, and the cleared scratch
 * texture the stroke is painted into. Both merges take the brush's alpha as coverage, but strength
 * scales the blend for terrain and sets the target alpha for foliage.
 */
#include "render/terrain/TextureMergeOp.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"

CTextureMergeOp::~CTextureMergeOp() = default;

bool CTextureMergeOp::Prepare(const CTexture& layerTexture, CTexture& out) const {
  const CTextureBitmap* bitmap = layerTexture.GetBitmap();
  const uint32_t width = bitmap != nullptr ? bitmap->GetLevelWidth(0) : 0;
  const uint32_t height = bitmap != nullptr ? bitmap->GetLevelHeight(0) : 0;
  if (width == 0 || height == 0) return false;
  const std::vector<uint32_t> clear(size_t(width) * height, 0u);
  out.Create(clear.data(), 4, width, height, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "Ground Texture Map",
             true);
  out.SetFlagWord(out.GetFlags() | kTextureTwoSided);
  return true;
}

uint32_t CTerrainMergeOp::Merge(uint32_t brush, uint32_t current, float strength) const {
  const float t = float(brush >> 24) / 255.0f * strength;
  const float from = float(current & 0xFFFFFFu) / 16777215.0f;
  const float to = float(brush & 0xFFFFFFu) / 16777215.0f;
  float h = from * (1.0f - t) + to * t;
  // NaN strength falls to 0 here rather than into the conversion.
  h = h >= 0.0f ? std::min(h, 1.0f) : 0.0f;
  return 0xFF000000u | (uint32_t(double(h) * 16777215.0) & 0xFFFFFFu);
}

uint32_t CFoliageMergeOp::Merge(uint32_t brush, uint32_t current, float strength) const {
  // Scratch pixels start as zero, so without this test the parts a stroke never touched would turn
  // the layer's colour black.
  if ((brush & 0xFFFFFFu) == 0) return current;
  const float scaled = strength * 255.0f;
  const int target = scaled >= 0.0f ? int(std::min(scaled, 255.0f)) : 0;
  const int alpha = int(current >> 24);
  // With layer alpha 200, strength 0.5 and brush alpha 51, the target is 127 and the move is -73 *
  // 0.2, giving 185.4, stored as 185.
  const float moved = float(alpha) + float(target - alpha) * (float(brush >> 24) / 255.0f);
  const int result = std::clamp(int(moved), 0, 255);
  return (uint32_t(result) << 24) | (brush & 0xFFFFFFu);
}
