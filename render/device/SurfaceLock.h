#pragma once
// The description of a locked surface: where its pixels are and how they are
// laid out.

#include <cstdint>

struct CSurfaceLock {
  void* m_Pixels = nullptr;
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  int32_t m_Pitch = 0;
  int32_t m_BitsPerPixel = 0;  // for 16-bit formats its own depth, 15 or 16
  uint32_t m_Format = 0;
  uint32_t m_RedMask = 0;
  uint32_t m_GreenMask = 0;
  uint32_t m_BlueMask = 0;
};
