#pragma once
// Moves one unit along the ground or through the air: asks the level's route
// finder for a route, takes its points one by one, advances the unit along
// them at a speed that depends on its type and energy, keeps it on the
// terrain, turns it, and for aircraft controls the altitude. Also turns a
// unit on the spot, answers reachability and spreads units sent to one
// point over rings around it.

#include <cstdint>
#include <vector>

#include "core/math/Orientation.h"
#include "core/saveable/SaveableElement.h"
#include "units/RingQueue.h"
#include "units/RootPath.h"

class CRenderContext;
class CVNUnit;

enum NavState : int32_t {
  kNavIdle = 0,
  kNavAligning = 1,
  kNavMoving = 2,
  kNavFacing = 3,
  kNavFailed = 4,
};

class CNavInterface : public CSaveableElement {
 public:
  explicit CNavInterface(CVNUnit* unit);
  ~CNavInterface() override;

  // The root path of the unit's level, null outside a level with a grid.
  CRootPath* GetRootPath() const;

  // The navigation state is not saved.
  bool Serialize(std::FILE* file, bool writing) override {
    (void)file, (void)writing;
    return false;
  }

  // Starts a move; true when already within 2.0 (nothing changes) or when a
  // route was obtained.
  bool MoveTo(C3DVector& point, float speedScale, float altitude, int32_t flag);
  // One step; true when arrived, idle or failed.
  bool Update(float seconds);
  void FaceDirection(const C3DVector& direction);
  void SetAltitude(float height) { m_Altitude = height; }
  float GetAltitude() const;
  bool CanReach(const C3DVector& point);
  bool HasRoute(const C3DVector& point);
  void Render(CRenderContext* context);
  // Turns the unit towards the direction by at most one tick's turn; true
  // when it already faces it.
  bool TurnTowards(const C3DVector& direction);
  // The point at the signed distance along the route ahead (behind for a
  // negative offset) of the ground position. The passed part of the route is
  // kept as far back as the unit's rear reaches.
  C3DVector PointAlongPath(float offset);

  int32_t GetState() const { return m_State; }
  const C3DVector& GetGoal() const { return m_Goal; }
  const C3DVector& GetGroundPosition() const { return m_GroundPosition; }
  // The terrain normal under the unit, kept as it moves.
  const C3DVector& GetGroundNormal() const { return m_GroundNormal; }
  float GetSpeed() const { return m_Speed; }
  float GetSpeedScale() const { return m_SpeedScale; }
  float GetDesiredAltitude() const { return m_Altitude; }
  const PathRequest& GetRequest() const { return m_Request; }
  bool HasPath() const { return m_Path != nullptr; }
  const std::vector<C3DVector>& GetDebugRoute() const { return m_DebugRoute; }

  // The goal actually aimed at for a point, spread away from the goals of
  // other units of the same class.
  C3DVector SpreadGoal(const C3DVector& point) const;

  // The navigation debug switch: routes are kept whole for drawing.
  static bool s_Debug;

 private:
  struct PassedPoint {
    C3DVector groundPosition;
    C3DVector point;
    uint32_t type;
    int32_t id;
  };
  // A route point taken from the route ahead of the look-ahead point, with
  // its distance from the point before it.
  struct QueuedPoint {
    NavPoint point;
    float distance;
  };

  void ReleasePath();
  bool AdvanceLookAhead();
  void SetNextWaypoint();
  // Drops the passed points that no backward look can reach.
  void TrimHistory();
  float SpeedFactor() const;
  void UpdateMoving(float seconds);
  void ControlHeight(float seconds, C3DVector& p);
  // h over (HoverElevation - HoverRiseMoveThreshold); a type whose two
  // heights are equal counts as far (or, at the goal, as arrived) instead
  // of dividing by zero.
  float HoverRatio(float h) const;

  CVNUnit* m_Unit;
  PathResult* m_Path = nullptr;
  NavPoint m_LookAhead;
  C3DVector m_Start;
  C3DVector m_Goal;
  C3DVector m_Heading{1.0f, 0.0f, 0.0f};
  C3DVector m_Facing{1.0f, 0.0f, 0.0f};
  C3DVector m_GroundPosition;
  C3DVector m_Waypoint;
  C3DVector m_GroundNormal{0.0f, 0.0f, 1.0f};
  float m_GroundHeight = 0.0f;
  float m_Speed = 0.0f;
  int32_t m_State = kNavIdle;
  float m_SpeedScale = 1.0f;
  float m_Altitude = 0.0f;
  float m_VerticalSpeed = 0.0f;
  // Both kept in reused storage: following a route allocates nothing.
  CRingQueue<QueuedPoint> m_Queue;
  CRingQueue<PassedPoint> m_History;
  float m_FrontOffset = 0.0f;
  float m_RearOffset = 0.0f;
  PathRequest m_Request;
  std::vector<C3DVector> m_DebugRoute;
};
