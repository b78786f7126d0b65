// Fuzz target: the texture file reader over every version and data coding
// (raw, JPEG at relative and absolute positions, palette runs, LZO, cube
// faces, key tracks), then lookups, writing and reading back what was read.
//
// With VN_FUZZ_SEEDS=<folder> set, the target first writes one seed file of
// each version and coding into that folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/files/ByteFields.h"
#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"
#include "render/device/KeyTrack.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/device/TextureBitmapDatabase.h"
#include "render/device/TextureJpeg.h"

namespace {

std::vector<uint32_t> Picture(uint32_t size) {
  std::vector<uint32_t> texels(size_t(size) * size);
  for (uint32_t i = 0; i < texels.size(); ++i) {
    texels[i] = (i % 5 == 0 ? 0x00u : 0xFFu) << 24 | (i * 40503u & 0xFFFFFFu);
  }
  return texels;
}

void Save(const std::string& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  plat::fs::File file;
  if (file.Open(folder + "/" + name, plat::fs::Access::Write, plat::fs::Disposition::CreateAlways)) {
    file.Write(bytes.data(), bytes.size());
  }
}

void WriteSeeds(const std::string& folder) {
  plat::fs::CreateDirectory(folder);
  const std::vector<uint32_t> texels = Picture(8);
  for (int32_t kind = 0; kind < 4; ++kind) {
    CTexture texture;
    texture.Create(texels.data(), 4, 8, 8, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0x10, "seed", true);
    if (kind == 1) {
      auto track = std::make_unique<CKeyTrack>();
      track->m_PositionKeys.push_back({0.0f, 1.0f, {1.0f, 2.0f, 3.0f}});
      track->m_FadeKeys.push_back({0.0f, 1.0f, 1.0f, 0.0f});
      texture.SetExtraBlock(std::move(track));
    }
    std::vector<uint8_t> image;
    texture.Write(image, kind);
    Save(folder, "kind" + std::to_string(kind) + ".tex", image);
  }
  // A cube of six LZO faces.
  {
    std::vector<uint8_t> image;
    bytefields::PutU16(image, 4103);
    bytefields::PutU32(image, 1);
    for (int face = 0; face < 6; ++face) {
      CTexture f;
      f.Create(texels.data(), 4, 4, 4, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "f", true);
      f.GetBitmap()->WriteBlock(image, face % 2 == 0 ? 3 : 0);
    }
    CTexture main;
    main.Create(texels.data(), 4, 4, 4, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, 0, "cube", true);
    std::vector<uint8_t> rest;
    main.Write(rest, 0);
    image.insert(image.end(), rest.begin() + 6, rest.end());
    Save(folder, "cube.tex", image);
  }
  // The old layouts, raw and JPEG at absolute positions.
  std::vector<uint8_t> rgb;
  for (uint32_t t : texels) {
    rgb.push_back(uint8_t(t >> 16));
    rgb.push_back(uint8_t(t >> 8));
    rgb.push_back(uint8_t(t));
  }
  std::vector<uint8_t> jpeg;
  JpegCompressToMemory(rgb.data(), 8, 8, jpeg, nullptr);
  for (uint16_t version :
       {uint16_t(0), uint16_t(4097), uint16_t(4098), uint16_t(4099), uint16_t(4100), uint16_t(4101)}) {
    std::vector<uint8_t> file;
    bytefields::PutU16(file, version);
    bytefields::PutU16(file, 0);
    if (version == 4101) bytefields::PutU32(file, 0);
    if (version >= 4100) {
      bytefields::PutU32(file, 0x100);
      bytefields::PutU32(file, 0);
      bytefields::PutU32(file, 0);
    }
    if (version >= 4098) {
      bytefields::PutF32(file, 0.0f);
      bytefields::PutU32(file, 0);
      file.push_back(0);
    }
    char name[68] = "old";
    bytefields::PutBytes(file, name, 68);
    const uint32_t words[18] = {8, 8, 4, 0, 0xFF0000u, 0xFF00u, 0xFFu, 0, 0, 0, 0, 3, 3, 1, 256, 256, 0, 0};
    for (uint32_t w : words) bytefields::PutU32(file, w);
    bytefields::PutU32(file, 0);
    if (version < 4099) {
      bytefields::PutU32(file, uint32_t(file.size() + 4));
      bytefields::PutBytes(file, jpeg.data(), jpeg.size());
    } else {
      bytefields::PutBytes(file, texels.data(), texels.size() * 4);
    }
    Save(folder, "old" + std::to_string(version) + ".tex", file);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Files of newer versions would show message boxes.
  setenv("VN_HEADLESS", "1", 1);
  plat::debug::SetEchoToStderr(false);
  if (const char* folder = std::getenv("VN_FUZZ_SEEDS")) WriteSeeds(folder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The last byte picks the options, so that the file's own bytes stay in
  // their places.
  const uint8_t options = size != 0 ? data[size - 1] : 0;
  {
    CTexture texture;
    texture.ReadHeader(nullptr, data, size, (options & 1) != 0, (options & 2) == 0);
    uint32_t colour = 0;
    for (float u : {0.0f, 0.37f, 0.99f, -2.5f, 7.0f}) {
      texture.SamplePixel(colour, u, 1.0f - u, options >> 4);
    }
    const CTextureBitmap* bitmap = texture.GetBitmap();
    // Writing and reading back what was read (small bitmaps only: JPEG and
    // the quantiser are slow on large ones).
    if (bitmap != nullptr && bitmap->GetDesc().m_TotalSize <= 16384) {
      std::vector<uint8_t> image;
      texture.Write(image, (options >> 2) & 3);
      CTexture back;
      back.ReadHeader(nullptr, image.data(), image.size(), false, true);
      back.SamplePixel(colour, 0.5f, 0.5f, 0);
    }
  }
  // Every bitmap read went back with its texture.
  if (TextureBitmapDatabase::Size() != 0) std::abort();
  return 0;
}
