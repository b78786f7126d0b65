/*
 * Loads sprites and image chunks as one block of memory, checks its offsets once, and hands out
 * sprites that read straight from that block. The image arrives in pieces (OpenFile, then
 * ReadChunk until progress is -1) or as a mapping, and both ways end in CheckImage, which fills
 * m_Chunks or refuses the image. Later lookups do not test offsets again, so they depend on that
 * check. Sprites point into the image and must be rebound whenever it is replaced. With texturing
 * on, the listed chunks are also cut into square tiles for the device.
 */
#include "ui/ArtSet.h"

#include <strings.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/diag/DebugLog.h"
#include "platform/debug/Debug.h"
#include "platform/rand/Rand.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/scene/RenderContext.h"
#include "ui/ArtSetFormat.h"
#include "ui/ScreenFormat.h"
#include "ui/Sprite.h"

using namespace artset;

namespace {

// The record index CreateRandomSprite drew last, shared by every art set so
// that consecutive random picks (tips, loading art) never repeat.
int g_LastRandomSprite = -1;

constexpr uint32_t kTileFormat = 21;  // 32-bit A8R8G8B8
constexpr uint32_t kTileTextureFlags = 0x103;
constexpr uint32_t kTileFlagBits = 0x30000;

// The smallest power of two not below the value: 16 stays 16, 17 gives 32 and 0 gives 1. Values
// above 2^31 have no answer in 32 bits and must not be passed; a positive int32_t size stays below
// that.
uint32_t NextPowerOfTwo(uint32_t value) {
  uint32_t p = 1;
  while (p < value) p <<= 1;
  return p;
}

}  // namespace

int ArtPixelFormat() {
  // Every depth other than 16 counts as 15, so a change from 24 to 32 bits does not make Reload
  // read the file again.
  return ScreenBitDepth == 16 ? 16 : 15;
}

ChunkTile::ChunkTile() = default;
ChunkTile::ChunkTile(ChunkTile&&) noexcept = default;
ChunkTile& ChunkTile::operator=(ChunkTile&&) noexcept = default;
ChunkTile::~ChunkTile() {
  // Moving a tile into a list leaves a null texture behind, so the emptied tile releases nothing.
  if (texture != nullptr) texture->Release();
}

CArtSet::CArtSet() = default;

CArtSet::CArtSet(const char* fileName) {
  Load(fileName, false);
}

CArtSet::~CArtSet() {
  Close();
  // Sprites go first: they point into the image.
  m_Sprites.clear();
  DropImage();
}

void CArtSet::ReportLoadError(const char* fileName) const {
  DebugPrintf("Error Loading Artset: %s\n", fileName);
  // What was wrong, when the file was there to look at.
  if (m_Problem != nullptr) DebugPrintf("CArtSet: '%s' %s.\n", fileName, m_Problem);
  DebugPrintf("CurrentWorkingDirectory: %s\n", plat::fs::GetCurrentDirectory().c_str());
}

// Chunk bitmaps are made over the image's bytes, so they are cleared before the memory goes.
// Sprites are not touched here: they must be rebound or deleted by the caller, or they would point
// into freed memory.
void CArtSet::DropImage() {
  ReleaseTextures();
  m_Chunks.clear();
  m_Mapping.Unmap();
  m_HeapImage.reset();
  m_Image = nullptr;
  m_FileSize = 0;
}

bool CArtSet::Load(const char* fileName, bool textured) {
  if (fileName == nullptr) return false;
  if (!OpenFile(fileName, textured)) {
    ReportLoadError(fileName);
    return false;
  }
  while (m_Progress != -1) ReadChunk(0);
  // ReadChunk answers nothing and drops an image that fails its check, so a failure shows here
  // only as a missing image.
  if (!HasImage()) return false;
  PrepareTextures();
  return true;
}

bool CArtSet::OpenFile(const char* fileName, bool textured) {
  if (fileName == nullptr) return false;
  m_Textured = textured ? 1 : 0;
  m_FileName = fileName;
  Close();
  m_Problem = nullptr;
  plat::fs::File file;
  if (!file.Open(fileName, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting)) {
    m_Problem = "cannot be opened";
    return false;
  }
  const int64_t size = file.Size();
  // Offsets in the file are 32 bits wide and could not reach the end of a larger one.
  if (size < 0 || uint64_t(size) > UINT32_MAX) {
    m_Problem = "is larger than an art set can be";
    return false;
  }
  // The old image goes only now that the new file is open; existing sprites
  // lose their records with it.
  for (const auto& sprite : m_Sprites) sprite->Rebind(nullptr);
  DropImage();
  // Zero-filled, so a piece that cannot be read is never stale memory.
  m_HeapImage = std::make_unique<uint8_t[]>(size_t(size));
  m_Image = m_HeapImage.get();
  m_FileSize = uint64_t(size);
  m_BytesRead = 0;
  // Progress counts down from 100. Zero means nearly done, and only -1 means that the image was
  // read and checked.
  m_Progress = 100;
  m_File = std::move(file);
  return true;
}

