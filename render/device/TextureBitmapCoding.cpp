// The bitmap block of the texture file and the codings of its data: raw
// texels, JPEG with an alpha plane, palette runs and LZO, and the
// conversion to DXT3 blocks through the device's image surfaces.

#include <lzo/lzo1x.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/files/ByteFields.h"
#include "core/files/ChunkFile.h"
#include "platform/debug/Debug.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/SurfaceLoader.h"
#include "render/device/ColourQuantiser.h"
#include "render/device/TextureBitmap.h"
#include "render/device/TextureJpeg.h"

namespace {

using bytefields::Cursor;

// Upper bound for the count word of a block's palette, tested before the palette is resized, so
// that a damaged count cannot ask for a huge buffer.
constexpr uint32_t kMaxPaletteEntries = 256;
// Coded data never expands beyond this many texel bytes per byte (long LZO
// matches and runs of palette codes reach a few hundred); a block claiming
// more is damaged, and must not make the reader allocate gigabytes.
constexpr uint64_t kMaxExpansion = 1024;
constexpr uint64_t kExpansionSlack = 1u << 20;
// Writer and reader share this limit: WritePaletteRunData asks the quantiser for at most this many
// colours, and ReadPaletteRunData refuses a larger count. Raising it makes files that readers
// built with the old limit reject.
constexpr uint16_t kPaletteRunMaxColours = 255;

// One line naming the file (when known) and what was wrong with its data.
void LogBadData(const CChunkFileRef* ref, const char* what) {
  std::string line = "CTexture: Unknown Texture Data Format!";
  if (ref != nullptr && !ref->GetFileName().empty()) line += " '" + ref->GetFileName() + "':";
  line += std::string(" ") + what + "\n";
  plat::debug::OutputDebugString(line.c_str());
}

// The function's static runs lzo_init once, on first use, and remembers the answer, so a failed
// start is not tried again.
bool LzoReady() {
  static const bool ready = lzo_init() == LZO_E_OK;
  return ready;
}

// The order must match the reads in ReadBlock, and the 13 words of 4 bytes make up the 52 of
// kBitmapDescBytes. The logs are signed, so a log of -1 is stored as 0xFFFFFFFF.
void PutDesc(std::vector<uint8_t>& out, const TextureBitmapDesc& d) {
  for (uint32_t w : {d.m_Width, d.m_Height, d.m_BytesPerTexel, d.m_RedMask, d.m_GreenMask, d.m_BlueMask,
                     d.m_AlphaMask, d.m_Flags, uint32_t(d.m_Log2Width), uint32_t(d.m_Log2Height),
                     d.m_LevelCount, d.m_Level0Size, d.m_TotalSize}) {
    bytefields::PutU32(out, w);
  }
}

// Level offsets read from a file are used only when each level lies inside
// the total.
bool OffsetsInside(const std::vector<uint32_t>& offsets, const CTextureBitmap& bitmap) {
  const TextureBitmapDesc& d = bitmap.GetDesc();
  for (uint32_t i = 0; i < offsets.size(); ++i) {
    // The sum is made in 64 bits, since an offset near 4 GB would wrap in 32 bits and seem to lie
    // inside. An empty list passes, which is why callers also test the cursor after ReadOffsets.
    if (uint64_t(offsets[i]) + bitmap.GetLevelSize(i) > d.m_TotalSize) return false;
  }
  return true;
}

// Reads a run of count words, used for offsets, stream positions and code sizes alike. The space
// is checked before the resize; when it is too small the answer is empty, so callers must test the
// cursor before they index the result.
std::vector<uint32_t> ReadOffsets(Cursor& in, uint32_t count) {
  std::vector<uint32_t> offsets;
  if (!in.Has(size_t(count) * 4)) {
    in.Skip(size_t(count) * 4);
    return offsets;
  }
  offsets.resize(count);
  for (uint32_t& o : offsets) o = in.U32();
  return offsets;
}

}  // namespace

