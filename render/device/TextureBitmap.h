#pragma once
// The texels of one texture image with all its mip levels in one buffer,
// described by 13 words that are also its form in the texture file. Bitmaps
// read from texture files are shared between textures through the bitmap
// database (TextureBitmapDatabase.h) and counted by the textures that hold
// them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/device/BitmapBase.h"
#include "render/device/TexelFormat.h"
#include "render/device/Texture.h"

class CChunkFileRef;
class CColourPalette;
namespace plat::gfx {
class Device;
}

enum BitmapFlags : uint32_t {
  kBitmapSquare = 0x1,
  kBitmapPowerOfTwo = 0x2,
  kBitmapAlphaZero = 0x4,     // some texel has alpha 0
  kBitmapAlphaPartial = 0x8,  // some texel has an alpha between 0 and full
  kBitmapMipLevels = 0x10,
  kBitmapColourMasks = 0x20,
  kBitmapNoTexels = 0x80,
  kBitmapStandardArgb = 0x100,
  kBitmapAlphaAllZero = 0x400,
  kBitmapKeepTexels = 0x800,
  kBitmapDxt3 = 0x1000,
  kBitmapPalette = 0x2000,
};
inline constexpr uint32_t kBitmapHasAlpha = kBitmapAlphaZero | kBitmapAlphaPartial;

// Compression codes of a bitmap block.
enum TextureCompressionCode : uint16_t {
  kCompressionRaw = 0,
  kCompressionJpegAbsolute = 4096,
  kCompressionJpeg = 4097,
  kCompressionPaletteRuns = 8192,
  kCompressionLzo = 12288,
};

// Compression kinds a writer asks for.
enum TextureCompressionKind : int32_t {
  kCompressNone = 0,
  kCompressJpeg = 1,
  kCompressPaletteRuns = 2,
  kCompressLzo = 3,
};

// Addressing of a texel lookup (the texture's flag bits): an axis with
// neither clamp nor mirror wraps.
inline constexpr uint32_t kAddressClampU = kTextureClampU;
inline constexpr uint32_t kAddressClampV = kTextureClampV;
inline constexpr uint32_t kAddressMirrorU = kTextureMirrorU;
inline constexpr uint32_t kAddressMirrorV = kTextureMirrorV;

// The description, in file order.
struct TextureBitmapDesc {
  uint32_t m_Width = 0;
  uint32_t m_Height = 0;
  uint32_t m_BytesPerTexel = 0;
  uint32_t m_RedMask = 0;
  uint32_t m_GreenMask = 0;
  uint32_t m_BlueMask = 0;
  uint32_t m_AlphaMask = 0;
  uint32_t m_Flags = 0;
  int32_t m_Log2Width = -1;
  int32_t m_Log2Height = -1;
  uint32_t m_LevelCount = 0;
  uint32_t m_Level0Size = 0;
  uint32_t m_TotalSize = 0;
};
inline constexpr uint32_t kBitmapDescBytes = 52;

// The part of an image that filtering can show: outside these texture
// coordinates (0 to 1) every bilinear sample of level 0 has alpha 0, with
// the image wrapped or clamped. The whole image when its texels are not
// known or carry no alpha, or when none of them shows.
struct TextureOpaqueBounds {
  float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
  bool IsWhole() const { return u0 <= 0.0f && v0 <= 0.0f && u1 >= 1.0f && v1 >= 1.0f; }
};

// floor(log2(value)), -1 for 0.
int32_t FloorLog2(uint32_t value);

class CTextureBitmap : public CBitmapBase {
 public:
  CTextureBitmap() = default;
  ~CTextureBitmap() override;

  // Describes the bitmap from width x height texels of the given format
  // (pixels may be null: no texels to analyse or copy). requests: 0x1 make
  // square, 0x2 make power of two, 0x10 build mip levels, 0x80 describe only,
  // 0x100 make standard ARGB. The flags word is not cleared first. The
  // pixels are always copied (the copy flag is kept for the callers' sake).
  void Init(const void* pixels, uint32_t bytesPerTexel, uint32_t width, uint32_t height, uint32_t redMask,
            uint32_t greenMask, uint32_t blueMask, uint32_t alphaMask, uint32_t requests, bool copy);

  // Converts level 0 to another format and rebuilds the mip levels.
  void ConvertFormat(uint32_t bytesPerTexel, uint32_t redMask, uint32_t greenMask, uint32_t blueMask,
                     uint32_t alphaMask);
  // ConvertFormat to standard 32-bit ARGB unless it is already.
  void ConvertToStandardArgb();

  // 0xAARRGGBB at texture coordinates of a level.
  uint32_t& GetPixelColor(uint32_t& colour, float u, float v, int32_t level, uint32_t addressing) const;
  // Texel (x, y) of level 0, or null.
  uint8_t* GetPixelPtr(int32_t x, int32_t y);

  uint8_t* GetLevelData(uint32_t level);
  const uint8_t* GetLevelData(uint32_t level) const;
  uint32_t GetLevelWidth(uint32_t level) const;
  uint32_t GetLevelHeight(uint32_t level) const;
  uint32_t GetLevelSize(uint32_t level) const;

