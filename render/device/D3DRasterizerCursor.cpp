// The device's cursor image and the hardware-cursor calls. The image lives in
// memory; handing it over makes it the desktop pointer's colour image.

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "platform/cursor/DeviceCursor.h"
#include "render/device/CursorDevice.h"
#include "render/device/D3DRasterizer.h"

void CD3DRasterizer::ShowCursor(bool show) {
  m_DeviceCursorShown = show;
  plat::cursor::Show(show);
}

bool CD3DRasterizer::LockCursorSurface(int size, CSurfaceLock& lock) {
  lock = CSurfaceLock();
  if (size <= 0 || size > 1024) return false;
  // The image is kept and reused while its size stays the same.
  if (size != m_CursorSize) {
    m_CursorImage.assign(static_cast<size_t>(size) * size, 0);
    m_CursorSize = size;
  }
  lock.m_Pixels = m_CursorImage.data();
  lock.m_Width = size;
  lock.m_Height = size;
  lock.m_Pitch = size * 4;
  lock.m_BitsPerPixel = 32;
  lock.m_BitCount = 32;
  lock.m_BytesPerTexel = 4;
  lock.m_AlphaMask = 0xFF000000u;
  lock.m_RedMask = 0xFF0000;
  lock.m_GreenMask = 0xFF00;
  lock.m_BlueMask = 0xFF;
  return true;
}

void CD3DRasterizer::ReleaseCursorSurface() {
  m_CursorImage.clear();
  m_CursorImage.shrink_to_fit();
  m_CursorSize = 0;
}

void CD3DRasterizer::SetCursorFromSurface(int hotX, int hotY) {
  if (m_CursorSize == 0) return;
  plat::cursor::SetImage(m_CursorImage.data(), m_CursorSize, m_CursorSize * 4, hotX, hotY);
}

void SetDeviceCursorPosition(int x, int y, uint32_t) {
  plat::cursor::SetPosition(x, y);
}

void ShowDeviceCursor(bool show) {
  plat::cursor::Show(show);
}

bool BlitCursorImage(CSurfaceLock* destination, int x, int y, int width, int height,
                     const CSurfaceLock* source, int sourceX, int sourceY) {
  if (destination == nullptr || source == nullptr || destination->m_Pixels == nullptr ||
      source->m_Pixels == nullptr || destination->m_BitsPerPixel != source->m_BitsPerPixel)
    return false;
  const int bytesPerPixel = (destination->m_BitsPerPixel + 7) / 8;
  // Clip to both surfaces: negative corners move both sides in step.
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
    std::memmove(to, from, static_cast<size_t>(width) * bytesPerPixel);
  }
  return true;
}
