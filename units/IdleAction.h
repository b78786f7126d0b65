#pragma once
// What a unit does without an order: it stands, plays idle animations (an
// aircraft in the air hovers) and is listed among the command layer's idle
// units while the action lives.

#include "units/UnitAction.h"

class CIdleAction : public CUnitAction {
 public:
  CIdleAction() = default;
  ~CIdleAction() override;
  void Start(CAIBaseInterface* owner) override;
  // Never finishes by itself.
  bool Update(float seconds) override;
  const char* GetName() const override { return "Idle"; }
  // Leaves the idle-unit list and its unit, as when deleted, so that the unit
  // can keep the action and give it again after Renew.
  void Retire();
  int32_t GetKind() override { return kActionIdle; }
};
