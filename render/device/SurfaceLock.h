#pragma once
// The description of a locked surface: where its pixels are and how they are
// laid out.

#include <cstdint>

struct CSurfaceLock {
  void* m_Pixels = nullptr;  // first texel; null when not locked or the lock failed
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  int32_t m_Pitch = 0;  // bytes per row; 0 when the surface is only described
  // The depth as the 2D code sees it: 15 or 16 for the 16-bit formats, else
  // eight times the bytes per texel.
  int32_t m_BitsPerPixel = 0;
  uint32_t m_Format = 0;  // the surface's format number
  uint32_t m_RedMask = 0;
  uint32_t m_GreenMask = 0;
  uint32_t m_BlueMask = 0;
  uint32_t m_AlphaMask = 0;
  uint32_t m_BitCount = 0;  // set bits of the four channel masks together
  uint32_t m_BytesPerTexel = 0;
};
