/*
 * Gets a unit out of fire or a blast through a small state machine that Update advances by one
 * state's work per call. State 0 makes the decisions, and both a finished flight (1, 2) and a
 * struck tent (5 to 7) come back to it, so the unit is judged again where it now stands. Running
 * for the world's middle (3, 4) ends by itself after lasting coolness, death is 8 then 9, and 10
 * ends the action. Start can skip state 0 for a blast, whose flee point is already known.
 */
#include "units/DangerAction.h"

#include <algorithm>
#include <vector>

#include "units/NavInterface.h"
#include "units/UnitLevel.h"
#include "units/VNUnit.h"

namespace {

constexpr int kSamples = 12;
constexpr float kSampleSpacing = 4.0f / 3.0f;

// Above this much over the ambient temperature a place counts as hot.
constexpr float kCoolMargin = 1.0f;

}  // namespace

CDangerAction::CDangerAction(std::unique_ptr<CUnitAction> interrupted) {
  Keep(std::move(interrupted));
}

CDangerAction::CDangerAction(std::unique_ptr<CUnitAction> interrupted, const C3DVector& fleePoint)
    : m_FleePoint(fleePoint), m_FleeAtStart(true) {
  Keep(std::move(interrupted));
}

CDangerAction::~CDangerAction() = default;

// The cleared flee flag makes the next Start begin in state 0, even if this action last served a
// blast. m_Kept is not reset here; Retire leaves it empty.
void CDangerAction::Rearm(std::unique_ptr<CUnitAction> interrupted) {
  Renew();
  m_FleePoint = C3DVector();
  m_FleeAtStart = false;
  m_State = 0;
  m_Timer = 0.0f;
  Keep(std::move(interrupted));
}

std::unique_ptr<CUnitAction> CDangerAction::Retire() {
  m_Unit = nullptr;
  m_Owner = nullptr;
  return std::move(m_Kept);
}

// The serial is taken over before the stop count is checked, so it carries on even when the
// interrupted action is dropped. With a limit of 3, an action stopped 3 times is kept and one
// stopped 4 times is deleted on return. Null changes nothing.
void CDangerAction::Keep(std::unique_ptr<CUnitAction> interrupted) {
  if (interrupted == nullptr) return;
  interrupted->Stop();
  SetSerial(interrupted->GetSerial());
  if (interrupted->GetStopCount() > interrupted->GetStopLimit()) return;
  m_Kept = std::move(interrupted);
}

void CDangerAction::Start(CAIBaseInterface* owner) {
  CUnitAction::Start(owner);
  if (!m_FleeAtStart || m_Unit == nullptr) return;
  // A blast sends the unit off at once; the unit is known only now.
  m_FleeAtStart = false;
  if (TakeOff()) {
    m_State = 1;
    return;
  }
  // The blast's point is used as given, without a look at its temperature; state 0 judges the
  // place on arrival.
  MoveTo(m_FleePoint);
  Play("move");
  m_State = 2;
}

// The tests run in order, so the animation starts only for an aircraft lower than 1. False tells
// the caller to set off at once, also when Play refuses.
bool CDangerAction::TakeOff() {
  return m_Unit->IsAircraft() && m_Unit->GetAltitude() < 1.0f && Play("takeoff");
}

// Without a navigation interface nothing is started; state 2 then counts as arrived and state 4
// just waits for the place to cool.
void CDangerAction::MoveTo(const C3DVector& point) {
  C3DVector target = point;
  if (CNavInterface* nav = m_Unit->GetNavInterface())
    nav->MoveTo(target, 1.0f, m_Unit->Type().HoverElevation, 0);
}

bool CDangerAction::FindEscape() {
  CUnitLevel* level = GetUnitLevel();
  if (m_Unit == nullptr || level == nullptr) return false;
  const C3DVector origin = m_Unit->GetPosition();
  const float limit = level->GetAmbientTemperature() + kCoolMargin;
  // 0 hot, 1 cool, 2 eroded.
  uint8_t sample[kSamples][kSamples];
  int cool = 0;
  for (int y = 0; y < kSamples; ++y) {
    for (int x = 0; x < kSamples; ++x) {
      // Samples run from 8 below the unit's position to about 6.67 above it on each axis (-8 + 11
      // * 4/3), all at the unit's own height.
      const C3DVector p(origin.x - 8.0f + float(x) * kSampleSpacing,
                        origin.y - 8.0f + float(y) * kSampleSpacing, origin.z);
      sample[y][x] = level->GetFireTemperatureAt(p) <= limit ? 1 : 0;
      cool += sample[y][x];
    }
  }
  // The erosion below needs at least one hot sample to start from; with none it would never peel
  // anything and the loop would not end.
  if (cool == kSamples * kSamples) {
    m_FleePoint = origin;
    return true;
  }
  if (cool == 0) return false;
  // Each pass peels off every cool sample touching heat or an earlier peel,
  // all at once, so the last one peeled lies farthest from the heat.
  int lastX = 0, lastY = 0;
  // With a single hot sample at (0, 0), pass 1 peels its three neighbours and pass 11 the far row
  // and column. The last in scan order, (11, 11), wins, about 6.67 from the unit on both axes.
  // Ties within a pass always go to the later y, then the later x.
  while (cool > 0) {
    bool peel[kSamples][kSamples] = {};
    for (int y = 0; y < kSamples; ++y) {
      for (int x = 0; x < kSamples; ++x) {
        if (sample[y][x] != 1) continue;
        for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, kSamples - 1) && !peel[y][x]; ++ny) {
          for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, kSamples - 1); ++nx) {
            // Neighbours are clamped to the square, so its border does not count as heat.
            if (sample[ny][nx] != 1) {
              peel[y][x] = true;
              break;
            }
          }
        }
      }
    }
    for (int y = 0; y < kSamples; ++y) {
      for (int x = 0; x < kSamples; ++x) {
        if (!peel[y][x]) continue;
        sample[y][x] = 2;
        --cool;
        lastX = x;
        lastY = y;
      }
    }
  }
  C3DVector point(origin.x - 8.0f + float(lastX) * kSampleSpacing,
                  origin.y - 8.0f + float(lastY) * kSampleSpacing, origin.z);
  C3DVector ground, normal;
  // Where no ground is found the point keeps the unit's height.
  if (level->GetGround(point.x, point.y, ground, normal)) point = ground;
  m_FleePoint = point;
  return true;
}

