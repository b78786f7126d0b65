#include "ui/ArtSet.h"

#include <strings.h>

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
  m_Image.clear();
  std::ifstream in(plat::fs::ResolvePath(fileName), std::ios::binary);
  if (!in) {
    DebugPrintf("Error Loading Artset: %s\n", fileName);
    DebugPrintf("CurrentWorkingDirectory: %s\n", plat::fs::GetCurrentDirectory().c_str());
    return false;
  }
  m_Image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!Validate()) {
    DebugPrintf("CArtSet: '%s' is not a valid art set.\n", fileName);
    m_Image.clear();
    return false;
  }
  m_PixelFormat = ScreenBitDepth == 16 ? 16 : 15;
  return true;
}

void CArtSet::Reload() {
  // Chunk colours are decoded by the depth each chunk records, so a change of
  // the art pixel format needs no re-read of the file here.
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
    if (!ChunkIsReadable(bytes, size,
                         Get32(bytes, kHeaderSize + 4u * static_cast<uint32_t>(spriteCount) + 4u * c)))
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
        if (!ChunkIsReadable(bytes, size, Get32(bytes, rect + 24))) return false;
      }
    }
  }
  return true;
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