// Each call reads one piece. When nothing is left, one further call closes the file and runs the
// check, so callers go on until progress is -1.
void CArtSet::ReadChunk(uint32_t size) {
  if (size == 0) size = kDefaultPiece;
  if (m_BytesRead < m_FileSize && m_File.IsOpen()) {
    const size_t want = size_t(std::min<uint64_t>(size, m_FileSize - m_BytesRead));
    if (m_File.Read(m_Image + m_BytesRead, want) != want) {
      // One more try after a short pause; a second failure leaves the piece
      // as it is (zeros where nothing was read).
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      m_File.Seek(m_BytesRead);
      m_File.Read(m_Image + m_BytesRead, want);
    }
    // The full piece is added even when the last one was shorter, so the count can pass the file
    // size. For 1000 bytes in pieces of 400, progress goes 61, 21 and then -19, which is held at
    // 0.
    m_BytesRead += size;
    const int64_t left = 100 - int64_t(m_BytesRead * 100 / (m_FileSize + 1));
    m_Progress = int32_t(std::max<int64_t>(left, 0));
    return;
  }
  // Calls after the end do nothing, so an image is checked once.
  if (m_Progress == -1) return;
  m_File.Close();
  m_Progress = -1;
  m_PixelFormat = ArtPixelFormat();
  if (m_Image != nullptr && !CheckImage()) {
    ReportLoadError(m_FileName.c_str());
    DropImage();
  }
}

bool CArtSet::MemoryMap(const char* fileName, bool) {
  if (fileName == nullptr) return false;
  m_FileName = fileName;
  plat::debug::OutputDebugString(("Memory mapping " + m_FileName + ".\n").c_str());
  m_Problem = nullptr;
  plat::fs::FileMapping mapping;
  // Mapped before anything is let go, so a file that cannot be mapped leaves the current image and
  // its sprites as they were.
  if (!mapping.Map(fileName)) return false;
  for (const auto& sprite : m_Sprites) sprite->Rebind(nullptr);
  Close();
  DropImage();
  m_Mapping = std::move(mapping);
  m_Image = m_Mapping.Data();
  m_FileSize = m_Mapping.Size();
  m_BytesRead = 0;
  // A mapping has no pieces to read: progress is finished at once, and the check runs here instead
  // of in ReadChunk.
  m_Progress = -1;
  m_PixelFormat = ArtPixelFormat();
  if (!CheckImage()) {
    ReportLoadError(fileName);
    DropImage();
    return false;
  }
  return true;
}

void CArtSet::Reload() {
  const int format = ArtPixelFormat();
  // Drawing converts chunk colours in place, so a new screen format needs fresh bytes from the
  // file, while an unchanged one needs nothing.
  if (format == m_PixelFormat) return;
  // Stored before the file is tried, so a reload that fails is not repeated until the format
  // changes again.
  m_PixelFormat = format;
  if (m_FileName.empty()) return;
  // A copy, because MemoryMap assigns to m_FileName from the pointer it is given.
  const std::string name = m_FileName;
  if (IsMapped()) {
    Close();
    if (!MemoryMap(name.c_str(), m_Textured != 0)) {
      // Left without an image: the sprites draw and hit nothing until a
      // later reload succeeds.
      for (const auto& sprite : m_Sprites) sprite->Rebind(nullptr);
      DropImage();
      return;
    }
  } else {
    Close();
    plat::fs::File file;
    if (!file.Open(name, plat::fs::Access::Read, plat::fs::Disposition::OpenExisting)) return;
    const int64_t size = file.Size();
    if (size < 0 || uint64_t(size) > UINT32_MAX) return;
    auto image = std::make_unique<uint8_t[]>(size_t(size));
    file.Read(image.get(), size_t(size));
    file.Close();
    // The new image must check before it replaces the old one, which the
    // sprites keep drawing from otherwise.
    uint8_t* oldImage = m_Image;
    const uint64_t oldSize = m_FileSize;
    auto oldChunks = std::move(m_Chunks);
    // CheckImage works on the members, so the new image stands in for the old one during the
    // check. m_HeapImage still owns the old block, which makes putting it back a matter of
    // restoring the pointer, the size and the chunks.
    m_Image = image.get();
    m_FileSize = uint64_t(size);
    if (!CheckImage()) {
      ReportLoadError(name.c_str());
      m_Image = oldImage;
      m_FileSize = oldSize;
      m_Chunks = std::move(oldChunks);
      return;
    }
    // The old bitmaps were made over the old block, so they go before the next line frees it.
    oldChunks.clear();
    m_HeapImage = std::move(image);
    m_PixelFormat = format;
  }
  m_Progress = -1;
  RebindSprites();
  // PrepareTextures builds only when there are no tiles, so any made from the old image have to be
  // gone first.
  ReleaseTextures();
  PrepareTextures();
}

