/*
 * Ties one colour of a foliage map to the plant kinds that grow where it is painted. An entry is
 * filled either by Read from an ini section or by Deserialize from a byte record, and in both
 * cases each plant is given the entry's colour and its own place in the list. PlaceInPatch then
 * collects the map pixels of that colour, turns them into rectangles measured in fractions of the
 * patch, and hands the same set to each plant kind in list order.
 */
#include "render/terrain/TerrainColorEntry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/ini/IniReader.h"
#include "core/text/KeyValueParser.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/terrain/TerrainDecorationRecords.h"

namespace {
constexpr uint8_t kEntryVersion = 2;
// Plant counts beyond this are not a description this program reads.
constexpr int32_t kMaxPlants = 99;
// A record claiming more plants than this is refused before anything is made.
constexpr uint32_t kMaxStoredPlants = 4096;
}  // namespace

FoliagePixelSpan GetFoliagePixelSpan(const CTexture& map, float fx0, float fy0, float fx1, float fy1) {
  FoliagePixelSpan span;
  const CTextureBitmap* bitmap = map.GetBitmap();
  // Without pixels the default span is returned; its last column and row are -1, so loops over it
  // run zero times and nothing divides by the zero width.
  if (bitmap == nullptr || bitmap->GetDesc().m_Width == 0 || bitmap->GetDesc().m_Height == 0) return span;
  span.width = bitmap->GetDesc().m_Width;
  span.height = bitmap->GetDesc().m_Height;
  const float w = float(span.width), h = float(span.height);
  // On a map 10 pixels wide, the fractions 0.25 to 0.5 cover columns 2 to 4. A pixel that
  // straddles a patch border belongs to the spans of both patches.
  span.x0 = std::max(0, int32_t(std::floor(fx0 * w)));
  span.x1 = std::min(int32_t(span.width) - 1, int32_t(std::ceil(fx1 * w)) - 1);
  span.y0 = std::max(0, int32_t(std::floor(fy0 * h)));
  span.y1 = std::min(int32_t(span.height) - 1, int32_t(std::ceil(fy1 * h)) - 1);
  return span;
}

bool CTerrainColorEntry::Read(const CIniFileReader& ini, const char* section) {
  int rgb[3] = {-1, -1, -1};
  const std::string text = ini.GetValue(section, "RGB", "-1,-1,-1");
  // Components that cannot be parsed keep -1, which the mask below turns into 255: "10,20" gives
  // 10, 20, 255. Larger numbers wrap, so 300 becomes 44.
  std::sscanf(text.c_str(), "%d , %d , %d", &rgb[0], &rgb[1], &rgb[2]);
  m_Color.Set(uint8_t(rgb[0] & 0xFF), uint8_t(rgb[1] & 0xFF), uint8_t(rgb[2] & 0xFF), 255);
  m_FoliageName = ini.GetValue(section, "FoliageName", "No Name");
  m_EdgeSize = TextToFloat(ini.GetValue(section, "EdgeSize", "0.0").c_str());
  m_FuelType = TextToInt(ini.GetValue(section, "FuelType", "-1").c_str());
  // A missing count is -1, so the loop below makes no plants.
  const int32_t count = std::min(TextToInt(ini.GetValue(section, "NumPlants", "-1").c_str()), kMaxPlants);

  CTerrainDecorationInfo defaults;
  // The default plant has to be read first, because each numbered plant takes its absent keys from
  // it.
  defaults.Read(ini, section, "Default", nullptr);
  m_Plants.clear();
  for (int32_t i = 0; i < count; ++i) {
    auto info = std::make_unique<CTerrainDecorationInfo>();
    info->m_PlantIndex = i;
    info->m_Color = m_Color;
    char plant[16];
    // The ini keys count from 1 while m_PlantIndex counts from 0, so index 0 is read from
    // "Plant01".
    std::snprintf(plant, sizeof plant, "Plant%02d", int(i + 1));
    const bool ok = info->Read(ini, section, plant, &defaults);
    m_Plants.push_back(std::move(info));
    if (!ok) break;
  }
  return true;
}