// Packs the levels one after another by the sizes of the current description, so the description
// has to be changed first. Level sizes of 256, 64 and 16 bytes give the offsets 0, 256 and 320.
void CTextureBitmap::RebuildOffsets() {
  m_LevelOffsets.resize(m_Desc.m_LevelCount);
  uint32_t at = 0;
  for (uint32_t i = 0; i < m_Desc.m_LevelCount; ++i) {
    m_LevelOffsets[i] = at;
    at += GetLevelSize(i);
  }
}

// Makes level 1 the new level 0, in the description only; texels and offsets are left to the
// caller. For 64 x 32 texels of 4 bytes with 4 levels (8192 + 2048 + 512 + 128 = 10880 bytes) it
// leaves 32 x 16, 3 levels, a level 0 of 2048 bytes and a total of 2688.
void CTextureBitmap::DropFirstLevelFromDesc() {
  TextureBitmapDesc& d = m_Desc;
  const uint32_t oldLevel0 = d.m_Level0Size;
  d.m_Width /= 2;
  d.m_Height /= 2;
  d.m_Log2Width -= 1;
  d.m_Log2Height -= 1;
  d.m_LevelCount -= 1;
  d.m_Level0Size = d.m_Width * d.m_Height * d.m_BytesPerTexel;
  d.m_TotalSize -= oldLevel0;
}

// Falls back to raw where the asked coding cannot hold the texels: the JPEG and palette run
// writers treat the texels as 4-byte words. A palettised bitmap with 1 byte per texel is thus
// stored raw even when JPEG is asked for.
uint16_t CTextureBitmap::ChooseCode(int32_t kind) const {
  if (m_Texels.empty()) return kCompressionRaw;
  switch (kind) {
    case kCompressJpeg:
      return m_Desc.m_BytesPerTexel == 4 ? kCompressionJpeg : kCompressionRaw;
    case kCompressPaletteRuns:
      return m_Desc.m_BytesPerTexel == 4 ? kCompressionPaletteRuns : kCompressionRaw;
    case kCompressLzo:
      return kCompressionLzo;
    default:
      return kCompressionRaw;
  }
}

void CTextureBitmap::WriteBlock(std::vector<uint8_t>& out, int32_t kind) const {
  const uint16_t code = ChooseCode(kind);
  // The key is computed from the present contents and not taken from m_Key, which may date from
  // before a change.
  bytefields::PutU32(out, ComputeKey());
  bytefields::PutU32(out, 0);
  // The length is known only at the end, so a zero holds its place. Its index is kept and not a
  // pointer, because the vector may move its buffer as it grows.
  const size_t lengthAt = out.size();
  bytefields::PutU32(out, 0);
  bytefields::PutU16(out, 1);
  bytefields::PutU16(out, code);
  // The flag below goes into a copy, so writing leaves the bitmap's own flags as they are.
  TextureBitmapDesc desc = m_Desc;
  // A bitmap without texels says so, so that its block needs no data.
  if (m_Texels.empty()) desc.m_Flags |= kBitmapNoTexels;
  PutDesc(out, desc);
  // The palette stands between the description and the coded texels; Decode, not ReadBlock, takes
  // it from there.
  if ((desc.m_Flags & kBitmapPalette) != 0) {
    bytefields::PutU32(out, uint32_t(m_Palette.size()));
    for (uint32_t c : m_Palette) bytefields::PutU32(out, c);
  }
  switch (code) {
    case kCompressionJpeg:
      WriteJpegData(out);
      break;
    case kCompressionPaletteRuns:
      WritePaletteRunData(out);
      break;
    case kCompressionLzo:
      WriteLzoData(out);
      break;
    default:
      WriteRawData(out);
      break;
  }
  // Counts what follows the length word itself. A bitmap with no texels, no palette and one level
  // gives 2 + 2 + 52 + 4 = 60 bytes: block type, code, description and one zero offset.
  const uint32_t length = uint32_t(out.size() - lengthAt - 4);
  std::memcpy(out.data() + lengthAt, &length, 4);
}