void CArtSet::RebindSprites() {
  for (const auto& sprite : m_Sprites) {
    // A record the new file no longer holds leaves its sprite without one.
    sprite->Rebind(m_Image);
    if (!IsSpriteRecord(sprite->GetRecordOffset())) sprite->Rebind(nullptr);
  }
}

// Only the exact start of a listed record counts. An offset into the middle of one could pass a
// bounds test and still be read as the wrong fields.
bool CArtSet::IsSpriteRecord(uint32_t offset) const {
  if (m_Image == nullptr) return false;
  const int32_t count = int32_t(Get32(m_Image, 84));
  for (int32_t s = 0; s < count; ++s)
    if (Get32(m_Image, kHeaderSize + 4u * uint32_t(s)) == offset) return true;
  return false;
}

// The image stays, so sprites can go on drawing from memory after the file is closed.
void CArtSet::Close() {
  m_File.Close();
  ReleaseTextures();
}

bool CArtSet::AddChunk(uint32_t chunkOffset, std::vector<std::pair<uint32_t, QWBitmapHandle>>& chunks) const {
  // The list stays sorted by offset and holds each chunk once, however many rectangles use it. The
  // binary searches in CheckImage and GetChunkBitmap need that order.
  auto at = std::lower_bound(chunks.begin(), chunks.end(), chunkOffset,
                             [](const auto& entry, uint32_t offset) { return entry.first < offset; });
  if (at != chunks.end() && at->first == chunkOffset) return true;
  if (!Fits(m_FileSize, chunkOffset, kChunkHeaderSize)) return false;
  // The bitmap may use the bytes up to the image end, never past it.
  const uint64_t start = uint64_t(chunkOffset) + kChunkHeaderSize;
  QWBitmapHandle bitmap = QWCreateDibFromFileData(m_Image + start, size_t(m_FileSize - start));
  if (!bitmap) return false;
  chunks.insert(at, {chunkOffset, std::move(bitmap)});
  return true;
}

