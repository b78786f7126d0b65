/*
 * Describes one kind of plant and scatters it over terrain patches. Read fills the description
 * from ini keys, a defaults plant and marker joints in the mesh, and applies the global size and
 * density, so SetFoliageGlobalScalars has to be called before it. PlaceInPatch works out how many
 * plants to try, then draws a turn, a scale and a spot for each; MakeTransform and
 * GetPlacementShape turn the draw into a pose and a spacing shape, and a grid checks that shape
 * against the plants already standing. The global scalars and the placement totals are shared by
 * all plant kinds.
 */
#include "render/terrain/TerrainDecorationInfo.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/diag/DebugLog.h"
#include "core/ini/IniReader.h"
#include "core/resources/ResourceTable.h"
#include "core/text/KeyValueParser.h"
#include "platform/rand/Rand.h"
#include "render/scene/ShadedMesh.h"
#include "render/terrain/PlantSpacingGrid.h"
#include "render/terrain/TerrainDecorationRecords.h"

namespace {
// The answer asked for when a key does not exist, which tells a missing key from one that is
// present but empty.
constexpr const char* kAbsent = "*J*U*N*K*";
constexpr uint8_t kInfoVersion = 3;
// Spots tried for one plant before it is given up as discarded.
constexpr int kMaxAttempts = 16;
// Placements one plant kind tries on one patch at most, whatever density
// the description asks for: far above what a patch of a built level holds.
constexpr int32_t kMaxPlacementsPerPatch = 1024;
// Placements in a row that found no free spot: the patch is full for this
// plant and further tries would only be refused.
constexpr int32_t kMaxDiscardsInRow = 32;

float s_GlobalSize = 1.0f;
float s_GlobalDensity = 1.0f;

// Foliage placement draws from the platform generator scaled to [0, 1].
float Unit() {
  return float(plat::rand::Rand()) * (1.0f / 32767.0f);
}

// Up to max comma-separated numbers; answers how many were given.
int ParseNumbers(const std::string& text, float* out, int max) {
  const char* p = text.c_str();
  int n = 0;
  while (n < max) {
    char* end = nullptr;
    const float v = std::strtof(p, &end);
    if (end == p) break;
    out[n++] = v;
    p = end;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != ',') break;
    ++p;
  }
  return n;
}

bool ContainsWalk(const std::string& name) {
  std::string lower(name);
  // The cast matters because tolower is undefined for negative char values.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return lower.find("walk") != std::string::npos;
}

const CShadedMesh* LoadPlantMesh(const std::string& path) {
  if (path.empty()) return nullptr;
  CResourceTable* table = GetResourceTable();
  return table != nullptr ? static_cast<const CShadedMesh*>(table->Load(path.c_str())) : nullptr;
}

uint8_t LerpChannel(uint8_t a, uint8_t b, float t) {
  // The difference is taken in float, so b may be smaller than a. The result is cut, not rounded:
  // from 10 to 20 at 0.25 gives 12.
  const float v = float(a) + (float(b) - float(a)) * t;
  return uint8_t(std::clamp(v, 0.0f, 255.0f));
}

// Normalised, or (1, 0, 0) for a vector shorter than 0.000001.
C3DVector Unit3(C3DVector v) {
  v.Normalize();
  return v;
}
}  // namespace

void SetFoliageGlobalScalars(float size, float density) {
  s_GlobalSize = size;
  s_GlobalDensity = density;
}
float GetFoliageGlobalSizeScalar() {
  return s_GlobalSize;
}
float GetFoliageGlobalDensityScalar() {
  return s_GlobalDensity;
}

FoliagePlacementTotals& GetFoliagePlacementTotals() {
  static FoliagePlacementTotals totals;
  return totals;
}

void PrintDecorationStats() {
  const FoliagePlacementTotals& t = GetFoliagePlacementTotals();
  DebugPrintf("%d decorations placed.\n", int(t.placed));
  DebugPrintf("%d decorations discarded.\n", int(t.discarded));
  // Attempts are added up only for plants that found a spot, so discarded ones do not raise this
  // average.
  DebugPrintf("Average number of attempts per placed tree: %f\n",
              t.placed != 0 ? double(t.attempts) / double(t.placed) : 0.0);
}

