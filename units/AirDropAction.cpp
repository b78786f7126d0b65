/*
 * Flies an aircraft along a list of points computed once at the start. PlanFlight joins a reversed
 * approach, a straight run and a departure; Update then advances a fractional position in that
 * list, from which PlanTransform derives place, heading and bank. The same position, compared with
 * the limits of the run, switches the water on and off and ends the flight. The plan depends on
 * the unit's type, so the unit must be attached before planning.
 */
#include "units/AirDropAction.h"

#include <algorithm>
#include <cmath>

#include "render/scene/DebugDraw.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "units/UnitLevel.h"
#include "units/VNUnit.h"

namespace {

// Wanted distance between run points. PlanFlight multiplies the length by its inverse, 0.2, so the
// two must change together.
constexpr float kRunStep = 5.0f;
// Curves stop this far below the terrain's highest point.
constexpr float kCeilingMargin = 10.0f;
// How far the curves climb above the run, unless the ceiling stops them earlier.
constexpr float kClimbAbove = 100.0f;
// More curve points than any terrain needs: a guard against a degenerate
// type (a tiny spacing) planning without end.
constexpr size_t kMaxCurvePoints = 100000;

bool Inside(const CBox& box, const C3DVector& p) {
  return p.x >= box.min.x && p.x <= box.max.x && p.y >= box.min.y && p.y <= box.max.y && p.z >= box.min.z &&
         p.z <= box.max.z;
}

}  // namespace

CAirDropAction::CAirDropAction(const C3DVector& from, const C3DVector& to) : m_From(from), m_To(to) {
  const float height = std::max(from.z, to.z);
  m_From.z = m_To.z = height;
}

void CAirDropAction::Start(CAIBaseInterface* owner) {
  CUnitAction::Start(owner);
  if (m_Unit == nullptr) return;
  CUnitLevel* level = GetUnitLevel();
  CRenderablePatchGrid* terrain = level != nullptr ? level->GetTerrain() : nullptr;
  // Without a terrain every curve point lies outside: the plan is the run.
  CBox box(C3DVector(1.0f, 1.0f, 1.0f), C3DVector(-1.0f, -1.0f, -1.0f));
  if (terrain != nullptr) box = terrain->GetBounds();
  PlanFlight(box);
  // Places the aircraft at the head of its plan now, without waiting for the first Update.
  if (!m_Plan.empty()) m_Unit->SetTransform(PlanTransform(0.0f));
  Play("move");
}