size_t CTextureBitmap::ReadBlock(const CChunkFileRef* ref, const uint8_t* data, size_t size, size_t position,
                                 bool dropLargestLevel, bool decode) {
  Cursor in(data, size, position);
  const uint32_t key = in.U32();
  m_Reserved = 0;
  in.U32();
  const uint32_t length = in.U32();
  // The old contents go before the first test, so that no way out leaves earlier texels beside a
  // new or empty description.
  ClearTexels();
  m_Palette.clear();
  m_OpaqueBounds = TextureOpaqueBounds{};
  if (!in.Ok() || length > in.Left()) {
    LogBadData(ref, "the bitmap block runs past the end of the file");
    m_Desc = TextureBitmapDesc{};
    m_Desc.m_Flags = kBitmapNoTexels;
    return 0;
  }
  // From here the end of the block is known and lies inside the data, so the later failures still
  // answer it and the caller can find what comes after a damaged block.
  const size_t end = in.Position() + length;
  m_Key = key;
  m_BlockType = in.U16();
  m_Compression = in.U16();
  TextureBitmapDesc d;
  if (m_BlockType == 1 && in.Has(kBitmapDescBytes)) {
    d.m_Width = in.U32();
    d.m_Height = in.U32();
    d.m_BytesPerTexel = in.U32();
    d.m_RedMask = in.U32();
    d.m_GreenMask = in.U32();
    d.m_BlueMask = in.U32();
    d.m_AlphaMask = in.U32();
    d.m_Flags = in.U32();
    d.m_Log2Width = in.I32();
    d.m_Log2Height = in.I32();
    d.m_LevelCount = in.U32();
    d.m_Level0Size = in.U32();
    d.m_TotalSize = in.U32();
  }
  // The cursor spans all the data, not just this block, so a length word too small for the
  // description does not stop the reads above. Comparing the position with the end catches that
  // case.
  if (!in.Ok() || in.Position() > end || m_BlockType != 1 || !IsDescriptionConsistent(d)) {
    LogBadData(ref, "the bitmap description is damaged");
    m_Desc = TextureBitmapDesc{};
    m_Desc.m_Flags = kBitmapNoTexels;
    return end;
  }
  m_Desc = d;
  // A read without decoding keeps the sizes and masks but marks the texels as absent. A later
  // successful Decode takes the mark away.
  if (!decode || (d.m_Flags & kBitmapNoTexels) != 0) {
    m_Desc.m_Flags |= kBitmapNoTexels;
    return end;
  }
  // A decoder can fail after filling part of the buffer, so the partial texels are thrown away
  // here.
  if (!Decode(ref, data, in.Position(), end, dropLargestLevel)) {
    ClearTexels();
    m_Desc.m_Flags |= kBitmapNoTexels;
  }
  return end;
}