bool CTerrainDecorationInfo::Read(const CIniFileReader& ini, const char* section, const char* plant,
                                  const CTerrainDecorationInfo* defaults) {
  char key[96];
  auto value = [&](const char* suffix) {
    // The prefix and suffix form keys such as "Plant01_mesh".
    std::snprintf(key, sizeof key, "%s_%s", plant, suffix);
    std::string text = ini.GetValue(section, key, kAbsent);
    if (text.size() > 2047) text.resize(2047);  // the service's value buffer
    return text;
  };
  auto absent = [](const std::string& text) { return text == kAbsent; };
  const CTerrainDecorationInfo builtIn;
  const CTerrainDecorationInfo& base = defaults != nullptr ? *defaults : builtIn;

  std::string text = value("mesh");
  m_MeshPath = absent(text) ? base.m_MeshPath : text;
  const CShadedMesh* mesh = LoadPlantMesh(m_MeshPath);

  text = value("avgDistance");
  if (absent(text)) {
    m_Density = defaults != nullptr ? defaults->m_Density : 1.0f;
  } else {
    const float v = TextToFloat(text.c_str());
    // An average distance becomes plants per unit of area, one for each square of that side: a
    // distance of 4 gives 0.0625. Zero, negative or unreadable distances give 1 instead of a
    // division by zero.
    m_Density = v > 0.0f ? (1.0f / v) * (1.0f / v) : 1.0f;
  }
  m_Density *= s_GlobalDensity;

  text = value("scaleRange");
  if (absent(text)) {
    m_ScaleRange = base.m_ScaleRange;
  } else {
    // A negative second or third number tells PlaceInPatch to reuse the factor of the axis before
    // it, so "0.2" scales all three axes by one draw. The first has no axis to follow and is
    // raised to at least 0.
    float n[3] = {-1.0f, -1.0f, -1.0f};
    ParseNumbers(text, n, 3);
    if (n[0] < 0.0f) n[0] = 0.0f;
    m_ScaleRange.Set(n[0], n[1], n[2]);
  }

  text = value("baseScale");
  if (absent(text)) {
    m_BaseScale = defaults != nullptr ? defaults->m_BaseScale : C3DVector(1.0f, 1.0f, 1.0f);
  } else {
    float n[3] = {1.0f, 1.0f, 1.0f};
    const int given = ParseNumbers(text, n, 3);
    // Missing components repeat the last one given: "2" gives (2, 2, 2) and "2,3" gives (2, 3, 3).
    // Text without a number leaves (1, 1, 1).
    for (int i = std::max(given, 1); i < 3; ++i) n[i] = n[i - 1];
    m_BaseScale.Set(n[0], n[1], n[2]);
  }
  m_BaseScale =
      C3DVector(m_BaseScale.x * s_GlobalSize, m_BaseScale.y * s_GlobalSize, m_BaseScale.z * s_GlobalSize);

  text = value("CastsShadow");
  m_CastsShadow = absent(text) ? base.m_CastsShadow : TextToInt(text.c_str()) != 0;
  text = value("edgeScale");
  m_EdgeScale = absent(text) ? base.m_EdgeScale : TextToFloat(text.c_str());
  text = value("edgeDensityFactor");
  m_EdgeDensityFactor = absent(text) ? base.m_EdgeDensityFactor : TextToFloat(text.c_str());
  text = value("UpIsNormal");
  m_UpIsNormal = absent(text) ? base.m_UpIsNormal : TextToInt(text.c_str()) != 0;
  text = value("SkewTillFlush");
  m_SkewTillFlush = absent(text) ? base.m_SkewTillFlush : TextToInt(text.c_str()) != 0;

  // The order sets the precedence: inherited values first, then the markers in the mesh, then the
  // explicit radius keys. The keys change the radii only, so the centres still come from the
  // markers or the defaults.
  m_WalkRadius = base.m_WalkRadius;
  m_WalkCentre = base.m_WalkCentre;
  m_PlacementRadius = base.m_PlacementRadius;
  m_PlacementCentre = base.m_PlacementCentre;
  if (mesh != nullptr) ReadBoundsMarkers(*mesh);

  text = value("WalkCollision");
  if (!absent(text)) m_WalkRadius = TextToFloat(text.c_str());
  text = value("PlacementCollision");
  if (!absent(text)) m_PlacementRadius = TextToFloat(text.c_str());

  auto colourRange = [&](const char* suffix, CColor inherited) {
    const std::string t = value(suffix);
    if (absent(t)) return inherited;
    // Channels left out stay at 255 and the others are clamped: "300,-5" gives 255, 0, 255, 255.
    float n[4] = {255.0f, 255.0f, 255.0f, 255.0f};
    ParseNumbers(t, n, 4);
    uint8_t c[4];
    for (int i = 0; i < 4; ++i) c[i] = uint8_t(std::clamp(int(n[i]), 0, 255));
    CColor colour;
    colour.Set(c[0], c[1], c[2], c[3]);
    return colour;
  };
  m_ColorRange1 = colourRange("ColorRange1", base.m_ColorRange1);
  m_ColorRange2 = colourRange("ColorRange2", base.m_ColorRange2);
  return true;
}

