/*
 * Moves a unit along a route obtained from the level's root path. MoveTo settles the destination,
 * requests the path and takes its first point; Update must then be called each tick until it
 * returns true. Points pass from m_Path through m_Queue to m_LookAhead and m_Waypoint, and
 * m_History records where the unit stood when it took them. m_GroundPosition is the point that
 * follows the route. Units on foot stand on it, while vehicles are posed between a front and a
 * rear point measured along the route.
 */
#include "units/NavInterface.h"

#include <algorithm>
#include <cmath>

#include "core/diag/DebugLog.h"
#include "framework/world/GameWorld.h"
#include "platform/debug/Debug.h"
#include "render/scene/DebugDraw.h"
#include "render/scene/LevelJoints.h"
#include "units/GameGrid.h"
#include "units/UnitLevel.h"
#include "units/VNUnit.h"

namespace {

constexpr float kShort = 0.000001f;
// Bounds how many waypoints one tick may take, so closely packed points cannot hold the loop.
constexpr int kMaxAdvances = 51;
// Far enough that every ratio against it saturates.
constexpr float kFar = 1.0e30f;

float HorizontalDistanceSquared(const C3DVector& a, const C3DVector& b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// Rodrigues' rotation of v about the unit axis.
C3DVector RotateAbout(const C3DVector& v, const C3DVector& axis, float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return v * c + CrossProduct(axis, v) * s + axis * (axis.Dot(v) * (1.0f - c));
}

C3DVector NearestOnSegment(const C3DVector& a, const C3DVector& b, const C3DVector& p) {
  const C3DVector ab = b - a;
  const float l2 = ab.LengthSquared();
  // Coinciding ends would divide by zero.
  if (l2 <= 0.0f) return a;
  // The clamp keeps the result between the ends: for a segment from x 0 to x 10 and a point at x
  // 14 the ratio 1.4 becomes 1, which is b.
  return a + ab * ClampFloat((p - a).Dot(ab) / l2, 0.0f, 1.0f);
}

}  // namespace

bool CNavInterface::s_Debug = false;

CNavInterface::CNavInterface(CVNUnit* unit) : m_Unit(unit) {
  // The route's queues get their first room with the unit, not on its
  // first step in a fight.
  m_Queue.Reserve(8);
  m_History.Reserve(8);
  const COrientation transform = unit->GetTransform();
  m_Start = m_Goal = m_Waypoint = m_GroundPosition = transform.position;
  m_Heading = m_Facing = Normalized(transform.rows[0]);
  // The unit's own height serves as ground height until the first move samples the ground, so
  // GetAltitude starts at 0.
  m_GroundHeight = transform.position.z;
  CUnitLevel* level = GetUnitLevel();
  C3DVector ground, normal;
  if (level != nullptr && level->GetGround(m_Goal.x, m_Goal.y, ground, normal)) {
    m_Goal = ground;
    m_GroundNormal = normal;
  }
  if (CMeshInstance* node = unit->GetSceneNode()) {
    if (const CShadedMesh* mesh = node->m_pSourceMesh) {
      const CBox& box = mesh->GetBounds();
      // The x axis is the forward axis. A rear offset is normally negative, and PointAlongPath
      // uses that sign to look backwards.
      m_FrontOffset = box.max.x;
      m_RearOffset = box.min.x;
    }
  }

  const UnitConstants& type = unit->Type();
  const bool vehicle = type.IsVehicle != 0;
  // The unit's class follows from its constants: a vehicle with a hover elevation is an aircraft,
  // and a ground vehicle with a water supply is a water vehicle. The factors below weigh the route
  // search by class; fire, for example, counts 0.1 for aircraft, 1 for other vehicles and 2 for
  // units on foot.
  const bool aircraft = vehicle && type.HoverElevation != 0.0f;
  const bool water = vehicle && !aircraft && type.MaxSecondsOfWaterAvailable != 0.0f;
  PathRequest& r = m_Request;
  r.EdgeKindFactor[1] = 1.0f;
  r.EdgeKindFactor[2] = aircraft ? 1.0f : 10.0f;
  r.EdgeKindFactor[6] = vehicle && !aircraft ? 0.5f : 1.0f;
  r.RoughnessFactor = aircraft ? 1.0f : water ? 20.0f : vehicle ? 4.0f : 2.0f;
  r.UphillFactor = r.DownhillFactor = water ? 8.0f : 2.0f;
  r.EdgeWeightFactor = aircraft ? 1.0f : water ? 5.0f : vehicle ? 4.0f : 2.0f;
  r.FireFactor = aircraft ? 0.1f : vehicle ? 1.0f : 2.0f;
  r.MinClearance = 0.0f;
  r.Flags = aircraft ? 0xFFFFFFFFu : ~PathRequest::kFlagWater;
}

CNavInterface::~CNavInterface() {
  ReleasePath();
}

CRootPath* CNavInterface::GetRootPath() const {
  CUnitLevel* level = GetUnitLevel();
  CGameGrid* grid = level != nullptr ? level->GetPathGrid() : nullptr;
  return grid != nullptr ? grid->GetRootPath() : nullptr;
}

void CNavInterface::ReleasePath() {
  if (m_Path == nullptr) return;
  // A path goes back to the root path that issued it; without a level or grid the pointer is
  // merely dropped.
  if (CRootPath* root = GetRootPath()) root->ReleasePath(m_Path);
  m_Path = nullptr;
}

float CNavInterface::GetAltitude() const {
  // Measured against the last sampled ground height, not against a fresh terrain lookup.
  return m_Unit->GetPosition().z - m_GroundHeight;
}

// Keeps units sent to one point from stopping on top of each other. If another unit's goal is too
// close, rings of candidates around the point are tried from the inside out, and the first one
// clear of all gathered goals is returned. When all 72 candidates are taken, the original point is
// used after all. A unit holding a spot keeps its exact point.
C3DVector CNavInterface::SpreadGoal(const C3DVector& point) const {
  if (m_Unit->HoldsSpot()) return point;
  CUnitLevel* level = GetUnitLevel();
  if (level == nullptr) return point;
  const bool aircraft = m_Unit->IsAircraft();
  const float ownRadius = m_Unit->GetRadius();
  bool crowded = false;
  // The neighbours' goals and radii; few units share a destination. The
  // list is scratch storage of the main thread's ticks, kept between calls.
  struct Neighbour {
    C3DVector goal;
    float radius;
  };
  static std::vector<Neighbour> neighbours;
  neighbours.clear();
  // Room for every unit, taken when the level's units outnumber it.
  neighbours.reserve(level->GetUnitList().size());
  for (uint32_t id : level->GetUnitList()) {
    CVNUnit* other = CUnitLevel::GetUnit(id);
    // Aircraft and ground units do not crowd each other, so only units of the same sort are
    // compared.
    if (other == nullptr || other == m_Unit || other->IsAircraft() != aircraft) continue;
    const CNavInterface* nav = other->GetNavInterface();
    if (nav == nullptr) continue;
    const float d2 = (nav->m_Goal - point).LengthSquared();
    // Two units of radius 2 crowd each other when their goals are closer than 1.4.
    const float near = (ownRadius + other->GetRadius()) * 0.35f;
    if (d2 < near * near) crowded = true;
    if (d2 < 400.0f) neighbours.push_back({nav->m_Goal, other->GetRadius()});
  }
  if (!crowded) return point;
  const float r = ownRadius * 0.35f;
  static const struct {
    float scale;
    int count;
  } kRings[] = {{1.5f, 6}, {2.5f, 8}, {3.5f, 10}, {4.5f, 14}, {5.5f, 16}, {6.5f, 18}};
  for (const auto& ring : kRings) {
    for (int k = 0; k < ring.count; ++k) {
      const double a = 2.0 * M_PI * k / ring.count;
      const C3DVector candidate =
          point + C3DVector(float(std::cos(a)), float(std::sin(a)), 0.0f) * (ring.scale * r);
      bool fits = true;
      for (const Neighbour& n : neighbours) {
        const float clearance = n.radius * 0.35f + r;
        if ((candidate - n.goal).LengthSquared() < clearance * clearance) {
          fits = false;
          break;
        }
      }
      if (fits) return candidate;
    }
  }
  return point;
}

bool CNavInterface::MoveTo(C3DVector& point, float speedScale, float altitude, int32_t flag) {
  const C3DVector position = m_Unit->GetPosition();
  // Within 2 units nothing changes: state, goal and a held spot stay as they are.
  if ((point - position).LengthSquared() < 4.0f) return true;
  if (m_Unit->HoldsSpot()) m_Unit->ReleaseSpot();
  CUnitLevel* level = GetUnitLevel();
  if (level != nullptr) {
    uint32_t structure = kNoObjectId;
    int32_t spot = -1;
    if (level->ResolveOrderDestination(m_Unit, point, structure, spot, flag)) {
      // Reserved before SpreadGoal runs, which then leaves the spot's position exact.
      if (structure != kNoObjectId) m_Unit->ReserveSpot(structure, spot);
    } else if (m_Unit->IsAircraft() && structure != kNoObjectId) {
      // A structure was named but could not be resolved for the aircraft. Its former spot has
      // already been released by now.
      return false;
    }
  }
  m_SpeedScale = speedScale;
  m_Start = position;
  m_Goal = SpreadGoal(point);
  m_Altitude = altitude;
  m_SpeedScale = m_Unit->GetWorkEfficiency() * m_SpeedScale;
  C3DVector ground = m_Start, normal;
  if (level != nullptr) level->GetGround(m_Start.x, m_Start.y, ground, normal);
  m_GroundPosition = ground;
  m_Queue.clear();
  m_History.clear();

  CRootPath* root = GetRootPath();
  PathResult* path = root != nullptr ? root->FindPath(position, m_Goal, m_Request) : nullptr;
  if (s_Debug && path != nullptr) {
    // Reading the waypoints uses the path up, so a second one is requested for the move itself.
    m_DebugRoute.clear();
    NavPoint p;
    while (path->GetNextWaypoint(p)) m_DebugRoute.push_back(p.position);
    root->ReleasePath(path);
    path = root->FindPath(position, m_Goal, m_Request);
  }
  ReleasePath();
  m_Path = path;
  COrientation transform = m_Unit->GetTransform();
  // TurnTowards rotates the axes a little each tick; this removes the rounding error gathered
  // since the last order.
  transform.Orthonormalize();
  m_Unit->SetTransform(transform);

  if (m_Path == nullptr) {
    DebugPrintf("CNavInterface: No Pathfinder!\n");
    m_State = kNavFailed;
    return false;
  }
  // Vehicles first turn on the spot to line up with the route; units on foot set off at once and
  // turn while walking.
  const int32_t moving = m_Unit->IsVehicle() ? kNavAligning : kNavMoving;
  // A goal nearer than 5 units is approached in a straight line as the only waypoint. A path must
  // still have been found, but its points are not used.
  if ((m_Goal - m_Start).LengthSquared() < 25.0f) {
    m_LookAhead = NavPoint{};
    m_LookAhead.position = m_Goal;
    m_LookAhead.type = 1;
    m_LookAhead.id = -1;
    SetNextWaypoint();
    ReleasePath();
    m_State = moving;
    return true;
  }
  // The order counts as accepted even if no first point comes; the next Update then reports the
  // end through kNavFailed.
  m_State = AdvanceLookAhead() ? moving : kNavFailed;
  return true;
}

bool CNavInterface::AdvanceLookAhead() {
  if (m_Path == nullptr && m_Queue.empty()) return false;
  // Points that PointAlongPath has read ahead wait in the queue and must be taken before the path
  // is asked for more.
  if (m_Queue.empty()) {
    NavPoint next;
    if (m_Path->GetNextWaypoint(next)) {
      m_Queue.push_back({next, (next.position - m_LookAhead.position).Length()});
    }
  }
  if (m_Queue.empty()) {
    // A route that runs out after its points were taken has simply ended.
    if (m_History.empty()) {
      DebugPrintf("CNavInterface: No Lookahead Points!\n");
      m_State = kNavFailed;
    }
    return false;
  }
  m_LookAhead = m_Queue.front().point;
  m_Queue.pop_front();
  // Newest first, with the ground position at the moment of the change, because the backward look
  // of PointAlongPath retraces these positions.
  m_History.push_front({m_GroundPosition, m_LookAhead.position, m_LookAhead.type, m_LookAhead.id});
  TrimHistory();
  if (m_LookAhead.type == 16) {
    DebugPrintf("CNavInterface: PATH_FIND_FAILED_POINT Found!\n");
    m_State = kNavFailed;
    return false;
  }
  SetNextWaypoint();
  return true;
}

void CNavInterface::TrimHistory() {
  // A backward look walks from the ground position to the newest passed
  // point and on from point to point until it has gone its distance. Once
  // the points from the newest on span the rear offset (with a metre to
  // spare against rounding), older points are never reached.
  const float reach = std::max(-m_RearOffset, 0.0f);
  float span = 0.0f;
  for (size_t i = 1; i < m_History.size(); ++i) {
    span += (m_History[i].groundPosition - m_History[i - 1].groundPosition).Length();
    if (span > reach + 1.0f) {
      while (m_History.size() > i + 1) m_History.pop_back();
      return;
    }
  }
}

void CNavInterface::SetNextWaypoint() {
  m_Waypoint = m_LookAhead.position;
  // Closer than 0.1 the difference gives no dependable direction, so the old heading stays.
  if (HorizontalDistanceSquared(m_GroundPosition, m_Waypoint) > 0.01f) {
    m_Heading = Normalized(m_Waypoint - m_GroundPosition);
  }
}

float CNavInterface::HoverRatio(float h) const {
  const UnitConstants& type = m_Unit->Type();
  const float span = type.HoverElevation - type.HoverRiseMoveThreshold;
  // With a hover elevation of 20 and a threshold of 5, a distance of 7.5 gives 0.5. Without a
  // usable span any positive distance counts as far.
  if (span > kShort) return h / span;
  return h > 0.0f ? kFar : 0.0f;
}

float CNavInterface::SpeedFactor() const {
  const UnitConstants& type = m_Unit->Type();
  if (!m_Unit->IsVehicle()) {
    // Units on foot slow down while they face away from their heading: a dot product of 0.5 gives
    // 0.75, and the factor never drops below 0.25.
    return ClampFloat(1.5f * m_Heading.Dot(m_Unit->GetTransform().rows[0]), 0.25f, 1.0f);
  }
  if (!m_Unit->IsAircraft()) return 1.0f;
  const float h = std::sqrt(HorizontalDistanceSquared(m_Goal, m_GroundPosition));
  const float a = GetAltitude();
  const float q = HoverRatio(h);
  // Near the goal the distance sets an aircraft's speed. Farther out its height does: a tenth
  // below the threshold, then rising to full speed as it climbs. With elevation 20 and threshold
  // 5, a height of 12.5 gives 0.55.
  if (q < 0.1f) return 0.1f;
  if (q < 1.0f) return q;
  if (a < type.HoverRiseMoveThreshold) return 0.1f;
  return 0.1f + 0.9f * ClampFloat(HoverRatio(a - type.HoverRiseMoveThreshold), 0.0f, 1.0f);
}

void CNavInterface::ControlHeight(float seconds, C3DVector& p) {
  const UnitConstants& type = m_Unit->Type();
  const float h = std::sqrt(HorizontalDistanceSquared(m_Goal, m_GroundPosition));
  const float t = ClampFloat(HoverRatio(h), 0.0f, 1.0f);
  // The wanted height blends from the hover elevation far away to m_Altitude at the goal. Landing
  // from 20 with a threshold of 5, the target at distance 7.5 is 10.
  const float target = m_Altitude + (type.HoverElevation - m_Altitude) * t;
  const float height = GetAltitude();
  float wanted = target > height ? type.MaxTravelSpeed : -type.MaxTravelSpeed;
  // Where the target height is constant, the climb or sink speed fades over the last 10 units: 3
  // units off gives 0.3 of the maximum.
  if (t == 0.0f || t == 1.0f) wanted *= ClampFloat(0.1f * std::fabs(target - height), 0.0f, 1.0f);
  const float step = type.Acceleration * seconds;
  if (m_VerticalSpeed < wanted) {
    m_VerticalSpeed = std::min(m_VerticalSpeed + step, wanted);
  } else {
    m_VerticalSpeed = std::max(m_VerticalSpeed - step, wanted);
  }
  const float move = std::fabs(m_VerticalSpeed) * seconds;
  // Limited to the target, so one tick cannot overshoot it.
  const float next = target > height ? std::min(height + move, target) : std::max(height - move, target);
  p.z = m_GroundHeight + next;
}

bool CNavInterface::Update(float seconds) {
  switch (m_State) {
    case kNavAligning: {
      C3DVector d = PointAlongPath(m_FrontOffset) - PointAlongPath(m_RearOffset);
      if (d.LengthSquared() > 0.01f && !TurnTowards(Normalized(d))) break;
      m_State = kNavMoving;
      break;
    }
    case kNavMoving:
      UpdateMoving(seconds);
      break;
    case kNavFacing:
      if (TurnTowards(m_Facing)) m_State = kNavIdle;
      break;
    default:
      break;
  }
  // True for failure as well as for arrival; the result alone does not tell them apart.
  return m_State == kNavIdle || m_State == kNavFailed;
}

void CNavInterface::UpdateMoving(float seconds) {
  // The state stays kNavMoving, so a unit without speed stands still and its move does not finish.
  if (m_SpeedScale <= 0.0f) return;
  const UnitConstants& type = m_Unit->Type();
  const bool aircraft = m_Unit->IsAircraft();
  const bool level = !aircraft || std::fabs(GetAltitude() - m_Altitude) < 0.5f;
  const float target = type.MaxTravelSpeed * m_SpeedScale * SpeedFactor();
  if (m_Speed < target) m_Speed += type.Acceleration * seconds;
  // Speed builds up by acceleration but drops to a lower target at once.
  if (m_Speed > target) m_Speed = target;
  const float step = m_Speed * seconds;
  for (int advances = 0; advances < kMaxAdvances; ++advances) {
    // Every waypoint within this tick's step is passed over. At speed 10 and 0.033 seconds the
    // step is 0.33, so points closer than that are replaced by the next. At the route's end
    // AdvanceLookAhead returns false and the last waypoint stays.
    if (HorizontalDistanceSquared(m_GroundPosition, m_Waypoint) >= step * step) break;
    if (advances >= 41 && advances < 50) {
      plat::debug::OutputDebugString("CNavInterface: Funkiness in waypoint calcs.\n");
    }
    if (!AdvanceLookAhead()) break;
  }
  if (m_State == kNavFailed) return;
  if (HorizontalDistanceSquared(m_GroundPosition, m_Waypoint) < step * step) {
    m_GroundPosition.x = m_Waypoint.x;
    m_GroundPosition.y = m_Waypoint.y;
    // An aircraft above its goal keeps moving until it is within 0.5 of m_Altitude; only then is
    // the move over.
    if (level) {
      m_State = kNavIdle;
      m_Speed = 0.0f;
      m_DebugRoute.clear();
    }
  } else {
    C3DVector flat = m_Heading;
    // Flattened before normalizing, so a slope in the heading does not shorten the horizontal
    // step.
    flat.z = 0.0f;
    m_GroundPosition += Normalized(flat) * step;
  }
  CUnitLevel* unitLevel = GetUnitLevel();
  if (!m_Unit->IsVehicle()) {
    C3DVector ground = m_GroundPosition, normal(0.0f, 0.0f, 1.0f);
    if (unitLevel != nullptr &&
        unitLevel->GetGround(m_GroundPosition.x, m_GroundPosition.y, ground, normal)) {
      m_GroundPosition = ground;
      m_GroundNormal = normal;
      m_GroundHeight = ground.z;
    } else {
      m_GroundPosition.z = m_GroundHeight;
    }
    COrientation transform = m_Unit->GetTransform();
    transform.position = m_GroundPosition;
    m_Unit->SetTransform(transform);
    // Must follow SetTransform, since it reads the transform back and would otherwise turn the old
    // one. The result is ignored because the unit walks on while turning.
    TurnTowards(m_Heading);
    return;
  }
  const C3DVector front = PointAlongPath(m_FrontOffset);
  const C3DVector rear = PointAlongPath(m_RearOffset);
  // The vehicle sits on the straight line between its front and rear points, so in a bend it
  // leaves the route's corner slightly.
  C3DVector p = NearestOnSegment(front, rear, m_GroundPosition);
  C3DVector ground = p, normal(0.0f, 0.0f, 1.0f);
  if (unitLevel != nullptr && unitLevel->GetGround(p.x, p.y, ground, normal)) {
    m_GroundNormal = normal;
    m_GroundHeight = ground.z;
  }
  p.z = m_GroundHeight;
  C3DVector up = m_GroundNormal;
  if (aircraft) {
    ControlHeight(seconds, p);
    const float above = p.z - m_GroundHeight;
    // The higher the aircraft, the less it tilts with the ground: at 5 of 20 the vertical has a
    // weight of a quarter, and at full elevation it stands upright.
    const float b = type.HoverElevation > kShort ? ClampFloat(above / type.HoverElevation, 0.0f, 1.0f) : 1.0f;
    up = Normalized(up * (1.0f - b) + C3DVector(0.0f, 0.0f, 1.0f) * b);
  }
  COrientation transform = m_Unit->GetTransform();
  const C3DVector forward = front - rear;
  // Front and rear points that nearly coincide give no direction, so the old axes stay.
  if (forward.LengthSquared() > 0.01f) {
    const C3DVector side = Normalized(CrossProduct(up, forward));
    // Rebuilt from side and up, so the forward axis is perpendicular to both even when the route's
    // slope differs from the ground's.
    transform.rows[0] = CrossProduct(side, up);
    transform.rows[1] = side;
    transform.rows[2] = up;
  }
  transform.position = p;
  m_Unit->SetTransform(transform);
}

void CNavInterface::FaceDirection(const C3DVector& direction) {
  m_Facing = Normalized(direction);
  // Replaces whatever state was active, so a move in progress stops here.
  m_State = kNavFacing;
}

// Turns the unit about its up axis by at most one tick's share and returns true only when it
// already faced the direction on entry. The call that completes a turn still returns false, and
// the next one confirms it.
bool CNavInterface::TurnTowards(const C3DVector& direction) {
  const UnitConstants& type = m_Unit->Type();
  CGameWorld* world = GetGameWorld();
  // Uses the world's tick length rather than the caller's seconds; a turn rate of 2 with the
  // fallback of 0.033 allows 0.066 radians per call.
  const float maxTurn = (world != nullptr ? world->GetTickLength() : 0.033f) * type.TurnRate;
  COrientation transform = m_Unit->GetTransform();
  C3DVector up(0.0f, 0.0f, 1.0f);
  if (type.SnapGroundNormal != 0) {
    up = m_GroundNormal;
    if (m_Unit->IsAircraft()) up = Normalized(up + C3DVector(0.0f, 0.0f, 1.0f));
  }
  // The direction and the forward axis in the plane across the up axis.
  C3DVector d = direction - up * direction.Dot(up);
  C3DVector f = transform.rows[0] - up * transform.rows[0].Dot(up);
  // A direction parallel to the up axis leaves nothing to turn towards and counts as done.
  if (!d.Normalize() || !f.Normalize()) return true;
  // Rounding can push the dot product past 1, where acos would give NaN.
  float angle = std::acos(ClampFloat(f.Dot(d), -1.0f, 1.0f));
  // acos gives no sign; the cross product tells on which side the direction lies.
  if (CrossProduct(f, d).Dot(up) < 0.0f) angle = -angle;
  if (std::fabs(angle) <= 0.005f) return true;
  angle = ClampFloat(angle, -maxTurn, maxTurn);
  for (C3DVector& row : transform.rows) row = RotateAbout(row, up, angle);
  m_Unit->SetTransform(transform);
  return false;
}

// Finds the point at a distance along the route, ahead for positive offsets and behind for
// negative ones. Looking ahead may pull points from the path into the queue, where
// AdvanceLookAhead later takes them, so none are lost. With offset 6, a waypoint 4 away and the
// next point 5 beyond it, the result lies 0.4 of the way between those two.
C3DVector CNavInterface::PointAlongPath(float offset) {
  if (offset >= 0.0f) {
    C3DVector from = m_GroundPosition;
    C3DVector to = m_Waypoint;
    float remaining = offset;
    size_t index = 0;
    // Bounded like the waypoint loop: a vehicle is never longer than a few
    // route points.
    for (int guard = 0; guard < 1024; ++guard) {
      const float length = (to - from).Length();
      if (remaining <= length) {
        const float t = length > 0.0f ? ClampFloat(remaining / length, 0.0f, 1.0f) : 0.0f;
        return from + (to - from) * t;
      }
      remaining -= length;
      if (index >= m_Queue.size()) {
        NavPoint next;
        // A route shorter than the offset ends at its last point.
        if (m_Path == nullptr || !m_Path->GetNextWaypoint(next)) return to;
        m_Queue.push_back({next, (next.position - to).Length()});
      }
      from = to;
      to = m_Queue[index].point.position;
      ++index;
    }
    return to;
  }
  // Offset -3 with the newest entry 1 behind and the next 4 further back leaves 2 of 4, halfway
  // between them.
  float remaining = -offset;
  C3DVector from = m_GroundPosition;
  for (size_t i = 0; i < m_History.size(); ++i) {
    const C3DVector to = m_History[i].groundPosition;
    const float length = (to - from).Length();
    if (remaining <= length) {
      const float t = length > 0.0f ? ClampFloat(remaining / length, 0.0f, 1.0f) : 0.0f;
      return from + (to - from) * t;
    }
    remaining -= length;
    from = to;
  }
  // A history too short for the offset gives its oldest point, or the ground position when it is
  // empty.
  return from;
}

bool CNavInterface::CanReach(const C3DVector& point) {
  CRootPath* root = GetRootPath();
  if (root == nullptr) return false;
  // Any path handed out counts as reachable. It is returned at once, and the unit's current route
  // is not touched.
  PathResult* path = root->FindPath(m_Unit->GetPosition(), point, m_Request);
  if (path == nullptr) return false;
  root->ReleasePath(path);
  return true;
}

bool CNavInterface::HasRoute(const C3DVector& point) {
  CRootPath* root = GetRootPath();
  // Asks only whether a path can be found, so there is none to release.
  return root != nullptr && root->CanFindPath(m_Unit->GetPosition(), point, m_Request);
}

void CNavInterface::Render(CRenderContext* context) {
  if (context == nullptr) return;
  COrientation frame;
  frame.SetIdentity();
  // Filled by MoveTo only while s_Debug is set, and emptied on arrival.
  for (const C3DVector& point : m_DebugRoute) {
    frame.position = point;
    DrawWireSphere(*context, frame, 0.5f, 0xFF00FF00u);
  }
  if (m_Unit == nullptr || m_Unit->Type().IsVehicle == 0) return;
  // Where the vehicle's front and rear stand on the route.
  for (float offset : {m_FrontOffset, m_RearOffset}) {
    // This may read ahead in the path, but the points stay queued for the movement.
    frame.position = PointAlongPath(offset);
    DrawWireSphere(*context, frame, 1.0f, 0xFFFF00FFu);
  }
}
