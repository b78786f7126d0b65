/*
 * Reads a ground type's settings and textures from an ini section, then turns the type into
 * textured quads over a patch. Load fills the weighted lists and makes their weights cumulative,
 * which ChooseWeightedTexture relies on. BuildPatchLayer gets a key from the blend table, has
 * ChooseQuadrantTextures turn it into masks, picks the ground textures and lays out up to four
 * quads. One seed runs through these steps, so adding, dropping or reordering a generator step
 * alters the choices after it. Load does not set index, which BuildPatchLayer needs.
 */
#include "render/terrain/GroundType.h"

#include <cstdio>
#include <utility>

#include "core/ini/IniReader.h"
#include "core/materials/MaterialType.h"
#include "core/resources/ResourceTable.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsData.h"
#include "core/text/KeyValueParser.h"
#include "render/device/Texture.h"
#include "render/terrain/PatchSquare.h"

namespace {
// The answer of the profile-string service for an absent key.
constexpr const char* kAbsent = "*J*U*N*K*";
// Clamp U and V, two-sided: masks are never tiled.
constexpr uint32_t kMaskTextureFlags = 0x30800u;
// The texture class that blends by alpha.
constexpr uint32_t kBlendMaskClass = 0x200u;

// A function-local static is built on first use, so a loader can be registered even during static
// initialisation.
GroundTextureLoader& Loader() {
  static GroundTextureLoader loader;
  return loader;
}

// Ground textures belong to the resource table, which loads them on demand;
// a registered loader takes its place (tools and tests without a table).
CTexture* LoadGroundTexture(const char* path) {
  // A null from the registered loader is final; the table is not tried after it.
  if (Loader()) return Loader()(path);
  CResourceTable* table = GetResourceTable();
  return table != nullptr ? static_cast<CTexture*>(table->Load(path)) : nullptr;
}

float DetailLevel() {
  const CSettingsData* data = GetSettingsData();
  // Without settings the level is 1, above kGroundFullDetail, so whole lists are read.
  return data != nullptr ? data->m_TerrainDetail : 1.0f;
}

int32_t ReadInt(const CIniFileReader& ini, const char* section, const char* key, const char* fallback) {
  return TextToInt(ini.GetValue(section, key, fallback).c_str());
}

// pathKey and weightKey are printf formats for the entry number: entry 1 of "EdgeBlend%.2d" is
// "EdgeBlend01".
struct ListKeys {
  const char* countKey;
  const char* pathKey;
  const char* weightKey;
  bool mask;
  bool blends;  // a mask that fades its type in by its alpha (all but the full masks)
};

void ReadList(const CIniFileReader& ini, const char* section, const ListKeys& keys, bool everyEntry,
              std::vector<WeightedTexture>& list) {
  // At reduced detail the count key is not consulted: entry 1 is tried even if the count is absent
  // or 0.
  const int32_t count = everyEntry ? ReadInt(ini, section, keys.countKey, "0") : 1;
  for (int32_t i = 1; i <= count && i <= 99; ++i) {
    char key[64];
    std::snprintf(key, sizeof key, keys.pathKey, i);
    const std::string path = ini.GetValue(section, key, "");
    // A gap or a failed load drops only its own entry, so a list never holds a null texture, and
    // the weights are later scaled over the entries that remain.
    if (path.empty()) continue;
    CTexture* texture = LoadGroundTexture(path.c_str());
    if (texture == nullptr) continue;
    if (keys.mask) {
      texture->SetFlagWord(texture->GetFlags() | kMaskTextureFlags);
      texture->UpdateDerivedFlags();
      // Drawn first under its quad, a blend mask's alpha class makes the
      // renderer blend the type over what lies below; a full mask covers.
      if (keys.blends)
        texture->SetFlags(kBlendMaskClass, uint8_t(texture->GetRenderWord() & kRenderAlphaRefMask),
                          uint8_t(texture->GetOption() & 0xFFu), true);
    }
    std::snprintf(key, sizeof key, keys.weightKey, i);
    list.push_back({TextToFloat(ini.GetValue(section, key, "1.0").c_str()), texture});
  }
}
}  // namespace

// Affects later loads only; an empty function hands loading back to the resource table.
void SetGroundTextureLoader(GroundTextureLoader loader) {
  Loader() = std::move(loader);
}

CGroundType::CGroundType() {
  EnsureGroundBlendTable();
}

