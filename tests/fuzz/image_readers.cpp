// Fuzz target: the BMP, Targa, DDS and JPEG readers, and the conversion of
// whatever they accept into the formats the device layer loads.
#include <cstddef>
#include <cstdint>

#include "platform/debug/Debug.h"
#include "platform/gfx/image/ImageFiles.h"

using namespace plat::gfx;
using namespace plat::gfx::image;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    plat::debug::SetEchoToStderr(false);
    return true;
  }();
  (void)quiet;
  // The first byte picks the reader, so each one sees every input shape and
  // not only those that look like its own format.
  if (size < 1) return 0;
  const uint8_t pick = data[0] % 5;
  ++data;
  --size;
  Image img;
  bool ok = false;
  switch (pick) {
    case 0:
      ok = ReadBmp(data, size, &img);
      break;
    case 1:
      ok = ReadTga(data, size, &img);
      break;
    case 2:
      ok = ReadDds(data, size, &img);
      break;
    case 3:
      ok = ReadJpeg(data, size, &img);
      break;
    case 4:
      ok = ReadImage(data, size, &img);
      break;
  }
  if (!ok) return 0;
  // What a reader accepts must be whole and convertible.
  if (img.pixels.size() <
      static_cast<size_t>(img.pitch) *
          (img.format == Format::DXT1 || img.format == Format::DXT3 ? (img.height + 3) / 4 : img.height))
    __builtin_trap();
  if (static_cast<uint64_t>(img.width) * img.height <= 128 * 128) {  // keeps the runs fast
    Image out;
    ConvertImage(img, Format::A8R8G8B8, &out);
    ConvertImage(img, Format::DXT1, &out);
  }
  return 0;
}
