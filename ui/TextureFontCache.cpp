// The texture font's cache file: the face, its metrics, the glyph rectangles,
// widths and kerning of the 256 codes, then the texture in the texture file
// format. Little-endian, fields without gaps.

#include <algorithm>
#include <cstring>

#include "core/files/ByteFields.h"
#include "core/files/FileUtils.h"
#include "platform/fs/FileSystem.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "ui/TextureFont.h"

namespace {

// Stands first in the image. ReadCacheImage refuses a file whose number differs, so a change to
// the layout below needs a new value here.
constexpr uint16_t kCacheVersion = 0;
// A record's fixed part: rectangle and widths, then the kerning count.
constexpr size_t kRecordBytes = 7 * 4 + 4;
constexpr size_t kKerningBytes = 8;

// Reads forward through the image; every read checks what is left first.
class CacheReader {
 public:
  CacheReader(const uint8_t* data, size_t size) : m_Data(data), m_Size(size) {}
  // Compared by subtraction, so a huge count cannot wrap around. This holds while m_Position stays
  // within m_Size, which is why each Take needs a check that covers it.
  bool Has(size_t count) const { return count <= m_Size - m_Position; }
  const uint8_t* Take(size_t count) {
    const uint8_t* p = m_Data + m_Position;
    m_Position += count;
    return p;
  }
  size_t Left() const { return m_Size - m_Position; }

 private:
  const uint8_t* m_Data;
  size_t m_Size;
  size_t m_Position = 0;
};

}  // namespace

// Charset 0 and a plain style add no suffix: face Mono, bold, charset 1 gives
// data/fonts/Mono_b_1.qwf.
std::string CTextureFont::CacheFileName(uint32_t charset, const char* face, bool bold, bool italic) {
  std::string name = "data/fonts/";
  name += face != nullptr ? face : "";
  if (bold) name += "_b";
  if (italic) name += "_i";
  if (charset != 0) {
    name += '_';
    name += std::to_string(charset);
  }
  name += ".qwf";
  return name;
}

// Null passes because CacheFileName turns it into an empty name, which holds no path.
bool CTextureFont::IsCacheableFace(const char* face) {
  if (face == nullptr) return true;
  const std::string name = face;
  return name.find_first_of("/\\") == std::string::npos && name.find("..") == std::string::npos;
}

// The order and widths here must match ReadCacheImage field by field. The face goes out with its
// terminating zero, which the reader searches for instead of a length.
void CTextureFont::WriteCacheImage(std::vector<uint8_t>& out) const {
  bytefields::PutU16(out, kCacheVersion);
  bytefields::PutBytes(out, m_Face.c_str(), m_Face.size() + 1);
  bytefields::PutU32(out, m_Charset);
  out.push_back(m_Bold ? 1 : 0);
  out.push_back(m_Italic ? 1 : 0);
  bytefields::PutF32(out, m_LineHeight);
  bytefields::PutF32(out, m_EmSize);
  for (int code = 0; code < 256; ++code) {
    for (int k = 0; k < 4; ++k) bytefields::PutF32(out, m_Rects[code][k]);
    for (int k = 0; k < 3; ++k) bytefields::PutF32(out, m_Abc[code][k]);
    bytefields::PutU32(out, uint32_t(m_Kerning[code].size()));
    for (const Kerning& k : m_Kerning[code]) {
      bytefields::PutU16(out, k.second);
      // Padding that makes the entry 8 bytes and puts the amount at offset 4, where the reader
      // takes it.
      bytefields::PutU16(out, 0);
      bytefields::PutF32(out, k.amount);
    }
  }
  // The texture must come last: no length precedes it, and the reader gives it all the bytes that
  // remain.
  if (m_Texture != nullptr) m_Texture->Write(out, 0);
}