void CTerrainDecorationInfo::ReadBoundsMarkers(const CShadedMesh& mesh) {
  // A single marker serves both purposes until one of the other kind turns up, and the flags make
  // the outcome independent of joint order. If a walk marker of radius 0.5 comes first, both radii
  // become 0.5; a plain one of radius 2 then changes only the placement radius.
  bool walkSet = false, placementSet = false;
  for (uint32_t i = 0; i < mesh.GetNumJoints(); ++i) {
    const MeshJointRecord* joint = mesh.GetJointRecord(int32_t(i));
    if (joint == nullptr || joint->m_Type != kJointCylinder) continue;
    if (joint->m_Name.compare(0, 6, "bounds") != 0) continue;
    const C3DVector centre = joint->m_Transform.position;
    float radius = 0.0f;
    // The radius is the first float of the joint's data. Shorter data leaves it at 0, which for
    // placement means that the plant keeps no distance from others.
    if (joint->m_Data.size() >= 4) radius = bytefields::F32(joint->m_Data.data());
    if (ContainsWalk(joint->m_Name)) {
      m_WalkRadius = radius, m_WalkCentre = centre, walkSet = true;
      if (!placementSet) m_PlacementRadius = radius, m_PlacementCentre = centre;
    } else {
      m_PlacementRadius = radius, m_PlacementCentre = centre, placementSet = true;
      if (!walkSet) m_WalkRadius = radius, m_WalkCentre = centre;
    }
  }
}

// Builds two perpendicular directions, t1 and t2, within the ground plane and projects the plant's
// horizontal axes onto them, so that its base follows the slope.
void CTerrainDecorationInfo::AlignToGround(const C3DVector& forward, const C3DVector& side,
                                           const C3DVector& normal, C3DVector rows[3]) const {
  const C3DVector n = normal;
  C3DVector t1;
  bool found = false;
  for (int i = 0; i < 3 && !found; ++i) {
    const float a = std::fabs(n[i]);
    // The component must be large enough to divide by and small enough that the other two do not
    // vanish, which would leave t1 almost without length.
    if (a > 0.2f && a < 0.95f) {
      const int j = (i + 1) % 3, k = (i + 2) % 3;
      // This choice makes the dot product of t1 and n zero. For n = (0.6, 0, 0.8), t1 is about
      // (-1.067, 0, 0.8), and -0.64 + 0.64 cancels.
      t1[i] = -(n[j] * n[j] + n[k] * n[k]) / n[i];
      t1[j] = n[j];
      t1[k] = n[k];
      found = true;
    }
  }
  // Normals close to an axis end up here. Straight up, (0, 0, 1), is crossed with (0, 1, 0) and
  // gives (-1, 0, 0).
  if (!found) t1 = CrossProduct(n, C3DVector(n.y, n.z, n.x));
  t1 = Unit3(t1);
  const C3DVector t2 = Unit3(CrossProduct(n, t1));
  auto project = [&](const C3DVector& v) { return Unit3(t1 * v.Dot(t1) + t2 * v.Dot(t2)); };
  C3DVector flat(forward.x, forward.y, 0.0f);
  flat = flat.Length() > 0.001f ? Unit3(flat) : C3DVector(1.0f, 0.0f, 0.0f);
  rows[0] = project(flat);
  rows[1] = project(side);
  // With only m_SkewTillFlush set, the trunk stays vertical while the base tilts, so the rows are
  // not perpendicular on a slope and the mesh is sheared.
  rows[2] = m_UpIsNormal ? Unit3(n) : C3DVector(0.0f, 0.0f, 1.0f);
}

