#include "render/device/D3DRasterizer.h"

#include "core/settings/Settings.h"

CD3DRasterizer::CD3DRasterizer() {
  // A 16-bit 565 display until a mode is set.
  m_Surface.m_BitsPerPixel = 16;
  m_Surface.m_RedMask = 0xF800;
  m_Surface.m_GreenMask = 0x7E0;
  m_Surface.m_BlueMask = 0x1F;
}

bool CD3DRasterizer::Init(plat::window::HWND, const CSettingsData* mode, int) {
  if (mode == nullptr) return false;
  ++m_InitCount;
  m_Surface.m_Width = static_cast<int32_t>(mode->m_Width);
  m_Surface.m_Height = static_cast<int32_t>(mode->m_Height);
  m_Surface.m_BitsPerPixel = mode->m_BitsPerPixel == 16 ? 16 : 32;
  m_Surface.m_Pitch = m_Surface.m_Width * (m_Surface.m_BitsPerPixel / 8);
  if (m_Surface.m_BitsPerPixel == 16) {
    m_Surface.m_RedMask = 0xF800;
    m_Surface.m_GreenMask = 0x7E0;
    m_Surface.m_BlueMask = 0x1F;
  } else {
    m_Surface.m_RedMask = 0xFF0000;
    m_Surface.m_GreenMask = 0xFF00;
    m_Surface.m_BlueMask = 0xFF;
  }
  m_Fullscreen = mode->m_Fullscreen != 0;
  return true;
}

void CD3DRasterizer::Clear(bool, bool, uint32_t) {}
