// The renderer's custom textures: creation and attachment through the
// texture cache, their states, render-target switches, locks, the cube maps
// of textures and texture dumps.

#include "core/diag/DebugLog.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/image/Image.h"
#include "render/device/Cubemap.h"
#include "render/device/CustomTextureEntry.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/FixedTextureCache.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"

using namespace plat::gfx;

namespace {

// Callers of SetTextureRenderTarget pass this as cubeEntry to say that no cube map is meant. With
// no usable bitmap either, the call then goes back to the default target.
constexpr uint32_t kNoCubeEntry = 0xFFFFFFFFu;

// The custom entry of a texture: its main bitmap's, else its cube map's.
CCustomTextureEntry* CustomOf(CTexture* texture) {
  if (texture == nullptr) return nullptr;
  // A bitmap whose device texture is not a custom entry does not end the search; the cube map is
  // still tried.
  if (texture->GetBitmap() != nullptr)
    if (CCustomTextureEntry* entry = CFixedTextureCache::AsCustom(texture->GetBitmap()->GetDeviceTexture()))
      return entry;
  if (texture->GetCubemap() != nullptr)
    return CFixedTextureCache::AsCustom(texture->GetCubemap()->GetDeviceTexture());
  return nullptr;
}

// Level 0 of the entry's texture, of the face for a cube (a new reference).
Surface* EntrySurface(CCustomTextureEntry* entry, uint32_t face) {
  // A null entry is accepted here, so callers can pass the result of CustomOf straight in and test
  // only the returned surface. Each non-null surface must be released by the caller.
  if (entry == nullptr || entry->m_Texture == nullptr) return nullptr;
  Surface* surface = nullptr;
  const Result result = entry->m_Cube != 0
                            ? static_cast<CubeTexture*>(entry->m_Texture)
                                  ->GetCubeMapSurface(static_cast<CubeFace>(face % 6), 0, &surface)
                            : static_cast<Texture*>(entry->m_Texture)->GetSurfaceLevel(0, &surface);
  return Succeeded(result) ? surface : nullptr;
}

}  // namespace

// Returns the entry number, or a negative value on failure. The bitmap may be null: the entry is
// then created unattached and the caller has only the number to reach it by.
int32_t CD3DRasterizer::CreateCustomTexture(CTextureBitmap* bitmap, uint32_t format, uint32_t width,
                                            uint32_t height, uint32_t depth, bool renderTarget,
                                            bool mipmapped, bool dynamic, bool cube, bool managed) {
  if (m_TextureCache == nullptr) return -1;
  if (bitmap != nullptr) {
    // A bitmap that already has a custom entry keeps it, and the requested format, size and flags
    // are not compared with it.
    if (CCustomTextureEntry* entry = CFixedTextureCache::AsCustom(bitmap->GetDeviceTexture()))
      return static_cast<int32_t>(entry->m_Number);
    // The device texture held here is not a custom one, so the bitmap lets go of it before the new
    // entry is attached.
    bitmap->ReleaseDeviceTexture();
  }
  const int32_t number = m_TextureCache->CreateCustom(static_cast<Format>(format), this, width, height, depth,
                                                      renderTarget, mipmapped, dynamic, cube, managed);
  if (number >= 0 && bitmap != nullptr) m_TextureCache->AttachCustom(bitmap, static_cast<uint32_t>(number));
  return number;
}

uint32_t CD3DRasterizer::GetCustomTextureState(int32_t entry) {
  // The sign test must come before the cast, since -1 from a failed creation would otherwise
  // become a huge unsigned index.
  if (m_TextureCache == nullptr || entry < 0) return kTextureStateNoDeviceCopy;
  return m_TextureCache->GetCustomState(static_cast<uint32_t>(entry));
}

uint32_t CD3DRasterizer::GetTextureState(CTextureBitmap* bitmap) {
  if (m_TextureCache == nullptr || bitmap == nullptr) return kTextureStateNoDeviceCopy;
  CCustomTextureEntry* entry = CFixedTextureCache::AsCustom(bitmap->GetDeviceTexture());
  // Only custom entries have a state to look up, so a bitmap with an ordinary cached texture also
  // reports no device copy.
  if (entry == nullptr) return kTextureStateNoDeviceCopy;
  return m_TextureCache->GetCustomState(entry->m_Number);
}

