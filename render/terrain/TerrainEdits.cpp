// Run-time changes of the terrain: ground drawers attached to the patches
// they cover, footprint marks, flattening under structures, and ground types
// set by hand or from a painted map. Every change marks the section textures
// it touches dirty, so that the next frame composites them again.

#include <algorithm>
#include <cfloat>
#include <unordered_set>

#include "core/diag/DebugLog.h"
#include "render/device/Light.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/terrain/GroundDrawInterface.h"
#include "render/terrain/GroundShadow.h"
#include "render/terrain/GroundType.h"
#include "render/terrain/PatchCellGrid.h"
#include "render/terrain/PatchChangeSet.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {

// Closed intervals on all three axes: a box that only touches a patch's
// border still reaches it.
bool Overlaps(const CBox& a, const CBox& b) {
  return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
         a.min.z <= b.max.z && a.max.z >= b.min.z;
}

CRenderablePatchSquare* AsPatch(CPatchChild* child) {
  return static_cast<CRenderablePatchSquare*>(static_cast<CPatchSquare*>(child));
}

// Grows the box by where the shadows of its top corners fall on the plane
// through its bottom centre, for every light that casts downward.
void ExtendForShadows(CBox& box, const std::vector<CLight*>& lights) {
  const CBox original = box;
  const C3DVector bottom((original.min.x + original.max.x) * 0.5f, (original.min.y + original.max.y) * 0.5f,
                         original.min.z);
  for (const CLight* light : lights) {
    C3DVector d;
    COrientation shear;
    if (light == nullptr || !GetShadowCastDirection(*light, bottom, d) || !MakeShadowShear(shear, d))
      continue;
    for (int corner = 0; corner < 4; ++corner) {
      const C3DVector top((corner & 1) != 0 ? original.max.x : original.min.x,
                          (corner & 2) != 0 ? original.max.y : original.min.y, original.max.z);
      const float t = (bottom.z - top.z) / d.z;
      box.ExtendToPoint(top + d * t);
    }
  }
}

}  // namespace

// --- The patch's own list and links. ---

void CRenderablePatchSquare::AddGroundDrawInterface(CGroundDrawInterface* gdi, bool keepSorted) {
  m_GDIs.push_back(gdi);
  if (!keepSorted) {
    m_GDIsSorted = false;
    return;
  }
  if (!m_GDIsSorted) {
    SortGroundDrawInterfaces();
    return;
  }
  // A stable insertion: the new drawer goes after every equal key.
  const uint32_t key = gdi->GetDrawOrder();
  for (size_t k = m_GDIs.size() - 1; k > 0 && m_GDIs[k - 1]->GetDrawOrder() > key; --k)
    std::swap(m_GDIs[k - 1], m_GDIs[k]);
}

bool CRenderablePatchSquare::RemoveGroundDrawInterface(CGroundDrawInterface* gdi) {
  const auto end = std::remove(m_GDIs.begin(), m_GDIs.end(), gdi);
  const bool found = end != m_GDIs.end();
  m_GDIs.erase(end, m_GDIs.end());
  return found;
}

void CRenderablePatchSquare::SortGroundDrawInterfaces() {
  std::stable_sort(m_GDIs.begin(), m_GDIs.end(), [](CGroundDrawInterface* a, CGroundDrawInterface* b) {
    return a->GetDrawOrder() < b->GetDrawOrder();
  });
  m_GDIsSorted = true;
}

CRenderablePatchSquare* CRenderablePatchSquare::GetNeighbour(int link) const {
  if (link < 0 || link > 3) return nullptr;
  return static_cast<CRenderablePatchSquare*>(m_Neighbours[link]);
}

int CRenderablePatchSquare::GetNeighbourLink(const CPatchSquare* patch) const {
  if (patch == nullptr) return -1;
  for (int k = 0; k < 4; ++k)
    if (m_Neighbours[k] == patch) return k;
  return -1;
}

int CRenderablePatchSquare::GetNextNeighbourLink(const CPatchSquare* patch) const {
  const int k = GetNeighbourLink(patch);
  return k < 0 ? -1 : (k + 1) % 4;
}

