// The device's cursor: an A8R8G8B8 image surface locked for drawing and then
// handed to the device, and the hardware-cursor calls of the one renderer.
// The copy between frame and save-under surfaces of the hand-drawn cursor
// lives here too.

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "platform/gfx/Device.h"
#include "render/device/CursorDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/PixelFormat.h"

using namespace plat::gfx;

void CD3DRasterizer::ShowCursor(bool show) {
  m_DeviceCursorShown = show;
  if (Device* device = GetDevice()) device->ShowCursor(show);
}

bool CD3DRasterizer::LockCursorSurface(int size, CSurfaceLock& lock) {
  lock = CSurfaceLock();
  Device* device = GetDevice();
  if (device == nullptr || size <= 0) return false;
  if (m_CursorSurface != nullptr && size != m_CursorSize) ReleaseCursorSurface();
  if (m_CursorSurface == nullptr) {
    if (Failed(device->CreateImageSurface(static_cast<uint32_t>(size), static_cast<uint32_t>(size),
                                          Format::A8R8G8B8, &m_CursorSurface))) {
      m_CursorSurface = nullptr;
      return false;
    }
    m_CursorSize = size;
  }
  return DescribeSurface(&lock, m_CursorSurface, true, false);
}

void CD3DRasterizer::ReleaseCursorSurface() {
  if (m_CursorSurface == nullptr) return;
  // The device keeps its own copy of the image it shows.
  m_CursorSurface->Release();
  m_CursorSurface = nullptr;
  m_CursorSize = 0;
}

void CD3DRasterizer::SetCursorFromSurface(int hotX, int hotY) {
  Device* device = GetDevice();
  if (m_CursorSurface == nullptr || device == nullptr) return;
  m_CursorSurface->UnlockRect();
  const Result result = device->SetCursorProperties(
      static_cast<uint32_t>(std::max(hotX, 0)), static_cast<uint32_t>(std::max(hotY, 0)), m_CursorSurface);
  if (Failed(result)) DebugPrintf("%s", GetD3DErrorText(result));
}

void SetDeviceCursorPosition(int x, int y, uint32_t flags) {
  if (Device* device = GetD3DDevice()) device->SetCursorPosition(x, y, flags);
}

void ShowDeviceCursor(bool show) {
  if (Device* device = GetD3DDevice()) device->ShowCursor(show);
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
