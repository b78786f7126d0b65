#pragma once
// A brush that paints its colour around the stroke, weighted by a falloff
// function of the distance to the stroke; a pencil falloff by default.

#include <memory>

#include "editors/bitmap/BaseBrush.h"
#include "editors/bitmap/FalloffFunction.h"

class CRadialBrush : public CFlowingBrush {
 public:
  CRadialBrush();

  // True when the layer's texture holds its pixels in memory.
  bool CanPaint(CBitmapLayerDescriptor* layer) const override;
  // Paints every pixel of the segment's box grown by the radius, merges the
  // box into the layer when the brush has a merge operation, and tells the
  // layer that the box changed.
  void Apply(CBitmapLayerDescriptor* layer, const float a[2], const float b[2], float pressureA,
             float pressureB) override;
  // The new pixel at position (x, y), offset (world units) from the stroke.
  virtual uint32_t ComputePixel(const float offset[2], uint32_t pixel, float weight, int32_t x, int32_t y);

  void DeleteFalloff() { m_Falloff.reset(); }
  void SetFalloff(std::unique_ptr<CFalloffFunction> falloff) { m_Falloff = std::move(falloff); }
  const CFalloffFunction* GetFalloff() const { return m_Falloff.get(); }

 protected:
  float FalloffWeight(const float offset[2]) const;

 private:
  std::unique_ptr<CFalloffFunction> m_Falloff;
};