int CRenderablePatchSquare::GetPreviousNeighbourLink(const CPatchSquare* patch) const {
  const int k = GetNeighbourLink(patch);
  return k < 0 ? -1 : (k + 3) % 4;
}

void CRenderablePatchSquare::MarkSectionDirty() {
  if (m_Grid != nullptr) m_Grid->MarkSectionDirty(GetSectionIndex());
}

void CRenderablePatchSquare::SetGroundType(int32_t type, bool markDirty) {
  if (type == m_GroundType) return;
  m_GroundType = type;
  if (!markDirty) return;
  // This patch, the four across its sides and the four that share a corner.
  SetRedraw(true);
  for (int side = 0; side < 4; ++side) {
    CRenderablePatchSquare* n = GetNeighbour(side);
    if (n == nullptr) continue;
    n->SetRedraw(true);
    if (CRenderablePatchSquare* corner = n->GetNeighbour(n->GetNextNeighbourLink(this)))
      corner->SetRedraw(true);
  }
}

// --- Attaching drawers. ---

void CRenderablePatchGrid::ModifyTerrain(CGroundDrawInterface* gdi, const CBox& box, bool extendForShadows,
                                         bool keepSorted) {
  if (gdi == nullptr) return;
  if (m_LevelGDIs.m_Set.insert(gdi).second) m_LevelGDIs.m_List.push_back(gdi);
  CBox area = box;
  if (extendForShadows) ExtendForShadows(area, GatherShadowLights(area));
  area.min.z = -FLT_MAX;
  area.max.z = FLT_MAX;
  gdi->m_Tree = m_Root.get();
  gdi->m_Box = area;
  gdi->m_Spare = extendForShadows ? 1 : 0;
  if (m_Root) {
    // Breadth first; the root itself is never tested.
    std::vector<CPatchNode*> queue{m_Root.get()};
    for (size_t next = 0; next < queue.size(); ++next) {
      for (CPatchChild* child : queue[next]->m_Children) {
        if (child == nullptr || !Overlaps(child->m_Box, area)) continue;
        if (!child->IsLeaf()) {
          queue.push_back(static_cast<CPatchNode*>(child));
          continue;
        }
        CRenderablePatchSquare* patch = AsPatch(child);
        patch->AddGroundDrawInterface(gdi, keepSorted);
        // Whole patches, so that removal finds the same patches again.
        gdi->m_Box.Union(patch->m_Box);
        patch->SetRedraw(true);
      }
    }
  }
  if (gdi->m_Registered == 0) gdi->Register();
  gdi->OnAttached();
}

void CRenderablePatchGrid::RemoveGroundDrawInterface(CGroundDrawInterface* gdi) {
  if (gdi == nullptr) return;
  // A plant leaving the ground leaves the shadow imposters' quads with it,
  // whichever way it goes (removed, re-placed, its patch emptied).
  for (const auto& imposter : m_ShadowImposters) imposter->RemoveObjectQuads(gdi);
  if (m_LevelGDIs.m_Set.erase(gdi) != 0)
    m_LevelGDIs.m_List.erase(std::remove(m_LevelGDIs.m_List.begin(), m_LevelGDIs.m_List.end(), gdi),
                             m_LevelGDIs.m_List.end());
  if (gdi->m_Tree == nullptr) return;
  if (m_Root) {
    std::vector<CPatchNode*> queue{m_Root.get()};
    for (size_t next = 0; next < queue.size(); ++next) {
      for (CPatchChild* child : queue[next]->m_Children) {
        if (child == nullptr) continue;
        if (child->IsLeaf()) {
          CRenderablePatchSquare* patch = AsPatch(child);
          if (patch->RemoveGroundDrawInterface(gdi)) patch->SetRedraw(true);
        } else if (Overlaps(child->m_Box, gdi->m_Box)) {
          queue.push_back(static_cast<CPatchNode*>(child));
        }
      }
    }
  }
  gdi->m_Tree = nullptr;
}

