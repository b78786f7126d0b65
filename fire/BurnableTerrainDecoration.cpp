#include "fire/BurnableTerrainDecoration.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fire/FireConstants.h"
#include "fire/FireMatrix.h"
#include "render/scene/LevelJoints.h"
#include "render/scene/MeshInstance.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationReader.h"

namespace {

// Scratch list of the patches under a decoration. At namespace scope so that
// it outlives any fire held in a function-level static, whose reset still
// sets burn levels while the program ends.
std::vector<CRenderablePatchSquare*> s_Patches;

const FuelRecord* FuelOf(CFireMatrix* fire, int32_t type) {
  if (fire == nullptr || fire->GetConstants() == nullptr) return nullptr;
  return GetFuelRecord(*fire->GetConstants(), type);
}

// The darkest a burnt decoration gets: a quarter of full light, so that a
// burnt-out plant reads as charred wood on the charred ground, not as a hole
// of pure black cut into it.
constexpr int kCharredChannel = 64;

float Darken(uint8_t channel, float q) {
  int c = channel - int(float(channel) * q);
  return float(std::clamp(c, std::min(int(channel), kCharredChannel), 255)) / 255.0f;
}

// Outside distance of a value from [lo, hi] (0 within).
float Outside(float v, float lo, float hi) {
  if (v < lo) return lo - v;
  if (v > hi) return v - hi;
  return 0.0f;
}

}  // namespace

void CBurnableTerrainDecoration::SetBurnLevel(float level) {
  CMeshInstance* instance = GetMeshInstance();
  if (instance == nullptr) return;
  const float q = std::floor(2.0f * level + 0.5f) * 0.5f;
  if (q == m_BurnLevel) return;
  m_BurnLevel = q;

  const CAnimSequenceTable* table = instance->GetSequenceTable();
  const AnimSequenceRecord* burn = FindAnimSequence(table, "Burn", false);
  if (burn != nullptr) {
    // Posed, not played: the sequence stands still at the burnt share.
    instance->AddKeySequence(table, burn, q * burn->m_Length, 0.0f, true, 0.0f);
  } else {
    CColor colour(GetDecoration()->m_Color);
    instance->SetColor(Darken(colour.Red(), q), Darken(colour.Green(), q), Darken(colour.Blue(), q), true);
  }

  // The ground under the decoration shows its new look on the next pass.
  if (CRenderablePatchGrid* terrain = GetDecoration()->m_Terrain) {
    s_Patches.clear();
    terrain->GetPatchesInBox(instance->GetBounds(true), s_Patches, false);
    for (CRenderablePatchSquare* patch : s_Patches) patch->SetRedraw(true);
  }
}

void CBurnableTerrainDecoration::PrepareBurnLevels() {
  CMeshInstance* instance = GetMeshInstance();
  if (instance == nullptr || FindAnimSequence(instance->GetSequenceTable(), "Burn", false) != nullptr) return;
  CColor colour(GetDecoration()->m_Color);
  for (float q : {0.5f, 1.0f})
    instance->PrepareColor(Darken(colour.Red(), q), Darken(colour.Green(), q), Darken(colour.Blue(), q),
                           true);
}

int32_t CBurnableTerrainDecoration::GetFuelType() {
  const CTerrainDecoration* decoration = GetDecoration();
  if (decoration == nullptr || decoration->m_Terrain == nullptr) return -1;
  const CTerrainDecorationReader* reader = decoration->m_Terrain->GetDecorationReader();
  if (reader == nullptr) return -1;
  const CTerrainColorEntry* entry = reader->GetType(reader->FindEntry(CColor(decoration->m_FoliageColor)));
  return entry != nullptr ? entry->m_FuelType : -1;
}

float CBurnableTerrainDecoration::GetCoverageRadius(CFireMatrix* fire) {
  if (m_CoverageRadius != 0.0f) return m_CoverageRadius;
  CMeshInstance* instance = GetMeshInstance();
  if (instance == nullptr) return 0.0f;
  const FuelRecord* fuel = FuelOf(fire, GetFuelType());
  if (fuel == nullptr) return 0.0f;
  m_InstanceBounds = instance->GetBounds(true);
  const CBox& b = m_InstanceBounds;
  m_CoverageRadius = ((b.max.y - b.min.y) + (b.max.x - b.min.x)) * 0.25f * fuel->CoverageFactor;
  return m_CoverageRadius;
}

C3DVector& CBurnableTerrainDecoration::GetDistanceFromBox(C3DVector& out, CFireMatrix*, const CBox& box) {
  CMeshInstance* instance = GetMeshInstance();
  if (instance == nullptr) {
    out.Set(0.0f, 0.0f, 0.0f);
    return out;
  }
  const C3DVector p = instance->GetWorldTransform().position;
  out.Set(Outside(p.x, box.min.x, box.max.x), Outside(p.y, box.min.y, box.max.y),
          Outside(p.z, box.min.z, box.max.z));
  return out;
}

bool CBurnableTerrainDecoration::GetFuelProfile(CFireMatrix* fire, const C3DVector&, float& base, float& top,
                                                float& weight) {
  const FuelRecord* fuel = FuelOf(fire, GetFuelType());
  CMeshInstance* instance = GetMeshInstance();
  if (fuel == nullptr || instance == nullptr) return false;
  top = m_InstanceBounds.max.z - instance->GetWorldTransform().position.z;
  base = top * fuel->CanopyFactor;
  weight = 1.0f;
  return true;
}

std::unique_ptr<CDecorationGDI> CreateBurnableDecoration(const CTerrainDecoration* decoration) {
  return std::make_unique<CBurnableTerrainDecoration>(decoration);
}
