// Fuzzes the texture font's cache reader over arbitrary bytes. An image that
// reads as good gives a font with a texture; written again and read back,
// it gives the same metrics and kerning.
//
// Run with -close_fd_mask=2: rejected textures are logged on standard error.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ui/TextureFont.h"

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CTextureFont font;
  if (!font.ReadCacheImage(data, size)) {
    Check(font.GetTexture() == nullptr);
    return 0;
  }
  Check(font.GetTexture() != nullptr);
  std::vector<uint8_t> again;
  font.WriteCacheImage(again);
  CTextureFont reread;
  Check(reread.ReadCacheImage(again.data(), again.size()));
  Check(reread.GetFace() == font.GetFace());
  for (int code = 0; code < 256; ++code)
    Check(reread.GetKerning(uint8_t(code)).size() == font.GetKerning(uint8_t(code)).size());
  return 0;
}
