#pragma once
// Loading and saving surfaces, in the shape of the helper library the
// renderer's code calls: a surface filled from texels in memory (any format,
// converted, scaled when the rectangles differ), from an image file in
// memory (BMP, Targa, DDS, JPEG), or from another surface; a surface saved
// as a BMP, Targa, DDS or JPEG file.
//
// The functions reach surfaces only through LockRect/UnlockRect, so they
// work on the surfaces of every back end.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/gfx/Device.h"
#include "platform/gfx/image/ImageFiles.h"

namespace plat::gfx {

// Filters. kFilterNone copies without scaling (the part that fits);
// kFilterPoint samples the nearest texel; the others filter linearly.
inline constexpr uint32_t kFilterNone = 1;
inline constexpr uint32_t kFilterPoint = 2;
inline constexpr uint32_t kFilterLinear = 3;
inline constexpr uint32_t kFilterTriangle = 4;
inline constexpr uint32_t kFilterBox = 5;
inline constexpr uint32_t kFilterDefault = 0xFFFFFFFFu;  // = kFilterTriangle

struct ImageInfo {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 1;
  uint32_t mipLevels = 1;
  Format format = Format::Unknown;
  ResourceType resourceType = ResourceType::Texture;
  image::FileFormat fileFormat = image::FileFormat::Bmp;
};

// srcRect / destRect null: the whole source / destination. colorKey: an
// A8R8G8B8 value whose texels become transparent black (0 = no key). P8
// destinations take destPalette (nearest colour); P8 sources need
// srcPalette.
Result LoadSurfaceFromMemory(Surface* dest, const PaletteEntry* destPalette, const Rect* destRect,
                             const void* srcMemory, Format srcFormat, uint32_t srcPitch,
                             const PaletteEntry* srcPalette, const Rect* srcRect, uint32_t filter,
                             uint32_t colorKey);

// An image file in memory. info (optional) receives what the file holds.
// A file that cannot be read answers kErrInvalidCall with a log line.
Result LoadSurfaceFromFileInMemory(Surface* dest, const PaletteEntry* destPalette, const Rect* destRect,
                                   const void* data, size_t size, const Rect* srcRect, uint32_t filter,
                                   uint32_t colorKey, ImageInfo* info);

Result LoadSurfaceFromSurface(Surface* dest, const PaletteEntry* destPalette, const Rect* destRect,
                              Surface* source, const PaletteEntry* srcPalette, const Rect* srcRect,
                              uint32_t filter, uint32_t colorKey);

// Writes the surface (or a rectangle of it) as a file. BMP and JPEG get
// the colours (BMP keeps 8-bit palettes; a P8 surface needs srcPalette);
// DDS keeps the surface's format (P8 is written as A8R8G8B8); TGA 24 or
// 32-bit.
Result SaveSurfaceToFile(std::string_view path, image::FileFormat format, Surface* source,
                         const PaletteEntry* srcPalette, const Rect* srcRect);

// Reads a surface rectangle (through a read-only lock) into an image of the
// surface's format (shared by the above and the back ends' screenshots).
Result ReadSurface(Surface* source, const Rect* srcRect, image::Image* out);

}  // namespace plat::gfx