void CDangerAction::Die() {
  Play("death");
  CUnitLevel* level = GetUnitLevel();
  // A copy, so the loop does not depend on the unit's own list while its passengers are reported
  // lost.
  const std::vector<uint32_t> cargo = m_Unit->GetCargo();
  for (uint32_t id : cargo) {
    CVNUnit* carried = CUnitLevel::GetUnit(id);
    if (carried == nullptr) continue;
    // Passengers are dead at once, while the carrier is marked only in state 9, after its death
    // animation.
    carried->MarkDead();
    carried->SetEnergy(0.0f);
    if (level != nullptr) level->OnUnitLost(carried, false);
  }
  if (level != nullptr) level->OnUnitLost(m_Unit, true);
}

bool CDangerAction::Update(float seconds) {
  if (m_Unit == nullptr) return true;
  CUnitLevel* level = GetUnitLevel();
  CNavInterface* nav = m_Unit->GetNavInterface();
  const float limit = (level != nullptr ? level->GetAmbientTemperature() : 0.0f) + kCoolMargin;
  const bool cool = level == nullptr || level->GetFireTemperatureAt(m_Unit->GetPosition()) <= limit;
  const bool exhausted = m_Unit->GetEnergy() <= 0.0f;
  // The switch runs on the state at entry, while m_State takes the next one. If energy runs out
  // just as the take-off ends, state 1 overwrites the 8 with 2, and the next update sets 8 again.
  const int32_t state = m_State;
  // While taking off or fleeing the state's own step wins over dying.
  if (exhausted && state >= 1 && state <= 3) m_State = 8;
  switch (state) {
    case 0:
      if (m_Unit->HoldsSpot()) m_Unit->ReleaseSpot();
      if (exhausted) {
        m_State = 8;
      } else if (cool) {
        m_State = 10;
      } else if (m_Unit->GetEnergy() > 0.1f && FindEscape()) {
        if (TakeOff()) {
          m_State = 1;
        } else {
          MoveTo(m_FleePoint);
          Play("move");
          m_State = 2;
        }
      } else {
        // Sheltering or running for the middle: the order is given up.
        m_Unit->DiscardAction(std::move(m_Kept));
        if (m_Unit->PlayAnimation("tentin", false, 0.0f, 1.0f, 0, 0.05f)) {
          m_State = 5;
        } else {
          // The route is set before the take-off here, so state 3 need only wait for the animation
          // and state 4 then follows the route.
          MoveTo(level != nullptr ? level->GetWorldCenter() : C3DVector(0.0f, 0.0f, 0.0f));
          m_State = TakeOff() ? 3 : 4;
        }
      }
      break;
    case 1:
      if (AnimationFinished()) {
        MoveTo(m_FleePoint);
        Play("move");
        m_Timer = 0.0f;
        m_State = 2;
      }
      break;
    case 2:
      if (nav == nullptr || nav->Update(seconds)) {
        Play("idle");
        m_State = 0;
      }
      break;
    case 3:
      if (AnimationFinished()) {
        Play("move");
        m_State = 4;
      }
      break;
    case 4:
      if (nav != nullptr) nav->Update(seconds);
      // Only unbroken coolness counts: 3 seconds cool, one hot update, and the count starts again
      // from 0.
      m_Timer = cool ? m_Timer + seconds : 0.0f;
      if (m_Timer > 4.0f) m_State = 10;
      break;
    case 5:
      if (AnimationFinished()) m_State = 6;
      break;
    case 6:
      if (cool) {
        m_Unit->PlayAnimation("tentout", false, 0.0f, 1.0f, 0, 0.05f);
        m_State = 7;
      }
      break;
    case 7:
      if (AnimationFinished()) {
        Play("idle");
        m_State = 0;
      }
      break;
    case 8:
      Die();
      m_State = 9;
      break;
    case 9:
      if (AnimationFinished()) m_Unit->MarkDead();
      break;
    default:
      if (m_Kept == nullptr) return true;
      // Handing the kept order back replaces (and so deletes) this action;
      // the interface keeps it alive until this Update has returned.
      m_Unit->SetActionScript(std::move(m_Kept), true);
      return false;
  }
  // Here dying wins over the state's own step, so a 10 set by state 4 in this same update is
  // replaced. States 5 and 7 finish their animation first and die from the state that follows.
  if (exhausted && (state == 4 || state == 6)) m_State = 8;
  return false;
}