COrientation CTerrainDecorationInfo::MakeTransform(const C3DVector& point, const C3DVector& normal, float yaw,
                                                   const C3DVector& scale) const {
  COrientation t;
  // At yaw 0 forward is +y and side is -x, which with z up makes a right-handed set; yaw turns the
  // pair about the vertical.
  const C3DVector forward(std::sin(yaw), std::cos(yaw), 0.0f);
  const C3DVector side(-std::cos(yaw), std::sin(yaw), 0.0f);
  C3DVector rows[3] = {forward, side, C3DVector(0.0f, 0.0f, 1.0f)};
  if (m_UpIsNormal || m_SkewTillFlush) AlignToGround(forward, side, normal, rows);
  // The first scale component sizes the plant's height, the other two its
  // width.
  t.rows[0] = rows[0] * scale.z;
  t.rows[1] = rows[1] * scale.y;
  t.rows[2] = rows[2] * scale.x;
  t.position = point;
  return t;
}

PlacedPlantShape CTerrainDecorationInfo::GetPlacementShape(const COrientation& transform, float size) const {
  PlacedPlantShape shape;
  shape.radius = m_PlacementRadius * size;
  // The transform already carries the scale, so the centre is moved by it alone, while the radius
  // has to be multiplied by size. Without a radius the centre stays at its default, since the
  // spacing test skips such shapes.
  if (shape.radius > 0.0f) shape.centre = transform.TransformPoint(m_PlacementCentre);
  return shape;
}

bool CTerrainDecorationInfo::PassesSpacing(const PlacedPlantShape& candidate,
                                           const std::vector<PlacedPlantShape>& others) {
  if (!(candidate.radius > 0.0f)) return true;
  for (const PlacedPlantShape& other : others) {
    if (!(other.radius > 0.0f)) continue;
    const float reach = candidate.radius + other.radius;
    // Comparing squares avoids a square root. Radii 1 and 2 reach 3: at a distance of 2.9 the test
    // 9 > 8.41 refuses the spot, while at exactly 3 the shapes only touch and pass.
    if (reach * reach > (candidate.centre - other.centre).LengthSquared()) return false;
  }
  return true;
}

