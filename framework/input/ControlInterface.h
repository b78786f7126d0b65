#pragma once
// What the world asks of the input manager each tick: the tick's events, their
// removal, and the held value of a control.

#include <cstdint>
#include <vector>

#include "framework/input/UIInputEvent.h"

class CControlInterface {
 public:
  virtual ~CControlInterface() = default;
  // Appends a copy of every queued event, oldest first.
  virtual void GetEvents(std::vector<UIInputEvent>& events) = 0;
  virtual void ClearEvents() = 0;
  virtual float GetControlValue(int32_t control) = 0;
};