void VisitFoliagePixels(const CTexture& map, const FoliagePixelSpan& span,
                        const std::function<void(int32_t x, int32_t y, CColor colour)>& visit) {
  auto& texture = const_cast<CTexture&>(map);
  for (int32_t y = span.y0; y <= span.y1; ++y) {
    for (int32_t x = span.x0; x <= span.x1; ++x) {
      uint32_t texel = 0;
      visit(x, y,
            CColor(texture.SamplePixel(texel, (float(x) + 0.5f) / float(span.width),
                                       (float(y) + 0.5f) / float(span.height))));
    }
  }
}

void CTerrainColorEntry::PlaceInPatch(const CTexture& map, float fx0, float fy0, float fx1, float fy1,
                                      CDecorationPlacementSite& site) const {
  const FoliagePixelSpan span = GetFoliagePixelSpan(map, fx0, fy0, fx1, fy1);
  const float pw = fx1 - fx0, ph = fy1 - fy0;
  // Both sides are divisors below; the negated test turns away NaN as well as empty or reversed
  // rectangles.
  if (!(pw > 0.0f) || !(ph > 0.0f)) return;
  std::vector<FoliageRect> rects;
  VisitFoliagePixels(map, span, [&](int32_t x, int32_t y, CColor colour) {
    // Alpha is left out of the comparison because it carries the density factor taken below.
    if ((colour.value & 0xFFFFFFu) != GetKey()) return;
    FoliageRect r;
    // For column 2 of a 10-pixel map and a patch from 0.25 to 0.5, x0 is -0.2 and x1 is 0.2. The
    // part below 0 lies in the neighbouring patch and is cut off by the plant's own PlaceInPatch.
    r.x0 = (float(x) / float(span.width) - fx0) / pw;
    r.x1 = (float(x + 1) / float(span.width) - fx0) / pw;
    r.y0 = (float(y) / float(span.height) - fy0) / ph;
    r.y1 = (float(y + 1) / float(span.height) - fy0) / ph;
    r.factor = float(colour.Alpha()) / 255.0f;
    rects.push_back(r);
  });
  if (rects.empty()) return;
  for (const auto& plant : m_Plants) plant->PlaceInPatch(site, rects);
}

// The field order here must match Deserialize, which reads the fields back by position alone.
void CTerrainColorEntry::Serialize(std::vector<uint8_t>& out) const {
  using namespace bytefields;
  out.push_back(kEntryVersion);
  PutString(out, m_FoliageName);
  PutI32(out, m_FuelType);
  PutSaveableHeader(out);
  PutU32(out, m_Color.value);
  PutF32(out, m_EdgeSize);
  PutRecordList(out, m_Plants);
}

bool CTerrainColorEntry::Deserialize(bytefields::Cursor& in) {
  const uint8_t version = in.U8();
  if (!in.Ok() || version > kEntryVersion) return false;
  m_Plants.clear();
  // Version 0 records have neither name nor fuel type and version 1 lacks the name; what a record
  // lacks keeps its present value in the entry.
  if (version >= 2 && !ReadString(in, m_FoliageName)) return false;
  if (version >= 1) m_FuelType = in.I32();
  if (!ReadSaveableHeader(in)) return false;
  m_Color = CColor(in.U32());
  m_EdgeSize = in.F32();
  const bool ok = ReadRecordList<CTerrainDecorationInfo>(
      in, kMaxStoredPlants,
      [this](std::unique_ptr<CTerrainDecorationInfo> plant) { m_Plants.push_back(std::move(plant)); });
  if (!ok) return false;
  // A plant's own record holds neither its colour nor its index. Both are needed again when a
  // placed decoration is saved, since it names its plant kind by this pair.
  for (size_t i = 0; i < m_Plants.size(); ++i) {
    m_Plants[i]->m_Color = m_Color;
    m_Plants[i]->m_PlantIndex = int32_t(i);
  }
  return in.Ok();
}
