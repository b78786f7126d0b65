// The placed plants of the terrain: each patch's decoration slots, their
// placement from the foliage description and their ground-draw parts'
// registration with the grid.

#include <algorithm>
#include <unordered_set>

#include "render/device/Texture.h"
#include "render/scene/ImposterObjectSet.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/terrain/DecorationGDI.h"
#include "render/terrain/PatchQuery.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationInfo.h"
#include "render/terrain/TerrainDecorationReader.h"

namespace {

// A slot is in use exactly while it holds a mesh instance. Free slots stay in the list until it is
// compacted, so loops over a patch's decorations have to test for them.
bool IsUsed(const CTerrainDecoration& d) {
  return d.m_Instance != nullptr;
}

// The grid's side of placement on one patch: the surface under the patch,
// the plants of the patch and the eight around it, and the new plant's slot.
class CPatchPlacementSite : public CDecorationPlacementSite {
 public:
  CPatchPlacementSite(CRenderablePatchGrid& grid, CRenderablePatchSquare& patch)
      : m_Grid(grid), m_Patch(patch) {
    // The box of the control points serves here because RecomputeBounds widens m_Box by the
    // plants.
    const CBox box = patch.GetControlPointBox();
    // A little beyond the patch's edges reaches the neighbours' boxes only.
    const float reach = std::max(box.max.x - box.min.x, box.max.y - box.min.y) * 0.5f;
    CBox around = box;
    around.Grow(C3DVector(reach, reach, 0.0f));
    grid.GetPatchesInBox(around, m_Around, true);
  }

  // u and v are fractions of the patch's box: u = 0.5 on a box from x 12 to 18 gives x 15. Where
  // the ground lookup misses, the point lies at the bottom of the box.
  void GetGround(float u, float v, bool wantNormal, C3DVector& point, C3DVector& normal) override {
    const CBox box = m_Patch.GetControlPointBox();
    const float x = box.min.x + (box.max.x - box.min.x) * u, y = box.min.y + (box.max.y - box.min.y) * v;
    if (!m_Grid.GetGroundPointAndNormal(x, y, point, normal, -1)) point.Set(x, y, box.min.z);
    if (!wantNormal) normal.Set(0.0f, 0.0f, 1.0f);
  }

  float GetPatchArea() override {
    const CBox box = m_Patch.GetControlPointBox();
    return (box.max.x - box.min.x) * (box.max.y - box.min.y);
  }

  // The slots are read again on each call, so plants that AddPlant has placed since the last one
  // count as well. A plant without m_Info has no shape to give and is left out.
  void GatherShapes(std::vector<PlacedPlantShape>& out) override {
    for (CRenderablePatchSquare* patch : m_Around)
      for (CTerrainDecoration& d : patch->GetDecorations())
        if (IsUsed(d) && d.m_Info != nullptr)
          out.push_back(d.m_Info->GetPlacementShape(d.m_Instance->GetLocalTransform(), d.m_Size));
  }

  bool AddPlant(const CTerrainDecorationInfo& info, const COrientation& transform, CColor colour,
                float size) override {
    auto instance = std::make_unique<CMeshInstance>();
    if (!instance->InitFromMeshName(info.m_MeshPath.c_str(), &transform, nullptr)) return false;
    // Room grows five slots at a time, so that the next plants on this patch find free ones.
    CTerrainDecoration* d = m_Patch.AddDecoration(std::move(instance), &info, 5);
    if (d == nullptr) return false;
    d->SetColour(colour);
    d->m_Size = size;
    // Registration comes last, when the plant has its transform, colour and size.
    m_Grid.ModifyTerrain(d->GetGDI(), d->GetBounds(), info.m_CastsShadow, false);
    return true;
  }

 private:
  CRenderablePatchGrid& m_Grid;
  CRenderablePatchSquare& m_Patch;
  std::vector<CRenderablePatchSquare*> m_Around;
};

}  // namespace