void CRenderablePatchGrid::RemoveGroundDrawInterfaces(const std::vector<CGroundDrawInterface*>& gdis) {
  std::unordered_set<const CGroundDrawInterface*> gone, inTree;
  for (CGroundDrawInterface* gdi : gdis) {
    if (gdi == nullptr) continue;
    gone.insert(gdi);
    if (gdi->m_Tree != nullptr) inTree.insert(gdi);
  }
  if (gone.empty()) return;
  const auto isGone = [&gone](const CGroundDrawInterface* gdi) { return gone.count(gdi) != 0; };
  for (const auto& imposter : m_ShadowImposters) imposter->RemoveObjectQuads(isGone);
  m_LevelGDIs.m_List.erase(std::remove_if(m_LevelGDIs.m_List.begin(), m_LevelGDIs.m_List.end(), isGone),
                           m_LevelGDIs.m_List.end());
  for (const CGroundDrawInterface* gdi : gone) m_LevelGDIs.m_Set.erase(gdi);
  if (m_Root && !inTree.empty()) {
    // A patch lists a part only where their boxes meet, so a sweep over
    // every patch finds what a walk per part would.
    const auto isInTree = [&inTree](const CGroundDrawInterface* gdi) { return inTree.count(gdi) != 0; };
    for (CRenderablePatchSquare* patch : m_PatchList) {
      std::vector<CGroundDrawInterface*>& list = patch->GetGDIs();
      const auto kept = std::remove_if(list.begin(), list.end(), isInTree);
      if (kept == list.end()) continue;
      list.erase(kept, list.end());
      patch->SetRedraw(true);
    }
  }
  for (CGroundDrawInterface* gdi : gdis)
    if (gdi != nullptr) gdi->m_Tree = nullptr;
}

void CRenderablePatchGrid::RefreshGroundDrawInterfaces(CRenderablePatchSquare* patch) {
  if (patch == nullptr) return;
  struct Moved {
    CGroundDrawInterface* gdi;
    CBox box;
    uint8_t flag;
  };
  std::vector<Moved> moved;
  const uint32_t pass = GetGroundDrawPass();
  for (CGroundDrawInterface* gdi : patch->GetGDIs()) {
    if (gdi->m_PassStamp == pass) continue;
    CBox box = gdi->m_Box;
    uint8_t flag = gdi->m_Spare;
    const bool changed = gdi->UpdateBounds(this, box, flag);
    // Asked once per pass, however many of the refreshed patches it covers.
    gdi->m_PassStamp = pass;
    if (changed) moved.push_back({gdi, box, flag});
  }
  // Attached again only after the walk: that changes the list being walked.
  for (const Moved& m : moved) {
    RemoveGroundDrawInterface(m.gdi);
    ModifyTerrain(m.gdi, m.box, m.flag != 0, true);
  }
}

void CRenderablePatchGrid::RefreshGroundDrawInterfacesOfPatches(
    const std::vector<CRenderablePatchSquare*>& patches) {
  BeginGroundDrawPass();
  for (CRenderablePatchSquare* patch : patches) RefreshGroundDrawInterfaces(patch);
  EndGroundDrawPass();
}

// --- Marks and flattening. ---

void CRenderablePatchGrid::MarkPatchesDirty(const std::vector<CBox>& bounds, bool twoD) {
  if (!m_Root) return;
  std::vector<CPatchSquare*> patches;
  m_Root->GetPatchesInComplexBounds(&bounds, patches, twoD);
  for (CPatchSquare* patch : patches) static_cast<CRenderablePatchSquare*>(patch)->SetRedraw(true);
}

void CRenderablePatchGrid::MarkPatchesUnderFootprint(const std::vector<CBox>& bounds, bool twoD,
                                                     bool negative) {
  if (!m_Root) return;
  std::vector<CPatchSquare*> patches;
  m_Root->GetPatchesInComplexBounds(&bounds, patches, twoD);
  for (CPatchSquare* leaf : patches) {
    auto* patch = static_cast<CRenderablePatchSquare*>(leaf);
    int32_t m = patch->GetFootprintMarks();
    m = m < 0 ? m - 1 : m + 1;
    if (negative) m = -std::abs(m);
    patch->SetFootprintMarks(m);
  }
}