// Needs m_Desc, m_Compression and m_BlockType to be set, as ReadBlock does. The order is fixed:
// the palette comes first in the data, the size test precedes the allocations in the readers, and
// the alpha fill comes before the opaque bounds are found.
bool CTextureBitmap::Decode(const CChunkFileRef* ref, const uint8_t* data, size_t dataPosition,
                            size_t dataEnd, bool dropLargestLevel) {
  Cursor in(data, dataEnd, dataPosition);
  m_Palette.clear();
  if ((m_Desc.m_Flags & kBitmapPalette) != 0) {
    const uint32_t count = in.U32();
    if (!in.Ok() || count > kMaxPaletteEntries || !in.Has(size_t(count) * 4)) {
      LogBadData(ref, "the palette is damaged");
      return false;
    }
    m_Palette.resize(count);
    for (uint32_t& c : m_Palette) c = in.U32();
  }
  // Raw data is left out because ReadRawData demands every byte of the total anyway. For 100 coded
  // bytes the limit is 100 x 1024 + 1048576 = 1150976 texel bytes; the slack keeps small, well
  // packed images from being refused.
  if (m_Compression != kCompressionRaw &&
      m_Desc.m_TotalSize > kMaxExpansion * (dataEnd - in.Position()) + kExpansionSlack) {
    LogBadData(ref, "the coded texels are too few for the size");
    return false;
  }
  bool ok;
  switch (m_Compression) {
    case kCompressionRaw:
      ok = ReadRawData(data, in.Position(), dataEnd, dropLargestLevel);
      break;
    case kCompressionJpegAbsolute:
    case kCompressionJpeg:
      ok = ReadJpegData(ref, data, in.Position(), dataEnd, dropLargestLevel,
                        m_Compression == kCompressionJpegAbsolute);
      break;
    case kCompressionPaletteRuns:
      ok = ReadPaletteRunData(data, in.Position(), dataEnd);
      break;
    case kCompressionLzo:
      ok = ReadLzoData(data, in.Position(), dataEnd, dropLargestLevel);
      break;
    default:
      plat::debug::OutputDebugString("CTexture: Unknown Texture Compression Format!\n");
      return false;
  }
  if (!ok) {
    LogBadData(ref, "the coded texels do not decode");
    return false;
  }
  m_Desc.m_Flags &= ~uint32_t(kBitmapNoTexels);
  // When the flags record no transparency, the alpha bits are set to full whatever the data held:
  // with the mask 0xFF000000, 0x00123456 becomes 0xFF123456. JPEG data depends on this, as
  // ReadJpegData leaves alpha at 0 when there is no alpha plane.
  if (m_BlockType == 1 && !HasAlpha() && m_Desc.m_AlphaMask != 0 && m_Desc.m_BytesPerTexel == 4) {
    for (size_t i = 0; i + 4 <= m_Desc.m_TotalSize; i += 4) {
      uint8_t* t = m_Texels.data() + i;
      WriteTexelWord(t, 4, ReadTexelWord(t, 4) | m_Desc.m_AlphaMask);
    }
  }
  FindOpaqueBounds();
  return true;
}

// --- raw

void CTextureBitmap::WriteRawData(std::vector<uint8_t>& out) const {
  // One word is written per level even when offsets are lacking, because the reader takes its
  // count from the description.
  for (uint32_t i = 0; i < m_Desc.m_LevelCount; ++i) {
    bytefields::PutU32(out, i < m_LevelOffsets.size() ? m_LevelOffsets[i] : 0);
  }
  if (!m_Texels.empty()) bytefields::PutBytes(out, m_Texels.data(), m_Desc.m_TotalSize);
}

bool CTextureBitmap::ReadRawData(const uint8_t* data, size_t position, size_t end, bool drop) {
  Cursor in(data, end, position);
  std::vector<uint32_t> offsets = ReadOffsets(in, m_Desc.m_LevelCount);
  // The full total must be present even if the largest level is to be dropped, since the file's
  // offsets were checked against it.
  if (!in.Ok() || !OffsetsInside(offsets, *this) || !in.Has(m_Desc.m_TotalSize)) return false;
  const uint8_t* texels = in.Here();
  // Dropping needs at least 4 levels, so 3 or more remain.
  if (drop && m_Desc.m_LevelCount > 3) {
    const std::vector<uint32_t> old = offsets;
    DropFirstLevelFromDesc();
    RebuildOffsets();
    m_Texels.assign(size_t(m_Desc.m_TotalSize) + 3, 0);
    for (uint32_t i = 0; i < m_Desc.m_LevelCount; ++i) {
      // The file numbers its levels from the undropped chain, so new level i is old level i + 1.
      // With file offsets 0, 8192, 10240 and 10752, the new level 0 is copied from 8192 to 0.
      std::memcpy(m_Texels.data() + m_LevelOffsets[i], texels + old[i + 1], GetLevelSize(i));
    }
    return true;
  }
  m_Texels.assign(size_t(m_Desc.m_TotalSize) + 3, 0);
  std::memcpy(m_Texels.data(), texels, m_Desc.m_TotalSize);
  // Without a drop the buffer is copied whole, so the file's own offsets stay valid, even if its
  // levels are not tightly packed.
  m_LevelOffsets = std::move(offsets);
  return true;
}

// --- JPEG