int32_t CRenderablePatchSquare::GetFreeDecorationSlot() const {
  for (size_t i = 0; i < m_Decorations.size(); ++i)
    if (!IsUsed(m_Decorations[i])) return int32_t(i);
  return -1;
}

// Takes over the instance and puts it into the first free slot, growing the list when there is
// none. The part is not registered with the grid here; AddPlant does that afterwards. The returned
// pointer leads into m_Decorations, so it is valid only until the list is next resized or
// compacted.
CTerrainDecoration* CRenderablePatchSquare::AddDecoration(std::unique_ptr<CMeshInstance> instance,
                                                          const CTerrainDecorationInfo* type, int32_t grow) {
  if (!instance) return nullptr;
  int32_t slot = GetFreeDecorationSlot();
  if (slot < 0) {
    slot = int32_t(m_Decorations.size());
    // At least one slot is added even for a grow of 0 or less. With 3 used slots and a grow of 5
    // the list becomes 8 long, and the plant takes slot 3.
    ResizeDecorations(slot + std::max(grow, 1));
  }
  CTerrainDecoration& d = m_Decorations[size_t(slot)];
  d.SetMeshInstance(std::move(instance));
  d.m_Info = type;
  d.m_Terrain = m_Grid;
  d.m_FoliageColor = type != nullptr ? type->m_Color.value : 0;
  d.m_GroundPosition = d.m_Instance->GetLocalTransform().position;
  // The slot may have served another plant before, so its fields are all set anew.
  d.m_Flags = 0;
  d.GetGDI()->m_HasShadow = type != nullptr && type->m_CastsShadow ? 1 : 0;
  if (GetDecorationsJoinImposters()) d.JoinImposters();
  return &d;
}

// The parts leave the grid before the slots are destroyed; otherwise the grid's lists would keep
// pointers to plants that are gone.
void CRenderablePatchSquare::DeleteDecorations() {
  if (m_Grid != nullptr)
    for (CTerrainDecoration& d : m_Decorations)
      if (IsUsed(d)) m_Grid->RemoveGroundDrawInterface(d.GetGDI());
  m_Decorations.clear();
}

// The remaining plants keep their order but move to lower slots, so indices and pointers taken
// before the call no longer hold.
void CRenderablePatchSquare::CompactDecorations() {
  const auto used = std::count_if(m_Decorations.begin(), m_Decorations.end(), IsUsed);
  if (used == 0) {
    DeleteDecorations();
    return;
  }
  if (size_t(used) == m_Decorations.size()) return;
  // Free slots hold no registered part: dropping them detaches nothing.
  m_Decorations.erase(std::remove_if(m_Decorations.begin(), m_Decorations.end(),
                                     [](const CTerrainDecoration& d) { return !IsUsed(d); }),
                      m_Decorations.end());
}

void CRenderablePatchSquare::ResizeDecorations(int32_t count) {
  if (count <= 0) {
    DeleteDecorations();
    return;
  }
  // Free slots are given up before plants. Cutting 8 slots with 3 plants to 4 compacts to 3 and
  // then adds a free one; cutting to 2 loses the last plant.
  if (size_t(count) < m_Decorations.size()) CompactDecorations();
  if (size_t(count) == m_Decorations.size()) return;
  // The plants cut off at the end leave the grid's lists first.
  for (size_t i = size_t(count); i < m_Decorations.size(); ++i)
    if (IsUsed(m_Decorations[i]) && m_Grid != nullptr)
      m_Grid->RemoveGroundDrawInterface(m_Decorations[i].GetGDI());
  // ReleaseDecorations returns at once unless room was noted as grown, so the note belongs with
  // the resize.
  if (m_Grid != nullptr) m_Grid->NoteDecorationsGrown();
  m_Decorations.resize(size_t(count));
}