// Follows the tables down through sprites, frames and rectangles, testing that each block fits
// before reading a field in it. Results gather in local lists and reach m_Chunks only at the end,
// so a refused image leaves m_Chunks empty.
bool CArtSet::CheckImage() {
  m_Chunks.clear();
  m_Problem = nullptr;
  auto Refuse = [this](const char* problem) {
    m_Problem = problem;
    return false;
  };
  const uint8_t* bytes = m_Image;
  const uint64_t size = m_FileSize;
  if (bytes == nullptr || size < kHeaderSize) return Refuse("is shorter than its header");
  const uint32_t chunkCount = Get32(bytes, 80);
  const int32_t spriteCount = int32_t(Get32(bytes, 84));
  if (spriteCount < 0) return Refuse("has a negative sprite count");
  // The sprite table follows the header and the chunk table follows that: with 3 sprites it starts
  // 12 bytes after the header. The sums are 64-bit so that a huge count cannot wrap round and seem
  // to fit.
  const uint64_t chunkTable = kHeaderSize + 4ull * uint32_t(spriteCount);
  if (!Fits(size, kHeaderSize, 4ull * uint32_t(spriteCount)) || !Fits(size, chunkTable, 4ull * chunkCount))
    return Refuse("has sprite or chunk counts beyond the end of the file");
  std::vector<std::pair<uint32_t, QWBitmapHandle>> chunks;
  // Bytes the records and tables occupy: drawing rewrites chunk texels in
  // place, which must never reach a record that was checked.
  std::vector<std::pair<uint64_t, uint64_t>> records = {{0, chunkTable + 4ull * chunkCount}};
  for (uint32_t c = 0; c < chunkCount; ++c)
    if (!AddChunk(Get32(bytes, chunkTable + 4ull * c), chunks)) return Refuse("has a damaged image chunk");
  for (int32_t s = 0; s < spriteCount; ++s) {
    const uint32_t sprite = Get32(bytes, kHeaderSize + 4ull * uint32_t(s));
    if (!Fits(size, sprite, kSpriteHeaderSize)) return Refuse("has a sprite beyond the end of the file");
    const int32_t frameCount = int32_t(Get32(bytes, sprite + 64ull));
    // The sign is tested before the cast, which would turn a negative count into a huge one.
    if (frameCount < 0 || !Fits(size, sprite + uint64_t{kSpriteHeaderSize}, 4ull * uint32_t(frameCount)))
      return Refuse("has a sprite whose frame count does not fit the file");
    records.emplace_back(sprite, sprite + uint64_t{kSpriteHeaderSize} + 4ull * uint32_t(frameCount));
    for (int32_t f = 0; f < frameCount; ++f) {
      const uint32_t frame = Get32(bytes, sprite + uint64_t{kSpriteHeaderSize} + 4ull * uint32_t(f));
      if (!Fits(size, frame, kFrameHeaderSize)) return Refuse("has a frame beyond the end of the file");
      const int32_t rectCount = int32_t(Get32(bytes, frame + 20ull));
      if (rectCount < 0 || !Fits(size, frame + uint64_t{kFrameHeaderSize}, 4ull * uint32_t(rectCount)))
        return Refuse("has a frame whose rectangle count does not fit the file");
      records.emplace_back(frame, frame + uint64_t{kFrameHeaderSize} + 4ull * uint32_t(rectCount));
      for (int32_t r = 0; r < rectCount; ++r) {
        const uint32_t rect = Get32(bytes, frame + uint64_t{kFrameHeaderSize} + 4ull * uint32_t(r));
        if (!Fits(size, rect, kRectSize)) return Refuse("has a rectangle beyond the end of the file");
        records.emplace_back(rect, rect + uint64_t{kRectSize});
        const uint32_t chunk = Get32(bytes, rect + 24ull);
        // A rectangle names its chunk by offset, and that chunk need not be in the chunk table.
        // Adding it here gives each chunk that is drawn from a checked bitmap.
        if (!AddChunk(chunk, chunks)) return Refuse("has a damaged image chunk");
        // AddChunk has just succeeded for this offset, so the search lands on its exact entry.
        QWDib* bitmap = std::lower_bound(chunks.begin(), chunks.end(), chunk,
                                         [](const auto& e, uint32_t o) { return e.first < o; })
                            ->second.Get();
        // The edges are inclusive: in a bitmap 64 wide, right can be 63 at most.
        const int32_t left = int32_t(Get32(bytes, rect)), top = int32_t(Get32(bytes, rect + 4ull));
        const int32_t right = int32_t(Get32(bytes, rect + 8ull)), bottom = int32_t(Get32(bytes, rect + 12ull));
        // The source rectangle addresses the chunk's bitmap: it must lie in it.
        if (left < 0 || top < 0 || left > right || top > bottom || right >= bitmap->GetWidth() ||
            bottom >= bitmap->GetHeight())
          return Refuse("has a source rectangle outside its image chunk");
      }
    }
  }
  // Drawing converts a chunk's colours in place: chunks that share bytes
  // would rewrite each other's run codes, and a chunk over a record would
  // change it after it was checked.
  for (size_t i = 1; i < chunks.size(); ++i) {
    // In offset order, comparing neighbours is enough. Only bitmap bytes count: if a chunk at 1000
    // has a bitmap of 500 bytes, the next may start at 1500 but not at 1499.
    const uint64_t end = uint64_t{chunks[i - 1].first} + kChunkHeaderSize + chunks[i - 1].second->GetInPlaceSize();
    if (end > chunks[i].first + uint64_t{kChunkHeaderSize}) return Refuse("has image chunks that overlap");
  }
  // Records may share bytes, so overlapping spans are merged into separate ones in rising order:
  // 0-200, 150-300 and 400-450 become 0-300 and 400-450. One search for each chunk is then enough.
  std::sort(records.begin(), records.end());
  uint64_t reach = 0;  // the furthest record end so far, in start order
  std::vector<std::pair<uint64_t, uint64_t>> merged;
  for (const auto& span : records) {
    if (!merged.empty() && span.first < reach) {
      reach = std::max(reach, span.second);
      merged.back().second = reach;
    } else {
      merged.push_back(span);
      reach = span.second;
    }
  }
  for (const auto& [offset, bitmap] : chunks) {
    const uint64_t begin = uint64_t{offset} + kChunkHeaderSize;
    const uint64_t end = begin + bitmap->GetInPlaceSize();
    if (end == begin) continue;
    // Finds the first span that starts at or after the chunk's end. Of the spans before it the
    // last reaches furthest, so that one alone decides. With 0-300 and 400-450, a chunk at 300-400
    // passes and one at 299-400 is refused.
    auto after = std::lower_bound(merged.begin(), merged.end(), std::make_pair(end, uint64_t{0}));
    if (after != merged.begin() && std::prev(after)->second > begin)
      return Refuse("has an image chunk over its records");
  }
  m_Chunks = std::move(chunks);
  return true;
}

