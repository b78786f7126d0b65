/*
 * Moves pixels between surfaces, memory and image files, converting format and size on the way.
 * The loading functions all end in LoadSurfaceFromMemory: a file is decoded to an image first, and
 * a source surface is copied to one by ReadSurface, which saving uses too. Where formats, sizes
 * and palettes agree and no colour key is set, pixels are converted directly; otherwise they pass
 * through A8R8G8B8, where the key and the scaling are applied. Surfaces are locked only around the
 * copying, and each successful lock is matched by one unlock.
 */
#include "platform/gfx/SurfaceLoader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "platform/gfx/Formats.h"
#include "platform/gfx/GfxLog.h"

namespace plat::gfx {

namespace {

// Refuses empty and reversed rectangles as well as those reaching outside. The sides are widened
// to 64 bits because comparing int32_t with uint32_t directly would turn the signed side unsigned.
bool ValidRect(const Rect& r, uint32_t width, uint32_t height) {
  return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
         static_cast<int64_t>(r.right) <= static_cast<int64_t>(width) &&
         static_cast<int64_t>(r.bottom) <= static_cast<int64_t>(height);
}

// For A8R8G8B8, shifts 0, 8, 16 and 24 give blue, green, red and alpha.
uint32_t Channel(uint32_t argb, int shift) {
  return (argb >> shift) & 0xFF;
}

// Resamples A8R8G8B8 texels from sw x sh to dw x dh.
void Resample(const std::vector<uint32_t>& src, uint32_t sw, uint32_t sh, std::vector<uint32_t>* dst,
              uint32_t dw, uint32_t dh, uint32_t filter) {
  dst->assign(static_cast<size_t>(dw) * dh, 0);
  // Only the low byte selects the method. Kinds other than none and point all take the averaging
  // or bilinear path below.
  const uint32_t kind = filter == kFilterDefault ? kFilterTriangle : (filter & 0xFF);
  if (kind == kFilterNone || (sw == dw && sh == dh)) {
    // No scaling: what lies outside the source is transparent black.
    for (uint32_t y = 0; y < dh && y < sh; ++y)
      for (uint32_t x = 0; x < dw && x < sw; ++x)
        (*dst)[static_cast<size_t>(y) * dw + x] = src[static_cast<size_t>(y) * sw + x];
    return;
  }
  if (kind == kFilterPoint) {
    for (uint32_t y = 0; y < dh; ++y) {
      // Rounds down to a source row: from 8 rows to 4, target row 1 reads row 2. The product is
      // taken in 64 bits so that large sizes don't overflow.
      const uint32_t sy = static_cast<uint32_t>(static_cast<uint64_t>(y) * sh / dh);
      for (uint32_t x = 0; x < dw; ++x) {
        const uint32_t sx = static_cast<uint32_t>(static_cast<uint64_t>(x) * sw / dw);
        (*dst)[static_cast<size_t>(y) * dw + x] = src[static_cast<size_t>(sy) * sw + sx];
      }
    }
    return;
  }
  for (uint32_t y = 0; y < dh; ++y) {
    for (uint32_t x = 0; x < dw; ++x) {
      uint32_t out = 0;
      // Both sides must shrink or stay equal for averaging; if either one grows, the bilinear
      // branch handles both.
      if (dw <= sw && dh <= sh) {
        // Shrinking: the average of the source texels the target covers.
        const uint32_t x0 = static_cast<uint32_t>(static_cast<uint64_t>(x) * sw / dw);
        // Neighbouring targets share their borders, so no texel is skipped or counted twice: from
        // 5 to 2 texels, target 0 covers texels 0 and 1, target 1 covers 2 to 4.
        const uint32_t x1 = std::max(x0 + 1, static_cast<uint32_t>(static_cast<uint64_t>(x + 1) * sw / dw));
        const uint32_t y0 = static_cast<uint32_t>(static_cast<uint64_t>(y) * sh / dh);
        const uint32_t y1 = std::max(y0 + 1, static_cast<uint32_t>(static_cast<uint64_t>(y + 1) * sh / dh));
        uint64_t sum[4] = {0, 0, 0, 0};
        for (uint32_t sy = y0; sy < y1; ++sy)
          for (uint32_t sx = x0; sx < x1; ++sx)
            for (int c = 0; c < 4; ++c) sum[c] += Channel(src[static_cast<size_t>(sy) * sw + sx], c * 8);
        const uint64_t n = static_cast<uint64_t>(x1 - x0) * (y1 - y0);
        // Adding n / 2 rounds to nearest: a sum of 10 over 4 texels gives 3, where plain division
        // would give 2.
        for (int c = 0; c < 4; ++c) out |= static_cast<uint32_t>((sum[c] + n / 2) / n) << (c * 8);
      } else {
        // Growing: bilinear between the four nearest texel centres.
        const float fx = std::clamp((x + 0.5f) * sw / dw - 0.5f, 0.0f, static_cast<float>(sw - 1));
        // Texel centres lie at half positions, hence the two shifts by 0.5. From 2 rows to 4,
        // target row 1 lands at 0.25, a quarter of the way from row 0 to row 1; row 0 lands at
        // -0.25 and is clamped to 0.
        const float fy = std::clamp((y + 0.5f) * sh / dh - 0.5f, 0.0f, static_cast<float>(sh - 1));
        const uint32_t ix = static_cast<uint32_t>(fx), iy = static_cast<uint32_t>(fy);
        // On the last column or row the neighbour is the texel itself, so nothing beyond the edge
        // is read.
        const uint32_t ix1 = std::min(ix + 1, sw - 1), iy1 = std::min(iy + 1, sh - 1);
        const float tx = fx - ix, ty = fy - iy;
        for (int c = 0; c < 4; ++c) {
          const float a = Channel(src[static_cast<size_t>(iy) * sw + ix], c * 8);
          const float b = Channel(src[static_cast<size_t>(iy) * sw + ix1], c * 8);
          const float d = Channel(src[static_cast<size_t>(iy1) * sw + ix], c * 8);
          const float e = Channel(src[static_cast<size_t>(iy1) * sw + ix1], c * 8);
          const float v = (a * (1 - tx) + b * tx) * (1 - ty) + (d * (1 - tx) + e * tx) * ty;
          // Conversion to an integer cuts off, so 0.5 is added to round; the clamp keeps a channel
          // from spilling into the next one.
          out |= static_cast<uint32_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)) << (c * 8);
        }
      }
      (*dst)[static_cast<size_t>(y) * dw + x] = out;
    }
  }
}

}  // namespace