void CTextureBitmap::WriteJpegData(std::vector<uint8_t>& out) const {
  const TextureBitmapDesc& d = m_Desc;
  if (m_Texels.empty()) return;
  for (uint32_t i = 0; i < d.m_LevelCount; ++i) bytefields::PutU32(out, m_LevelOffsets[i]);
  // The texels of all levels are split as one run, which relies on ChooseCode letting only 4-byte
  // texels through. With shifts 16, 8, 0 and 24, the texel 0x80FF4020 gives the colour FF 40 20
  // and the alpha 80.
  const size_t pixels = d.m_TotalSize / 4;
  std::vector<uint8_t> rgb(pixels * 3);
  std::vector<uint8_t> alphas(pixels);
  const uint32_t rs = ChannelShift(d.m_RedMask), gs = ChannelShift(d.m_GreenMask),
                 bs = ChannelShift(d.m_BlueMask);
  const uint32_t as = ChannelShift(d.m_AlphaMask);
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t t = ReadTexelWord(m_Texels.data() + i * 4, 4);
    rgb[i * 3] = uint8_t(t >> rs);
    rgb[i * 3 + 1] = uint8_t(t >> gs);
    rgb[i * 3 + 2] = uint8_t(t >> bs);
    alphas[i] = uint8_t(t >> as);
  }
  // JPEG carries no alpha, so it goes into a plane of its own ahead of the streams. The reader
  // decides by the same flags whether a plane is there, so flags and data must agree.
  if (HasAlpha()) WriteAlphaPlane(alphas.data(), pixels, out);
  std::vector<uint8_t> streams;
  std::vector<uint32_t> positions(d.m_LevelCount);
  for (uint32_t i = 0; i < d.m_LevelCount; ++i) {
    // Positions count from the first stream byte and stand before the streams in the file, so the
    // streams are gathered in a side buffer first.
    positions[i] = uint32_t(streams.size());
    // Turns a byte offset among 4-byte texels into one among 3-byte colours: 1024 / 4 x 3 = 768.
    JpegCompressToMemory(rgb.data() + size_t(m_LevelOffsets[i] / 4) * 3, GetLevelWidth(i), GetLevelHeight(i),
                         streams, "texture_jpg_data");
  }
  for (uint32_t p : positions) bytefields::PutU32(out, p);
  bytefields::PutBytes(out, streams.data(), streams.size());
}

