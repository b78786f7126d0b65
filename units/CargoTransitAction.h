#pragma once
// A unit riding inside its carrier: hidden, it follows the carrier's
// position. The ride ends when the carrier puts the unit off with a new
// order, or with the unit.

#include "units/UnitAction.h"

class CCargoTransitAction : public CUnitAction {
 public:
  // Shows the unit again.
  ~CCargoTransitAction() override;

  void Start(CAIBaseInterface* owner) override;
  bool Update(float seconds) override;
  bool IsInterruptible() override { return false; }
  const char* GetName() const override { return "CargoTransit"; }
  int32_t GetKind() override { return kActionCargoTransit; }
};