// Copies a rectangle, or the whole surface for a null srcRect, into an image of the same format.
// *out is assigned only on success; a failure leaves it untouched. A P8 result carries indices but
// no colours from the surface.
Result ReadSurface(Surface* source, const Rect* srcRect, image::Image* out) {
  if (!source || !out) return kErrInvalidCall;
  SurfaceDesc desc;
  if (Failed(source->GetDesc(&desc))) return kErrInvalidCall;
  if (!IsColorFormat(desc.format)) {
    GfxLog("gfx: surface of format %u cannot be read as an image\n", ToU32(desc.format));
    return kErrInvalidCall;
  }
  const Rect r =
      srcRect ? *srcRect : Rect{0, 0, static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height)};
  if (!ValidRect(r, desc.width, desc.height)) return kErrInvalidCall;
  image::Image img;
  // Allocated before the lock, so that running out of memory can't leave the surface locked.
  if (!img.Allocate(static_cast<uint32_t>(r.right - r.left), static_cast<uint32_t>(r.bottom - r.top),
                    desc.format))
    return kErrOutOfMemory;
  LockedRect locked;
  if (Failed(source->LockRect(&locked, srcRect ? &r : nullptr, kLockReadOnly))) {
    GfxLog("gfx: surface could not be locked for reading\n");
    return kErrInvalidCall;
  }
  // Copies row by row because the surface's pitch may differ from the packed row size. For DXT a
  // row is a row of blocks, so a height of 16 takes 4 copies.
  const uint32_t rowBytes = RowPitch(desc.format, img.width);
  for (uint32_t y = 0; y < RowCount(desc.format, img.height); ++y)
    std::memcpy(img.Row(y), static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                rowBytes);
  source->UnlockRect();
  *out = std::move(img);
  return kOk;
}