  // Frees texels, offsets and palette unless the bitmap keeps its texels.
  void FreePixels();

  // Turns the bitmap into palette indices of a palette.
  void Palettize(const CColourPalette& palette);

  // CRC of the description, level offsets and texels; 0 without texels.
  uint32_t ComputeKey() const;

  // The level geometry is sound: sides match their logs, level count within
  // the chain, 1 to 4 bytes per texel, level 0 = width x height x bytes,
  // total = sum of the level sizes, every level inside the total.
  static bool IsDescriptionConsistent(const TextureBitmapDesc& desc);

  // Reads a bitmap block at a position of the file's bytes (data, size: the
  // whole file or chunk). Answers the position after the block, or 0 when
  // the block head does not fit (the bitmap is then left without texels).
  size_t ReadBlock(const CChunkFileRef* ref, const uint8_t* data, size_t size, size_t position,
                   bool dropLargestLevel, bool decode);
  // Appends the bitmap block in the compression the kind selects.
  void WriteBlock(std::vector<uint8_t>& out, int32_t kind) const;
  // Decodes the data of a code between dataPosition and dataEnd of the file's
  // bytes into texels. False (no texels) when they do not fit the
  // description.
  bool Decode(const CChunkFileRef* ref, const uint8_t* data, size_t dataPosition, size_t dataEnd,
              bool dropLargestLevel);

  // Reference count (the textures holding the bitmap).
  uint32_t AddRef() { return ++m_RefCount; }
  uint32_t GetRefCount() const { return m_RefCount; }
  uint32_t DropRef() { return m_RefCount != 0 ? --m_RefCount : 0; }

  const TextureBitmapDesc& GetDesc() const { return m_Desc; }
  TextureBitmapDesc& GetDesc() { return m_Desc; }
  uint32_t GetFlags() const { return m_Desc.m_Flags; }
  bool HasAlpha() const { return (m_Desc.m_Flags & kBitmapHasAlpha) != 0; }
  bool HasTexels() const { return !m_Texels.empty(); }
  // Found from level 0 when the texels are made or read, and kept when they
  // are freed.
  const TextureOpaqueBounds& GetOpaqueBounds() const { return m_OpaqueBounds; }
  uint32_t GetKey() const { return m_Key; }
  void SetKey(uint32_t key) { m_Key = key; }
  uint16_t GetCompression() const { return m_Compression; }
  void SetCompression(uint16_t code) { m_Compression = code; }
  TexelMasks GetMasks() const {
    return {m_Desc.m_RedMask, m_Desc.m_GreenMask, m_Desc.m_BlueMask, m_Desc.m_AlphaMask};
  }
  const std::vector<uint8_t>& GetTexels() const { return m_Texels; }
  const std::vector<uint32_t>& GetLevelOffsets() const { return m_LevelOffsets; }
  const std::vector<uint32_t>& GetPalette() const { return m_Palette; }
  // The palette's colours (0xAARRGGBB) of a palettised bitmap, to change in
  // place.
  std::vector<uint32_t>& EditPalette() { return m_Palette; }

  // Replaces texels and level offsets (buffers made by a conversion); the
  // texel buffer gets its spare bytes here.
  void SetTexels(std::vector<uint8_t> texels, std::vector<uint32_t> offsets);

 private:
  friend bool ConvertToDXT3(plat::gfx::Device* device, CTextureBitmap* bitmap);

  void ClearTexels();
  void FindOpaqueBounds();
  uint16_t ChooseCode(int32_t kind) const;
  void DropFirstLevelFromDesc();
  void RebuildOffsets();

  void WriteRawData(std::vector<uint8_t>& out) const;
  void WriteJpegData(std::vector<uint8_t>& out) const;
  void WritePaletteRunData(std::vector<uint8_t>& out) const;
  void WriteLzoData(std::vector<uint8_t>& out) const;
  bool ReadRawData(const uint8_t* data, size_t position, size_t end, bool drop);
  bool ReadJpegData(const CChunkFileRef* ref, const uint8_t* data, size_t position, size_t end, bool drop,
                    bool absolute);
  bool ReadPaletteRunData(const uint8_t* data, size_t position, size_t end);
  bool ReadLzoData(const uint8_t* data, size_t position, size_t end, bool drop);

  uint32_t m_Key = 0;
  uint32_t m_Reserved = 0;
  uint32_t m_RefCount = 0;
  uint16_t m_BlockType = 1;
  uint16_t m_Compression = kCompressionRaw;
  TextureBitmapDesc m_Desc;
  std::vector<uint8_t> m_Texels;  // total + 3 spare bytes, or empty
  std::vector<uint32_t> m_LevelOffsets;
  std::vector<uint32_t> m_Palette;
  TextureOpaqueBounds m_OpaqueBounds;
};

// Converts a bitmap to DXT3 blocks through the device's image surfaces;
// levels below 4 x 4 are dropped. False (nothing changed) without a device.
bool ConvertToDXT3(plat::gfx::Device* device, CTextureBitmap* bitmap);