// Restores what depends on the grid and the plant's description after a load. Unlike AddDecoration
// it also registers each part, so it should run once per load.
void CRenderablePatchSquare::PostLoadDecorations() {
  for (CTerrainDecoration& d : m_Decorations) {
    if (!IsUsed(d)) continue;
    d.m_Terrain = m_Grid;
    d.m_GroundPosition = d.m_Instance->GetLocalTransform().position;
    CDecorationGDI* gdi = d.GetGDI();
    gdi->m_HasShadow = d.m_Info != nullptr && d.m_Info->m_CastsShadow ? 1 : 0;
    if (m_Grid != nullptr) m_Grid->ModifyTerrain(gdi, d.GetBounds(), gdi->m_HasShadow != 0, false);
    if (GetDecorationsJoinImposters()) d.JoinImposters();
  }
}

void CRenderablePatchSquare::DrawDecorations(CRenderContext* context) {
  if (context == nullptr) return;
  for (CTerrainDecoration& d : m_Decorations)
    if (IsUsed(d)) context->DrawMesh(d.m_Instance);
}

void CRenderablePatchSquare::AddDecorationsToImposters() {
  CImposterObjectSet* set = m_Grid != nullptr ? m_Grid->GetImposterSet() : nullptr;
  if (set == nullptr) return;
  for (CTerrainDecoration& d : m_Decorations)
    if (IsUsed(d) && d.m_Instance->m_ImposterIndex == -1) set->AddObject(d.m_Instance);
}

// The base class gives the box of the ground alone, which is then widened by each plant. The
// radius is half the diagonal of the result: a box of 6 x 6 x 3 has a diagonal of 9 and a radius
// of 4.5. Without plants the base's radius stands, and m_BoxIsGround records that case.
void CRenderablePatchSquare::RecomputeBounds() {
  CPatchSquare::RecomputeBounds();
  bool grown = false;
  for (CTerrainDecoration& d : m_Decorations) {
    if (!IsUsed(d)) continue;
    m_Box.Union(d.GetBounds());
    grown = true;
  }
  if (grown) m_Radius = 0.5f * (m_Box.max - m_Box.min).Length();
  m_BoxIsGround = !grown;
}

void CRenderablePatchGrid::AddDecorationsToImposters() {
  for (CRenderablePatchSquare* patch : m_PatchList) patch->AddDecorationsToImposters();
}

void CRenderablePatchGrid::PostLoad() {
  ++m_PostLoads;
  // The plants register as placement registers them: over the patches whose
  // ground their boxes meet. The boxes read from the cache already hold
  // each patch's plants, and against those a plant would be listed on every
  // patch whose own plants overhang it as well.
  for (CRenderablePatchSquare* patch : m_PatchList) patch->CPatchSquare::RecomputeBounds();
  if (m_Root) m_Root->UpdateBounds(true, false);
  for (CRenderablePatchSquare* patch : m_PatchList) patch->PostLoadDecorations();
  // Sorting waits for all patches to register, since a plant near an edge is also listed on
  // neighbouring patches and can still add to a list already passed.
  for (CRenderablePatchSquare* patch : m_PatchList) patch->SortGroundDrawInterfaces();
  // Brings the plants back into the boxes that were cut down to the ground above.
  if (m_Root) m_Root->RecomputeBounds();
}

// Null textures mean all the reader's maps. The maps form the outer loop, so a later map finds the
// plants of the earlier ones on every given patch and its neighbours.
void CRenderablePatchGrid::PlaceDecorations(CRenderablePatchSquare* const* patches, uint32_t count,
                                            CTexture* const* textures, uint32_t textureCount) {
  if (m_DecorationReader == nullptr || patches == nullptr) return;
  std::vector<CTexture*> maps;
  if (textures != nullptr)
    maps.assign(textures, textures + textureCount);
  else
    maps = m_DecorationReader->GetMaps();
  for (CTexture* map : maps) {
    if (map == nullptr) continue;
    for (uint32_t i = 0; i < count; ++i) {
      if (patches[i] == nullptr) continue;
      CPatchPlacementSite site(*this, *patches[i]);
      m_DecorationReader->PlaceInPatch(*map, m_Bounds, patches[i]->GetControlPointBox(), site);
    }
  }
  // All patches are sorted, not just the given ones, because new plants may be listed on their
  // neighbours.
  for (CRenderablePatchSquare* patch : m_PatchList) patch->SortGroundDrawInterfaces();
  PrintDecorationStats();
  if (m_Root) m_Root->RecomputeBounds();
}

