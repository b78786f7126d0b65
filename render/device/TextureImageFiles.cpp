// Textures made from and saved as image files: Targa (uncompressed true
// colour in, true colour or colour-mapped out) and 24-bit Windows bitmaps.

#include <cstring>
#include <string>
#include <vector>

#include "core/files/ByteFields.h"
#include "core/files/FileUtils.h"
#include "platform/debug/Debug.h"
#include "platform/dialog/MessageBox.h"
#include "platform/gfx/image/ImageFiles.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"

namespace {

constexpr size_t kTargaHeaderBytes = 18;

std::string NameWithoutFolder(const std::string& path) {
  const size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

void PutU8(std::vector<uint8_t>& out, uint8_t v) {
  out.push_back(v);
}

}  // namespace

bool CTexture::LoadTarga(const CChunkFileRef* ref, uint32_t flags) {
  if (!TakeReference(ref)) return false;
  uint32_t size = 0;
  uint8_t* data = m_FileRef.Read(&size);
  if (data == nullptr) return false;
  bool accepted = false;
  bool truncated = size < kTargaHeaderBytes;
  uint32_t width = 0, height = 0, bits = 0;
  size_t start = 0;
  if (size >= kTargaHeaderBytes) {
    const uint8_t idLength = data[0];
    const uint8_t imageType = data[2];
    width = bytefields::U16(data + 12);
    height = bytefields::U16(data + 14);
    bits = data[16];
    start = kTargaHeaderBytes + idLength;
    const bool trueColour = imageType == 2 && (bits == 24 || bits == 32) && width != 0 && height != 0;
    // The pixels must all be in the file, and there must be some.
    truncated = trueColour && uint64_t(start) + uint64_t(width) * height * (bits / 8) > size;
    accepted = trueColour && !truncated;
  }
  if (truncated) {
    // A cut-short file is not of the wrong kind: say so, or the user goes
    // looking for a colour-depth setting.
    const std::string line = "Error Loading Targa: '" + m_FileRef.GetFileName() + "' - the file is cut short (" +
                             std::to_string(size) + " bytes)!\n";
    plat::debug::OutputDebugString(line.c_str());
    ReleaseFileBuffer(data);
    return false;
  }
  if (!accepted) {
    const std::string line = "Error Loading Targa: '" + m_FileRef.GetFileName() +
                             "' - Must be 24 or 32 bit true color (no palletes)!\n";
    plat::debug::OutputDebugString(line.c_str());
    plat::dialog::MessageBox(nullptr, "Targa must be uncompressed true color! (24 or 32 bit)",
                             m_FileRef.GetFileName().c_str(), plat::dialog::MB_OK);
    ReleaseFileBuffer(data);
    return false;
  }
  const std::string name = NameWithoutFolder(m_FileRef.GetFileName());
  Create(data + start, bits / 8, width, height, 0xFF0000u, 0xFF00u, 0xFFu, bits == 32 ? 0xFF000000u : 0u,
         flags, name.c_str(), true);
  ReleaseFileBuffer(data);
  m_Flags |= kTextureFromTarga | kTextureTwoSided;
  UpdateDerivedFlags();
  return true;
}

bool CTexture::LoadBitmapFile(const CChunkFileRef* ref, uint32_t flags) {
  ReleaseBitmaps();
  if (!TakeReference(ref)) return false;
  uint32_t size = 0;
  uint8_t* data = m_FileRef.Read(&size);
  plat::gfx::image::Image image;
  const bool read = data != nullptr && plat::gfx::image::ReadBmp(data, size, &image);
  if (data != nullptr) ReleaseFileBuffer(data);
  if (!read) {
    // A file that could not be read was reported by the read itself.
    if (data != nullptr) {
      const std::string line = "Error Loading Bitmap: '" + m_FileRef.GetFileName() + "' - not a bitmap we can read!\n";
      plat::debug::OutputDebugString(line.c_str());
    }
    return false;
  }
  if (image.format != plat::gfx::Format::R8G8B8) {
    plat::debug::OutputDebugString("Bitmap Must be 24 bit color!\n");
    return false;
  }
  // Top row first, bytes red, green, blue, 0.
  std::vector<uint8_t> texels(size_t(image.width) * image.height * 4);
  for (uint32_t y = 0; y < image.height; ++y) {
    const uint8_t* row = image.Row(y);
    for (uint32_t x = 0; x < image.width; ++x) {
      const uint32_t argb = plat::gfx::image::ReadTexel(image.format, row + size_t(x) * 3, nullptr);
      uint8_t* t = texels.data() + (size_t(y) * image.width + x) * 4;
      t[0] = uint8_t(argb >> 16);
      t[1] = uint8_t(argb >> 8);
      t[2] = uint8_t(argb);
      t[3] = 0;
    }
  }
  const std::string name = NameWithoutFolder(m_FileRef.GetFileName());
  Create(texels.data(), 4, image.width, image.height, 0xFFu, 0xFF00u, 0xFF0000u, 0u, flags, name.c_str(),
         true);
  m_Flags |= kTextureFromBitmapFile;
  UpdateDerivedFlags();
  return true;
}

bool CTexture::SaveTarga(const char* path, bool flip) {
  if (path == nullptr) return false;
  if (m_Bitmap == nullptr || !m_Bitmap->HasTexels()) LoadFromFile(nullptr, true);
  CTextureBitmap* bitmap = m_Bitmap;
  if (bitmap == nullptr || !bitmap->HasTexels()) return false;
  const bool palettized = (bitmap->GetFlags() & kBitmapPalette) != 0;
  if (!palettized) bitmap->ConvertToStandardArgb();
  const TextureBitmapDesc& d = bitmap->GetDesc();
  const uint32_t bytes = palettized ? 1 : 4;
  // Block-compressed texels have no Targa form.
  if (d.m_BytesPerTexel != bytes || d.m_Width > 0xFFFF || d.m_Height > 0xFFFF) return false;

  std::vector<uint8_t> out;
  PutU8(out, 0);
  PutU8(out, palettized ? 1 : 0);
  PutU8(out, palettized ? 1 : 2);
  if (palettized) {
    bytefields::PutU16(out, 0);
    bytefields::PutU16(out, 256);
    PutU8(out, 32);
    bytefields::PutU16(out, 0);
    bytefields::PutU16(out, 0);
  } else {
    out.insert(out.end(), 9, 0);
  }
  bytefields::PutU16(out, uint16_t(d.m_Width));
  bytefields::PutU16(out, uint16_t(d.m_Height));
  PutU8(out, palettized ? 8 : 32);
  // Eight alpha bits; the rows go out top row first unless flipped, which
  // the top-left origin bit (0x20) tells other readers. The game's own
  // reader takes rows in file order whatever the bit says.
  PutU8(out, flip ? 8 : 8 | 0x20);
  if (palettized) {
    for (uint32_t i = 0; i < 256; ++i) {
      bytefields::PutU32(out, i < bitmap->GetPalette().size() ? bitmap->GetPalette()[i] : 0u);
    }
  }
  const size_t rowBytes = size_t(d.m_Width) * bytes;
  const uint8_t* level0 = bitmap->GetLevelData(0);
  for (uint32_t y = 0; y < d.m_Height; ++y) {
    const uint32_t row = flip ? d.m_Height - 1 - y : y;
    bytefields::PutBytes(out, level0 + row * rowBytes, rowBytes);
  }
  // A failed write was reported, naming the file and what went wrong.
  if (!WriteFileChecked(path, out.data(), uint32_t(out.size()), 0, true, true)) return false;
  return true;
}
