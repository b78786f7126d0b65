#pragma once
// Triggers: values from 0.0 to 1.0, by integer id, that the level's trigger
// manager recomputes every tick. Manual triggers come from the level's
// trigger file, attached ones from the trigger markers of the level mesh and
// game-world ones from the level's own state.

#include <cstdint>

#include "core/math/3DVector.h"
#include "core/math/Box.h"

class CMeshInstance;
class CTriggerManager;

// A marker number written as a float, truncated to an integer (0 when the
// key is absent; out-of-range values are held at the integer limits).
int32_t ReadMarkerInt(const char* text, const char* key);
class CScriptCam;

class CTrigger {
 public:
  CTrigger() = default;
  virtual ~CTrigger() = default;
  CTrigger(const CTrigger&) = delete;
  CTrigger& operator=(const CTrigger&) = delete;

  virtual float GetValue() { return m_Value; }
  virtual void GetBounds(CBox& out) = 0;
  virtual float GetRadius() = 0;
  virtual void GetPosition(C3DVector& out) = 0;
  virtual void Update() {}

  // Inside when on each axis the coordinate lies between the box's two
  // corner values inclusive, whichever of them is smaller.
  static bool IsInsideBox(const C3DVector& point, const CBox& box);
  // Inside when strictly closer to the trigger's position than its radius.
  bool IsInsideSphere(const C3DVector& point);

  bool m_Enabled = true;
  int32_t m_Id = 0;
  float m_Value = 0.0f;
  // 0: updates on every manager update; else only when the manager's update
  // counter ANDed with the mask is non-zero.
  uint32_t m_UpdateMask = 0;
  // The manager that made the trigger (where it reads its environment and,
  // for an inverse trigger, other ids).
  CTriggerManager* m_Manager = nullptr;
};

class CManualTrigger : public CTrigger {
 public:
  void GetBounds(CBox& out) override { out = m_Box; }
  // Half the smallest extent of the box.
  float GetRadius() override;
  void GetPosition(C3DVector& out) override { out = (m_Box.min + m_Box.max) * 0.5f; }

  CBox m_Box;
};

// The local avatar inside its box.
class CManualProximityTrigger : public CManualTrigger {
 public:
  void Update() override;
};

class CAttachTrigger : public CTrigger {
 public:
  // The marker box moved to the joint's current world position.
  void GetBounds(CBox& out) override;
  float GetRadius() override;
  // The joint's current world position.
  void GetPosition(C3DVector& out) override;
  // Reads the kind's keys from the marker text; false drops the trigger.
  virtual bool ReadProperties(const char* text) = 0;

  int32_t m_JointIndex = -1;
  CMeshInstance* m_Owner = nullptr;
  // The marker's box relative to the joint and its radius.
  CBox m_MarkerBox;
  float m_MarkerRadius = 0.0f;
};

// A value the level computes from its own state (wind strength for 1000).
class CGameWorldTrigger : public CAttachTrigger {
 public:
  float GetValue() override;
  bool ReadProperties(const char*) override { return false; }
};

// On while a script camera's time lies inside a window.
class CScriptTrigger : public CAttachTrigger {
 public:
  void Update() override;
  bool ReadProperties(const char* text) override;

  int32_t m_CameraId = 0;
  float m_Start = 0.0f;
  float m_End = 0.0f;
  CScriptCam* m_Camera = nullptr;
};

// The proximity kinds share how they read their marker text and test a point.
class CProximityTrigger : public CAttachTrigger {
 public:
  bool ReadProperties(const char* text) override;
  // Sphere test when moving, else the box captured at load.
  bool Contains(const C3DVector& point);

  bool m_Moving = false;
  CBox m_Box;
};

class CCameraProximityTrigger : public CProximityTrigger {
 public:
  void Update() override;
};

class CLocalAvatarProximityTrigger : public CProximityTrigger {
 public:
  void Update() override;
};

// Any object of the octree near the joint; updates on 16 of every 32 manager
// updates.
class CObjectProximityTrigger : public CProximityTrigger {
 public:
  void Update() override;
  bool ReadProperties(const char* text) override;
};

// 1.0 minus the previous update's value of another id.
class CInverseTrigger : public CAttachTrigger {
 public:
  void Update() override;
  bool ReadProperties(const char* text) override;

  int32_t m_TargetId = 0;
};