// Works on whole patches: a found patch loses all its plants, including those outside the queried
// region.
void CRenderablePatchGrid::ReplaceDecorationsInQuery(CBasePatchQuery* query, CTexture* const* textures,
                                                     uint32_t textureCount) {
  if (!m_Root || query == nullptr) return;
  std::vector<CPatchSquare*> found;
  m_Root->WalkQuery(query, found);
  std::vector<CRenderablePatchSquare*> patches;
  patches.reserve(found.size());
  for (CPatchSquare* leaf : found) {
    auto* patch = static_cast<CRenderablePatchSquare*>(leaf);
    // Every found patch is emptied before any is planted again, or the old plants of a neighbour
    // would still count as shapes during placement.
    patch->DeleteDecorations();
    patches.push_back(patch);
  }
  PlaceDecorations(patches.data(), uint32_t(patches.size()), textures, textureCount);
}

// The slot is freed but stays in the list, so the indices of the other plants hold and a caller
// can go on looping by index. Closing the gap is left to CompactDecorations.
void CRenderablePatchGrid::RemoveDecoration(CRenderablePatchSquare* patch, int32_t index) {
  if (patch == nullptr || index < 0 || size_t(index) >= patch->GetDecorations().size()) return;
  CTerrainDecoration& d = patch->GetDecorations()[size_t(index)];
  if (!IsUsed(d)) return;
  // Its shadow quads go with it (RemoveGroundDrawInterface).
  RemoveGroundDrawInterface(d.GetGDI());
  // Comes after the removal above, which still needs the plant's part.
  d.Reset();
}

void CRenderablePatchGrid::AddObjectShadows(CTerrainDecoration* decoration) {
  if (decoration == nullptr || !IsUsed(*decoration)) return;
  CDecorationGDI* gdi = decoration->GetGDI();
  for (const auto& imposter : m_ShadowImposters) imposter->AddObjectQuads(gdi);
  MarkPatchesDirty({gdi->m_Box}, true);
  decoration->RefreshImposter();
}

void CRenderablePatchGrid::ReleaseDecorations() {
  // No patch has made room for a plant since the last release (a reload of
  // a terrain without plants): there is nothing to walk the patches for.
  if (!m_DecorationsGrown) return;
  m_DecorationsGrown = false;
  // One sweep over the lists instead of a search of every patch per plant.
  std::unordered_set<CGroundDrawInterface*> parts;
  bool any = false;
  for (CRenderablePatchSquare* patch : m_PatchList) {
    // Also true for a patch with free slots only: then there are no parts to sweep out, but the
    // slots are still dropped at the end.
    any = any || !patch->GetDecorations().empty();
    for (CTerrainDecoration& d : patch->GetDecorations())
      if (IsUsed(d)) parts.insert(d.GetGDI());
  }
  // A terrain without plants (a rebuild before they are placed) is done.
  if (!any) return;
  if (!parts.empty()) {
    auto listed = [&](CGroundDrawInterface* gdi) { return parts.count(gdi) != 0; };
    m_LevelGDIs.m_List.erase(std::remove_if(m_LevelGDIs.m_List.begin(), m_LevelGDIs.m_List.end(), listed),
                             m_LevelGDIs.m_List.end());
    // The level keeps its parts in a list and a set, and both have to lose the same ones.
    for (CGroundDrawInterface* gdi : parts) m_LevelGDIs.m_Set.erase(gdi);
    // A part may be listed on patches other than its plant's own, so every patch's list is swept.
    for (CRenderablePatchSquare* patch : m_PatchList) {
      auto& list = patch->GetGDIs();
      list.erase(std::remove_if(list.begin(), list.end(), listed), list.end());
    }
  }
  // The plants go last, when no list refers to their parts any more.
  for (CRenderablePatchSquare* patch : m_PatchList) patch->DropDecorations();
}
