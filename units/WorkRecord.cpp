/*
 * Keeps a crew strung out along a planned line behind the digging front, and ends the whole job on
 * request. Crew members are held as unit ids and resolved again at each use, while a member's
 * index and offset behind the front live in its fire-line action. Joining and leaving therefore
 * update both sides, along with the summed work rate.
 */
#include "units/WorkRecord.h"

#include <algorithm>

#include "units/ActionServices.h"
#include "units/BuildLineAction.h"
#include "units/GameGrid.h"
#include "units/SplineManager.h"
#include "units/UnitConstDef.h"
#include "units/UnitLevel.h"
#include "units/VNUnit.h"

namespace {

// The unit's fire-line action, when the unit runs one.
CBuildLineAction* LineActionOf(uint32_t id) {
  CVNUnit* unit = CUnitLevel::GetUnit(id);
  // Null means either that the unit is gone or that it now runs another action, so callers must
  // handle both.
  return unit != nullptr ? dynamic_cast<CBuildLineAction*>(unit->GetAction()) : nullptr;
}

}  // namespace

C3DVector WorkRecord::GetCrewPoint(float distance) const {
  CSplineManager* splines = GetActionServices()->GetSplineManager();
  if (splines == nullptr) return C3DVector(0.0f, 0.0f, 0.0f);
  // Turns a distance into a fraction of the line: 20 behind on a line of 200 is 0.1, so progress
  // 0.5 gives the point at 0.4.
  const float behind = lineLength > 0.0f ? distance / lineLength : 0.0f;
  return splines->GetLinePoint(plannedLine, progress - behind);
}

C3DVector WorkRecord::GetRearPoint() const {
  if (crew.empty()) return GetCrewPoint(0.0f);
  float distance = GetActionServices()->GetWorkSpacing();
  if (CBuildLineAction* last = LineActionOf(crew.back()))
    distance += last->GetUnit()->GetRadius() + last->m_Offset;
  // The newcomer's own radius is not counted here; JoinCrew adds it to the offset.
  return GetCrewPoint(distance);
}

void WorkRecord::JoinCrew(CVNUnit* unit) {
  if (unit == nullptr) return;
  auto* action = dynamic_cast<CBuildLineAction*>(unit->GetAction());
  if (action == nullptr) return;
  action->m_CrewIndex = int32_t(crew.size());
  crew.push_back(unit->GetId());
  action->m_Offset = 0.0f;
  if (crew.size() > 1) {
    float ahead = 0.0f;
    if (CBuildLineAction* before = LineActionOf(crew[crew.size() - 2]))
      ahead = before->GetUnit()->GetRadius() + before->m_Offset;
    // With spacing 1, a lead of radius 3 and a second unit of radius 2, the second's offset is 3 +
    // 2 + 1 = 6.
    action->m_Offset = ahead + unit->GetRadius() + GetActionServices()->GetWorkSpacing();
  }
  crewWorkRate += unit->Type().FuelClearRate * action->m_WorkEfficiency;
}

void WorkRecord::LeaveCrew(CVNUnit* unit) {
  LeaveCrew(unit, unit != nullptr ? dynamic_cast<CBuildLineAction*>(unit->GetAction()) : nullptr);
}

void WorkRecord::LeaveCrew(CVNUnit* unit, CBuildLineAction* action) {
  if (unit == nullptr) return;
  const auto at = std::find(crew.begin(), crew.end(), unit->GetId());
  if (at == crew.end()) return;
  // The rate JoinCrew added cancels out only if the action's efficiency has not changed since.
  const float efficiency = action != nullptr ? action->m_WorkEfficiency : unit->GetWorkEfficiency();
  crewWorkRate -= unit->Type().FuelClearRate * efficiency;
  const size_t position = size_t(at - crew.begin());
  crew.erase(at);
  if (action != nullptr) action->m_CrewIndex = -1;
  const float closeUp = unit->GetRadius() + GetActionServices()->GetWorkSpacing();
  // After the erase, this position holds the first member that stood behind the leaver.
  for (size_t j = position; j < crew.size(); ++j) {
    CBuildLineAction* later = LineActionOf(crew[j]);
    if (later == nullptr) continue;
    later->m_CrewIndex -= 1;
    later->m_Offset -= closeUp;
    later->m_State = 0;
  }
}

void WorkRecord::Cancel() {
  // Each deleted action takes itself off the list, so the walk goes over a
  // copy.
  const std::vector<uint32_t> units(assigned.begin(), assigned.end());
  for (uint32_t id : units) {
    if (CVNUnit* unit = CUnitLevel::GetUnit(id)) unit->SetActionScript(nullptr, true);
  }
  CActionServices* services = GetActionServices();
  CSplineManager* splines = services->GetSplineManager();
  // Units have dropped their actions by now, even when no level is loaded; only the line work is
  // skipped.
  if (!services->IsLevelLoaded() || splines == nullptr) return;
  splines->RemoveLine(plannedLine);
  splines->RemoveLine(trailLine);
  if (services->IsTrailRoute(trailType)) {
    CUnitLevel* level = GetUnitLevel();
    splines->AddLineToPathGraph(trailLine, level != nullptr ? level->GetPathGrid() : nullptr);
  }
}