// Appends to the lists and then rescales them, so call it once per object: a second call would mix
// new raw weights with weights already cumulative.
void CGroundType::Load(const char* iniPath, const char* section) {
  CIniFileReader ini;
  if (iniPath != nullptr) ini.Load(iniPath);

  const std::string material = ini.GetValue(section, "MaterialType", "");
  materialType = material.empty() ? 0 : static_cast<int32_t>(FindMaterialType(material.c_str()));
  name = material;
  const std::string givenName = ini.GetValue(section, "Name", kAbsent);
  // kAbsent tells a missing key from a given one; without a Name the type keeps its material's
  // name.
  if (givenName != kAbsent) name = givenName;
  rotateGroundTextures = ReadInt(ini, section, "RotateGroundTextures", "0") != 0;
  useSpecificMapping = ReadInt(ini, section, "UseSpecificMapping", "0") != 0;
  fourTexturesPerPatch = ReadInt(ini, section, "FourTexturesPerPatch", "0") != 0;
  isWalkable = ReadInt(ini, section, "IsWalkable", "1") != 0;
  isBuildable = ReadInt(ini, section, "IsBuildable", "1") != 0;
  userData = ini.GetValue(section, "UserData", "NILL");
  const std::string colour = ini.GetValue(section, "MapColor", kAbsent);
  if (colour != kAbsent) {
    const std::string line = "MapColor=" + colour;
    float rgb[3];
    GetKeyValueVector3(line.c_str(), "MapColor", rgb);
    uint32_t packed = 0xFF000000u;
    for (int i = 0; i < 3; ++i) {
      const float value = (rgb[i] * (1.0f / 255.0f)) * 255.0f;
      // Compared rather than converted first, so NaN and huge values stay in range.
      const uint32_t byte = value >= 255.0f ? 255u : (value > 0.0f ? static_cast<uint32_t>(value) : 0u);
      packed |= byte << (16 - 8 * i);
    }
    mapColor = packed;
  }

  // Strictly above: a level of exactly 0.75 still reads one entry per list.
  const bool everyEntry = DetailLevel() > kGroundFullDetail;
  const ListKeys lists[] = {
      {"NumGroundTextures", "GroundTexture%.2d", "GroundTextureWeight%.2d", false, false},
      {"NumCornerBlends", "CornerBlend%.2d", "CornerBlendWeight%.2d", true, true},
      {"NumInvCornerBlends", "InvCornerBlend%.2d", "InvCornerBlendWeight%.2d", true, true},
      {"NumDoubleCornerBlends", "DoubleCornerBlend%.2d", "DoubleCornerBlendWeight%.2d", true, true},
      {"NumDoubleInvCornerBlends", "DoubleInvCorner%.2d", "DoubleInvCornerWeight%.2d", true, true},
      {"NumEdgeBlends", "EdgeBlend%.2d", "EdgeBlendWeight%.2d", true, true},
      {"NumFullMasks", "FullMask%.2d", "FullMaskWeight%.2d", true, false},
  };
  // Must stay in the same order as lists, since the two are paired by position only.
  std::vector<WeightedTexture>* targets[] = {&groundTextures,     &cornerBlends,     &invCornerBlends,
                                             &doubleCornerBlends, &doubleInvCorners, &edgeBlends,
                                             &fullMasks};
  for (size_t i = 0; i < 7; ++i) {
    ReadList(ini, section, lists[i], everyEntry, *targets[i]);
    // Weights 1, 1, 2 become 0.25, 0.5, 1.
    MakeWeightsCumulative(*targets[i]);
  }
}

CTexture* CGroundType::ChooseWeightedTexture(const std::vector<WeightedTexture>& list, uint32_t& seed) {
  if (list.empty()) return nullptr;
  const float r = NextGroundUnit(seed);
  for (const WeightedTexture& entry : list) {
    // With cumulative weights 0.25, 0.5, 1, a draw of 0.25 takes the first entry and 0.3 the
    // second.
    if (r <= entry.weight) return entry.texture;
  }
  // Reached when rounding leaves the last weight just below the draw, or when all weights are 0
  // and the draw is not.
  return list.back().texture;
}

const std::vector<WeightedTexture>* CGroundType::GetMaskList(uint8_t kind) const {
  switch (kind) {
    case kBlendFull:
      return &fullMasks;
    case kBlendCorner:
      return &cornerBlends;
    case kBlendInvCorner:
      return &invCornerBlends;
    case kBlendEdge:
      return &edgeBlends;
    case kBlendDoubleCorner:
      return &doubleCornerBlends;
    case kBlendDoubleInvCorner:
      return &doubleInvCorners;
    default:
      // kBlendNoPiece, kBlendNone and unused codes have no list, so their quadrant gets no mask.
      return nullptr;
  }
}

