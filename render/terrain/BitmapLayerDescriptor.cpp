/*
 * Keeps a layer's texture, size and placement together and moves pixels between memory, brush
 * strokes and files. A stroke goes through CopyRegion, which merges into the texels in memory and
 * then drops the device copy so that the change becomes visible. Colour picks and saving read
 * those same texels, so they have to stay in memory for as long as the layer is edited. The
 * texture is freed here only when the layer was given ownership of it.
 */
#include "render/terrain/BitmapLayerDescriptor.h"

#include <algorithm>

#include "core/files/FileUtils.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TextureMergeOp.h"

uint32_t* TexturePixels32(CTexture* texture, int32_t& width, int32_t& height) {
  width = height = 0;
  CTextureBitmap* bitmap = texture != nullptr ? texture->GetBitmap() : nullptr;
  if (bitmap == nullptr || !bitmap->HasTexels() || bitmap->GetDesc().m_BytesPerTexel != 4) return nullptr;
  const TextureBitmapDesc& d = bitmap->GetDesc();
  // With exactly these masks a texel is one 0xAARRGGBB word, so callers can work on whole 32-bit
  // values. Other 4-byte layouts are refused, because their channels would be mixed up.
  if (d.m_AlphaMask != 0xFF000000u || d.m_RedMask != 0xFF0000u || d.m_GreenMask != 0xFF00u ||
      d.m_BlueMask != 0xFFu)
    return nullptr;
  width = int32_t(bitmap->GetLevelWidth(0));
  height = int32_t(bitmap->GetLevelHeight(0));
  if (width <= 0 || height <= 0) return nullptr;
  return reinterpret_cast<uint32_t*>(bitmap->GetLevelData(0));
}

void MarkTexturePixelsChanged(CTexture* texture) {
  CTextureBitmap* bitmap = texture != nullptr ? texture->GetBitmap() : nullptr;
  if (bitmap != nullptr) bitmap->ReleaseDeviceTexture();
}

CBox TerrainGroundBox(const CRenderablePatchGrid& grid) {
  const std::vector<CRenderablePatchSquare*>& patches = grid.GetPatchList();
  if (patches.empty()) return CBox();
  // Starting from the first patch's box keeps the values of a default box out of the union;
  // uniting that patch with itself in the loop changes nothing.
  CBox box = patches.front()->GetControlPointBox();
  for (const CRenderablePatchSquare* patch : patches) box.Union(patch->GetControlPointBox());
  return box;
}

CBitmapLayerDescriptor::CBitmapLayerDescriptor() {
  m_LayerToWorld.SetIdentity();
  m_WorldToLayer.SetIdentity();
}

CBitmapLayerDescriptor::~CBitmapLayerDescriptor() {
  ReleaseTexture();
}

void CBitmapLayerDescriptor::ReleaseTexture() {
  if (m_OwnsTexture && m_Texture != nullptr) {
    m_Texture->Release();
    delete m_Texture;  // owned by this layer alone (see SetTexture)
  }
  // Clearing both fields makes a second call harmless. A texture the layer does not own is merely
  // forgotten, and its owner still has to free it.
  m_Texture = nullptr;
  m_OwnsTexture = false;
}

void CBitmapLayerDescriptor::SetTexture(CTexture* texture, bool owned) {
  // Passing the current texture again does not release it, so a caller can change just the
  // ownership flag without being left with a freed pointer.
  if (texture != m_Texture) ReleaseTexture();
  m_Texture = texture;
  m_OwnsTexture = owned && texture != nullptr;
  CTextureBitmap* bitmap = texture != nullptr ? texture->GetBitmap() : nullptr;
  // The texels are the layer: brushes paint into them, picks read them and
  // saving writes them. The device's texture cache frees a bitmap's texels
  // once it has uploaded them unless the bitmap keeps them, and the editor's
  // flat view uploads the layer on its first frame.
  if (bitmap != nullptr) bitmap->GetDesc().m_Flags |= kBitmapKeepTexels;
  // One negative dimension is enough for both to be taken from the texture. A size set beforehand
  // stays, which lets a layer cover only part of a larger texture.
  if (bitmap != nullptr && (m_Width < 0 || m_Height < 0)) {
    m_Width = int32_t(bitmap->GetLevelWidth(0));
    m_Height = int32_t(bitmap->GetLevelHeight(0));
  }
}

