/*
 * Moves one crew member through the digging of a line whose progress is kept in a shared
 * WorkRecord. States 0 and 1 bring the unit to the rear of the line and state 2 gives it a place
 * in the crew. The lead then alternates between walking (3) and clearing (4), while followers
 * alternate between walking (5) and digging (6). Only the lead's DigStep advances the progress;
 * followers read it, and state 7 ends the action.
 */
#include "units/BuildLineAction.h"

#include <algorithm>

#include "core/diag/DebugLog.h"
#include "units/ActionServices.h"
#include "units/ActionWalk.h"
#include "units/NavInterface.h"
#include "units/SplineManager.h"
#include "units/UnitConstDef.h"
#include "units/VNUnit.h"
#include "units/WorkRecord.h"

CBuildLineAction::CBuildLineAction(int32_t workRecordId) : m_RecordId(workRecordId) {}

CBuildLineAction::~CBuildLineAction() {
  WorkRecord* record = GetRecord();
  if (record == nullptr || m_Unit == nullptr) return;
  record->LeaveCrew(m_Unit, this);
  std::erase(record->assigned, m_Unit->GetId());
}

WorkRecord* CBuildLineAction::GetRecord() const {
  return GetActionServices()->FindWorkRecord(m_RecordId);
}

void CBuildLineAction::Start(CAIBaseInterface* owner) {
  CUnitAction::Start(owner);
  m_WorkEfficiency = m_Unit != nullptr ? m_Unit->GetWorkEfficiency() : 0.0f;
  WorkRecord* record = GetRecord();
  if (m_Unit == nullptr || record == nullptr) {
    m_State = 7;
    return;
  }
  m_State = 0;
  const uint32_t id = m_Unit->GetId();
  // A unit started again on the same record is already listed and must not be entered twice.
  if (std::find(record->assigned.begin(), record->assigned.end(), id) ==
      record->assigned.end())
    record->assigned.push_back(id);
}

// Leaves the crew but stays in the record's assigned list, which only the destructor clears. State
// 0 makes a later Update begin again with the walk to the rear.
void CBuildLineAction::Stop() {
  CUnitAction::Stop();
  if (WorkRecord* record = GetRecord(); record != nullptr && m_Unit != nullptr)
    record->LeaveCrew(m_Unit, this);
  m_State = 0;
}

void CBuildLineAction::Walk(const C3DVector& point, float speedScale) {
  m_Walk.Start(m_Unit, point, speedScale);
}

bool CBuildLineAction::WalkFinished(float seconds) {
  return m_Walk.Finished(m_Unit, seconds);
}

