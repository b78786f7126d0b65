// The terrain's ground passes over its patch lists, the ground types as the
// path grid reads them, and the decoration items of the patch sections.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "render/scene/MeshInstance.h"
#include "render/terrain/GroundDrawInterface.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace {
uint32_t s_GroundDrawPass = 0;
bool s_GroundDrawPassRunning = false;
}  // namespace

uint32_t GetGroundDrawPass() {
  return s_GroundDrawPass;
}

bool IsGroundDrawPassRunning() {
  return s_GroundDrawPassRunning;
}

uint32_t BeginGroundDrawPass() {
  s_GroundDrawPassRunning = true;
  return ++s_GroundDrawPass;
}

void EndGroundDrawPass() {
  s_GroundDrawPassRunning = false;
}

void CRenderablePatchGrid::RefreshPatches(const std::vector<CRenderablePatchSquare*>& patches) {
  RefreshGroundDrawInterfacesOfPatches(patches);
}

namespace {

// Orders the drawers by their draw order, those of one order as they came.
// Each is keyed by its order and place once, so the sort is stable without
// the buffer a stable sort would take from the heap on each call; the keys
// keep their room between calls.
void SortByDrawOrder(std::vector<CGroundDrawInterface*>& drawers) {
  struct Key {
    uint32_t order;
    uint32_t place;
    CGroundDrawInterface* drawer;
  };
  thread_local std::vector<Key> keys;
  keys.clear();
  for (size_t i = 0; i < drawers.size(); ++i) keys.push_back({drawers[i]->GetDrawOrder(), uint32_t(i), drawers[i]});
  std::sort(keys.begin(), keys.end(),
            [](const Key& a, const Key& b) { return a.order != b.order ? a.order < b.order : a.place < b.place; });
  for (size_t i = 0; i < keys.size(); ++i) drawers[i] = keys[i].drawer;
}

}  // namespace

void CRenderablePatchGrid::PickGDIs(CRenderablePatchSquare* const* patches, uint32_t count,
                                    std::vector<CGroundDrawInterface*>& out) {
  const uint32_t pass = BeginGroundDrawPass();
  for (uint32_t i = 0; i < count; ++i) {
    if (patches[i] == nullptr) continue;
    for (CGroundDrawInterface* gdi : patches[i]->GetGDIs()) {
      if (gdi->m_PassStamp == pass) continue;
      gdi->m_PassStamp = pass;
      out.push_back(gdi);
    }
  }
  SortByDrawOrder(out);
  EndGroundDrawPass();
}

void CRenderablePatchGrid::ComposePatches(const std::vector<CRenderablePatchSquare*>& patches,
                                          CRenderContext* context, bool needPassByte, void* shadowRecord) {
  std::vector<CGroundDrawInterface*> drawers;
  PickGDIs(patches.data(), uint32_t(patches.size()), drawers);
  for (CGroundDrawInterface* gdi : drawers) {
    if (gdi->m_Draws != 0 && (!needPassByte || gdi->m_PassByte != 0)) gdi->Draw(context);
  }
  for (CGroundDrawInterface* gdi : drawers) {
    if (gdi->m_HasShadow != 0) gdi->DrawShadow(context, shadowRecord);
  }
}

void CRenderablePatchGrid::SetGroundTypeFlags(int32_t type, bool walkable, bool buildable) {
  if (type < 0) return;
  if (size_t(type) >= m_GroundTypeFlags.size()) m_GroundTypeFlags.resize(size_t(type) + 1);
  m_GroundTypeFlags[size_t(type)] = GroundFlags{walkable, buildable};
}

void CRenderablePatchGrid::GetGroundTextureFlags(float x, float y, bool& walkable, bool& buildable) const {
  walkable = buildable = true;
  const CRenderablePatchSquare* patch = PatchAtCell(x, y, false);
  if (patch == nullptr) return;
  const int32_t type = patch->GetGroundType();
  if (type < 0 || size_t(type) >= m_GroundTypeFlags.size()) return;
  walkable = m_GroundTypeFlags[size_t(type)].walkable;
  buildable = m_GroundTypeFlags[size_t(type)].buildable;
}
