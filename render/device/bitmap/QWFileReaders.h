#pragma once
// Readers of Windows bitmap, Targa and TIFF files into generic bitmaps. Each
// checks the header's sizes, offsets and strips against the bytes it was
// given before it reads or allocates, and answers an empty handle otherwise.

#include <cstddef>
#include <cstdint>

#include "render/device/bitmap/QWDib.h"

QWBitmapHandle QWReadWindowsBitmap(const uint8_t* bytes, size_t size);
QWBitmapHandle QWReadTarga(const uint8_t* bytes, size_t size);
QWBitmapHandle QWReadTiff(const uint8_t* bytes, size_t size);
