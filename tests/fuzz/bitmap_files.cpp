// Fuzzes the bitmap library's reader of every kind (Windows bitmap, Targa
// plain and run-length, TIFF, "QW" plain, run-length and compressed, "C2")
// and what is done with an accepted image: drawing into 15-, 16-, 24- and
// 32-bit buffers partly outside them, plain and doubled, hit tests, colour
// layout changes, cloning and saving to memory.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/debug/Debug.h"
#include "render/device/bitmap/QWDib.h"

namespace {

void DrawAll(QWDib* dib) {
  static std::vector<uint8_t> pixels(40 * 30 * 4);
  const int width = dib->GetWidth(), height = dib->GetHeight();
  QWRect src;
  src.Set(-3, 1, width + 2, height);
  for (int depth : {15, 16, 24, 32}) {
    const int bytes = depth == 24 ? 3 : (depth == 32 ? 4 : 2);
    QWRect plain;
    plain.Set(-5, 7, width + 2, height + 8);
    dib->DrawInto(pixels.data(), src, plain, 40, 30, 40 * bytes, depth, depth == 32);
    QWRect doubled;
    doubled.Set(3, -4, 3 + 2 * src.Width() - 1, -4 + 2 * src.Height() - 1);
    dib->DrawInto(pixels.data(), src, doubled, 40, 30, 40 * bytes, depth, false);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    plat::debug::SetEchoToStderr(false);
    return true;
  }();
  (void)quiet;
  // The palettized and compressed kinds work on the bytes in place.
  std::vector<uint8_t> bytes(data, data + size);
  QWBitmapHandle handle = QWCreateDibFromFileData(bytes.data(), bytes.size());
  if (!handle) return 0;
  const int width = handle->GetWidth(), height = handle->GetHeight();
  if (width <= 0 || height <= 0) __builtin_trap();
  for (int i = 0; i < 16; ++i) handle->GetPixel((i * 7) % (width + 2) - 1, (i * 5) % (height + 2) - 1);
  if (static_cast<uint64_t>(width) * height > 256 * 256) return 0;  // keeps the runs fast
  DrawAll(handle.Get());
  handle->SetColourDepth(handle->GetBitDepth() == 15 ? 16 : 15);
  DrawAll(handle.Get());
  QWBitmapHandle copy = handle->Clone();
  if (copy) DrawAll(copy.Get());
  const int saved = handle->SaveToMemory(nullptr);
  if (saved > 0 && handle->Kind() == QWKind::Palettized) {
    std::vector<uint8_t> image(static_cast<size_t>(saved));
    handle->SaveToMemory(image.data());
    handle->m_Flags |= QW_COMPRESS;
    std::vector<uint8_t> packed(static_cast<size_t>(handle->SaveToMemory(nullptr)));
    handle->SaveToMemory(packed.data());
    QWBitmapHandle again = QWCreateDibFromFileData(packed.data(), packed.size());
    if (again) DrawAll(again.Get());
  }
  return 0;
}
