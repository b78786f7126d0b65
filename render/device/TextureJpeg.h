#pragma once
// JPEG coding of texture levels through libjpeg, in memory both ways: RGB
// rows of 3 bytes a texel, baseline, quality 90, the integer slow DCT on
// decoding. Failures go to the developer channel with the library's text.

#include <cstddef>
#include <cstdint>
#include <vector>

// Appends one JFIF stream of the rows (top to bottom, 3 x width bytes each).
// False (nothing appended) when the library fails; name tells which image.
bool JpegCompressToMemory(const uint8_t* rgb, uint32_t width, uint32_t height, std::vector<uint8_t>& out,
                          const char* name);

// Decodes a stream of exactly width x height texels with 3 components into
// out (3 x width x height bytes). False (out untouched or partly written)
// when the stream is damaged or of another size.
bool JpegDecompressFromMemory(const uint8_t* data, size_t size, uint8_t* out, uint32_t width,
                              uint32_t height);