void CGroundType::ChooseQuadrantTextures(CTexture* masks[4], uint8_t rotations[4], CGroundBlendKey key,
                                         uint32_t& seed) const {
  for (int q = 0; q < 4; ++q) {
    // Quadrant 0 is the top byte. A code of 0x13 means kind 3, an edge, with 0x10, one quarter
    // turn.
    const uint8_t code = static_cast<uint8_t>(key >> (24 - 8 * q));
    const uint8_t kind = code & 0x0F;
    rotations[q] = code & 0x30;
    masks[q] = nullptr;
    if (kind == kBlendFull) {
      if (fullMasks.empty()) {
        // With a null mask, 255 means draw the ground uncovered by a mask; a null mask with any
        // other turn means the quadrant is skipped.
        rotations[q] = 255;
      } else {
        masks[q] = ChooseWeightedTexture(fullMasks, seed);
        // A full mask covers its quadrant at any turn, so the key's turn is replaced by a random
        // one, at the cost of a second generator step.
        rotations[q] = static_cast<uint8_t>(StepGroundSeed(seed) & 0x30u);
      }
    } else if (const std::vector<WeightedTexture>* list = GetMaskList(kind)) {
      masks[q] = ChooseWeightedTexture(*list, seed);
    }
  }
}

namespace {
// The whole texture, corner order of a quad (top-left, top-right,
// bottom-right, bottom-left of the quadrant).
constexpr float kWholeTexture[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};

// Shifts a quadruple by a rotation of 0, 16, 32 or 48: one quarter turn
// makes (A, B, C, D) into (D, A, B, C).
void ShiftQuadruple(const float in[4][2], uint8_t rotation, float out[4][2]) {
  const int turns = (rotation >> 4) & 3;
  for (int i = 0; i < 4; ++i) {
    // Adding 4 keeps the index from going negative: for one turn, corner 0 reads entry 3. The
    // output must not overlap the input.
    const int from = (i - turns + 4) & 3;
    out[i][0] = in[from][0];
    out[i][1] = in[from][1];
  }
}

struct UV {
  float u = 0.0f, v = 0.0f;
};
UV Mean(UV a, UV b) {
  return {(a.u + b.u) * 0.5f, (a.v + b.v) * 0.5f};
}
}  // namespace

