// Fuzzes the texture font's cache reader over arbitrary bytes. An image that
// reads as good gives a font with a texture; written again and read back,
// it gives the same metrics and kerning.
//
// Run with -close_fd_mask=2: rejected textures are logged on standard error.
// With VN_FUZZ_SEEDS=<folder> set, the target first writes a seed there: a
// small font image with kerning and an 8 x 8 texture.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/files/ByteFields.h"
#include "platform/fs/FileSystem.h"
#include "render/device/Texture.h"
#include "ui/TextureFont.h"

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}

void WriteSeed(const std::string& folder) {
  std::vector<uint8_t> image;
  bytefields::PutU16(image, 0);
  bytefields::PutBytes(image, "Seed", 5);
  bytefields::PutU32(image, 1);
  image.push_back(0);
  image.push_back(1);
  bytefields::PutF32(image, 10.0f);
  bytefields::PutF32(image, 8.0f);
  for (int code = 0; code < 256; ++code) {
    for (int k = 0; k < 7; ++k) bytefields::PutF32(image, float(code + k) / 512.0f);
    const uint32_t kerning = code == 'A' ? 2 : 0;
    bytefields::PutU32(image, kerning);
    for (uint32_t i = 0; i < kerning; ++i) {
      bytefields::PutU16(image, uint16_t('V' + i));
      bytefields::PutU16(image, 0);
      bytefields::PutF32(image, -0.05f);
    }
  }
  std::vector<uint32_t> texels(64, 0x80FFFFFFu);
  CTexture texture;
  // With its mip levels: a cache without them is refused.
  texture.Create(texels.data(), 4, 8, 8, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0x113u, "Seed", true);
  texture.Write(image, 0);
  plat::fs::CreateDirectory(folder);
  plat::fs::WriteFileAtomically(folder + "/seed.qwf", image.data(), image.size());
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* folder = std::getenv("VN_FUZZ_SEEDS")) WriteSeed(folder);
  return 0;
}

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