// Picks the target in a fixed order: a bitmap with a device texture, then a cube face, then the
// default target. When the bitmap is used, cubeEntry and face are ignored. A false return comes
// before SetRenderTarget, so this method has not bound a new target.
bool CD3DRasterizer::SetTextureRenderTarget(CTexture* texture, uint32_t cubeEntry, uint32_t face,
                                            bool withDepth) {
  Device* device = GetDevice();
  if (device == nullptr || m_TextureCache == nullptr) return false;
  CRenderTargetRecord record;
  Surface* colour = nullptr;
  CTextureBitmap* bitmap = texture != nullptr ? texture->GetBitmap() : nullptr;
  if (bitmap != nullptr && bitmap->GetDeviceTexture() != nullptr) {
    CCustomTextureEntry* entry = CFixedTextureCache::AsCustom(bitmap->GetDeviceTexture());
    if (entry == nullptr) {
      // A cached texture lives in a shared slot: drawing into it would
      // overwrite whatever texture holds the slot next.
      DebugPrintf("Not A Custom Texture!\n");
      return false;
    }
    // A render target gets its device texture when the cache builds its
    // slot table, which making the target (or any other default-pool entry)
    // has just thrown away: build it now, or a target made this frame could
    // not be drawn into.
    m_TextureCache->GetCustomTexture(entry->m_Number);
    if (entry->GetD3DTexture(m_TextureCache.get()) == nullptr) {
      DebugPrintf("No D3D Texture!\n");
      return false;
    }
    colour = EntrySurface(entry, 0);
    if (colour == nullptr) {
      DebugPrintf("No Texture Surface!\n");
      return false;
    }
    entry->m_ContentsValid = 1;
    if (entry->m_RenderTarget == 0) {
      DebugPrintf("Not A Render Target!\n");
      colour->Release();
      return false;
    }
  } else if (cubeEntry != kNoCubeEntry && face < 6) {
    // The cube is named by its entry number rather than by a texture, so the entry is checked to
    // be a cube before a face is taken from it.
    CCustomTextureEntry* entry = m_TextureCache->GetCustom(cubeEntry);
    if (entry == nullptr || entry->m_Cube == 0) return false;
    if (entry->m_Texture == nullptr) {
      DebugPrintf("No Cube Map!\n");
      return false;
    }
    colour = EntrySurface(entry, face);
    if (colour == nullptr) {
      DebugPrintf("No Cubemap Surface!\n");
      return false;
    }
    entry->m_ContentsValid = 1;
  } else {
    // Colour stays null on this path, which skips the binding block below but still reaches the
    // depth function setup.
    m_Device->RestoreDefaultTarget();
  }
  if (colour != nullptr) {
    SurfaceDesc desc;
    colour->GetDesc(&desc);
    record.m_Color = colour;
    if (withDepth) {
      // The depth buffer is requested by width alone. If none is returned, the target is still
      // bound, without depth.
      record.m_Depth = m_TextureCache->GetDepthBufferFor(desc.width);
      if (record.m_Depth == nullptr) DebugPrintf("No Z Buffer!\n");
    }
    // The viewport covers the whole surface: a 256 by 128 target gets 0, 0, 256, 128 with depth
    // from 0 to 1.
    record.m_Viewport = Viewport{0, 0, desc.width, desc.height, 0.0f, 1.0f};
    m_Device->SetRenderTarget(record);
    // The device holds the target while it is bound.
    colour->Release();
  }
  // This reads the target now bound, so it must follow the switch. The comparison depends on
  // whether that target has a depth buffer.
  device->SetRenderState(RenderState::ZFunc, m_Device->GetCurrentTarget().m_Depth == nullptr ? 8u : 4u);
  DescribeBackBuffer();
  return true;
}

// The surface reference is dropped before returning, so the caller keeps only the lock description
// and must end the lock through UnlockTexture.
bool CD3DRasterizer::LockTexture(CTexture* texture, uint32_t cubeFace, CSurfaceLock* lock, bool discard) {
  CCustomTextureEntry* entry = CustomOf(texture);
  if (entry == nullptr || lock == nullptr) return false;
  Surface* surface = EntrySurface(entry, cubeFace);
  if (surface == nullptr) return false;
  const bool locked = DescribeSurface(lock, surface, true, discard);
  surface->Release();
  if (locked) entry->m_ContentsValid = 1;
  return locked;
}

