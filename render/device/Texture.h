#pragma once
// The one texture object of every drawing subsystem: a name, flag words, an
// optional key track, a main bitmap and optionally a cube map of six face
// bitmaps. Bitmaps read from texture files are shared through the bitmap
// database. Textures are read from and written to the native texture file
// (a whole file or a chunk of an archive), made from Targa and Windows
// bitmap files, or from pixels in memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/files/ChunkFile.h"

class CTextureBitmap;
class CCubemap;
class CKeyTrack;

enum TextureFlags : uint32_t {
  kTextureRequestMask = 0x5ff,  // creation requests passed to the bitmap; cleared once made
  kTextureTwoSided = 0x800,
  kTextureFromTarga = 0x8000,
  kTextureClampU = 0x10000,
  kTextureClampV = 0x20000,
  kTextureMirrorU = 0x40000,
  kTextureMirrorV = 0x80000,
  kTextureBlendModeMask = 0x300001,
  kTextureFromBitmapFile = 0x400000,
};

enum TextureRenderWord : uint32_t {
  kRenderAlphaRefMask = 0xFF,
  kRenderClassMask = 0x700,
  kRenderHasAlpha = 0x100000,
  kRenderBlend = 0x200000,
  kRenderClass3 = 0x400000,
  kRenderDepthWrite = 0x800000,
  kRenderEnvironment = 0x1000000,
};

inline constexpr uint16_t kTextureFileVersion = 4103;
inline constexpr size_t kTextureNameBytes = 68;

class CTexture {
 public:
  CTexture();
  ~CTexture();
  CTexture(const CTexture&) = delete;
  CTexture& operator=(const CTexture&) = delete;

  // Loads (or reloads) the pixels: Targa and bitmap-file textures from their
  // image, others from the texture file of the reference (or of the
  // texture's own reference when none is given).
  bool LoadFromFile(const CChunkFileRef* ref, bool decode);
  // Reads the image of a texture file (a whole file or a chunk).
  void ReadHeader(const CChunkFileRef* ref, const uint8_t* data, size_t size, bool dropLargestLevel,
                  bool decode);
  // Appends the current file image; kind selects the compression of every
  // bitmap block (0 none, 1 JPEG, 2 palette runs, 3 LZO).
  void Write(std::vector<uint8_t>& out, int32_t kind) const;
  bool SaveToFile(const char* path, int32_t kind) const;

  // A texture of pixels in memory (see CTextureBitmap::Init for the flag
  // requests); its bitmap is not shared.
  void Create(const void* pixels, uint32_t bytesPerTexel, uint32_t width, uint32_t height, uint32_t redMask,
              uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask, uint32_t flags, const char* name,
              bool copy);
  // An uncompressed 24 or 32-bit Targa file.
  bool LoadTarga(const CChunkFileRef* ref, uint32_t flags);
  // A 24-bit Windows bitmap file.
  bool LoadBitmapFile(const CChunkFileRef* ref, uint32_t flags);
  // Writes level 0 as an uncompressed (or colour-mapped) Targa.
  bool SaveTarga(const char* path, bool flip);

  void SetFlags(uint32_t textureClass, uint8_t alphaReference, uint8_t option, bool twoSided);
  uint32_t UpdateDerivedFlags();
  void SetEnvironmentValue(float value);

  // The colour (0xAARRGGBB) at texture coordinates, the texture's flags
  // giving the addressing; loads freed pixels first.
  uint32_t& SamplePixel(uint32_t& colour, float u, float v, int32_t level = 0);

  CTextureBitmap* GetBitmap() const { return m_Bitmap; }
  CCubemap* GetCubemap() const { return m_Cubemap.get(); }
  void ReleaseBitmaps();
  // Frees bitmaps and blocks (the object itself stays).
  void Release();

  uint16_t GetVersion() const { return m_Version; }
  const char* GetName() const { return m_Name; }
  uint32_t GetFlags() const { return m_Flags; }
  void SetFlagWord(uint32_t flags) { m_Flags = flags; }
  uint32_t GetRenderWord() const { return m_RenderWord; }
  uint32_t GetOption() const { return m_Option; }
  float GetEnvironmentValue() const { return m_EnvironmentValue; }
  // Sets the stored value alone, without the derived bit.
  void SetEnvironmentField(float value) { m_EnvironmentValue = value; }
  uint32_t GetCarriedWord1() const { return m_CarriedWord1; }
  uint32_t GetCarriedWord2() const { return m_CarriedWord2; }
  const CKeyTrack* GetExtraBlock() const { return m_ExtraBlock.get(); }
  void SetExtraBlock(std::unique_ptr<CKeyTrack> track);
  const CChunkFileRef& GetFileRef() const { return m_FileRef; }

 private:
  bool TakeReference(const CChunkFileRef* ref);
  size_t ReadBitmapBlock(CTextureBitmap*& slot, const CChunkFileRef* ref, const uint8_t* data, size_t size,
                         size_t position, bool dropLargestLevel, bool decode);
  size_t ReadDescription(const uint8_t* data, size_t size, size_t position);
  void ReadOldFormat(const CChunkFileRef* ref, const uint8_t* data, size_t size, bool dropLargestLevel,
                     bool decode);
  void SetName(const char* name);

  uint16_t m_Version = kTextureFileVersion;
  char m_Name[kTextureNameBytes];
  uint32_t m_Flags = 0;
  uint32_t m_RenderWord = 0;
  uint32_t m_CarriedWord1 = 0;
  uint32_t m_Option = 0;
  float m_EnvironmentValue = 0.0f;
  uint32_t m_CarriedWord2 = 0;
  std::unique_ptr<CKeyTrack> m_ExtraBlock;
  CChunkFileRef m_FileRef;
  CTextureBitmap* m_Bitmap = nullptr;  // counted reference
  std::unique_ptr<CCubemap> m_Cubemap;
};