// Does one step for the lead: clears the fuel where it stands in the line, advances the progress,
// then walks to the new front at a speed that accounts for the work.
void CBuildLineAction::DigStep(WorkRecord& record) {
  CActionServices* services = GetActionServices();
  const UnitConstants& type = m_Unit->Type();
  const C3DVector p = record.GetCrewPoint(m_Offset);
  const float r = record.lineWidth * 0.5f;
  // Measured before the clearing, because the amount found is what the next walk is slowed by.
  float work = services->GetFuelInRadius(p, r, false, true, -1);
  services->ClearFuelRadius(p, r, false, true, -1, -1.0f);
  if (type.FuelClearRateCanopy > 0.0f) {
    const float canopy = services->GetFuelInRadius(p, r, true, false, -1);
    services->ClearFuelRadius(p, r, true, false, -1, -1.0f);
    // Converts canopy fuel into the ground fuel that would take as long to clear. With a ground
    // rate of 10 and a canopy rate of 5, 20 units of canopy count as 40.
    work += canopy * type.FuelClearRate / type.FuelClearRateCanopy;
  }
  std::vector<BurnableInfo> burnables;
  services->CollectBurnablesInBox(p, p, r, burnables);
  for (const BurnableInfo& burnable : burnables) services->ClearBurnableObject(burnable.handle);

  record.progress += record.progressStep;
  if (CSplineManager* splines = services->GetSplineManager()) {
    const uint32_t fade = services->GetTrailFadeCount(record.trailType);
    const float shown = std::min(record.progress, 1.0f);
    splines->SetLineProgress(record.trailLine, kTrailShowWindow, fade, 0.0f, shown);
    splines->SetLineProgress(record.plannedLine, kTrailShowWindow, fade, shown, 1.0f);
  }
  if (record.progress >= 1.0f) {
    // Set to exactly 1 because Update compares with == 1.0f; a value such as 1.05 left by the last
    // step would keep the followers digging.
    record.progress = 1.0f;
    m_State = 7;
    Play("Idle");
    return;
  }
  const C3DVector q = record.GetCrewPoint(m_Offset);
  // The small addition keeps the time below above zero when the lead is already at the new point.
  const float d = (q - m_Unit->GetPosition()).Length() + 0.001f;
  // The lead takes the walking time plus the time the whole crew needs to
  // clear the step's fuel. A type that cannot travel walks at full scale
  // (a scale from a zero speed would not be a number).
  float scale = 1.0f;
  if (type.MaxTravelSpeed > 0.0f) {
    // For a distance of 10 at speed 2 the walk takes 5 s; 30 units of work at a crew rate of 10
    // add 3 s. The needed speed is 10 / 8 = 1.25, a scale of 0.625.
    float t = d / type.MaxTravelSpeed;
    if (record.crewWorkRate > 0.0f) t += work / record.crewWorkRate;
    scale = std::min(1.0f, (d / t) / type.MaxTravelSpeed);
  }
  Walk(q, scale);
  if (!SequenceBeginsWith(m_Unit, "leaddig")) Play("LeadDig");
  m_State = 3;
}

bool CBuildLineAction::Update(float seconds) {
  CActionServices* services = GetActionServices();
  if (m_Unit != nullptr && services->IsGameDebug() &&
      services->GetDebugUnitId() == int32_t(m_Unit->GetId())) {
    services->SetDebugUnitId(-1);
    DebugPrintf("Break on DebugID:%d [%s, line: %d]\n", int32_t(m_Unit->GetId()), "LineAction", 234);
  }
  WorkRecord* record = GetRecord();
  // Forcing state 7 before the switch lets the cases use the unit, its navigation and the record
  // without checking them.
  if (m_Unit == nullptr || record == nullptr || m_Unit->GetNavInterface() == nullptr) m_State = 7;
  switch (m_State) {
    case 0:
      if (record->progress == 1.0f) {
        m_State = 7;
        break;
      }
      Walk(record->GetRearPoint(), 1.0f);
      Play("Move");
      m_State = 1;
      break;
    case 1:
      if (WalkFinished(seconds)) m_State = 2;
      break;
    case 2:
      if (record->progress == 1.0f) {
        m_State = 7;
        break;
      }
      if (m_CrewIndex == -1) record->JoinCrew(m_Unit);
      m_State = m_CrewIndex == 0 ? 3 : 5;
      Play("Move");
      Walk(record->GetCrewPoint(m_Offset), 1.0f);
      break;
    case 3:
      m_Unit->ApplyFlightDrain(seconds);
      if (WalkFinished(seconds)) m_State = 4;
      break;
    case 4:
      DigStep(*record);
      break;
    case 5:
      if (WalkFinished(seconds)) {
        Play("Dig");
        // Followers dig for 2 s at a time, then walk to their crew point again, which has moved on
        // if the lead has advanced.
        m_Timer = 2.0f;
        m_State = 6;
      }
      break;
    case 6:
      m_Timer -= seconds;
      m_Unit->ApplyFlightDrain(seconds);
      if (m_Timer <= 0.0f) {
        if (record->progress != 1.0f) {
          Play("Move");
          Walk(record->GetCrewPoint(m_Offset), 1.0f);
          m_State = 5;
        } else {
          m_State = 7;
          Play("Idle");
        }
      }
      break;
    default:
      break;
  }
  return m_State == 7;
}