namespace {

// Stamps the patch and, when it carries footprint marks, collects it.
bool VisitFootprintPatch(CRenderablePatchSquare* patch, std::vector<CRenderablePatchSquare*>& collected) {
  if (patch == nullptr || patch->m_VisitStamp == g_PatchVisitStamp) return false;
  patch->m_VisitStamp = g_PatchVisitStamp;
  if (patch->GetFootprintMarks() == 0) return false;
  collected.push_back(patch);
  return true;
}

void SetHeights(CRenderablePatchSquare* patch, std::initializer_list<int> points, float h) {
  for (int k : points) patch->m_ControlPoints[k].z = h;
}

}  // namespace

float CRenderablePatchGrid::RebuildPatchesInRegion(const std::vector<CBox>& bounds, bool twoD) {
  if (!m_Root) return 0.0f;
  // The footprint's patches and every footprint patch connected to them,
  // also across one unmarked patch's corner.
  ++g_PatchVisitStamp;
  std::vector<CPatchSquare*> under;
  m_Root->GetPatchesInComplexBounds(&bounds, under, twoD);
  std::vector<CRenderablePatchSquare*> collected;
  for (CPatchSquare* leaf : under) {
    if (leaf->m_VisitStamp == g_PatchVisitStamp) continue;
    leaf->m_VisitStamp = g_PatchVisitStamp;
    collected.push_back(static_cast<CRenderablePatchSquare*>(leaf));
  }
  for (size_t i = 0; i < collected.size(); ++i) {
    CRenderablePatchSquare* patch = collected[i];
    for (int k = 0; k < 4; ++k) {
      CRenderablePatchSquare* n = patch->GetNeighbour(k);
      if (n == nullptr || n->m_VisitStamp == g_PatchVisitStamp) continue;
      n->m_VisitStamp = g_PatchVisitStamp;
      if (n->GetFootprintMarks() != 0) {
        collected.push_back(n);
        continue;
      }
      const int back = n->GetNeighbourLink(patch);
      if (back < 0) continue;
      VisitFootprintPatch(n->GetNeighbour((back + 1) % 4), collected);
      VisitFootprintPatch(n->GetNeighbour((back + 3) % 4), collected);
    }
  }
  if (collected.empty()) return 0.0f;

  float sum = 0.0f;
  for (CRenderablePatchSquare* patch : collected)
    sum += patch->m_ControlPoints[0].z + patch->m_ControlPoints[3].z + patch->m_ControlPoints[12].z +
           patch->m_ControlPoints[15].z;
  const float h = sum / float(4 * collected.size());

  ++g_PatchVisitStamp;
  PatchChangeSet changes;
  auto touch = [&changes](CRenderablePatchSquare* patch) {
    if (patch->m_VisitStamp == g_PatchVisitStamp) return;
    patch->m_VisitStamp = g_PatchVisitStamp;
    changes.Add(patch, patch->m_Box);
    patch->SetRedraw(true);
  };
  for (CRenderablePatchSquare* patch : collected) {
    touch(patch);
    patch->SetRedraw(true);
    for (PatchControlPoint& point : patch->m_ControlPoints) point.z = h;
    for (int k = 0; k < 4; ++k) {
      CRenderablePatchSquare* n = patch->GetNeighbour(k);
      if (n == nullptr) continue;
      touch(n);
      // The neighbour's two rows or columns along the shared edge.
      const int side = (k + 2) % 4;
      switch (side) {
        case 0:
          SetHeights(n, {0, 1, 2, 3, 4, 5, 6, 7}, h);
          break;
        case 2:
          SetHeights(n, {8, 9, 10, 11, 12, 13, 14, 15}, h);
          break;
        case 3:
          SetHeights(n, {0, 1, 4, 5, 8, 9, 12, 13}, h);
          break;
        default:
          SetHeights(n, {2, 3, 6, 7, 10, 11, 14, 15}, h);
          break;
      }
      if (side == 1 || side == 3) continue;
      // The patches diagonal to the flattened one share its corner points.
      if (CRenderablePatchSquare* left = n->GetNeighbour(3)) {
        touch(left);
        SetHeights(
            left,
            side == 0 ? std::initializer_list<int>{2, 3, 6, 7} : std::initializer_list<int>{10, 11, 14, 15},
            h);
      }
      if (CRenderablePatchSquare* right = n->GetNeighbour(1)) {
        touch(right);
        SetHeights(
            right,
            side == 0 ? std::initializer_list<int>{0, 1, 4, 5} : std::initializer_list<int>{8, 9, 12, 13}, h);
      }
    }
  }
  for (CRenderablePatchSquare* patch : changes.GetPatches()) patch->BoundsChanged();
  RefreshGroundDrawInterfacesOfPatches(changes.GetPatches());
  for (CRenderablePatchSquare* patch : changes.GetPatches()) patch->BoundsChanged();
  // The new slopes take light differently, and the shapes they cast shadows
  // from have moved: the changed patches and those in their shadow relight.
  RelightShadowedPatches(changes);
  return h;
}