void CTerrainDecorationInfo::PlaceInPatch(CDecorationPlacementSite& site,
                                          const std::vector<FoliageRect>& rects) const {
  if (rects.empty()) return;
  // Clipped rectangles with their local densities and weights.
  std::vector<FoliageRect> clipped(rects.size());
  std::vector<float> weights(rects.size());
  float totalArea = 0.0f, totalWeight = 0.0f, densitySum = 0.0f;
  for (size_t i = 0; i < rects.size(); ++i) {
    FoliageRect r = rects[i];
    // Map pixels on the patch border stick out past 0 or 1, and only the part inside this patch
    // may receive plants.
    r.x0 = std::clamp(r.x0, 0.0f, 1.0f), r.x1 = std::clamp(r.x1, 0.0f, 1.0f);
    r.y0 = std::clamp(r.y0, 0.0f, 1.0f), r.y1 = std::clamp(r.y1, 0.0f, 1.0f);
    const float area = std::max(0.0f, r.x1 - r.x0) * std::max(0.0f, r.y1 - r.y0);
    // Blends from m_EdgeDensityFactor at factor 0 to full density at factor 1: with an edge factor
    // of 0.25 and a pixel factor of 0.5 the result is 0.625.
    const float d = (1.0f - m_EdgeDensityFactor) * r.factor + m_EdgeDensityFactor;
    clipped[i] = r;
    weights[i] = d * area;
    totalArea += area;
    totalWeight += weights[i];
    densitySum += d;
  }
  if (!(totalArea > 0.0f)) return;
  const float meanDensity = densitySum / float(rects.size());
  const float expected = (meanDensity + m_EdgeDensityFactor) * site.GetPatchArea() * totalArea * m_Density;
  int32_t tries = kMaxPlacementsPerPatch;
  if (std::isnan(expected)) {
    tries = 0;
  } else if (expected < float(kMaxPlacementsPerPatch)) {
    const float whole = std::floor(expected);
    // The fraction becomes the chance of one more plant. An expected 2.3 gives two tries, and a
    // third on about 30 of 100 patches, so sparse plants keep their average number over many
    // patches.
    const bool extra = Unit() <= expected - whole;
    tries = whole < 0.0f ? 0 : int32_t(whole) + (extra ? 1 : 0);
  } else if (!m_ToldPlacementCap) {
    m_ToldPlacementCap = true;
    DebugPrintf("Foliage: plant %s of colour %06X asks for %.0f plants on a patch; at most %d are tried.\n",
                m_MeshPath.c_str(), unsigned(m_Color.value & 0xFFFFFFu), double(expected),
                kMaxPlacementsPerPatch);
  }

  FoliagePlacementTotals& totals = GetFoliagePlacementTotals();
  const bool wantNormal = m_UpIsNormal || m_SkewTillFlush;
  // The shapes around the patch are gathered once; the plants placed here
  // join them as they stand.
  std::vector<PlacedPlantShape> shapes;
  site.GatherShapes(shapes);
  // The largest radius sets the bucket width, starting from this kind's own at its base scale.
  // Infinite radii are left out, as they would make the width infinite too.
  float largest = m_PlacementRadius * std::max({m_BaseScale.x, m_BaseScale.y, m_BaseScale.z});
  for (const PlacedPlantShape& shape : shapes)
    if (shape.radius > largest && std::isfinite(shape.radius)) largest = shape.radius;
  // Buckets about the reach of two shapes, and not so small that the patch
  // and its neighbours need more than about a hundred on a side.
  CPlantSpacingGrid spacing(std::max(2.0f * largest, std::sqrt(site.GetPatchArea()) / 32.0f));
  for (const PlacedPlantShape& shape : shapes) spacing.Add(shape);
  int32_t discardsInRow = 0;
  for (int32_t n = 0; n < tries; ++n) {
    const float yaw = Unit() * 6.2831853f;
    // A range of 0.2 gives factors from 0.8 to 1.2. A negative y range reuses sx, and a negative z
    // range reuses sy, which may itself be sx.
    const float sx = (Unit() - 0.5f) * 2.0f * m_ScaleRange.x + 1.0f;
    const float sy = m_ScaleRange.y >= 0.0f ? (Unit() - 0.5f) * 2.0f * m_ScaleRange.y + 1.0f : sx;
    const float sz = m_ScaleRange.z >= 0.0f ? (Unit() - 0.5f) * 2.0f * m_ScaleRange.z + 1.0f : sy;
    const C3DVector scale(m_BaseScale.x * sx, m_BaseScale.y * sy, m_BaseScale.z * sz);
    // The size is the mean of the two width factors; the height in scale.x plays no part, so a
    // tall thin plant does not claim more ground.
    const float size = (scale.y + scale.z) * 0.5f;

    bool placed = false;
    PlacedPlantShape shape;
    COrientation transform;
    int attempts = 0;
    // The turn and scale stay fixed over the attempts; only the spot is drawn again.
    while (attempts < kMaxAttempts && !placed) {
      ++attempts;
      // Picks a rectangle in proportion to its weight. With weights 1 and 3, a draw of 0.5 starts
      // at 2, drops to 1 after the first and to -2 after the second, which is chosen.
      float pick = Unit() * totalWeight;
      // The last rectangle is the fallback when rounding leaves a small rest after all the weights
      // are subtracted.
      size_t chosen = clipped.size() - 1;
      for (size_t i = 0; i < clipped.size(); ++i) {
        pick -= weights[i];
        if (pick <= 0.0f) {
          chosen = i;
          break;
        }
      }
      const FoliageRect& r = clipped[chosen];
      const float u = r.x0 + (r.x1 - r.x0) * Unit();
      const float v = r.y0 + (r.y1 - r.y0) * Unit();
      C3DVector point, normal(0.0f, 0.0f, 1.0f);
      // The normal matters only when wantNormal is set, because MakeTransform uses it under the
      // same two flags.
      site.GetGround(u, v, wantNormal, point, normal);
      transform = MakeTransform(point, normal, yaw, scale);
      shape = GetPlacementShape(transform, size);
      placed = spacing.Passes(shape);
    }
    if (!placed) {
      ++totals.discarded;
      // By then 32 plants with 16 attempts each, 512 spots in all, have been refused without a
      // success between them.
      if (++discardsInRow >= kMaxDiscardsInRow) break;
      continue;
    }
    discardsInRow = 0;
    ++totals.placed;
    totals.attempts += uint32_t(attempts);
    if (LoadPlantMesh(m_MeshPath) == nullptr) continue;
    // One draw serves all four channels, so the tint lies on the straight line between the two
    // range colours and does not mix their channels separately.
    const float t = Unit();
    CColor colour;
    colour.Set(LerpChannel(m_ColorRange1.Red(), m_ColorRange2.Red(), t),
               LerpChannel(m_ColorRange1.Green(), m_ColorRange2.Green(), t),
               LerpChannel(m_ColorRange1.Blue(), m_ColorRange2.Blue(), t),
               LerpChannel(m_ColorRange1.Alpha(), m_ColorRange2.Alpha(), t));
    // The shape joins the grid only if the site took the plant; otherwise an empty spot would keep
    // later plants away.
    if (site.AddPlant(*this, transform, colour, size)) spacing.Add(shape);
  }
}

