/*
 * Paints one stroke segment by visiting each pixel in a box around it and weighing its world-space
 * offset from the segment. Apply picks the target: the scratch texture when the stroke has one,
 * otherwise the layer's own texture. ComputePixel, which derived brushes can override, gives the
 * new value; afterwards the box is merged if needed and then applied to the layer.
 */
#include "editors/bitmap/RadialBrush.h"

#include <algorithm>
#include <cmath>

#include "core/math/Geometry.h"
#include "render/terrain/BitmapLayerDescriptor.h"
#include "render/terrain/TextureMergeOp.h"

CRadialBrush::CRadialBrush() : m_Falloff(std::make_unique<CPencilFalloffFunction>()) {}

bool CRadialBrush::CanPaint(CBitmapLayerDescriptor* layer) const {
  int32_t width = 0, height = 0;
  return layer != nullptr && TexturePixels32(layer->GetTexture(), width, height) != nullptr;
}

float CRadialBrush::FalloffWeight(const float offset[2]) const {
  const CBaseBrushProperties* properties = GetProperties();
  // The -1 fails the w > 0 test in ComputePixel, so nothing is painted.
  if (m_Falloff == nullptr || properties == nullptr) return -1.0f;
  return m_Falloff->Evaluate(offset, properties->radius);
}

uint32_t CRadialBrush::ComputePixel(const float offset[2], uint32_t pixel, float weight, int32_t, int32_t) {
  const CBaseBrushProperties* properties = GetProperties();
  // Without a falloff the radius bounds only the box, and each pixel in it gets the full weight.
  const float w = m_Falloff != nullptr ? FalloffWeight(offset) * weight : weight;
  if (!(w > 0.0f) || properties == nullptr) return pixel;
  // Alpha takes the larger value, so passes over one spot never add up.
  const uint32_t alpha = std::max(uint32_t(std::min(w * 255.0f, 255.0f)), pixel >> 24);
  return (alpha << 24) | (properties->packedColour & 0xFFFFFFu);
}

void CRadialBrush::Apply(CBitmapLayerDescriptor* layer, const float a[2], const float b[2], float, float) {
  const CBaseBrushProperties* properties = GetProperties();
  if (properties == nullptr || layer == nullptr) return;
  CTexture* strokeTexture = GetStrokeTexture();
  CTexture* target = strokeTexture != nullptr ? strokeTexture : layer->GetTexture();
  // The colour's alpha counts once, either here or in the merge: 0.5 writes an alpha of at most
  // 127 directly, while the scratch texture takes up to 255 and is merged at 0.5.
  const float paintWeight = strokeTexture != nullptr ? 1.0f : properties->colour[3];
  const float mergeWeight = properties->colour[3];
  int32_t tw = 0, th = 0;
  uint32_t* pixels = TexturePixels32(target, tw, th);
  if (pixels == nullptr) return;

  // Point 1.0 falls on the last pixel: a width of 256 maps it to 255.
  const float w1 = float(std::max(layer->GetWidth(), 1) - 1);
  const float h1 = float(std::max(layer->GetHeight(), 1) - 1);
  const float ax = w1 * a[0], ay = h1 * a[1], bx = w1 * b[0], by = h1 * b[1];
  const float r = properties->radius;
  const C3DVector reach = layer->GetWorldToLayer().InverseRotateVector(C3DVector(r, r, r));
  const float rx = std::max(std::fabs(reach.x) * w1, 0.5f);
  const float ry = std::max(std::fabs(reach.y) * h1, 0.5f);

  // Non-finite points or radii give no box at all.
  const float fx0 = std::floor(std::min(ax, bx) - rx), fx1 = std::ceil(std::max(ax, bx) + rx);
  const float fy0 = std::floor(std::min(ay, by) - ry), fy1 = std::ceil(std::max(ay, by) + ry);
  if (!(fx0 <= fx1) || !(fy0 <= fy1)) return;
  // Clamping comes before the cast, as converting an out-of-range float to an integer is
  // undefined.
  const int32_t x0 = int32_t(std::clamp(fx0, 0.0f, float(tw - 1)));
  const int32_t x1 = int32_t(std::clamp(fx1, 0.0f, float(tw - 1)));
  const int32_t y0 = int32_t(std::clamp(fy0, 0.0f, float(th - 1)));
  const int32_t y1 = int32_t(std::clamp(fy1, 0.0f, float(th - 1)));

  const C3DVector sa(ax, ay, 0.0f), sb(bx, by, 0.0f);
  const COrientation& layerToWorld = layer->GetLayerToWorld();
  // Scales pixels back to layer units; a one-pixel side gives 0 instead of a division by zero.
  const float sx = w1 > 0.0f ? 1.0f / w1 : 0.0f, sy = h1 > 0.0f ? 1.0f / h1 : 0.0f;
  for (int32_t x = x0; x <= x1; ++x)
    for (int32_t y = y0; y <= y1; ++y) {
      const C3DVector p(float(x), float(y), 0.0f);
      const C3DVector c = ClosestPointOnSegment2D(sa, sb, p);
      const C3DVector world = layerToWorld.InverseRotateVector(C3DVector((c.x - p.x) * sx, (c.y - p.y) * sy, 0.0f));
      const float offset[2] = {world.x, world.y};
      uint32_t& pixel = pixels[size_t(y) * size_t(tw) + size_t(x)];
      pixel = ComputePixel(offset, pixel, paintWeight, x, y);
    }
  const BitmapPixelRect box{x0, y0, x1 + 1, y1 + 1};
  // The merge runs before ApplyRegion, so that the layer applies its updated texture.
  if (CTextureMergeOp* op = GetMergeOp(); op != nullptr && strokeTexture != nullptr)
    layer->CopyRegion(*op, box, strokeTexture, GetStrokeStartTexture(), layer->GetTexture(), mergeWeight);
  layer->ApplyRegion(box);
  MarkTexturePixelsChanged(layer->GetTexture());
}