void CAirDropAction::PlanFlight(const CBox& box) {
  m_Plan.clear();
  const UnitConstants& type = m_Unit != nullptr ? m_Unit->Type() : UnitConstants{};
  // A type that cannot fly forwards has no plan: it leaves at once instead
  // of dividing by its speed.
  if (!(type.MinTravelSpeed > 0.0f)) {
    // A rate of 0 holds the position still, and the finished state makes the next Update mark the
    // unit dead.
    m_PointRate = 0.0f;
    m_State = kFinished;
    return;
  }
  const C3DVector d = m_To - m_From;
  const float length = d.Length();
  const C3DVector direction = length < 0.000001f ? C3DVector(1.0f, 0.0f, 0.0f) : d * (1.0f / length);
  m_Spacing = kRunStep;
  // A length of 52 gives n = 10 and a spacing of 52 / 9 = 5.78, so that points 0 to 9 span the
  // line exactly.
  const uint32_t n = uint32_t(std::floor(length * 0.2f + 0.5f));
  if (n > 1) m_Spacing = length / float(n - 1);
  std::vector<C3DVector> run;
  // One extra point lies before the line and at least one more follows, so the run has two or more
  // points even for a zero length, and its direction below is never null. The counter is signed
  // because it starts at -1.
  for (int64_t i = -1; i <= int64_t(n); ++i) {
    C3DVector p = m_From + direction * (float(i) * m_Spacing);
    p.z += type.SpotRange;
    run.push_back(p);
  }
  // Points per second: a speed of 20 with a spacing of 5 gives 4, or 0.25 seconds a point.
  m_PointRate = type.MinTravelSpeed / m_Spacing;

  const float ceiling = box.max.z - kCeilingMargin;
  // With the box top at 300 the ceiling is 290 and the target height at most 280; a run at 150
  // aims for 250.
  const float approachHeight = std::min(run.front().z + kClimbAbove, ceiling - kCeilingMargin);
  const float departureHeight = std::min(run.back().z + kClimbAbove, ceiling - kCeilingMargin);
  const float secondsPerPoint = 1.0f / m_PointRate;
  m_PitchStep = 0.2f * secondsPerPoint;
  // The turn lasts five seconds' worth of points: at 4 points a second, 20 steps of 0.1 radians
  // each.
  m_TurnSteps = 5.0f * m_PointRate;
  m_TurnScale = 2.0f / m_TurnSteps;
  const float max = type.MaxTravelSpeed, min = type.MinTravelSpeed;
  if (max - min > 0.0f && max / min > 1.0f && type.Acceleration > 0.0f) {
    m_SpeedUpSteps = (max - min) / type.Acceleration * secondsPerPoint;
    m_SpeedUpGain = (max / min - 1.0f) / m_SpeedUpSteps;
  } else {
    // Zero gain leaves the curve points evenly spaced and avoids dividing by a missing
    // acceleration or speed range.
    m_SpeedUpSteps = 0.0f;
    m_SpeedUpGain = 0.0f;
  }

  std::vector<C3DVector> approach, departure;
  C3DVector back = run.front() - run.back();
  PlanCurve(run.front(), back, approachHeight, box, ceiling, approach);
  PlanCurve(run.back(), -back, departureHeight, box, ceiling, departure);

  // The approach was planned outwards from the run, so it is reversed to be flown inwards.
  // PlanCurve leaves out its start point, so the joints hold no duplicates.
  m_Plan.assign(approach.rbegin(), approach.rend());
  m_Plan.insert(m_Plan.end(), run.begin(), run.end());
  m_Plan.insert(m_Plan.end(), departure.begin(), departure.end());
  // Position p lies at plan point p + 1 (see CurvePoint), so this one is the run's second point,
  // directly above the start of the line.
  m_DropStart = float(approach.size());
  m_DropEnd = m_DropStart + float(run.size());
}

void CAirDropAction::PlanCurve(const C3DVector& start, C3DVector away, float height, const CBox& box,
                               float ceiling, std::vector<C3DVector>& out) const {
  // Flattened so that the frame starts level on each step; climb comes from the pitch alone.
  away.z = 0.0f;
  COrientation frame;
  frame.SetIdentity();
  frame.position = start;
  float pitch = 0.0f;
  for (size_t i = 0; Inside(box, frame.position) && i < kMaxCurvePoints; ++i) {
    frame.LookAt(frame.position + away, true);
    // Turning clockwise seen from above, up to 2 radians off after the
    // turn steps.
    const float a = m_TurnScale * std::min(m_TurnSteps, float(i));
    // Both rows are worked out from the old pair before either is stored; the pitch below does the
    // same.
    const C3DVector first = frame.rows[0] * std::cos(a) - frame.rows[1] * std::sin(a);
    const C3DVector second = frame.rows[0] * std::sin(a) + frame.rows[1] * std::cos(a);
    frame.rows[0] = first;
    frame.rows[1] = second;
    // The nose rises gradually to at most 0.5 radians and levels out above the target height, but
    // never points down.
    pitch =
        frame.position.z < height ? std::min(pitch + m_PitchStep, 0.5f) : std::max(pitch - m_PitchStep, 0.0f);
    const C3DVector nose = frame.rows[0] * std::cos(pitch) + frame.rows[2] * std::sin(pitch);
    const C3DVector up = frame.rows[2] * std::cos(pitch) - frame.rows[0] * std::sin(pitch);
    frame.rows[0] = nose;
    frame.rows[2] = up;
    // Points pass at a constant rate, so wider gaps mean more speed, up to the ratio of the
    // maximum to the minimum speed.
    const float step = (1.0f + m_SpeedUpGain * std::min(m_SpeedUpSteps, float(i))) * m_Spacing;
    frame.position = frame.position + frame.rows[0] * step;
    // The ceiling is below the box top, so a curve leaves through a side.
    frame.position.z = std::min(frame.position.z, ceiling);
    out.push_back(frame.position);
  }
}