bool CTextureBitmap::ReadJpegData(const CChunkFileRef* ref, const uint8_t* data, size_t position, size_t end,
                                  bool drop, bool absolute) {
  Cursor in(data, end, position);
  const uint32_t levels = m_Desc.m_LevelCount;
  std::vector<uint32_t> offsets = ReadOffsets(in, levels);
  if (!in.Ok() || !OffsetsInside(offsets, *this)) return false;
  // Taken before any drop, because the alpha plane in the file covers every level.
  const size_t fullPixels = m_Desc.m_TotalSize / 4;
  std::vector<uint8_t> alphas;
  size_t alphaSize = 0;
  if (HasAlpha()) {
    alphaSize = ReadAlphaPlane(data, in.Position(), end, alphas, fullPixels);
    if (alphaSize == 0) return false;
    in.Skip(alphaSize);
  }
  std::vector<uint32_t> positions = ReadOffsets(in, levels);
  if (!in.Ok()) return false;
  // Positions of the old layout are file positions: in the bytes of a chunk
  // they count from the chunk's start.
  const size_t chunkOffset = absolute && ref != nullptr ? ref->GetOffset() : 0;
  const size_t streamBase = in.Position();

  const bool dropping = drop && levels > 3;
  const uint32_t first = dropping ? 1 : 0;
  // Must also be read before the drop, after which level 0 means the next smaller one.
  const uint32_t level0Pixels = GetLevelSize(0) / 4;
  const uint32_t bytes = m_Desc.m_BytesPerTexel;
  if (dropping) {
    DropFirstLevelFromDesc();
    RebuildOffsets();
  } else {
    m_LevelOffsets = offsets;
  }
  const size_t pixels = m_Desc.m_TotalSize / 4;
  m_Texels.assign(size_t(m_Desc.m_TotalSize) + 3, 0);
  // Only 32-bit texels can take the decoded colours; anything else stays
  // zero-filled.
  if (bytes != 4) return true;
  std::vector<uint8_t> rgb(pixels * 3, 0);
  for (uint32_t i = first; i < levels; ++i) {
    const uint32_t level = i - first;
    // A file position becomes a position in these bytes by taking off the chunk's start: 5600 in a
    // chunk at 5000 gives 600. The minimum keeps the subtraction from wrapping for a position
    // before the chunk, which the next line skips.
    const size_t start = absolute ? size_t(positions[i]) - std::min<size_t>(chunkOffset, positions[i])
                                  : streamBase + positions[i];
    if (absolute && positions[i] < chunkOffset) continue;
    // A level whose stream lies outside the block, or fails to decode below, is left black and
    // does not fail the whole bitmap.
    if (start < position || start >= end) continue;
    uint8_t* target = rgb.data() + size_t(m_LevelOffsets[level] / 4) * 3;
    std::vector<uint8_t> decoded(size_t(GetLevelWidth(level)) * GetLevelHeight(level) * 3);
    // Makes sure the decoded colours fit the level's share of the buffer before they are copied.
    if (decoded.size() / 3 * 4 > GetLevelSize(level)) continue;
    // A level of no texels (a bitmap 0 wide) has nothing to copy, and its
    // empty buffers may be null, which memcpy must not be given.
    if (decoded.empty()) continue;
    // Stream lengths are not stored, so the decoder is given everything up to the end of the
    // block.
    if (JpegDecompressFromMemory(data + start, end - start, decoded.data(), GetLevelWidth(level),
                                 GetLevelHeight(level))) {
      std::memcpy(target, decoded.data(), decoded.size());
    }
  }
  const uint32_t rs = ChannelShift(m_Desc.m_RedMask), gs = ChannelShift(m_Desc.m_GreenMask);
  const uint32_t bs = ChannelShift(m_Desc.m_BlueMask), as = ChannelShift(m_Desc.m_AlphaMask);
  // After a drop the alphas of the old level 0 still lead the plane. If that level was 64 x 32,
  // the first remaining texel takes alpha 2048.
  const size_t alphaSkip = dropping ? level0Pixels : 0;
  for (size_t i = 0; i < pixels; ++i) {
    uint32_t t = uint32_t(rgb[i * 3]) << rs | uint32_t(rgb[i * 3 + 1]) << gs | uint32_t(rgb[i * 3 + 2]) << bs;
    if (!alphas.empty() && alphaSkip + i < alphas.size()) t |= uint32_t(alphas[alphaSkip + i]) << as;
    WriteTexelWord(m_Texels.data() + i * 4, 4, t);
  }
  return true;
}

// --- palette runs

void CTextureBitmap::WritePaletteRunData(std::vector<uint8_t>& out) const {
  const TextureBitmapDesc& d = m_Desc;
  for (uint32_t i = 0; i < d.m_LevelCount; ++i) bytefields::PutU32(out, m_LevelOffsets[i]);
  const size_t pixels = d.m_TotalSize / 4;
  std::vector<uint32_t> texels(pixels);
  if (pixels != 0) std::memcpy(texels.data(), m_Texels.data(), pixels * 4);
  // One palette serves all levels, so the colours are chosen from the whole mip chain at once.
  const std::vector<uint32_t> palette = QuantiseColours(texels.data(), pixels, kPaletteRunMaxColours);
  bytefields::PutU16(out, uint16_t(palette.size()));
  for (uint32_t c : palette) bytefields::PutU32(out, c);
  std::vector<std::vector<uint8_t>> codes(d.m_LevelCount);
  for (uint32_t i = 0; i < d.m_LevelCount; ++i) {
    codes[i].reserve(size_t(GetLevelSize(i)) * 2);
    PaletteRunEncode(texels.data() + m_LevelOffsets[i] / 4, GetLevelSize(i) / 4, palette.data(),
                     uint32_t(palette.size()), codes[i]);
  }
  // The code sizes come before the codes, so the reader can step from one level to the next.
  for (const auto& c : codes) bytefields::PutU32(out, uint32_t(c.size()));
  for (const auto& c : codes) bytefields::PutBytes(out, c.data(), c.size());
}

