#pragma once
// How a brush stroke combines with a bitmap layer: the stroke is painted into
// a scratch texture and merged pixel by pixel into the layer against a copy
// of the layer taken when the stroke began, so overlapping parts of one
// stroke do not add up. Pixels are 32-bit words 0xAARRGGBB.

#include <cstdint>

class CTexture;

class CTextureMergeOp {
 public:
  virtual ~CTextureMergeOp();
  // The layer's new pixel from the stroke's pixel, the layer's pixel when the
  // stroke began, and the stroke's strength.
  virtual uint32_t Merge(uint32_t brush, uint32_t current, float strength) const = 0;
  // Makes out a transparent 32-bit ARGB texture of the layer texture's size
  // (the stroke's scratch texture). False when the layer texture has no size.
  virtual bool Prepare(const CTexture& layerTexture, CTexture& out) const;
};

// Heights in the low 24 bits blend toward the brush height by the brush's
// alpha times the strength; the result is opaque.
class CTerrainMergeOp : public CTextureMergeOp {
 public:
  uint32_t Merge(uint32_t brush, uint32_t current, float strength) const override;
};

// Foliage takes the brush colour and moves its alpha toward the strength by
// the brush's alpha; a black brush pixel leaves the layer alone.
class CFoliageMergeOp : public CTextureMergeOp {
 public:
  uint32_t Merge(uint32_t brush, uint32_t current, float strength) const override;
};