QWDib* CArtSet::GetChunkBitmap(uint32_t chunkOffset) const {
  auto at = std::lower_bound(m_Chunks.begin(), m_Chunks.end(), chunkOffset,
                             [](const auto& entry, uint32_t offset) { return entry.first < offset; });
  return at != m_Chunks.end() && at->first == chunkOffset ? at->second.Get() : nullptr;
}

// The position in the chunk table is also the index into m_Tiles. The answer is 0 both for the
// first chunk and for one that the table does not list.
uint32_t CArtSet::FindChunkIndex(uint32_t chunkOffset) const {
  if (m_Image == nullptr) return 0;
  const uint32_t chunkCount = Get32(m_Image, 80);
  const uint64_t table = kHeaderSize + 4ull * Get32(m_Image, 84);
  for (uint32_t c = 0; c < chunkCount; ++c)
    if (Get32(m_Image, table + 4ull * c) == chunkOffset) return c;
  return 0;
}

CSprite* CArtSet::CreateSprite(const char* name) {
  if (name == nullptr || m_Image == nullptr) return nullptr;
  const int32_t spriteCount = int32_t(Get32(m_Image, 84));
  for (int32_t s = 0; s < spriteCount; ++s) {
    const uint32_t sprite = Get32(m_Image, kHeaderSize + 4ull * uint32_t(s));
    char recordName[65];
    // A name may fill all 64 bytes with no terminator, so the copy has room for one more.
    std::memcpy(recordName, m_Image + sprite, 64);
    recordName[64] = '\0';
    if (strcasecmp(recordName, name) == 0) {
      // Each call makes a new sprite, even for the same name. The set owns it, and the list holds
      // pointers, so the one handed out stays valid as the list grows.
      m_Sprites.push_back(std::make_unique<CSprite>(sprite, m_Image, this));
      return m_Sprites.back().get();
    }
  }
  return nullptr;
}

CSprite* CArtSet::CreateRandomSprite() {
  if (m_Image == nullptr) return nullptr;
  const int32_t spriteCount = int32_t(Get32(m_Image, 84));
  if (spriteCount <= 0) return nullptr;
  int index = 0;
  // Drawing again needs a second sprite to land on: with one sprite the loop might never end, so
  // index 0 is used and the last draw is left alone.
  if (spriteCount > 1) {
    do {
      index = plat::rand::Rand() % spriteCount;
    } while (index == g_LastRandomSprite);
    g_LastRandomSprite = index;
  }
  const uint32_t sprite = Get32(m_Image, kHeaderSize + 4ull * uint32_t(index));
  m_Sprites.push_back(std::make_unique<CSprite>(sprite, m_Image, this));
  return m_Sprites.back().get();
}

const std::vector<ChunkTile>* CArtSet::GetChunkTiles(uint32_t index) const {
  // Null also when no tiles have been built. An empty list means that the chunk had no bitmap or
  // no area.
  return index < m_Tiles.size() ? &m_Tiles[index] : nullptr;
}

