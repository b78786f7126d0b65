#pragma once
// A texture that lives on the device beside the cache's slots: a render
// target, a dynamic or managed texture, or the cube map of a texture. It
// has its own device texture, numbered in the cache's custom list so that
// the renderer's callers can address it; an owner bitmap (or cube map), when
// attached, supplies its texels.

#include <cstdint>

#include "platform/gfx/Device.h"
#include "render/device/FixedTextureCache.h"

class CBitmapBase;
class CD3DRasterizer;

class CCustomTextureEntry : public CCachedTextureBase {
 public:
  ~CCustomTextureEntry() override;
  // A custom texture has no system copy to read: opaque white.
  uint32_t& SampleColour(uint32_t& colour, float u, float v, int32_t level) override;
  void SetWeight(float) override {}
  void RequestSize(float) override {}
  // Unlinks the owner and gives the palette slot back.
  void Release() override;
  // Refills the device texture from the owner when needed and makes the
  // entry's palette current.
  plat::gfx::BaseTexture* GetD3DTexture(CFixedTextureCache* cache) override;

  void ReleaseDeviceTexture();
  // Bytes on the device (cubes six faces, mip chains a third more).
  double GetBytes() const;

  CBitmapBase* m_Owner = nullptr;
  uint32_t m_Width = 0;
  uint32_t m_Height = 0;
  uint32_t m_Depth = 1;
  plat::gfx::Format m_Format = plat::gfx::Format::A8R8G8B8;
  uint8_t m_ContentsValid = 0;
  uint8_t m_RenderTarget = 0;
  uint8_t m_Dynamic = 0;
  uint8_t m_Mipmapped = 0;
  uint8_t m_Cube = 0;
  uint8_t m_Managed = 0;
  CD3DRasterizer* m_Renderer = nullptr;
  int32_t m_Reserved[2] = {-1, -1};
  plat::gfx::BaseTexture* m_Texture = nullptr;
  uint32_t m_Number = 0;
  int32_t m_PaletteSlot = -1;
};
