#pragma once
// The keyboard sampler: a keyboard hook on the main thread turns each key
// transition into a typed-character event and the bound-control events.

#include <cstdint>

#include "framework/input/DeviceSampler.h"
#include "platform/input/Keyboard.h"

class CWin32KeyboardSampler : public CDeviceSampler {
 public:
  CWin32KeyboardSampler();
  ~CWin32KeyboardSampler() override;
  CWin32KeyboardSampler(const CWin32KeyboardSampler&) = delete;
  CWin32KeyboardSampler& operator=(const CWin32KeyboardSampler&) = delete;

  // 1.0 while the key (a virtual-key code) is down.
  float GetValue(uint32_t vk) override;

  // One key transition: `keyData` as the hook receives it.
  void OnKey(uint32_t vk, uint32_t keyData, bool released);

  plat::input::HookHandle GetHook() const { return m_Hook; }

 private:
  plat::input::HookHandle m_Hook = 0;
};

// The hook procedure; finds the one keyboard sampler through a process-wide pointer.
intptr_t KeyboardHookProc(int code, uintptr_t wParam, intptr_t lParam);
