/*
 * Builds the sorted list of foliage colour entries and uses it to turn map pixels over a patch
 * into plants. Read fills the list from the description and Deserialize from a stored record; both
 * insert through AddEntry, which keeps the order FindEntry searches by, and both load the maps
 * through LoadMaps. PlaceInPatch works on a map the caller passes in: it looks up each pixel's
 * colour, then lets every entry it met scatter its own plants. Inserting shifts later entries, so
 * an index from FindEntry holds only until the list changes.
 */
#include "render/terrain/TerrainDecorationReader.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "core/diag/DebugLog.h"
#include "core/files/ChunkFile.h"
#include "core/files/FileUtils.h"
#include "core/ini/IniReader.h"
#include "core/math/Box.h"
#include "core/resources/ResourceTable.h"
#include "core/text/KeyValueParser.h"
#include "platform/fs/FileSystem.h"
#include "render/device/Texture.h"
#include "render/device/TextureLoader.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationRecords.h"

namespace {
constexpr uint8_t kReaderVersion = 1;
// More foliage types than this are not a description this program reads.
constexpr int32_t kMaxTypes = 255;
constexpr uint32_t kMaxStoredTypes = 4096;

// With lo 10 and hi 50, t = 30 gives 0.5 and t = 60 is clamped to 1.
float Fraction(float t, float lo, float hi) {
  const float f = hi > lo ? (t - lo) / (hi - lo) : 0.0f;
  if (!(f > 0.0f)) return 0.0f;  // also NaN
  return f < 1.0f ? f : 1.0f;
}

bool IsBundlePath(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot != std::string::npos && strcasecmp(path.c_str() + dot, ".mob") == 0;
}
}  // namespace

void PointToTerrainUV(float& u, float& v, const C3DVector& point, const CRenderablePatchGrid& terrain) {
  const CBox& box = terrain.GetBounds();
  u = Fraction(point.x, box.min.x, box.max.x);
  v = Fraction(point.y, box.min.y, box.max.y);
}

void CTerrainDecorationReader::TextureDeleter::operator()(CTexture* texture) const {
  ReleaseTexture(texture);
}

CTerrainDecorationReader::~CTerrainDecorationReader() {
  ReleaseMaps();
}

void CTerrainDecorationReader::AddEntry(std::unique_ptr<CTerrainColorEntry> entry) {
  if (!entry) return;
  const uint32_t key = entry->GetKey();
  auto at = std::upper_bound(
      m_Types.begin(), m_Types.end(), key,
      [](uint32_t k, const std::unique_ptr<CTerrainColorEntry>& e) { return k < e->GetKey(); });
  m_Types.insert(at, std::move(entry));
}