// Needs srcRect, since bare memory has no size of its own. For the same reason its right and
// bottom edges can't be checked, and the caller must make sure that the memory covers them.
Result LoadSurfaceFromMemory(Surface* dest, const PaletteEntry* destPalette, const Rect* destRect,
                             const void* srcMemory, Format srcFormat, uint32_t srcPitch,
                             const PaletteEntry* srcPalette, const Rect* srcRect, uint32_t filter,
                             uint32_t colorKey) {
  if (!dest || !srcMemory || !srcRect) return kErrInvalidCall;
  SurfaceDesc desc;
  if (Failed(dest->GetDesc(&desc))) return kErrInvalidCall;
  if (!IsColorFormat(srcFormat) || !IsColorFormat(desc.format)) {
    GfxLog("gfx: cannot load format %u into format %u\n", ToU32(srcFormat), ToU32(desc.format));
    return kErrInvalidCall;
  }
  // A palettized source needs its colours to be read, and a palettized target needs colours to
  // match against. P8 to P8 gets by without a target palette.
  if ((srcFormat == Format::P8 && !srcPalette) ||
      (desc.format == Format::P8 && !destPalette && srcFormat != Format::P8)) {
    GfxLog("gfx: palettized load without a palette\n");
    return kErrInvalidCall;
  }
  const Rect s = *srcRect;
  if (s.left < 0 || s.top < 0 || s.left >= s.right || s.top >= s.bottom) return kErrInvalidCall;
  const Rect d =
      destRect ? *destRect : Rect{0, 0, static_cast<int32_t>(desc.width), static_cast<int32_t>(desc.height)};
  if (!ValidRect(d, desc.width, desc.height)) return kErrInvalidCall;
  const bool srcBlocks = IsCompressedFormat(srcFormat);
  // A block can't be entered in its middle, so a compressed source must start at multiples of 4.
  if (srcBlocks && ((s.left | s.top) & 3)) return kErrInvalidCall;
  const uint32_t sw = static_cast<uint32_t>(s.right - s.left), sh = static_cast<uint32_t>(s.bottom - s.top);
  const uint32_t dw = static_cast<uint32_t>(d.right - d.left), dh = static_cast<uint32_t>(d.bottom - d.top);

  // The source rectangle's first byte.
  const uint8_t* src = static_cast<const uint8_t*>(srcMemory);
  // Compressed offsets count in blocks: for DXT3, left 8 and top 4 give one pitch plus 32 bytes.
  if (srcBlocks)
    src += static_cast<size_t>(s.top / 4) * srcPitch +
           static_cast<size_t>(s.left / 4) * (srcFormat == Format::DXT1 ? 8 : 16);
  else
    src += static_cast<size_t>(s.top) * srcPitch + static_cast<size_t>(s.left) * BytesPerPixel(srcFormat);

  // From here failures go into ok instead of returning, so that the unlock below is reached.
  LockedRect locked;
  if (Failed(dest->LockRect(&locked, destRect ? &d : nullptr, 0))) {
    GfxLog("gfx: destination surface could not be locked\n");
    return kErrInvalidCall;
  }
  uint8_t* dst = static_cast<uint8_t*>(locked.bits);
  const uint32_t dstPitch = static_cast<uint32_t>(locked.pitch);
  bool ok;
  // Equal indices mean equal colours only if the palettes match. Without a target palette there is
  // nothing to compare, and the indices count as compatible.
  const bool samePalette =
      srcFormat != Format::P8 || !destPalette ||
      std::memcmp(srcPalette, destPalette, sizeof(PaletteEntry) * kPaletteEntryCount) == 0;
  // With nothing to change, the detour is skipped; this also keeps P8 indices and DXT blocks from
  // being decoded and matched again.
  if (sw == dw && sh == dh && colorKey == 0 && srcFormat == desc.format && samePalette) {
    ok = image::ConvertPixels(desc.format, dst, dstPitch, destPalette, srcFormat, src, srcPitch, srcPalette,
                              sw, sh);
  } else {
    std::vector<uint32_t> argb, scaled;
    try {
      argb.resize(static_cast<size_t>(sw) * sh);
      ok = image::ConvertPixels(Format::A8R8G8B8, reinterpret_cast<uint8_t*>(argb.data()), sw * 4, nullptr,
                                srcFormat, src, srcPitch, srcPalette, sw, sh);
      // The key must match all 32 bits, alpha included: 0xFF000000 hits opaque black only. Matches
      // become transparent black before scaling, as blending would alter the key colour at edges
      // and it would no longer match.
      if (ok && colorKey != 0)
        for (uint32_t& t : argb)
          if (t == colorKey) t = 0;
      if (ok) {
        Resample(argb, sw, sh, &scaled, dw, dh, filter);
        ok = image::ConvertPixels(desc.format, dst, dstPitch, destPalette, Format::A8R8G8B8,
                                  reinterpret_cast<const uint8_t*>(scaled.data()), dw * 4, nullptr, dw, dh);
      }
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  dest->UnlockRect();
  if (!ok) {
    GfxLog("gfx: format conversion from %u to %u failed\n", ToU32(srcFormat), ToU32(desc.format));
    return kErrInvalidCall;
  }
  return kOk;
}

// Decodes the file, then loads its pixels with the palette found in it. A null srcRect means the
// whole image.
Result LoadSurfaceFromFileInMemory(Surface* dest, const PaletteEntry* destPalette, const Rect* destRect,
                                   const void* data, size_t size, const Rect* srcRect, uint32_t filter,
                                   uint32_t colorKey, ImageInfo* info) {
  if (!dest || !data || size == 0) return kErrInvalidCall;
  image::Image img;
  image::FileFormat fileFormat;
  if (!image::ReadImage(static_cast<const uint8_t*>(data), size, &img, &fileFormat)) {
    GfxLog("gfx: image file in memory (%zu bytes) could not be read\n", size);
    return kErrInvalidCall;
  }
  // Filled as soon as the file is decoded, so the caller gets the image's data even if the load
  // then fails.
  if (info) {
    *info = ImageInfo{};
    info->width = img.width;
    info->height = img.height;
    info->format = img.format;
    info->fileFormat = fileFormat;
  }
  const Rect whole{0, 0, static_cast<int32_t>(img.width), static_cast<int32_t>(img.height)};
  const Rect s = srcRect ? *srcRect : whole;
  // Unlike bare memory, the decoded image has a known size, so the rectangle is checked in full
  // here.
  if (!ValidRect(s, img.width, img.height)) return kErrInvalidCall;
  return LoadSurfaceFromMemory(dest, destPalette, destRect, img.pixels.data(), img.format, img.pitch,
                               img.palette.data(), &s, filter, colorKey);
}

// Works on a copy of the source, whose lock is released before dest is locked. Source and target
// may thus be the same surface, even where a second lock would be refused.
Result LoadSurfaceFromSurface(Surface* dest, const PaletteEntry* destPalette, const Rect* destRect,
                              Surface* source, const PaletteEntry* srcPalette, const Rect* srcRect,
                              uint32_t filter, uint32_t colorKey) {
  if (!dest || !source) return kErrInvalidCall;
  image::Image img;
  if (const Result r = ReadSurface(source, srcRect, &img); Failed(r)) return r;
  // The copy is already cropped, so all of it is used: a srcRect from 16 to 48 on both axes gives
  // a 32 by 32 image starting at 0.
  const Rect whole{0, 0, static_cast<int32_t>(img.width), static_cast<int32_t>(img.height)};
  return LoadSurfaceFromMemory(dest, destPalette, destRect, img.pixels.data(), img.format, img.pitch,
                               srcPalette, &whole, filter, colorKey);
}

Result SaveSurfaceToFile(std::string_view path, image::FileFormat format, Surface* source,
                         const PaletteEntry* srcPalette, const Rect* srcRect) {
  if (!source || path.empty()) return kErrInvalidCall;
  image::Image img;
  if (const Result r = ReadSurface(source, srcRect, &img); Failed(r)) return r;
  // ReadSurface brings only indices, so the colours must come from the caller; srcPalette has to
  // hold kPaletteEntryCount entries.
  if (img.format == Format::P8) {
    if (!srcPalette) {
      GfxLog("gfx: saving a palettized surface needs its palette\n");
      return kErrInvalidCall;
    }
    for (uint32_t i = 0; i < kPaletteEntryCount; ++i) img.palette[i] = srcPalette[i];
    img.paletteCount = kPaletteEntryCount;
  }
  if (format == image::FileFormat::Png) {
    GfxLog("gfx: PNG files are not written\n");
    return kErrInvalidCall;
  }
  // A failed write gives kErrFail, which sets it apart from the bad arguments refused above.
  return image::SaveImageFile(path, format, img) ? kOk : kErrFail;
}

}  // namespace plat::gfx