void CTerrainDecorationInfo::Serialize(std::vector<uint8_t>& out) const {
  using namespace bytefields;
  // The version comes first because Deserialize chooses by it which fields to expect.
  out.push_back(kInfoVersion);
  PutSaveableHeader(out);
  PutVector(out, m_PlacementCentre);
  PutVector(out, m_WalkCentre);
  PutU32(out, m_ColorRange1.value);
  PutU32(out, m_ColorRange2.value);
  PutString(out, m_MeshPath);
  PutF32(out, m_Density);
  PutF32(out, m_EdgeDensityFactor);
  PutVector(out, m_ScaleRange);
  PutF32(out, m_EdgeScale);
  out.push_back(m_UpIsNormal ? 1 : 0);
  out.push_back(m_SkewTillFlush ? 1 : 0);
  out.push_back(m_CastsShadow ? 1 : 0);
  PutVector(out, m_BaseScale);
  PutF32(out, m_WalkRadius);
  PutF32(out, m_PlacementRadius);
}

bool CTerrainDecorationInfo::Deserialize(bytefields::Cursor& in) {
  const uint8_t version = in.U8();
  if (!in.Ok() || version > kInfoVersion) return false;
  if (!ReadSaveableHeader(in)) return false;
  // Centres exist from version 2 and colour ranges from version 1. For older records these members
  // keep the values they had before the call.
  if (version >= 2) {
    m_PlacementCentre = ReadVector(in);
    m_WalkCentre = ReadVector(in);
  }
  if (version >= 1) {
    m_ColorRange1 = CColor(in.U32());
    m_ColorRange2 = CColor(in.U32());
  }
  if (!ReadString(in, m_MeshPath)) return false;
  m_Density = in.F32();
  m_EdgeDensityFactor = in.F32();
  m_ScaleRange = ReadVector(in);
  m_EdgeScale = in.F32();
  m_UpIsNormal = in.U8() != 0;
  m_SkewTillFlush = in.U8() != 0;
  m_CastsShadow = in.U8() != 0;
  if (version >= 3) {
    m_BaseScale = ReadVector(in);
  } else {
    // Before version 3 the base scale was a single number, which is spread over the three axes:
    // 1.5 becomes (1.5, 1.5, 1.5).
    const float s = in.F32();
    m_BaseScale.Set(s, s, s);
  }
  m_WalkRadius = in.F32();
  m_PlacementRadius = in.F32();
  // The fields are assigned as they are read, so after a false result the description may be
  // partly overwritten and should not be used.
  return in.Ok();
}