// --- Ground types from a painted map. ---

void CRenderablePatchGrid::ComputeGridInfo() {
  if (m_GridInfo.m_Valid || !m_Root) return;
  CPatchCellGrid cells;
  m_Root->BuildCellGrid(cells);
  m_GridInfo.m_Columns = cells.GetWidth();
  m_GridInfo.m_Rows = cells.GetHeight();
  const C3DVector size = m_Root->m_Box.max - m_Root->m_Box.min;
  if (size.x == 0.0f || size.y == 0.0f) return;
  m_CellOrigin[0] = m_Root->m_Box.min.x;
  m_CellOrigin[1] = m_Root->m_Box.min.y;
  m_CellScale[0] = 1.0f / size.x;
  m_CellScale[1] = 1.0f / size.y;
  m_GridInfo.m_Valid = true;
}

void CRenderablePatchGrid::ApplyGroundTypeMap(const void* bitmap) {
  auto* texture = const_cast<CTexture*>(static_cast<const CTexture*>(bitmap));
  if (texture == nullptr) return;
  // The map is read at patch centres: clamped, never wrapped.
  texture->SetFlagWord(texture->GetFlags() | kTextureClampU | kTextureClampV);
  texture->UpdateDerivedFlags();
  ComputeGridInfo();
  const CTextureBitmap* pixels = texture->GetBitmap();
  const uint32_t width = pixels != nullptr ? pixels->GetLevelWidth(0) : 0;
  const uint32_t height = pixels != nullptr ? pixels->GetLevelHeight(0) : 0;
  if (!m_GridInfo.m_Valid || !m_Root || width == 0 || height == 0) return;
  const float across = float(m_GridInfo.m_Columns) / float(width);
  const float down = float(m_GridInfo.m_Rows) / float(height);
  for (CPatchSquare* leaf : m_Root->GetLeafTable()) {
    const C3DVector centre = (leaf->m_Box.min + leaf->m_Box.max) * 0.5f;
    const float px = (centre.x - m_CellOrigin[0]) * m_CellScale[0];
    const float py = (centre.y - m_CellOrigin[1]) * m_CellScale[1];
    uint32_t colour = 0;
    texture->SamplePixel(colour, px * across, py * down);
    int32_t type = -1;
    for (size_t n = 0; n < m_GroundTypes.size() && type < 0; ++n)
      if ((m_GroundTypes[n]->mapColor & 0xFFFFFFu) == (colour & 0xFFFFFFu)) type = int32_t(n);
    if (type < 0) {
      DebugPrintf("Error: No ground type found: %x.\n", colour);
      type = 0;
    }
    static_cast<CRenderablePatchSquare*>(leaf)->SetGroundType(type, false);
  }
}