int32_t CTerrainDecorationReader::FindEntry(CColor colour) const {
  const uint32_t wanted = colour.value & 0xFFFFFFu;
  int32_t lo = 0;
  int32_t hi = static_cast<int32_t>(m_Types.size());
  while (hi > lo) {
    const int32_t mid = (lo + hi) / 2;
    const CColor& c = m_Types[size_t(mid)]->m_Color;
    // The first visited entry within tolerance wins, even if another is closer. With reds 0x10,
    // 0x20 and 0x30 (other channels 0) and a wanted red of 0x0F, mid 1 differs by 17, so hi
    // becomes 1; mid 0 differs by 1 and is returned.
    if (std::abs(int(c.Red()) - int(colour.Red())) < 8 &&
        std::abs(int(c.Green()) - int(colour.Green())) < 8 &&
        std::abs(int(c.Blue()) - int(colour.Blue())) < 8) {
      return mid;
    }
    if ((c.value & 0xFFFFFFu) > wanted) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return -1;
}

void CTerrainDecorationReader::ReleaseMaps() {
  // m_Maps may point at textures that m_OwnedMaps releases, so the plain pointers go first.
  // Textures of the resource table merely drop out of the list.
  m_Maps.clear();
  m_OwnedMaps.clear();
  m_OwnsMaps = false;
}

void CTerrainDecorationReader::LoadMaps(const char* mapPath) {
  ReleaseMaps();
  m_MapPath = mapPath != nullptr ? mapPath : "";
  if (m_MapPath.empty()) return;
  if (IsBundlePath(m_MapPath) && plat::fs::Exists(plat::fs::ResolvePath(m_MapPath))) {
    m_OwnsMaps = true;
    const uint32_t count = GetChunkCount(m_MapPath.c_str());
    for (uint32_t i = 0; i < count; ++i) {
      CChunkFileRef ref;
      ref.Set(m_MapPath.c_str(), int32_t(i));
      uint32_t size = 0;
      uint8_t* bytes = ref.Read(&size);
      // Unreadable chunks are skipped, so a map's place in m_Maps can be lower than its chunk
      // number.
      if (bytes == nullptr) continue;
      CTexture* texture = size != 0 ? CreateTextureFromBytes(ref, bytes, size, false) : nullptr;
      ReleaseFileBuffer(bytes);
      if (texture == nullptr) continue;
      m_OwnedMaps.emplace_back(texture);
      m_Maps.push_back(texture);
    }
    return;
  }
  CResourceTable* table = GetResourceTable();
  if (table == nullptr) return;
  const int32_t index = table->Register(m_MapPath.c_str());
  if (index < 0) return;
  const uint32_t count = table->GetCount(index);
  void** objects = table->GetArray(index);
  if (objects == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    if (objects[i] != nullptr) m_Maps.push_back(static_cast<CTexture*>(objects[i]));
  }
}

void CTerrainDecorationReader::Read(const char* iniFile, const char* mapPath) {
  LoadMaps(mapPath);
  CIniFileReader ini;
  if (iniFile != nullptr) ini.Load(plat::fs::ResolvePath(iniFile).c_str());
  // A missing count becomes -1 and the loop below never runs; 300 is cut to 255.
  const int32_t count = std::min(TextToInt(ini.GetValue("General", "NumTypes", "-1").c_str()), kMaxTypes);
  // Must precede the entries, since the scalars affect only plants read after they are set.
  SetFoliageGlobalScalars(TextToFloat(ini.GetValue("General", "GlobalSizeScalar", "1.0").c_str()),
                          TextToFloat(ini.GetValue("General", "GlobalDensityScalar", "1.0").c_str()));
  for (int32_t i = 1; i <= count; ++i) {
    char section[32];
    std::snprintf(section, sizeof section, "FoliageType%02d", int(i));
    auto entry = std::make_unique<CTerrainColorEntry>();
    const bool ok = entry->Read(ini, section);
    // The entry is kept even when its section fails; only the sections after it are left unread.
    AddEntry(std::move(entry));
    if (!ok) break;
  }
}

void CTerrainDecorationReader::PlaceInPatch(const CTexture& map, const CBox& terrainBounds,
                                            const CBox& patchBox, CDecorationPlacementSite& site) const {
  // On a terrain from 0 to 1000, a patch from 250 to 500 spans 0.25 to 0.5; parts beyond the
  // terrain are clamped to its edge.
  const float fx0 = Fraction(patchBox.min.x, terrainBounds.min.x, terrainBounds.max.x);
  const float fx1 = Fraction(patchBox.max.x, terrainBounds.min.x, terrainBounds.max.x);
  const float fy0 = Fraction(patchBox.min.y, terrainBounds.min.y, terrainBounds.max.y);
  const float fy1 = Fraction(patchBox.max.y, terrainBounds.min.y, terrainBounds.max.y);
  const FoliagePixelSpan span = GetFoliagePixelSpan(map, fx0, fy0, fx1, fy1);
  // Each entry met places once, in the order first met.
  std::vector<int32_t> found;
  VisitFoliagePixels(map, span, [&](int32_t, int32_t, CColor colour) {
    // Pixels without an entry are ignored. An entry is listed once because its own PlaceInPatch
    // receives the whole patch rectangle; one call per pixel would repeat the scattering.
    const int32_t entry = FindEntry(colour);
    if (entry >= 0 && std::find(found.begin(), found.end(), entry) == found.end()) found.push_back(entry);
  });
  for (int32_t entry : found) m_Types[size_t(entry)]->PlaceInPatch(map, fx0, fy0, fx1, fy1, site);
}

void CTerrainDecorationReader::Serialize(std::vector<uint8_t>& out) const {
  using namespace bytefields;
  out.push_back(kReaderVersion);
  PutString(out, m_MapPath);
  PutSaveableHeader(out);
  PutRecordList(out, m_Types);
}

bool CTerrainDecorationReader::Deserialize(bytefields::Cursor& in) {
  const uint8_t version = in.U8();
  // Version 0 records hold no map path, so reading one ends with no maps loaded.
  if (!in.Ok() || version > kReaderVersion) return false;
  std::string mapPath;
  if (version >= 1 && !ReadString(in, mapPath)) return false;
  if (!ReadSaveableHeader(in)) return false;
  // A failure before this point leaves the reader unchanged; a failure in the list leaves the
  // entries read so far, with the old maps.
  m_Types.clear();
  const bool ok = ReadRecordList<CTerrainColorEntry>(
      in, kMaxStoredTypes, [this](std::unique_ptr<CTerrainColorEntry> entry) { AddEntry(std::move(entry)); });
  if (!ok) return false;
  LoadMaps(mapPath.c_str());
  return in.Ok();
}