// Takes no drop request: this coding keeps its largest level even when the caller of Decode asks
// to leave it out.
bool CTextureBitmap::ReadPaletteRunData(const uint8_t* data, size_t position, size_t end) {
  Cursor in(data, end, position);
  const uint32_t levels = m_Desc.m_LevelCount;
  std::vector<uint32_t> offsets = ReadOffsets(in, levels);
  const uint16_t count = in.U16();
  if (!in.Ok() || count > kPaletteRunMaxColours || !in.Has(size_t(count) * 4)) return false;
  std::vector<uint32_t> palette(count);
  for (uint32_t& c : palette) c = in.U32();
  std::vector<uint32_t> sizes = ReadOffsets(in, levels);
  if (!in.Ok() || !OffsetsInside(offsets, *this) || m_Desc.m_BytesPerTexel != 4) return false;
  m_Texels.assign(size_t(m_Desc.m_TotalSize) + 3, 0);
  m_LevelOffsets = offsets;
  for (uint32_t i = 0; i < levels; ++i) {
    if (!in.Has(sizes[i])) return false;
    const size_t texelCount = GetLevelSize(i) / 4;
    std::vector<uint32_t> level(texelCount, 0);
    if (!PaletteRunDecode(in.Here(), sizes[i], level.data(), texelCount, palette.data(), count)) return false;
    if (texelCount != 0) std::memcpy(m_Texels.data() + m_LevelOffsets[i], level.data(), texelCount * 4);
    in.Skip(sizes[i]);
  }
  return true;
}

// --- LZO

void CTextureBitmap::WriteLzoData(std::vector<uint8_t>& out) const {
  const TextureBitmapDesc& d = m_Desc;
  if (!LzoReady()) return;
  std::vector<uint8_t> work(LZO1X_1_MEM_COMPRESS);
  std::vector<uint8_t> packed;
  // Only the end of each stream is stored, as it is also the start of the next: streams of 500 and
  // 140 bytes give 500 and 640. Texel offsets are not written; the reader makes them anew.
  std::vector<uint32_t> ends(d.m_LevelCount);
  for (uint32_t i = 0; i < d.m_LevelCount; ++i) {
    const uint32_t size = GetLevelSize(i);
    const size_t at = packed.size();
    // LZO can enlarge data it cannot pack, so room for the worst case is made first and cut back
    // to the written size after: 256 bytes get 339.
    packed.resize(at + size + size / 16 + 64 + 3);
    std::fill(work.begin(), work.end(), 0);
    lzo_uint written = 0;
    lzo1x_1_compress(m_Texels.data() + m_LevelOffsets[i], size, packed.data() + at, &written, work.data());
    packed.resize(at + written);
    ends[i] = uint32_t(packed.size());
  }
  for (uint32_t e : ends) bytefields::PutU32(out, e);
  bytefields::PutBytes(out, packed.data(), packed.size());
}

bool CTextureBitmap::ReadLzoData(const uint8_t* data, size_t position, size_t end, bool drop) {
  if (!LzoReady()) return false;
  Cursor in(data, end, position);
  const uint32_t levels = m_Desc.m_LevelCount;
  std::vector<uint32_t> ends = ReadOffsets(in, levels);
  if (!in.Ok()) return false;
  const uint8_t* streams = in.Here();
  const size_t available = in.Left();
  uint32_t first = 0;
  if (drop && levels > 3) {
    DropFirstLevelFromDesc();
    first = 1;
  }
  m_Texels.assign(size_t(m_Desc.m_TotalSize) + 3, 0);
  m_LevelOffsets.assign(m_Desc.m_LevelCount, 0);
  size_t decoded = 0;
  for (uint32_t i = first; i < levels; ++i) {
    const uint32_t level = i - first;
    // The ends keep the file's numbering after a drop, so the first level read starts where the
    // dropped stream ends, and that stream is never unpacked.
    const uint32_t begin = i == 0 ? 0 : ends[i - 1];
    if (ends[i] < begin || ends[i] > available) return false;
    m_LevelOffsets[level] = uint32_t(decoded);
    // Goes in as the room for this level and comes back as the bytes produced, which is what moves
    // the next level's offset on.
    lzo_uint size = GetLevelSize(level);
    if (decoded + size > m_Desc.m_TotalSize) return false;
    const int result =
        lzo1x_decompress_safe(streams + begin, ends[i] - begin, m_Texels.data() + decoded, &size, nullptr);
    if (result != LZO_E_OK) return false;
    decoded += size;
  }
  return true;
}

