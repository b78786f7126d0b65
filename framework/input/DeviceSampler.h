#pragma once
// A device sampler turns one input device into input events and answers the
// current value of the device's codes.

#include <cstdint>

class CDeviceSampler {
 public:
  // Once per world tick, given the tick's elapsed time.
  virtual void Poll(float elapsed) { (void)elapsed; }
  // The current value of a device code (1.0 for a key or button held, the
  // deflection for an axis), 0.0 for codes the device does not have.
  virtual float GetValue(uint32_t code) {
    (void)code;
    return 0.0f;
  }
  virtual ~CDeviceSampler() = default;
};

// Device slots: the columns of the key-binding records and of the input
// manager's sampler table.
inline constexpr uint32_t kDeviceSlotCount = 8;
inline constexpr uint32_t kSlotKeyboard = 1;
inline constexpr uint32_t kSlotMouse = 3;
inline constexpr uint32_t kSlotJoystick1 = 4;
inline constexpr uint32_t kSlotJoystick2 = 5;