// Parses everything into locals and moves them into the members only after the last check, so a
// false return leaves the font as it was.
bool CTextureFont::ReadCacheImage(const uint8_t* data, size_t size) {
  if (data == nullptr) return false;
  CacheReader in(data, size);
  if (!in.Has(2) || bytefields::U16(in.Take(2)) != kCacheVersion) return false;
  // The search is limited to the bytes left, so a face without its zero is refused instead of
  // being read past the end.
  const void* end = in.Has(1) ? std::memchr(data + 2, 0, in.Left()) : nullptr;
  if (end == nullptr) return false;
  const size_t faceBytes = size_t(static_cast<const uint8_t*>(end) - (data + 2)) + 1;
  std::string face(reinterpret_cast<const char*>(in.Take(faceBytes)), faceBytes - 1);
  if (!in.Has(4 + 1 + 1 + 4 + 4)) return false;
  const uint32_t charset = bytefields::U32(in.Take(4));
  const uint8_t bold = *in.Take(1), italic = *in.Take(1);
  const float lineHeight = bytefields::F32(in.Take(4));
  const float emSize = bytefields::F32(in.Take(4));
  float rects[256][4], abc[256][3];
  std::vector<Kerning> kerning[256];
  for (int code = 0; code < 256; ++code) {
    if (!in.Has(kRecordBytes)) return false;
    const uint8_t* p = in.Take(kRecordBytes);
    for (int k = 0; k < 4; ++k) rects[code][k] = bytefields::F32(p + 4 * k);
    for (int k = 0; k < 3; ++k) abc[code][k] = bytefields::F32(p + 16 + 4 * k);
    const uint32_t count = bytefields::U32(p + 28);
    // Dividing keeps the test free of overflow and stops a false count before reserve: with 20
    // bytes left, 2 entries fit and a count of 3 is refused.
    if (count > in.Left() / kKerningBytes) return false;
    kerning[code].reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* k = in.Take(kKerningBytes);
      kerning[code].push_back({bytefields::U16(k), bytefields::F32(k + 4)});
    }
  }
  auto texture = std::make_unique<CTexture>();
  texture->ReadHeader(nullptr, data + (size - in.Left()), in.Left(), false, true);
  if (texture->GetBitmap() == nullptr || texture->GetBitmap()->GetDesc().m_Width == 0) return false;
  // Caches written before the texture kept its mip levels are made again:
  // their smaller levels would draw without glyphs.
  const TextureBitmapDesc& desc = texture->GetBitmap()->GetDesc();
  // A full chain needs the smaller log plus one: 512 x 512 has logs of 9, so fewer than 10 levels
  // are refused.
  if (desc.m_LevelCount < uint32_t(std::min(desc.m_Log2Width, desc.m_Log2Height) + 1)) return false;

  m_Face = std::move(face);
  m_Charset = charset;
  m_Bold = bold != 0;
  m_Italic = italic != 0;
  m_LineHeight = lineHeight;
  m_EmSize = emSize;
  std::memcpy(m_Rects, rects, sizeof m_Rects);
  std::memcpy(m_Abc, abc, sizeof m_Abc);
  for (int code = 0; code < 256; ++code) m_Kerning[code] = std::move(kerning[code]);
  m_Texture = std::move(texture);
  // Cache files written before the texels were kept lack the flag.
  KeepTexels();
  return true;
}

bool CTextureFont::SaveCache(const char* fileName) const {
  std::vector<uint8_t> image;
  WriteCacheImage(image);
  if (fileName == nullptr || fileName[0] == 0 || m_Texture == nullptr) return false;
  // The folder of the file, one level only.
  const std::string name = fileName;
  // data/fonts/Mono_b.qwf gives data/fonts; a bare name gives the current folder.
  const size_t slash = name.find_last_of("\\/");
  const std::string folder = slash == std::string::npos ? "." : name.substr(0, slash);
  if (!plat::fs::IsDirectory(folder)) plat::fs::CreateDirectory(folder);
  if (!plat::fs::WriteFileAtomically(name, image.data(), image.size())) {
    ReportCreateError(fileName);
    return false;
  }
  return true;
}

// A file that could not be read is not parsed. RebuildTexture runs on either outcome, with the new
// texture or with what the font held before.
bool CTextureFont::LoadCache(const char* fileName) {
  std::vector<uint8_t> bytes;
  const bool loaded = ReadWholeFile(fileName, bytes) && ReadCacheImage(bytes.data(), bytes.size());
  RebuildTexture();
  return loaded;
}
