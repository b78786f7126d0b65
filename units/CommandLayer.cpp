/*
 * Keeps lists of object ids and searches them linearly. Selecting and deselecting also set the
 * flag on the object itself, so list and flag change together; an id whose object is gone only
 * changes the list.
 */
#include "units/CommandLayer.h"

#include <algorithm>

#include "units/UnitLevel.h"
#include "units/VNStructure.h"

namespace {

bool Contains(const std::vector<uint32_t>& list, uint32_t id) {
  return std::find(list.begin(), list.end(), id) != list.end();
}

// The result tells whether the id was listed, which the danger list needs to count real removals
// only. The order of the other ids is kept.
bool Remove(std::vector<uint32_t>& list, uint32_t id) {
  auto found = std::find(list.begin(), list.end(), id);
  if (found == list.end()) return false;
  list.erase(found);
  return true;
}

}  // namespace

void CCommandLayer::SelectObject(uint32_t id) {
  if (Contains(m_Selection, id)) return;
  m_Selection.push_back(id);
  if (CVNBaseObject* object = CUnitLevel::GetVNObject(id)) object->SetSelected(true);
}

void CCommandLayer::DeselectObject(uint32_t id) {
  Remove(m_Selection, id);
  if (CVNBaseObject* object = CUnitLevel::GetVNObject(id)) object->SetSelected(false);
}

// Going through DeselectObject clears the flag of each object as well. The id is passed by value,
// so erasing the last element does not disturb the call.
void CCommandLayer::ClearSelection() {
  while (!m_Selection.empty()) DeselectObject(m_Selection.back());
}

bool CCommandLayer::IsSelected(uint32_t id) const {
  return Contains(m_Selection, id);
}

void CCommandLayer::AddIdleUnit(uint32_t id) {
  if (!Contains(m_Idle, id)) m_Idle.push_back(id);
}

void CCommandLayer::RemoveIdleUnit(uint32_t id) {
  Remove(m_Idle, id);
}

bool CCommandLayer::IsIdle(uint32_t id) const {
  return Contains(m_Idle, id);
}

void CCommandLayer::AddDangerUnit(uint32_t id) {
  // A repeated add is not counted, so adds minus removals equals the list's length as long as only
  // these methods touch the counters.
  if (Contains(m_Danger, id)) return;
  m_Danger.push_back(id);
  ++m_DangerAdds;
}

void CCommandLayer::RemoveDangerUnit(uint32_t id) {
  if (Remove(m_Danger, id)) ++m_DangerRemovals;
}

bool CCommandLayer::IsInDanger(uint32_t id) const {
  return Contains(m_Danger, id);
}

uint32_t CCommandLayer::FindStructureAt(const C3DVector& point) {
  CUnitLevel* level = GetUnitLevel();
  if (level == nullptr) return kNoObjectId;
  // With overlapping boxes the first structure in the level's list wins. Edges count as inside and
  // height is ignored.
  for (uint32_t id : level->GetStructureList()) {
    CVNStructure* structure = CUnitLevel::GetStructure(id);
    if (structure == nullptr) continue;
    const CBox& box = structure->m_Bounds;
    if (point.x >= box.min.x && point.x <= box.max.x && point.y >= box.min.y && point.y <= box.max.y)
      return id;
  }
  return kNoObjectId;
}