void CArtSet::BuildChunkTextures() {
  m_Tiles.clear();
  if (m_Image == nullptr) return;
  const uint32_t chunkCount = Get32(m_Image, 80);
  const uint64_t table = kHeaderSize + 4ull * Get32(m_Image, 84);
  // Chunks skipped below keep an empty entry, so that indexes still match the chunk table.
  m_Tiles.resize(chunkCount);
  std::vector<uint32_t> pixels;
  for (uint32_t c = 0; c < chunkCount; ++c) {
    QWDib* bitmap = GetChunkBitmap(Get32(m_Image, table + 4ull * c));
    if (bitmap == nullptr) continue;
    QWRect bounds;
    bitmap->GetBounds(&bounds);
    // The bounds come from the file: a tile never reaches past the bitmap.
    bounds.Set(std::max(bounds.left, 0), std::max(bounds.top, 0), std::min(bounds.right, bitmap->GetWidth() - 1),
               std::min(bounds.bottom, bitmap->GetHeight() - 1));
    const int32_t w = bounds.Width(), h = bounds.Height();
    if (w <= 0 || h <= 0) continue;
    // Tiles are squares laid along the chunk's longer side, as wide as its shorter side rounded up
    // to a power of two, and at least 16. A chunk of 200 by 50 gets a side of 64 and (200 + 63) /
    // 64 = 4 tiles, starting at 0, 64, 128 and 192.
    const uint32_t side = NextPowerOfTwo(std::max<uint32_t>(uint32_t(std::min(w, h)), 16));
    const bool across = w >= h;
    const uint32_t longSide = uint32_t(across ? w : h);
    const uint32_t count = (longSide + side - 1) / side;
    for (uint32_t k = 0; k < count; ++k) {
      ChunkTile tile;
      tile.x = bounds.left + (across ? int32_t(k * side) : 0);
      tile.y = bounds.top + (across ? 0 : int32_t(k * side));
      // Cleared for each tile, so texels that are not drawn have zero alpha instead of the last
      // tile's pixels.
      pixels.assign(size_t(side) * side, 0);
      QWRect src, dst;
      src.Set(tile.x, tile.y, tile.x + int32_t(side) - 1, tile.y + int32_t(side) - 1);
      dst.Set(0, 0, int32_t(side) - 1, int32_t(side) - 1);
      bitmap->DrawInto(reinterpret_cast<uint8_t*>(pixels.data()), src, dst, int(side), int(side), int(side) * 4, 32,
                       true);
      // What of the tile can show: past the chunk's end, and wherever the art
      // is clear, the texels have no alpha.
      int32_t left = int32_t(side), top = int32_t(side), right = 0, bottom = 0;
      for (int32_t ty = 0; ty < int32_t(side); ++ty) {
        for (int32_t tx = 0; tx < int32_t(side); ++tx) {
          if ((pixels[size_t(ty) * side + size_t(tx)] >> 24) == 0) continue;
          left = std::min(left, tx), right = std::max(right, tx + 1);
          top = std::min(top, ty), bottom = std::max(bottom, ty + 1);
        }
      }
      // A tile that is clear all over keeps the shown box it was created with.
      if (left < right)
        tile.shownLeft = left, tile.shownTop = top, tile.shownRight = right, tile.shownBottom = bottom;
      tile.texture = std::make_unique<CTexture>();
      tile.texture->Create(pixels.data(), 4, side, side, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u, kTileTextureFlags,
                           "QWBitmapChunk", true);
      tile.texture->SetFlagWord(tile.texture->GetFlags() | kTileFlagBits);
      tile.texture->UpdateDerivedFlags();
      tile.texture->SetFlags(0x200, 1, 0, true);
      m_Tiles[c].push_back(std::move(tile));
    }
  }
}

void CArtSet::PrepareTextures() {
  if (m_Textured == 0 || m_Image == nullptr) return;
  // Tiles are built even when there is no device yet; a later call then finds them and only has to
  // upload.
  if (m_Tiles.empty()) BuildChunkTextures();
  CRenderContext* context = GetSpriteRenderContext();
  CD3DRasterizer* rasterizer = context != nullptr ? context->GetDeviceRasterizer() : nullptr;
  if (rasterizer == nullptr) return;
  for (const auto& tiles : m_Tiles) {
    if (tiles.empty()) continue;
    CTextureBitmap* first = tiles.front().texture->GetBitmap();
    // The first tile found stands for them all: if it already has a device texture, the upload was
    // done and is not repeated.
    if (first != nullptr && first->GetDeviceTexture() != nullptr) return;
    break;
  }
  for (const auto& tiles : m_Tiles) {
    for (const ChunkTile& tile : tiles) {
      CTextureBitmap* bitmap = tile.texture->GetBitmap();
      if (bitmap == nullptr) continue;
      rasterizer->CreateCustomTexture(bitmap, kTileFormat, bitmap->GetDesc().m_Width, bitmap->GetDesc().m_Height, 1,
                                      false, false, false, false, true);
    }
  }
}

void CArtSet::ReleaseTextures() {
  // Each tile's destructor releases its texture, and the empty list is what makes PrepareTextures
  // build again.
  m_Tiles.clear();
}
