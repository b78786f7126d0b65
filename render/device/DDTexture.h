#pragma once
// The device side of a texture bitmap: the object through which the device
// texture cache keeps a bitmap's texels on the graphics device. A bitmap
// points to its device object and releases it when it goes; the cache owns
// the implementations.

#include <cstdint>

namespace plat::gfx {
class BaseTexture;
}
class CFixedTextureCache;

class CDDTexture {
 public:
  // Reads the colour (0xAARRGGBB) at texture coordinates from the device copy
  // of a level, for bitmaps whose system-memory texels were freed.
  virtual uint32_t& SampleColour(uint32_t& colour, float u, float v, int32_t level) = 0;
  virtual void SetWeight(float weight) = 0;
  // How many texels across the texture is drawn at this frame.
  virtual void RequestSize(float texels) = 0;
  // Gives the device object back to its cache; the bitmap forgets it.
  virtual void Release() = 0;
  // The device texture to bind, or null while it has none.
  virtual plat::gfx::BaseTexture* GetD3DTexture(CFixedTextureCache* cache) = 0;

 protected:
  virtual ~CDDTexture() = default;
};
