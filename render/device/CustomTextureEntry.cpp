/*
 * Manages a device texture that may take its texels from an owner bitmap or cube map.
 * GetD3DTexture is the main path: it copies the owner's texels to the device when they are out of
 * date, obtains a palette slot on first need, and makes that palette current before handing the
 * texture out. m_ContentsValid and the owner's changed flag decide whether a copy is needed.
 * Release undoes the owner link and the palette slot, while ReleaseDeviceTexture drops the texture
 * itself.
 */
#include "render/device/CustomTextureEntry.h"

#include "render/device/Cubemap.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/PaletteList.h"
#include "render/device/PixelFormat.h"
#include "render/device/TextureBitmap.h"

using namespace plat::gfx;

namespace {

constexpr uint32_t kBitmapChanged = 0x200;

}  // namespace

CCustomTextureEntry::~CCustomTextureEntry() {
  // Only the device texture is dropped here; the owner link and the palette slot are given back by
  // Release.
  ReleaseDeviceTexture();
}

uint32_t& CCustomTextureEntry::SampleColour(uint32_t& colour, float, float, int32_t) {
  colour = 0xFFFFFFFFu;
  return colour;
}

void CCustomTextureEntry::ReleaseDeviceTexture() {
  if (m_Texture != nullptr) m_Texture->Release();
  m_Texture = nullptr;
}

void CCustomTextureEntry::Release() {
  // The owner may point at a different cached texture by now, so its link is cleared only when it
  // still leads here.
  if (m_Owner != nullptr && m_Owner->GetDeviceTexture() == this) m_Owner->SetDeviceTexture(nullptr);
  m_Owner = nullptr;
  if (m_PaletteSlot >= 0 && m_Renderer != nullptr && m_Renderer->GetPaletteList() != nullptr)
    m_Renderer->GetPaletteList()->Release(static_cast<uint32_t>(m_PaletteSlot));
  m_PaletteSlot = -1;
}

double CCustomTextureEntry::GetBytes() const {
  CPixelFormat format;
  GetPixelFormat(ToU32(m_Format), &format);
  // The product starts as a double, so large sizes do not overflow 32 bits. A full mip chain adds
  // 1/4 + 1/16 and so on, about a third; a 256 x 256 texture of 4 bytes per texel counts 262144
  // bytes, or about 349524 with mips.
  double bytes = static_cast<double>(m_Width) * m_Height * m_Depth * format.m_BytesPerTexel;
  if (m_Cube != 0) bytes *= 6.0;
  if (m_Mipmapped != 0) bytes *= 1.33333;
  return bytes;
}

BaseTexture* CCustomTextureEntry::GetD3DTexture(CFixedTextureCache* cache) {
  // Render targets are left out, since copying the owner's texels would overwrite what was drawn
  // into them.
  if (m_Texture != nullptr && m_RenderTarget == 0 && m_Owner != nullptr && cache != nullptr) {
    if (m_Cube != 0) {
      auto* cubemap = dynamic_cast<CCubemap*>(m_Owner);
      // A cube is filled only while its contents are marked invalid. The changed flags of its face
      // bitmaps are not consulted, so m_ContentsValid has to be cleared to get a face copied
      // again.
      if (m_ContentsValid == 0 && cubemap != nullptr) {
        // The cast is unchecked: m_Cube must agree with the real type of m_Texture.
        auto* cube = static_cast<CubeTexture*>(m_Texture);
        for (int face = 0; face < CCubemap::kFaceCount; ++face) {
          if (cubemap->m_Faces[face] == nullptr) continue;
          for (uint32_t level = 0; level < cube->GetLevelCount(); ++level) {
            Surface* surface = nullptr;
            if (Failed(cube->GetCubeMapSurface(static_cast<CubeFace>(face), level, &surface))) continue;
            cache->FillSurface(surface, cubemap->m_Faces[face]);
            surface->Release();
          }
        }
        m_ContentsValid = 1;
      }
    } else if (auto* bitmap = dynamic_cast<CTextureBitmap*>(m_Owner)) {
      TextureBitmapDesc& desc = bitmap->GetDesc();
      if (m_ContentsValid == 0 || (desc.m_Flags & kBitmapChanged) != 0) {
        // The slot is taken once and kept until Release, so later refills do not add the palette
        // again.
        if ((desc.m_Flags & kBitmapPalette) != 0 && m_PaletteSlot < 0 && m_Renderer != nullptr) {
          const std::vector<uint32_t>& colours = bitmap->GetPalette();
          m_PaletteSlot = static_cast<int32_t>(m_Renderer->GetPaletteList()->Add(
              static_cast<uint32_t>(colours.size()), colours.data(), m_Renderer->GetDevice()));
        }
        if (bitmap->HasTexels()) {
          auto* texture = static_cast<Texture*>(m_Texture);
          for (uint32_t level = 0; level < texture->GetLevelCount(); ++level) {
            Surface* surface = nullptr;
            if (Failed(texture->GetSurfaceLevel(level, &surface))) continue;
            cache->FillSurface(surface, bitmap);
            // GetSurfaceLevel hands out a counted reference, which must be given back for every
            // level.
            surface->Release();
          }
        }
        // Clearing the flag on the owner's description keeps the next call from copying the same
        // texels again.
        desc.m_Flags &= ~kBitmapChanged;
        m_ContentsValid = 1;
      }
    }
  }
  // This lies outside the refill, because another texture may have changed the renderer's palette
  // since the last call.
  if (m_PaletteSlot >= 0 && m_Renderer != nullptr &&
      m_Renderer->GetCurrentPalette() != static_cast<uint32_t>(m_PaletteSlot))
    m_Renderer->SetCurrentPalette(static_cast<uint32_t>(m_PaletteSlot));
  return m_Texture;
}
