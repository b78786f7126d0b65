/*
 * Converts between a set of lightmap textures and one archive image: a header, a directory of
 * named entries, then the texture bytes. Loading reads the file, checks each directory entry,
 * creates its texture and derives the covered box from the grid cell in the entry's name. Writing
 * encodes the textures first, lays out the directory from their sizes and replaces the file as a
 * whole. Both directions depend on the same name format and entry order.
 */
#include "render/terrain/LightmapBundle.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/diag/DebugLog.h"
#include "core/files/ByteFields.h"
#include "core/files/ChunkFile.h"
#include "core/files/FileUtils.h"
#include "platform/debug/Debug.h"
#include "platform/fs/FileSystem.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/device/TextureLoader.h"

namespace {
constexpr uint32_t kHeaderBytes = sizeof(CChunkFileHeader);
constexpr uint32_t kEntryBytes = sizeof(CChunkFileEntry);
// Lightmap textures draw two-sided, clamped, and over the painted ground.
constexpr uint32_t kLightmapFlagWord = 0x230800u;
constexpr uint32_t kLightmapBitmapFlag = 0x800u;
// Texture compression mode of the bundle's entries.
constexpr int32_t kLightmapCompression = 3;

// The decimal number at p (as atoi reads it) and where the text goes on.
int32_t NumberAt(const char* p) {
  // Parsing stops at the first character that is no digit, so "12,5" gives 12; text without a
  // number gives 0.
  return int32_t(std::strtol(p, nullptr, 10));
}
}  // namespace

void LightmapTextureDeleter::operator()(CTexture* texture) const {
  ReleaseTexture(texture);
}

// Each search starts behind the separator found before it. "2,1/4,3" gives x 2, y 1, columns 4,
// rows 3, while "2,1" keeps a 1 x 1 grid.
LightmapCell ParseLightmapName(const char* name) {
  LightmapCell cell;
  if (name == nullptr) return cell;
  cell.x = NumberAt(name);
  const char* p = std::strchr(name, ',');
  if (p == nullptr) return cell;
  cell.y = NumberAt(p + 1);
  p = std::strchr(p + 1, '/');
  if (p == nullptr) return cell;
  cell.columns = NumberAt(p + 1);
  p = std::strchr(p + 1, ',');
  if (p == nullptr) return cell;
  cell.rows = NumberAt(p + 1);
  return cell;
}

std::string MakeLightmapName(int32_t x, int32_t y, int32_t columns, int32_t rows) {
  char name[64];
  std::snprintf(name, sizeof name, "%d,%d/%d,%d", int(x), int(y), int(columns), int(rows));
  return name;
}

// Columns and rows must not be 0, as both divide. With bounds from 0 to 400 in x and 4 columns,
// cell x = 2 covers 200 to 300.
CBox GetLightmapBox(const CBox& bounds, int32_t x, int32_t y, int32_t columns, int32_t rows) {
  const float w = (bounds.max.x - bounds.min.x) / float(columns);
  const float h = (bounds.max.y - bounds.min.y) / float(rows);
  CBox box;
  box.min.Set(bounds.min.x + float(x) * w, bounds.min.y + float(y) * h, bounds.min.z);
  box.max.Set(box.min.x + w, box.min.y + h, bounds.max.z);
  return box;
}

// "maps/hill.ter" becomes "maps/hill_LT.mob"; a null name gives just the suffix.
std::string GetLightmapBundleName(const char* terrainFile) {
  std::string name = terrainFile != nullptr ? terrainFile : "";
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return name + "_LT.mob";
}

