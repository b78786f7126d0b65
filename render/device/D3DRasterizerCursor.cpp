// The device's cursor: an A8R8G8B8 image surface locked for drawing and then
// handed to the device, and the hardware-cursor calls of the one renderer.

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "platform/gfx/Device.h"
#include "render/device/CursorDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/PixelFormat.h"

using namespace plat::gfx;

// The wish is stored before the device is looked up, so it is kept even when there is no device to
// tell.
void CD3DRasterizer::ShowCursor(bool show) {
  m_DeviceCursorShown = show;
  if (Device* device = GetDevice()) device->ShowCursor(show);
}

// Makes the square surface on first use and remakes it when the size changes; a repeated size
// reuses it. After true, the caller draws through the lock and then calls SetCursorFromSurface,
// which does the unlocking.
bool CD3DRasterizer::LockCursorSurface(int size, CSurfaceLock& lock) {
  // Emptied first, so an early return never leaves the caller with an older lock.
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
  // Drawing must end before the device reads the image.
  m_CursorSurface->UnlockRect();
  // A negative hot spot becomes 0; cast unclamped, -3 would turn into 4294967293.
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
