#pragma once
// The base of every unit behaviour: an action script that a unit's AI
// interface runs until it reports it has finished. Each action takes a
// serial from one process-wide counter (the game rules follow a running
// order by {unit id, serial}), counts how often danger stopped it, and
// answers its kind, keyword and whether an order or danger may replace it.

#include <cstdint>

#include "core/math/3DVector.h"
#include "framework/body/AIActionScript.h"

class CVNUnit;

// The kind codes of the unit actions (6 is not used).
enum UnitActionKind : int32_t {
  kActionIdle = 0,
  kActionGetHealth = 1,
  kActionMoveTo = 2,
  kActionBuildLine = 3,
  kActionExtinguish = 4,
  kActionBurn = 5,
  kActionDanger = 7,
  kActionChainsaw = 8,
  kActionBuildStructure = 9,
  kActionAirDrop = 10,
  kActionCargoPickup = 11,
  kActionCargoDrop = 12,
  kActionCargoTransit = 13,
  kActionCarrierPickup = 14,
  kActionCarrierUnload = 15,
  kActionStranded = 16,
};

class CUnitAction : public CAIActionScript {
 public:
  CUnitAction();
  // An action made ahead, to be armed later: it takes no serial until
  // renewed.
  struct Unarmed {};
  explicit CUnitAction(Unarmed) {}
  ~CUnitAction() override = default;

  bool Update(float seconds) override {
    (void)seconds;
    return true;
  }
  std::unique_ptr<CAIActionScript> Create() override { return nullptr; }
  // Keeps the owner, finds its unit and asks the display to show the new
  // order; every kind calls it first.
  void Start(CAIBaseInterface* owner) override;
  void Stop() override { ++m_StopCount; }

  virtual bool IsInterruptible() { return true; }
  virtual int32_t GetKind() = 0;
  // The object the action works on; -1 (none) here.
  virtual int32_t GetTargetId() { return -1; }
  // Whether the action would take the two arguments; every action does.
  virtual bool Accepts(int32_t first, int32_t second) {
    (void)first, (void)second;
    return true;
  }
  virtual float GetProgress() { return 0.0f; }

  CVNUnit* GetUnit() const { return m_Unit; }
  uint32_t GetSerial() const { return m_Serial; }
  // A danger action that takes over an order keeps its serial.
  void SetSerial(uint32_t serial) { m_Serial = serial; }
  uint32_t GetStopCount() const { return m_StopCount; }
  uint32_t GetStopLimit() const { return m_StopLimit; }
  // Makes a kept action count as a new one: a new serial, never stopped.
  void Renew();

  // The point d from the target on the horizontal line towards the unit.
  C3DVector StandOffPoint(const C3DVector& target, float distance) const;
  // The standard play request of the actions (random variant, blend 0.2).
  bool Play(const char* animation);
  bool AnimationFinished() const;

 protected:
  CVNUnit* m_Unit = nullptr;
  uint32_t m_Serial = 0;
  uint32_t m_StopCount = 0;
  uint32_t m_StopLimit = 3;
};

// The last serial handed out (0 before the first action).
uint32_t GetLastActionSerial();