bool CD3DRasterizer::UnlockTexture(CTexture* texture, uint32_t cubeFace) {
  CCustomTextureEntry* entry = CustomOf(texture);
  // The surface is looked up afresh, so the texture and face must be the ones given to
  // LockTexture.
  Surface* surface = EntrySurface(entry, cubeFace);
  if (surface == nullptr) return false;
  const bool unlocked = Succeeded(surface->UnlockRect());
  surface->Release();
  return unlocked;
}

// Fills in only what is absent, so repeated calls leave existing device textures alone. True means
// just that the texture was not null; a failed load or cube creation is not reported.
bool CD3DRasterizer::PrepareTexture(CTexture* texture) {
  if (texture == nullptr) return false;
  CTextureBitmap* bitmap = texture->GetBitmap();
  if (bitmap != nullptr && bitmap->GetDeviceTexture() == nullptr && m_TextureCache != nullptr)
    m_TextureCache->LoadBitmap(bitmap);
  CCubemap* cubemap = texture->GetCubemap();
  if (m_States.m_EnvironmentMapsSupported && cubemap != nullptr && cubemap->GetDeviceTexture() == nullptr &&
      cubemap->m_Faces[0] != nullptr && m_TextureCache != nullptr) {
    // Face 0 sets the edge length for the whole cube, so a face 64 wide gives a 64 by 64 cube.
    const uint32_t size = cubemap->m_Faces[0]->GetDesc().m_Width;
    // The 16-bit format is tried first, and the 32-bit one only if that creation returns a
    // negative number.
    for (Format format : {Format::A1R5G5B5, Format::A8R8G8B8}) {
      const int32_t number =
          m_TextureCache->CreateCustom(format, this, size, size, 1, false, true, false, true, true);
      if (number < 0) continue;
      m_TextureCache->AttachCustom(cubemap, static_cast<uint32_t>(number));
      break;
    }
  }
  return true;
}

void CD3DRasterizer::ReleaseTextureSurfaces(CTexture* texture) {
  if (texture == nullptr) return;
  if (texture->GetBitmap() != nullptr) texture->GetBitmap()->ReleaseDeviceTexture();
  if (texture->GetCubemap() != nullptr) texture->GetCubemap()->ReleaseDeviceTexture();
}

// Converts level 0 to A8R8G8B8, using face 0 for a cube. Width and height are written only on
// success.
bool CD3DRasterizer::ReadTexturePixels(CTexture* texture, std::vector<uint32_t>& pixels, uint32_t& width,
                                       uint32_t& height) {
  Surface* surface = EntrySurface(CustomOf(texture), 0);
  if (surface == nullptr) return false;
  SurfaceDesc desc;
  LockedRect locked;
  bool read = false;
  if (Succeeded(surface->GetDesc(&desc)) && Succeeded(surface->LockRect(&locked, nullptr, kLockReadOnly))) {
    // Widening before the multiplication keeps the pixel count from overflowing 32 bits.
    pixels.assign(size_t(desc.width) * desc.height, 0);
    // Output rows are tightly packed, 1024 bytes for a width of 256, while source rows use the
    // locked pitch, which can include padding.
    read = image::ConvertPixels(Format::A8R8G8B8, reinterpret_cast<uint8_t*>(pixels.data()), desc.width * 4,
                                nullptr, desc.format, static_cast<const uint8_t*>(locked.bits),
                                uint32_t(locked.pitch), nullptr, desc.width, desc.height);
    surface->UnlockRect();
  }
  surface->Release();
  // A failed lock or conversion ends here, and clearing the buffer keeps partly converted pixels
  // from reaching the caller.
  if (!read) {
    pixels.clear();
    return false;
  }
  width = desc.width;
  height = desc.height;
  return true;
}

void CD3DRasterizer::SaveTexture(CTextureBitmap* bitmap, const char* fileName) {
  if (bitmap != nullptr && m_TextureCache != nullptr)
    m_TextureCache->SaveTexture(bitmap->GetDeviceTexture(), fileName);
}
