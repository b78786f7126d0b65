#pragma once
// Readers and writers of the image files the layer loads and saves:
// Windows bitmaps, Targa, DDS and JPEG (JPEG through libjpeg).
//
// Every reader checks sizes, counts and offsets against the bytes it has
// before reading: a short, truncated or hostile file answers false and
// writes one debug-log line, never reads or writes outside its buffers.
// Images larger than kMaxImageDimension on a side are refused.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/gfx/image/Image.h"

namespace plat::gfx::image {

inline constexpr uint32_t kMaxImageDimension = 8192;

enum class FileFormat : uint32_t {
  Bmp = 0,
  Jpg = 1,
  Tga = 2,
  Png = 3,  // not supported
  Dds = 4,
};

// Which reader a file in memory needs, from its first bytes (Targa has no
// signature: anything that is not BMP, DDS or JPEG is tried as Targa).
FileFormat DetectFileFormat(const uint8_t* data, size_t size);

// Readers. The image keeps the file's own layout where the layer has the
// format (8-bit palette -> P8, 16-bit -> X1R5G5B5 / A1R5G5B5 / R5G6B5,
// 24-bit -> R8G8B8, 32-bit -> A8R8G8B8 or X8R8G8B8, DDS DXT1/DXT3 and
// mask formats as stored, grey -> R8G8B8, JPEG -> R8G8B8); rows top-down.
bool ReadBmp(const uint8_t* data, size_t size, Image* out);
bool ReadTga(const uint8_t* data, size_t size, Image* out);
// DDS: level 0 (of face 0 for cube maps) only.
bool ReadDds(const uint8_t* data, size_t size, Image* out);
bool ReadJpeg(const uint8_t* data, size_t size, Image* out);
// Any of the above, by DetectFileFormat.
bool ReadImage(const uint8_t* data, size_t size, Image* out, FileFormat* format = nullptr);

// Writers into memory. BMP: 24-bit (formats without alpha), 32-bit (with
// alpha) or 8-bit with palette (P8), bottom-up rows. TGA: 24 or 32-bit
// uncompressed (8-bit colour-mapped for P8), top-down. DDS: the image's own
// format (P8 is written as A8R8G8B8). JPEG: quality 0..100, alpha dropped.
bool WriteBmp(const Image& image, std::vector<uint8_t>* out);
bool WriteTga(const Image& image, std::vector<uint8_t>* out);
bool WriteDds(const Image& image, std::vector<uint8_t>* out);
bool WriteJpeg(const Image& image, int quality, std::vector<uint8_t>* out);

// Writes a file (to a temporary name, then renamed over the target).
bool SaveImageFile(std::string_view path, FileFormat format, const Image& image);

}  // namespace plat::gfx::image
