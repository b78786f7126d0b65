// The periodic look of what stands in the fire: burnables learn how much of
// the fuel around them has burnt, and patches whose fuel burnt char.

#include <algorithm>
#include <vector>

#include "core/diag/DebugLog.h"
#include "fire/FireMatrix.h"
#include "fire/StaticBurnable.h"
#include "render/terrain/GroundDrawInterface.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

// Fixed per patch, so a heavily burnt patch always picks the same heavy type.
float PatchHashFraction(uint32_t id) {
  const uint32_t v = id * 1664525u + 1013904223u;
  return float(v & 0x7FFFFFu) / 8388608.0f;
}

// Scratch lists shared by every update: the update is not re-entrant.
std::vector<CRenderablePatchSquare*> s_Patches;
std::vector<CGroundDrawInterface*> s_Drawers;

}  // namespace

void CFireMatrix::UpdateBurnables(CFireNodeContainer* container) {
  s_Patches.clear();
  s_Drawers.clear();
  if (container == nullptr || m_Terrain == nullptr) return;
  const FireConstants& k = *m_Constants;
  m_Terrain->GetPatchesInBox(container->GetBounds(), s_Patches, false);
  for (CRenderablePatchSquare* patch : s_Patches) {
    for (CGroundDrawInterface* gdi : patch->GetGDIs()) s_Drawers.push_back(gdi);
  }
  // A drawer standing on several patches is told once.
  std::sort(s_Drawers.begin(), s_Drawers.end());
  s_Drawers.erase(std::unique(s_Drawers.begin(), s_Drawers.end()), s_Drawers.end());

  const uint32_t numFuels = GetNumFuels(k);
  for (CGroundDrawInterface* gdi : s_Drawers) {
    auto* burnable = dynamic_cast<CStaticBurnable*>(gdi);
    if (burnable == nullptr) continue;
    const int32_t type = burnable->GetFuelType();
    if (type < 0 || uint32_t(type) >= numFuels) continue;
    const bool canopy = GetFuelRecord(k, type)->CanopyFactor > 0.0f;
    burnable->SetBurnLevel(GetBurntFractionAt(gdi->GetGroundPosition(), !canopy, canopy));
  }

  const std::vector<uint32_t>& groundTypes = m_Terrain->GetGroundTypeTable();
  static const float kSamples[4][2] = {{0.25f, 0.25f}, {0.25f, 0.75f}, {0.75f, 0.25f}, {0.75f, 0.75f}};
  for (CRenderablePatchSquare* patch : s_Patches) {
    float avg = 0.0f;
    C3DVector point;
    for (const auto& uv : kSamples) avg += GetBurntFractionAt(patch->GetPositionAt(point, uv[0], uv[1]), true, true);
    avg *= 0.25f;

    const int32_t g = patch->GetBaseGroundType();
    uint32_t n = 0;
    const int32_t* list = g >= 0 ? GetGroundCharMapping(k, uint32_t(g), &n) : nullptr;
    if (list == nullptr || n == 0) continue;
    int32_t choice = -1;
    if (avg > 0.75f && n >= 2) {
      const float h = PatchHashFraction(patch->GetIndex());
      choice = 1 + std::min(int32_t(h * float(n - 1)), int32_t(n) - 2);
    } else if (avg > 0.001f) {
      choice = 0;
    }
    const int32_t target = choice >= 0 ? list[choice] : g;
    // A mapping to a type the terrain does not have would paint garbage; the
    // fire said so when it was made.
    if (target < 0 || size_t(target) >= groundTypes.size()) continue;
    const bool first = patch->GetGroundType() == g;
    if (patch->GetGroundType() != target) patch->SetGroundType(target, true);
    if (first && choice >= 0) {
      const CBox& b = patch->GetBounds();
      m_AreaScorched += (b.max.x - b.min.x) * (b.max.y - b.min.y);
    }
  }
}
