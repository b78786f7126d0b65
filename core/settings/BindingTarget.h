#pragma once
// What the settings need of the input manager to hand it their key bindings.
// The input manager implements it; the settings know nothing else of input.

#include <cstdint>

class CBindingTarget {
 public:
  virtual ~CBindingTarget() = default;
  virtual void ClearBindings() = 0;
  // A negative sensitivity inverts the axis.
  virtual void SetMouseSensitivityX(float sensitivity) = 0;
  virtual void SetMouseSensitivityY(float sensitivity) = 0;
  virtual void AddBinding(uint32_t deviceSlot, uint32_t code, uint32_t control) = 0;
};
