/*
 * Describes locked surfaces and copies pixels between them on the processor. A blit first moves
 * negative corners to zero, then trims the far edges, and only then forms pixel addresses, so
 * these stay inside both surfaces.
 */
#include "render/device/SurfaceCopy.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

void ClearSurfaceDesc(CSurfaceLock* desc) {
  if (desc != nullptr) *desc = CSurfaceLock();
}

void CopySurfaceDesc(const CSurfaceLock& surface, CBitmapDesc* bitmap) {
  if (bitmap == nullptr) return;
  bitmap->m_Bits = surface.m_Pixels;
  bitmap->m_Width = surface.m_Width;
  bitmap->m_Height = surface.m_Height;
  bitmap->m_Pitch = surface.m_Pitch;
  const auto bits = static_cast<int32_t>(surface.m_BytesPerTexel * 8);
  bitmap->m_BitsPerPixel = bits == 16 ? surface.m_BitsPerPixel : bits;
  bitmap->m_Palette = nullptr;
  bitmap->m_Word = 0;
}

namespace {

int BytesPerPixel(const CSurfaceLock& surface) {
  if (surface.m_BytesPerTexel != 0) return static_cast<int>(surface.m_BytesPerTexel);
  // Rounds up to whole bytes when the texel size is not filled in: a depth of 15 gives 22 / 8 = 2.
  return (surface.m_BitsPerPixel + 7) / 8;
}

}  // namespace

bool BlitSurfaceRect(CSurfaceLock* destination, int x, int y, int width, int height,
                     const CSurfaceLock* source, int sourceX, int sourceY) {
  if (destination == nullptr || source == nullptr || destination->m_Pixels == nullptr ||
      source->m_Pixels == nullptr || destination->m_BitsPerPixel != source->m_BitsPerPixel)
    return false;
  const int bytesPerPixel = BytesPerPixel(*destination);
  // The more negative corner sets the shift for both sides. With x -3, sourceX 2 and width 10, x
  // becomes 0, sourceX 5 and width 7.
  const int shiftX = std::min(x, sourceX);
  if (shiftX < 0) {
    x -= shiftX;
    sourceX -= shiftX;
    width += shiftX;
  }
  const int shiftY = std::min(y, sourceY);
  if (shiftY < 0) {
    y -= shiftY;
    sourceY -= shiftY;
    height += shiftY;
  }
  // Takes off the larger overhang of the two surfaces: x 95 and width 10 on a destination 100 wide
  // lose 5 columns.
  width -= std::max({0, x + width - destination->m_Width, sourceX + width - source->m_Width});
  height -= std::max({0, y + height - destination->m_Height, sourceY + height - source->m_Height});
  if (width < 1 || height < 1) return true;
  for (int row = 0; row < height; ++row) {
    const auto* from = static_cast<const uint8_t*>(source->m_Pixels) +
                       static_cast<ptrdiff_t>(sourceY + row) * source->m_Pitch +
                       static_cast<ptrdiff_t>(sourceX) * bytesPerPixel;
    auto* to = static_cast<uint8_t*>(destination->m_Pixels) +
               static_cast<ptrdiff_t>(y + row) * destination->m_Pitch +
               static_cast<ptrdiff_t>(x) * bytesPerPixel;
    // Unlike memcpy, memmove allows the two ranges of a row to overlap.
    std::memmove(to, from, static_cast<size_t>(width) * bytesPerPixel);
  }
  return true;
}
