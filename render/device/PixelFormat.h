#pragma once
// What the renderer knows of a surface format, and the texts of the device's
// results for its debug messages.

#include <cstdint>

struct CPixelFormat {
  uint32_t m_BytesPerTexel = 0;
  uint32_t m_AlphaMask = 0;
  uint32_t m_RedMask = 0;
  uint32_t m_GreenMask = 0;
  uint32_t m_BlueMask = 0;
};

// Bytes per texel and channel masks of a format number; all zero for a
// format the renderer does not draw with. The block formats count as one
// byte without masks.
void GetPixelFormat(uint32_t format, CPixelFormat* out);

// The text of a device result (never null).
const char* GetD3DErrorText(int32_t result);