bool ReadLightmapBundle(const uint8_t* data, size_t size, const char* fileName, const CBox& bounds,
                        std::vector<CLightmap>& out) {
  if (data == nullptr || size < kHeaderBytes) return false;
  const uint32_t count = bytefields::U32(data + 4);
  // Dividing the bytes that remain, rather than multiplying count, keeps a huge count from
  // overflowing past the check.
  if (count > (size - kHeaderBytes) / kEntryBytes) return false;
  // Collected here and moved to out only at the end, so a bad entry leaves out untouched and the
  // textures made so far are released with this vector.
  std::vector<CLightmap> maps;
  int32_t columns = 1, rows = 1;
  for (uint32_t i = 0; i < count; ++i) {
    CChunkFileEntry entry;
    std::memcpy(&entry, data + kHeaderBytes + size_t(i) * kEntryBytes, kEntryBytes);
    // The name field may be filled to its last byte in the file; the string functions need a
    // terminator.
    entry.m_Name[sizeof entry.m_Name - 1] = '\0';
    // The offset is tested first, so the subtraction cannot wrap.
    if (entry.m_Offset > size || entry.m_Size > size - entry.m_Offset) return false;
    if (entry.m_Size == 0) continue;  // an empty slot
    const LightmapCell cell = ParseLightmapName(entry.m_Name);
    if (i == 0) {
      // Raised to 1 because GetLightmapBox divides by these counts. Later entries supply only
      // their x and y.
      columns = cell.columns < 1 ? 1 : cell.columns;
      rows = cell.rows < 1 ? 1 : cell.rows;
    }
    CChunkFileRef ref;
    // The reference carries the directory index, which differs from the position in maps once an
    // empty slot has been skipped.
    ref.Set(fileName != nullptr ? fileName : "", int32_t(i));
    CLightmap map;
    map.texture.reset(CreateTextureFromBytes(ref, data + entry.m_Offset, entry.m_Size, false));
    if (!map.texture || map.texture->GetBitmap() == nullptr || !map.texture->GetBitmap()->HasTexels())
      return false;
    map.texture->GetBitmap()->GetDesc().m_Flags |= kLightmapBitmapFlag;
    map.texture->SetFlagWord(map.texture->GetFlags() | kLightmapFlagWord);
    // Called after the bitmap's flag and the texture's flag word have both been changed.
    map.texture->UpdateDerivedFlags();
    map.box = entry.m_Name[0] == '\0' ? bounds : GetLightmapBox(bounds, cell.x, cell.y, columns, rows);
    maps.push_back(std::move(map));
  }
  for (CLightmap& map : maps) out.push_back(std::move(map));
  return true;
}

bool LoadLightmapBundle(const char* fileName, const CBox& bounds, std::vector<CLightmap>& out) {
  // A missing file is no damage and is not logged: WriteLightmapBundle deletes the file when there
  // are no lightmaps.
  if (fileName == nullptr || !FileExists(fileName)) return false;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(fileName, bytes)) return false;
  if (ReadLightmapBundle(bytes.data(), bytes.size(), fileName, bounds, out)) return true;
  // Without this line a damaged file leaves the terrain dark for no reason
  // anyone could see.
  DebugPrintf("CRenderablePatchGrid: lightmap file '%s' is damaged (%zu bytes); the terrain goes without its "
              "lightmaps.\n",
              fileName, bytes.size());
  return false;
}

std::vector<uint8_t> BuildLightmapBundle(const std::vector<CLightmap>& maps, int32_t columns, int32_t rows) {
  using namespace bytefields;
  const uint32_t count = uint32_t(maps.size());
  // Encoded before the directory is written, since each entry needs its image's size and offset. A
  // map without a texture keeps an empty image and still takes its entry, so later cells keep
  // their places.
  std::vector<std::vector<uint8_t>> images(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (maps[i].texture) maps[i].texture->Write(images[i], kLightmapCompression);
  }
  std::vector<uint8_t> out;
  // These two words must make up the whole CChunkFileHeader, because the offsets below start from
  // its size.
  PutU32(out, kChunkFileVersion);
  PutU32(out, count);
  uint32_t offset = kHeaderBytes + count * kEntryBytes;
  for (uint32_t i = 0; i < count; ++i) {
    CChunkFileEntry entry{};
    const int32_t cols = columns < 1 ? 1 : columns;
    // Entry 5 of a 4 x 3 grid is named "1,1/4,3". The guarded cols only keeps the division valid;
    // the name carries the counts as given.
    const std::string name = MakeLightmapName(int32_t(i) % cols, int32_t(i) / cols, columns, rows);
    // The entry starts zeroed and the last byte is never copied to, so the name stays terminated.
    std::strncpy(entry.m_Name, name.c_str(), sizeof entry.m_Name - 1);
    entry.m_Index = i;
    entry.m_Offset = offset;
    entry.m_Size = uint32_t(images[i].size());
    offset += entry.m_Size;
    PutBytes(out, &entry, sizeof entry);
  }
  for (const std::vector<uint8_t>& image : images) PutBytes(out, image.data(), image.size());
  return out;
}

bool WriteLightmapBundle(const char* fileName, const std::vector<CLightmap>& maps, int32_t columns,
                         int32_t rows) {
  if (fileName == nullptr) return false;
  if (maps.empty()) {
    // The delete's result is ignored, so having no file to delete also counts as success.
    plat::fs::DeleteFile(plat::fs::ResolvePath(fileName));
    DropCachedFile(fileName);
    return true;
  }
  plat::debug::OutputDebugString("CRenderablePatchGrid: Writing Lightmaps To File...\n");
  const std::vector<uint8_t> bundle = BuildLightmapBundle(maps, columns, rows);
  char folder[512];
  GetPathFolder(fileName, folder, sizeof folder);
  if (!plat::fs::IsDirectory(plat::fs::ResolvePath(folder))) plat::fs::CreateDirectory(folder);
  // Written whole under a temporary name and renamed: a failed or short
  // write reports the create error and leaves any earlier bundle as it was.
  return ReplaceFileContents(fileName, bundle.data(), uint32_t(bundle.size()));
}