// The seed is taken by value, so the same arguments give the same layer and the caller's seed does
// not advance. Set index first: its default -1 casts to the value of kMissingGroundType.
int CGroundType::BuildPatchLayer(const CPatchSquare& patch, const uint32_t neighbourhood[9], uint32_t seed,
                                 const uint32_t* vertexColours, float opacity, uint8_t quadrantMask,
                                 GroundLayerQuad out[4]) const {
  BlendKeyEntry entry;
  if (!GetGroundBlendKey(entry, static_cast<uint32_t>(index), neighbourhood, seed, -1)) return 0;
  CTexture* masks[4];
  uint8_t maskTurns[4];
  ChooseQuadrantTextures(masks, maskTurns, entry.key, seed);

  CTexture* ground[4];
  ground[0] = ChooseWeightedTexture(groundTextures, seed);
  float groundUV[4][4][2];
  if (!fourTexturesPerPatch) {
    ground[1] = ground[2] = ground[3] = ground[0];
    uint8_t rotation = 0;
    if (rotateGroundTextures) {
      const uint32_t s = StepGroundSeed(seed);
      // Folds all four bytes together because the low bits of such a generator repeat with a short
      // period.
      rotation = static_cast<uint8_t>(((s ^ (s >> 8) ^ (s >> 16) ^ (s >> 24)) & 0x30u));
    }
    UV g[3][3];  // g[column][row]
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) g[a][b] = {0.5f * a, 0.5f * b};
    }
    if (useSpecificMapping) {
      // The rows run the other way in the stored texture words.
      auto cp = [&](int k) { return UV{patch.m_ControlPoints[k].s, patch.m_ControlPoints[k].t}; };
      g[0][0] = cp(12);
      g[2][0] = cp(15);
      g[0][2] = cp(0);
      g[2][2] = cp(3);
      // The four corner coordinates are spread bilinearly over the 3 x 3 grid; the other control
      // points' s and t are not used.
      g[1][0] = Mean(g[0][0], g[2][0]);
      g[1][2] = Mean(g[0][2], g[2][2]);
      g[0][1] = Mean(g[0][0], g[0][2]);
      g[2][1] = Mean(g[2][0], g[2][2]);
      g[1][1] = Mean(Mean(g[0][0], g[2][0]), Mean(g[0][2], g[2][2]));
    }
    // Where each quadrant's quadruple goes under a patch rotation.
    constexpr int kDestination[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {3, 2, 1, 0}, {2, 0, 3, 1}};
    const int turns = (rotation >> 4) & 3;
    for (int q = 0; q < 4; ++q) {
      const int a = q & 1, b = q >> 1;
      const UV corners[4] = {g[a][b], g[a + 1][b], g[a + 1][b + 1], g[a][b + 1]};
      float quad[4][2];
      for (int i = 0; i < 4; ++i) {
        quad[i][0] = corners[i].u;
        quad[i][1] = corners[i].v;
      }
      // Turning the whole picture takes two moves: each quadrant's coordinates go to another
      // quadrant, and their corners shift within it. For one turn, the top-left set goes to
      // top-right and the bottom-left set to top-left; both then have (0, 0.5) at the shared
      // top-middle point under the default mapping, so no seam appears.
      ShiftQuadruple(quad, rotation, groundUV[kDestination[turns][q]]);
    }
  } else {
    // Quadrant 0 was picked above; all textures are chosen before the first turn is drawn.
    for (int q = 1; q < 4; ++q) ground[q] = ChooseWeightedTexture(groundTextures, seed);
    for (int q = 0; q < 4; ++q) {
      const uint8_t rotation = rotateGroundTextures ? static_cast<uint8_t>(StepGroundSeed(seed) & 0x30u) : 0;
      ShiftQuadruple(kWholeTexture, rotation, groundUV[q]);
    }
  }

  // Positions: corners at control points 0, 3, 12 and 15.
  C3DVector p[3][3];
  // Indexed p[column][row]. Edge and centre points are averages of the corners, so inner control
  // points do not shape the layer.
  p[0][0] = patch.m_ControlPoints[0].Position();
  p[2][0] = patch.m_ControlPoints[3].Position();
  p[0][2] = patch.m_ControlPoints[12].Position();
  p[2][2] = patch.m_ControlPoints[15].Position();
  p[1][0] = (p[0][0] + p[2][0]) * 0.5f;
  p[1][2] = (p[0][2] + p[2][2]) * 0.5f;
  p[0][1] = (p[0][0] + p[0][2]) * 0.5f;
  p[2][1] = (p[2][0] + p[2][2]) * 0.5f;
  p[1][1] = (p[0][1] + p[2][1]) * 0.5f;

  // Expects opacity in 0 to 1, as the mask wraps rather than clamps; 0.5 gives 127.
  const uint32_t alpha = static_cast<uint32_t>(static_cast<int32_t>(opacity * 255.0f)) & 0xFFu;
  int count = 0;
  for (int q = 0; q < 4; ++q) {
    if ((quadrantMask & (1u << q)) == 0) continue;
    if (masks[q] == nullptr && maskTurns[q] != 255) continue;
    if (masks[q] == nullptr) StepGroundSeed(seed);  // kept so later choices stay where they were
    // Skipped quadrants leave no hole in out, so a quad's place in the array is not its quadrant;
    // read quad.quadrant for that.
    GroundLayerQuad& quad = out[count++];
    quad.quadrant = q;
    const int a = q & 1, b = q >> 1;
    const int cells[4][2] = {{a, b}, {a + 1, b}, {a + 1, b + 1}, {a, b + 1}};
    for (int i = 0; i < 4; ++i) {
      quad.corners[i] = p[cells[i][0]][cells[i][1]];
      // The light grid is row-major, unlike p: the bottom-right corner of quadrant 1 is column 2,
      // row 1, hence entry 5.
      const uint32_t light =
          vertexColours != nullptr ? vertexColours[cells[i][1] * 3 + cells[i][0]] : 0xFFFFFFu;
      // Opacity replaces whatever the light word holds in its top byte.
      quad.colours[i] = (light & 0xFFFFFFu) | (alpha << 24);
      quad.groundUV[i][0] = groundUV[q][i][0];
      quad.groundUV[i][1] = groundUV[q][i][1];
    }
    quad.ground = ground[q];
    quad.mask = masks[q];
    // The mask turns by its own amount, independent of the ground texture's turn; without a mask,
    // maskUV is not written.
    if (quad.mask != nullptr) ShiftQuadruple(kWholeTexture, maskTurns[q], quad.maskUV);
  }
  return count;
}