// --- DXT3

bool ConvertToDXT3(plat::gfx::Device* device, CTextureBitmap* bitmap) {
  using namespace plat::gfx;
  if (device == nullptr) {
    plat::debug::OutputDebugString("ConvertToDXT3: Error - NULL Device!\n");
    return false;
  }
  if (bitmap == nullptr || !bitmap->HasTexels() || (bitmap->GetFlags() & kBitmapDxt3) != 0) return false;
  // The surfaces are loaded below as A8R8G8B8 with rows of w * 4 bytes, so the texels must have
  // that form first. The change stays even if no level can be converted afterwards.
  bitmap->ConvertToStandardArgb();
  TextureBitmapDesc& d = bitmap->m_Desc;
  std::vector<uint8_t> blocks;
  std::vector<uint32_t> offsets;
  for (uint32_t i = 0; i < d.m_LevelCount; ++i) {
    const uint32_t w = bitmap->GetLevelWidth(i), h = bitmap->GetLevelHeight(i);
    // A DXT3 block covers 4 x 4 texels, so the chain ends at the first smaller level: 16 x 16
    // keeps its levels of 16, 8 and 4.
    if (w < 4 || h < 4) break;
    Surface* surface = nullptr;
    if (Failed(device->CreateImageSurface(w, h, Format::DXT3, &surface)) || surface == nullptr) break;
    Rect whole{0, 0, int32_t(w), int32_t(h)};
    bool ok = !Failed(LoadSurfaceFromMemory(surface, nullptr, &whole, bitmap->GetLevelData(i),
                                            Format::A8R8G8B8, w * 4, nullptr, &whole, kFilterDefault, 0));
    LockedRect locked;
    if (ok) ok = !Failed(surface->LockRect(&locked, nullptr, kLockReadOnly | kLockNoSysLock));
    if (ok) {
      offsets.push_back(uint32_t(blocks.size()));
      // Each block takes 16 bytes, so a level 64 wide has 16 blocks or 256 bytes in a row. Rows
      // are copied singly because the surface's pitch may be larger than that.
      const size_t rowBytes = size_t(w / 4) * 16;
      for (uint32_t y = 0; y < h / 4; ++y) {
        const auto* row = static_cast<const uint8_t*>(locked.bits) + size_t(locked.pitch) * y;
        blocks.insert(blocks.end(), row, row + rowBytes);
      }
      surface->UnlockRect();
    }
    surface->Release();
    // A failed level ends the loop but keeps the levels before it, which form a shorter, complete
    // chain.
    if (!ok) break;
  }
  if (offsets.empty()) return false;
  d.m_LevelCount = uint32_t(offsets.size());
  // 16 bytes for 16 texels make one byte per texel, so width x height is still the size of level
  // 0.
  d.m_BytesPerTexel = 1;
  d.m_RedMask = d.m_GreenMask = d.m_BlueMask = d.m_AlphaMask = 0;
  d.m_Flags = (d.m_Flags & ~uint32_t(kBitmapStandardArgb)) | kBitmapDxt3;
  d.m_Level0Size = d.m_Width * d.m_Height;
  d.m_TotalSize = uint32_t(blocks.size());
  // Comes last, since the level count and total above are read from the two vectors before they
  // are moved away.
  bitmap->SetTexels(std::move(blocks), std::move(offsets));
  return true;
}