void CBitmapLayerDescriptor::SetLayerToWorld(const COrientation& layerToWorld, bool setInverse) {
  m_LayerToWorld = layerToWorld;
  // Without setInverse the other matrix keeps its old value, so the caller must set it separately
  // or the two directions no longer match.
  if (setInverse) {
    m_WorldToLayer = layerToWorld;
    m_WorldToLayer.Invert();
  }
  m_OverTerrain = true;
}

void CBitmapLayerDescriptor::SetWorldToLayer(const COrientation& worldToLayer, bool setInverse) {
  m_WorldToLayer = worldToLayer;
  if (setInverse) {
    m_LayerToWorld = worldToLayer;
    m_LayerToWorld.Invert();
  }
  m_OverTerrain = true;
}

bool CBitmapLayerDescriptor::CopyRegion(const CTextureMergeOp& op, const BitmapPixelRect& rect, CTexture* stroke,
                                        CTexture* strokeStart, CTexture* dest, float weight) {
  int32_t sw = 0, sh = 0, bw = 0, bh = 0, dw = 0, dh = 0;
  const uint32_t* brush = TexturePixels32(stroke, sw, sh);
  const uint32_t* start = TexturePixels32(strokeStart, bw, bh);
  uint32_t* out = TexturePixels32(dest, dw, dh);
  if (brush == nullptr || start == nullptr || out == nullptr) return false;
  // The lower limits keep negative coordinates out of the size_t index, and the upper ones stop at
  // the smallest of the three textures. A rectangle from -3 to 300 over textures 256 wide becomes
  // 0 to 255.
  const int32_t x0 = std::max(rect.x0, 0);
  const int32_t y0 = std::max(rect.y0, 0);
  const int32_t x1 = std::min({rect.x1, sw, bw, dw});
  const int32_t y1 = std::min({rect.y1, sh, bh, dh});
  for (int32_t y = y0; y < y1; ++y)
    for (int32_t x = x0; x < x1; ++x)
      out[size_t(y) * dw + x] = op.Merge(brush[size_t(y) * sw + x], start[size_t(y) * bw + x], weight);
  MarkTexturePixelsChanged(dest);
  return true;
}

void CBitmapLayerDescriptor::PointToPixel(float out[4], float x, float y) const {
  out[0] = out[1] = out[2] = out[3] = 0.0f;
  CTextureBitmap* bitmap = m_Texture != nullptr ? m_Texture->GetBitmap() : nullptr;
  if (bitmap == nullptr || !bitmap->HasTexels()) return;
  const float tw = float(bitmap->GetLevelWidth(0));
  const float th = float(bitmap->GetLevelHeight(0));
  // The layer may use only part of its texture: the layer's last pixel is
  // the point 1, read at that texel's centre.
  const float px = x * float(std::max(m_Width, 1) - 1);
  const float py = y * float(std::max(m_Height, 1) - 1);
  uint32_t colour = 0;
  bitmap->GetPixelColor(colour, (px + 0.5f) / tw, (py + 0.5f) / th, 0, kAddressClampU | kAddressClampV);
  out[0] = float((colour >> 16) & 0xFF) / 255.0f;
  out[1] = float((colour >> 8) & 0xFF) / 255.0f;
  out[2] = float(colour & 0xFF) / 255.0f;
  out[3] = float(colour >> 24) / 255.0f;
}

bool CBitmapLayerDescriptor::WriteTexture(std::vector<uint8_t>& out, int32_t kind) {
  if (m_Texture == nullptr || !HasContent()) return false;
  m_Texture->Write(out, kind);
  return true;
}

bool CBitmapLayerDescriptor::Save(const char* path) {
  if (path == nullptr || *path == '\0' || !HasContent()) return false;
  std::vector<uint8_t> bytes;
  // The bytes are gathered in memory first, so a layer without a texture fails before the file is
  // touched.
  if (!WriteTexture(bytes, kCompressLzo)) return false;
  // A failed write is reported there and leaves the old file as it was.
  return WriteFileChecked(path, bytes.data(), uint32_t(bytes.size()), 0, true, true);
}

bool CBitmapLayerDescriptor::SaveTargaTo(const std::string& path) {
  if (path.empty() || m_Texture == nullptr) return false;
  return m_Texture->SaveTarga(path.c_str(), false);
}
