#pragma once
// Small operations on the renderer's descriptions of locked surfaces: clearing
// a description, describing a locked surface to the bitmap library, and
// copying a rectangle of pixels between two locked surfaces of one format
// (the hand-drawn cursor saves and restores the screen under it this way).

#include <cstdint>

#include "render/device/SurfaceLock.h"

// A surface as the bitmap library draws into it.
struct CBitmapDesc {
  void* m_Bits = nullptr;
  int32_t m_Width = 0;
  int32_t m_Height = 0;
  int32_t m_Pitch = 0;
  int32_t m_BitsPerPixel = 0;
  const void* m_Palette = nullptr;
  uint16_t m_Word = 0;
};

// Every field of the description zero.
void ClearSurfaceDesc(CSurfaceLock* desc);
// Bits, size and pitch copied; 8 bits per byte of a pixel, except that a
// 2-byte format keeps its own depth (15 stays 15); no palette.
void CopySurfaceDesc(const CSurfaceLock& surface, CBitmapDesc* bitmap);
// Copies width x height pixels from the source at (sourceX, sourceY) to the
// destination at (x, y), clipped to both surfaces (a negative corner moves
// both sides in step). False, copying nothing, when a description is missing,
// has no pixels, or the two differ in pixel format; true otherwise, also when
// nothing is left after clipping.
bool BlitSurfaceRect(CSurfaceLock* destination, int x, int y, int width, int height,
                     const CSurfaceLock* source, int sourceX, int sourceY);
