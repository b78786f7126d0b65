#pragma once
// A screen's 2D art: one art-set file of named sprites, each a list of
// frames cut from the bitmap chunks stored in the same file. The whole file
// image stays in memory (read in pieces or mapped copy-on-write) and its
// records are read in place by the sprites the art set hands out and owns.
// Every table, record, rectangle and chunk is checked against the image
// before it is used; a file that fails is refused as a whole.
//
// Art sets loaded as textured also cut every chunk into square tiles of
// textures and draw through the render context.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/fs/FileMapping.h"
#include "platform/fs/FileSystem.h"
#include "render/device/bitmap/QWDib.h"

class CSprite;
class CTexture;

// One square texture of a textured chunk, at its origin in the chunk.
struct ChunkTile {
  std::unique_ptr<CTexture> texture;
  int32_t x = 0;
  int32_t y = 0;
  // The texels of the tile's texture that have any alpha: left and top, and
  // right and bottom one past the last (all 0 when none has).
  int32_t shownLeft = 0, shownTop = 0, shownRight = 0, shownBottom = 0;
  ChunkTile();
  ChunkTile(ChunkTile&&) noexcept;
  ChunkTile& operator=(ChunkTile&&) noexcept;
  ~ChunkTile();
};

class CArtSet {
 public:
  // Bytes a chunked read takes when asked for 0.
  static constexpr uint32_t kDefaultPiece = 0x80000;

  CArtSet();
  // Loads the file (not textured).
  explicit CArtSet(const char* fileName);
  ~CArtSet();
  CArtSet(const CArtSet&) = delete;
  CArtSet& operator=(const CArtSet&) = delete;

  // Reads the whole file in pieces; false (and no image) for a null path, a
  // file that cannot be opened or sized, or one whose records do not check.
  bool Load(const char* fileName, bool textured);
  // Maps the file as a private copy-on-write view; the flag is not used (the
  // textured flag keeps its value). False with nothing held on failure.
  bool MemoryMap(const char* fileName, bool textured);
  // Re-reads (or re-maps) the file when the screen's 16-bit pixel format is
  // not the one the image was prepared for; sprites are moved onto the new
  // image and keep their frames.
  void Reload();

  // A chunked read: open, then pieces of the given size (0: 512 KB) until
  // GetProgress answers -1.
  bool OpenFile(const char* fileName, bool textured);
  void ReadChunk(uint32_t size);
  // 100 when opened, the remaining percentage while reading, -1 when
  // complete, -2 for an art set never loaded.
  int32_t GetProgress() const { return m_Progress; }

  // A sprite on the first record of that name (letter case ignored), owned
  // by the art set; null without an image or such a sprite.
  CSprite* CreateSprite(const char* name);
  // A sprite on a random record, never the record drawn last by any art set
  // when there is a choice; null without an image or sprites.
  CSprite* CreateRandomSprite();

  // Cuts every chunk into tiles and gives them device textures, once per
  // image; nothing for an art set that is not textured.
  void PrepareTextures();
  // Releases the file, the mapping and the chunk textures.
  void Close();
  // The position of a chunk offset in the chunk table; 0 when absent.
  uint32_t FindChunkIndex(uint32_t chunkOffset) const;

  bool HasImage() const { return m_Image != nullptr; }
  const uint8_t* GetImage() const { return m_Image; }
  size_t GetImageSize() const { return m_Image != nullptr ? m_FileSize : 0; }
  bool IsTextured() const { return m_Textured != 0; }
  bool IsMapped() const { return m_Mapping.Data() != nullptr; }
  int GetPixelFormat() const { return m_PixelFormat; }
  const std::string& GetFileName() const { return m_FileName; }
  // The bitmap of the chunk at that file offset; null for an offset that is
  // not a chunk of the image.
  QWDib* GetChunkBitmap(uint32_t chunkOffset) const;
  // The tiles of chunk-table entry i (textured art sets, once prepared).
  const std::vector<ChunkTile>* GetChunkTiles(uint32_t index) const;

  uint8_t m_UsesTextureFonts = 0;  // drawn with texture fonts inside a 3D scene
  uint8_t m_Textured = 0;          // sprites are drawn as textured quads

 private:
  void BuildChunkTextures();
  void ReleaseTextures();
  // Checks the records of the current image and makes its chunk bitmaps;
  // false (nothing made) when the image does not check.
  bool CheckImage();
  bool AddChunk(uint32_t chunkOffset, std::vector<std::pair<uint32_t, QWBitmapHandle>>& chunks) const;
  void DropImage();
  void RebindSprites();
  bool IsSpriteRecord(uint32_t offset) const;
  void ReportLoadError(const char* fileName) const;

  uint8_t* m_Image = nullptr;            // the heap copy or the mapped view
  std::unique_ptr<uint8_t[]> m_HeapImage;
  plat::fs::FileMapping m_Mapping;
  plat::fs::File m_File;                 // open while a chunked read runs
  uint64_t m_FileSize = 0;
  uint64_t m_BytesRead = 0;
  int32_t m_Progress = -2;
  std::string m_FileName;
  // What the last check of an image found wrong; null when it passed.
  const char* m_Problem = nullptr;
  int m_PixelFormat = 15;
  // Sorted by offset; released before the image they point into.
  std::vector<std::pair<uint32_t, QWBitmapHandle>> m_Chunks;
  std::vector<std::vector<ChunkTile>> m_Tiles;
  std::vector<std::unique_ptr<CSprite>> m_Sprites;
};

// The 16-bit pixel format (15 or 16) art is prepared for: that of the screen.
int ArtPixelFormat();