C3DVector CAirDropAction::CurvePoint(float position) const {
  if (m_Plan.empty()) return m_From;
  if (m_Plan.size() < 4) return m_Plan.front();
  // Keeps three points after k: with 10 points the limit is 6.999, so k is at most 6. Position
  // 2.25 lies a quarter of the way from point 3 to point 4.
  const float u = std::clamp(position, 0.0f, float(m_Plan.size() - 3) - 0.001f);
  const size_t k = size_t(std::floor(u));
  const float f = u - float(k);
  const C3DVector& p0 = m_Plan[k];
  const C3DVector& p1 = m_Plan[k + 1];
  const C3DVector& p2 = m_Plan[k + 2];
  const C3DVector& p3 = m_Plan[k + 3];
  // Catmull-Rom as a cubic Bezier from p1 to p2.
  const C3DVector c1 = p1 + (p2 - p0) * (1.0f / 6.0f);
  const C3DVector c2 = p2 - (p3 - p1) * (1.0f / 6.0f);
  const float g = 1.0f - f;
  return p1 * (g * g * g) + c1 * (3.0f * g * g * f) + c2 * (3.0f * g * f * f) + p2 * (f * f * f);
}

COrientation CAirDropAction::PlanTransform(float position) const {
  COrientation frame;
  frame.SetIdentity();
  frame.position = CurvePoint(position);
  frame.LookAt(CurvePoint(position + 0.1f), true);
  // Banks by how far the curve drifts sideways over the next 50 units: none on a straight, 0.785
  // radians for a drift of 50, at most 1.
  const float lateral = (CurvePoint(position + 50.0f / m_Spacing) - frame.position).Dot(frame.rows[1]);
  const float roll = std::clamp(std::atan2(lateral, 50.0f), -1.0f, 1.0f);
  const C3DVector second = frame.rows[1] * std::cos(roll) - frame.rows[2] * std::sin(roll);
  const C3DVector third = frame.rows[2] * std::cos(roll) + frame.rows[1] * std::sin(roll);
  frame.rows[1] = second;
  frame.rows[2] = third;
  return frame;
}

bool CAirDropAction::Update(float seconds) {
  if (m_Unit == nullptr) return false;
  m_T += seconds * m_PointRate;
  if (!m_Plan.empty()) m_Unit->SetTransform(PlanTransform(m_T));
  const UnitConstants& type = m_Unit->Type();
  switch (m_State) {
    case kApproaching:
      if (!(m_T > m_DropStart)) break;
      Play("waterdrop");
      m_State = kDropping;
      // The water starts in the update that reaches the line.
      [[fallthrough]];
    case kDropping:
      if (CUnitLevel* level = GetUnitLevel()) {
        // The amount is scaled by the tick: a rate of 30 over 0.1 seconds pours 3, at the position
        // just set.
        level->ApplyWaterRadius(m_Unit->GetPosition(), type.SpotRadius, type.SpotDegreesPerSecond * seconds,
                                type.SpotCanopy != 0);
      }
      if (m_T > m_DropEnd) {
        Play("move");
        m_State = kDeparting;
      }
      break;
    case kDeparting:
      // This is the end of the curve, as CurvePoint needs three further points: 100 points end at
      // 97.
      if (m_T > float(m_Plan.size()) - 3.0f) {
        Play("idle");
        m_State = kFinished;
      }
      break;
    default:
      // Reached one update after finishing, or in the first update when no plan could be made.
      m_Unit->MarkDead();
      break;
  }
  return false;
}

void CAirDropAction::Render(CRenderContext* context) {
  if (context == nullptr) return;
  // Shows the raw plan points, not the smoothed curve that is flown.
  for (const C3DVector& point : m_Plan) {
    COrientation frame;
    frame.SetIdentity();
    frame.position = point;
    DrawWireSphere(*context, frame, 1.0f, 0xFF00FFFFu);
  }
}
