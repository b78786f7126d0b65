#pragma once
// The renderer. Until the device code is built this one keeps the display
// mode it was given and draws nothing: locks hand out a surface record
// without pixels, present and clear do nothing.

#include <cstdint>
#include <vector>

#include "platform/window/Window.h"
#include "render/device/SurfaceLock.h"

struct CSettingsData;

class CD3DRasterizer {
 public:
  CD3DRasterizer();
  virtual ~CD3DRasterizer() = default;

  // Creates or resets the device for the mode's size, depth and fullscreen
  // flag.
  bool Init(plat::window::HWND window, const CSettingsData* mode, int flags);
  // The display surface's description.
  CSurfaceLock* GetSurfaceLock() { return &m_Surface; }
  // Null when the back buffer cannot be locked (never here: nothing is drawn).
  CSurfaceLock* LockBackBuffer() { return nullptr; }
  void UnlockBackBuffer() { m_Surface.m_Pixels = nullptr; }
  void Present() { ++m_PresentCount; }
  void Clear(bool z, bool target, uint32_t colour);
  void RequestScreenshot(const char*) {}
  void SetGamma(float gamma) { m_Gamma = gamma; }
  void CheckDevice() {}
  void ReleaseAllTextures() {}
  void ReleaseDeviceObjects() {}
  void RestoreDeviceObjects() {}
  bool IsWindowed() const { return !m_Fullscreen; }
  // The device's cursor (see D3DRasterizerCursor.cpp): a size x size
  // 32-bit ARGB image, locked for drawing and then handed to the device.
  void ShowCursor(bool show);
  bool LockCursorSurface(int size, CSurfaceLock& lock);
  void SetCursorFromSurface(int hotX, int hotY);
  bool HasNoCursorSurface() const { return m_CursorSize == 0; }
  // Switches wireframe drawing; every switch is kept in order for checks.
  void SetWireframe(bool on) {
    m_Wireframe = on;
    m_WireframeSwitches.push_back(on);
  }
  bool IsWireframe() const { return m_Wireframe; }

  uint32_t m_FrameCounters[2] = {0, 0};
  float m_MipLodBias = 0.0f;
  uint8_t m_ConstructionFlag = 1;
  uint32_t m_PresentCount = 0;
  uint32_t m_InitCount = 0;
  std::vector<bool> m_WireframeSwitches;

 private:
  CSurfaceLock m_Surface;
  bool m_Fullscreen = false;
  float m_Gamma = 1.0f;
  bool m_DeviceCursorShown = false;
  std::vector<uint32_t> m_CursorImage;
  int m_CursorSize = 0;
  bool m_Wireframe = false;
};
