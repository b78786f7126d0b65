#include "ui/ArtSet.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "core/diag/DebugLog.h"
#include "platform/fs/FileSystem.h"
#include "ui/ArtSetFormat.h"
#include "ui/ScreenFormat.h"
#include "ui/Sprite.h"

using namespace artset;

CArtSet::CArtSet() = default;

CArtSet::CArtSet(const char* fileName) {
  Load(fileName, false);
}

CArtSet::~CArtSet() = default;

bool CArtSet::Load(const char* fileName, bool textured) {
  if (fileName == nullptr) return false;
  m_Textured = textured ? 1 : 0;
  m_FileName = fileName;
  m_Chunks.clear();
  m_Image.clear();
  std::ifstream in(plat::fs::ResolvePath(fileName), std::ios::binary);
  if (!in) {
    DebugPrintf("Error Loading Artset: %s\n", fileName);
    DebugPrintf("CurrentWorkingDirectory: %s\n", plat::fs::GetCurrentDirectory().c_str());
    return false;
  }
  m_Image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!Validate() || !MakeChunkBitmaps()) {
    DebugPrintf("CArtSet: '%s' is not a valid art set.\n", fileName);
    m_Chunks.clear();
    m_Image.clear();
    return false;
  }
  m_PixelFormat = ScreenBitDepth == 16 ? 16 : 15;
  return true;
}

void CArtSet::Reload() {
  // Sprites put each chunk into the target's colour layout as they draw it,
  // so a change of the art pixel format needs no re-read of the file here.
  const int format = ScreenBitDepth == 16 ? 16 : 15;
  if (format != m_PixelFormat) m_PixelFormat = format;
}

bool CArtSet::Validate() const {
  const uint8_t* bytes = m_Image.data();
  const size_t size = m_Image.size();
  if (size < kHeaderSize) return false;
  const uint32_t chunkCount = Get32(bytes, 80);
  const int32_t spriteCount = static_cast<int32_t>(Get32(bytes, 84));
  if (spriteCount < 0 || chunkCount > size / 4 || static_cast<uint32_t>(spriteCount) > size / 4) return false;
  const uint64_t tablesEnd = kHeaderSize + 4ull * static_cast<uint32_t>(spriteCount) + 4ull * chunkCount;
  if (tablesEnd > size) return false;
  for (uint32_t c = 0; c < chunkCount; ++c) {
    if (!Fits(size, Get32(bytes, kHeaderSize + 4u * static_cast<uint32_t>(spriteCount) + 4u * c),
              kChunkHeaderSize))
      return false;
  }
  for (int32_t s = 0; s < spriteCount; ++s) {
    const uint32_t sprite = Get32(bytes, kHeaderSize + 4u * static_cast<uint32_t>(s));
    if (!Fits(size, sprite, kSpriteHeaderSize)) return false;
    const int32_t frameCount = static_cast<int32_t>(Get32(bytes, sprite + 64));
    if (frameCount < 0 ||
        !Fits(size, sprite + uint64_t{kSpriteHeaderSize}, 4ull * static_cast<uint32_t>(frameCount)))
      return false;
    for (int32_t f = 0; f < frameCount; ++f) {
      const uint32_t frame = Get32(bytes, sprite + kSpriteHeaderSize + 4u * static_cast<uint32_t>(f));
      if (!Fits(size, frame, kFrameHeaderSize)) return false;
      const int32_t rectCount = static_cast<int32_t>(Get32(bytes, frame + 20));
      if (rectCount < 0 ||
          !Fits(size, frame + uint64_t{kFrameHeaderSize}, 4ull * static_cast<uint32_t>(rectCount)))
        return false;
      for (int32_t r = 0; r < rectCount; ++r) {
        const uint32_t rect = Get32(bytes, frame + kFrameHeaderSize + 4u * static_cast<uint32_t>(r));
        if (!Fits(size, rect, kRectSize)) return false;
        if (!Fits(size, Get32(bytes, rect + 24), kChunkHeaderSize)) return false;
      }
    }
  }
  return true;
}

bool CArtSet::AddChunk(uint32_t chunkOffset) {
  auto at = std::lower_bound(m_Chunks.begin(), m_Chunks.end(), chunkOffset,
                             [](const auto& entry, uint32_t offset) { return entry.first < offset; });
  if (at != m_Chunks.end() && at->first == chunkOffset) return true;
  const size_t image = static_cast<size_t>(chunkOffset) + kChunkHeaderSize;
  QWBitmapHandle bitmap = QWCreateDibFromFileData(m_Image.data() + image, m_Image.size() - image);
  if (!bitmap) return false;
  m_Chunks.insert(at, {chunkOffset, std::move(bitmap)});
  return true;
}

bool CArtSet::MakeChunkBitmaps() {
  const uint8_t* bytes = m_Image.data();
  const uint32_t chunkCount = Get32(bytes, 80);
  const uint32_t spriteCount = Get32(bytes, 84);
  for (uint32_t c = 0; c < chunkCount; ++c) {
    if (!AddChunk(Get32(bytes, kHeaderSize + 4u * spriteCount + 4u * c))) return false;
  }
  for (uint32_t s = 0; s < spriteCount; ++s) {
    const uint32_t sprite = Get32(bytes, kHeaderSize + 4u * s);
    const uint32_t frameCount = Get32(bytes, sprite + 64);
    for (uint32_t f = 0; f < frameCount; ++f) {
      const uint32_t frame = Get32(bytes, sprite + kSpriteHeaderSize + 4u * f);
      const uint32_t rectCount = Get32(bytes, frame + 20);
      for (uint32_t r = 0; r < rectCount; ++r) {
        if (!AddChunk(Get32(bytes, Get32(bytes, frame + kFrameHeaderSize + 4u * r) + 24))) return false;
      }
    }
  }
  // Drawing converts a chunk's colours in place: chunks that share bytes
  // would rewrite each other's run codes.
  for (size_t i = 1; i < m_Chunks.size(); ++i) {
    const uint64_t end =
        uint64_t{m_Chunks[i - 1].first} + kChunkHeaderSize + m_Chunks[i - 1].second->GetInPlaceSize();
    if (end > m_Chunks[i].first + uint64_t{kChunkHeaderSize}) return false;
  }
  return true;
}

QWDib* CArtSet::GetChunkBitmap(uint32_t chunkOffset) const {
  auto at = std::lower_bound(m_Chunks.begin(), m_Chunks.end(), chunkOffset,
                             [](const auto& entry, uint32_t offset) { return entry.first < offset; });
  return at != m_Chunks.end() && at->first == chunkOffset ? at->second.Get() : nullptr;
}

CSprite* CArtSet::CreateSprite(const char* name) {
  if (name == nullptr || m_Image.empty()) return nullptr;
  const uint8_t* bytes = m_Image.data();
  const int32_t spriteCount = static_cast<int32_t>(Get32(bytes, 84));
  for (int32_t s = 0; s < spriteCount; ++s) {
    const uint32_t sprite = Get32(bytes, kHeaderSize + 4u * static_cast<uint32_t>(s));
    char recordName[65];
    std::memcpy(recordName, bytes + sprite, 64);
    recordName[64] = '\0';
    if (strcasecmp(recordName, name) == 0) {
      m_Sprites.push_back(std::make_unique<CSprite>(this, sprite));
      return m_Sprites.back().get();
    }
  }
  return nullptr;
}
