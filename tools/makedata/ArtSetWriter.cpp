/*
 * Packs ARGB images and the sprite records that refer to them into one art set file. Images are
 * compressed first, and each yields a chunk index that the frames' rectangles carry. Build then
 * lays out the leading block, the two offset tables, the sprite records and the chunks in one
 * buffer, turning the indexes into byte offsets from the start of the output. Write saves that
 * buffer to disk. An image has to be added before a rectangle covering it can be made, since its
 * size is looked up by index.
 */
#include "tools/makedata/ArtSetWriter.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "render/device/bitmap/QWCompressedDib.h"
#include "render/device/bitmap/QWGenericDibImpl.h"
#include "ui/ArtSetFormat.h"

namespace vnmake {

namespace {

// Appends the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
// Overwrites four bytes that must already exist; nothing here grows the buffer or checks the
// position.
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
// Copies the float's bit pattern, not its rounded value; memcpy does so without breaking the
// aliasing rules.
uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

}  // namespace

// Returns the index of the new chunk, or -1 for an empty image or a failed blit. Nothing is stored
// in those cases, so the indexes handed out earlier stay valid.
int CArtSetWriter::AddChunk(const ArgbImage& image) {
  if (image.width <= 0 || image.height <= 0) return -1;
  // A 24-bit bitmap with an alpha plane, which the library turns into a
  // compressed sprite with run-length rows.
  QWBitmapHandle source = QWCreateDibSection(image.width, image.height, 24);
  auto* pixels = static_cast<QWGenericDibImpl*>(source.Get());
  std::vector<uint8_t>& alpha = pixels->AlphaPlane();
  alpha.assign(static_cast<size_t>(image.width) * image.height, 0);
  for (int y = 0; y < image.height; ++y) {
    uint8_t* row = pixels->Row(y);
    for (int x = 0; x < image.width; ++x) {
      const uint32_t argb = image.argb[static_cast<size_t>(y) * image.width + x];
      // Colour bytes go in as blue, green, red, and alpha to its own plane: 0x80FF4020 gives 20 40
      // FF and alpha 80.
      row[3 * x] = static_cast<uint8_t>(argb);
      row[3 * x + 1] = static_cast<uint8_t>(argb >> 8);
      row[3 * x + 2] = static_cast<uint8_t>(argb >> 16);
      alpha[static_cast<size_t>(y) * image.width + x] = static_cast<uint8_t>(argb >> 24);
    }
  }
  pixels->m_Flags |= QW_HAS_ALPHA;
  QWBitmapHandle sprite = CreateSpriteObject();
  QWRect whole;
  // The rectangle's edges are inclusive, hence the minus one.
  whole.Set(0, 0, image.width - 1, image.height - 1);
  if (sprite->BltFrom(pixels, whole, whole) == 0) return -1;
  const auto* bitmap = static_cast<const QWCompressedDib*>(sprite.Get());
  Chunk chunk;
  chunk.width = image.width;
  chunk.height = image.height;
  // The bytes are copied out, so the chunk does not depend on the sprite after this function
  // returns.
  chunk.bitmap.assign(bitmap->GetImage(), bitmap->GetImage() + bitmap->GetImageSize());
  m_Chunks.push_back(std::move(chunk));
  return static_cast<int>(m_Chunks.size()) - 1;
}

// An index that is out of range, -1 included, makes at() throw. Left and top keep the defaults of
// ArtRect.
ArtRect CArtSetWriter::WholeChunk(int chunk, int32_t offsetX, int32_t offsetY) const {
  ArtRect rect;
  rect.chunk = chunk;
  rect.right = m_Chunks.at(static_cast<size_t>(chunk)).width - 1;
  rect.bottom = m_Chunks.at(static_cast<size_t>(chunk)).height - 1;
  rect.offsetX = offsetX;
  rect.offsetY = offsetY;
  return rect;
}

std::vector<uint8_t> CArtSetWriter::Build(const char* note) const {
  std::vector<uint8_t> out(artset::kLeadingBlockSize, 0);
  Set32(out, 0, artset::kMagic);
  Set32(out, 4, artset::kVersion);
  // A long note is cut so that at least one zero byte ends it within the block; a null note leaves
  // the area zero.
  if (note != nullptr)
    std::memcpy(out.data() + artset::kNoteOffset, note,
                std::min<size_t>(std::strlen(note), artset::kLeadingBlockSize - artset::kNoteOffset - 1));
  Put32(out, static_cast<uint32_t>(m_Chunks.size()));
  Put32(out, static_cast<uint32_t>(m_Sprites.size()));
  // Both tables are reserved as zeros now and patched later, because the record positions are not
  // known yet.
  const size_t spriteTable = out.size();
  out.resize(out.size() + 4 * m_Sprites.size(), 0);
  const size_t chunkTable = out.size();
  out.resize(out.size() + 4 * m_Chunks.size(), 0);

  // Chunk fields of the rectangles, filled once the chunks are placed.
  std::vector<std::pair<size_t, int>> chunkFields;
  for (size_t s = 0; s < m_Sprites.size(); ++s) {
    const ArtSpriteDef& sprite = m_Sprites[s];
    const size_t record = out.size();
    Set32(out, spriteTable + 4 * s, static_cast<uint32_t>(record));
    out.resize(out.size() + 64, 0);
    // At most 63 of the 64 bytes are filled, so the stored name always ends in a zero.
    std::memcpy(out.data() + record, sprite.name.data(), std::min<size_t>(sprite.name.size(), 63));
    Put32(out, static_cast<uint32_t>(sprite.frames.size()));
    const size_t frameTable = out.size();
    out.resize(out.size() + 4 * sprite.frames.size(), 0);
    for (size_t f = 0; f < sprite.frames.size(); ++f) {
      const ArtFrame& frame = sprite.frames[f];
      Set32(out, frameTable + 4 * f, static_cast<uint32_t>(out.size()));
      for (int32_t b : frame.bounds) Put32(out, static_cast<uint32_t>(b));
      Put32(out, Bits(frame.duration));
      Put32(out, static_cast<uint32_t>(frame.rects.size()));
      Put32(out, static_cast<uint32_t>(frame.hitMode));
      const size_t rectTable = out.size();
      out.resize(out.size() + 4 * frame.rects.size(), 0);
      for (size_t r = 0; r < frame.rects.size(); ++r) {
        const ArtRect& rect = frame.rects[r];
        Set32(out, rectTable + 4 * r, static_cast<uint32_t>(out.size()));
        for (int32_t v : {rect.left, rect.top, rect.right, rect.bottom, rect.offsetX, rect.offsetY})
          Put32(out, static_cast<uint32_t>(v));
        // Chunks come after all sprite records, so the field's position is remembered and a zero
        // holds its place.
        chunkFields.emplace_back(out.size(), rect.chunk);
        Put32(out, 0);
      }
    }
  }
  std::vector<uint32_t> chunkOffsets;
  for (size_t c = 0; c < m_Chunks.size(); ++c) {
    chunkOffsets.push_back(static_cast<uint32_t>(out.size()));
    // The offset points at the zeroed chunk header, with the bitmap right behind it. Rectangles
    // sharing a chunk get the same offset, so its pixels are stored once.
    Set32(out, chunkTable + 4 * c, chunkOffsets.back());
    out.resize(out.size() + artset::kChunkHeaderSize, 0);
    out.insert(out.end(), m_Chunks[c].bitmap.begin(), m_Chunks[c].bitmap.end());
  }
  // An index without a chunk is written as 0, which cannot be mistaken for a real offset because
  // the leading block sits there.
  for (const auto& [field, chunk] : chunkFields)
    Set32(out, field, chunk >= 0 && size_t(chunk) < chunkOffsets.size() ? chunkOffsets[size_t(chunk)] : 0);
  return out;
}

bool CArtSetWriter::Write(const std::string& path, const char* note) const {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A bare file name has no parent folder, so there is nothing to create; a folder that already
  // exists is not an error.
  if (!folder.empty()) std::filesystem::create_directories(folder, error);
  if (error) return false;
  const std::vector<uint8_t> bytes = Build(note);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // If the file could not be opened, the write does nothing and the stream converts to false.
  return static_cast<bool>(out);
}

// Makes one frame per image, all placed at the same top left corner. Bounds are inclusive: x 10
// and width 4 give 10 to 13.
void AddPlacedSprite(CArtSetWriter& writer, const char* name, const std::vector<ArgbImage>& frames, int x,
                     int y, float duration) {
  ArtSpriteDef sprite{name, {}};
  for (const ArgbImage& image : frames) {
    ArtFrame frame;
    frame.duration = duration;
    frame.bounds[0] = x;
    frame.bounds[1] = y;
    frame.bounds[2] = x + image.width - 1;
    frame.bounds[3] = y + image.height - 1;
    const int chunk = writer.AddChunk(image);
    // An image that yields no chunk still adds its frame, only without a rectangle, so frame
    // numbers keep matching the image list.
    if (chunk >= 0) frame.rects.push_back(writer.WholeChunk(chunk, x, y));
    sprite.frames.push_back(std::move(frame));
  }
  writer.AddSprite(std::move(sprite));
}

}  // namespace vnmake
