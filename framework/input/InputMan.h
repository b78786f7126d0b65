#pragma once
// The input manager: owns the device samplers, binds device codes to controls,
// queues the events of a world tick and answers questions about the mouse.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "framework/input/ControlInterface.h"
#include "framework/input/DeviceSampler.h"
#include "framework/input/UIInputEvent.h"

class CWin32MouseSampler;

// One entry of the binding table: a code on a device slot reports a control.
struct InputBinding {
  uint32_t slot = 0;
  uint32_t code = 0;
  uint32_t control = 0;
  uint32_t unused[3] = {0, 0, 0};
};

class CInputMan : public CControlInterface {
 public:
  CInputMan();
  ~CInputMan() override;
  CInputMan(const CInputMan&) = delete;
  CInputMan& operator=(const CInputMan&) = delete;

  // Stores the handles and creates the samplers: keyboard (slot 1), mouse
  // (slot 3), joysticks (slots 4 and 5).
  void Init(void* instance, void* window);

  // Once per world tick: the cursor, then every sampler's poll in slot order.
  void Update(float elapsed);

  // The queued events in order; a batch that releases what an earlier
  // handed-out batch pressed is held back, with all after it, for the next
  // tick.
  void GetEvents(std::vector<UIInputEvent>& events) override;
  // Drops the batches the last GetEvents handed out (all when none).
  void ClearEvents() override;
  // The largest value of the control over the devices it is bound to in the
  // settings.
  float GetControlValue(int32_t control) override;

  // Appends one event per control bound to the code on the slot, in binding
  // order; the control is negated and 0x40 set on release.
  void MapDeviceCode(InputEventBatch& batch, uint32_t slot, uint32_t code, uint8_t modifiers, bool released,
                     float x, float y, float value);
  // Puts a batch at the end of the queue (an empty batch is dropped).
  void QueueBatch(InputEventBatch batch);

  // The binding table, which the settings fill.
  void ClearBindings() { m_Bindings.clear(); }
  void AddBinding(uint32_t slot, uint32_t code, uint32_t control);
  const std::vector<InputBinding>& GetBindings() const { return m_Bindings; }

  // Mouse.
  void UpdateMousePosition();
  void GetMousePosition(int32_t& x, int32_t& y);
  // The float cursor position (x, y), valid while the manager lives.
  float* GetMousePositionF() { return m_MousePos; }
  void GetMousePositionNormalized(float& x, float& y);
  void ScreenToView(float& viewX, float& viewY, int32_t x, int32_t y) const;
  void SetMouseClipRect(const float minimum[2], const float maximum[2]);
  bool IsControlActive(uint32_t mouseCode);
  void GetMoveAxes(float& x, float& y);
  void SetMouseSensitivityX(float sensitivity);
  void SetMouseSensitivityY(float sensitivity);
  void SetMouseRecenter(bool on);

  CDeviceSampler* GetSampler(uint32_t slot) const {
    return slot < kDeviceSlotCount ? m_Samplers[slot] : nullptr;
  }
  void* GetInstance() const { return m_Instance; }
  void* GetWindow() const { return m_Window; }

 private:
  CWin32MouseSampler* MouseSampler() const;

  void* m_Instance = nullptr;
  void* m_Window = nullptr;
  CDeviceSampler* m_Samplers[kDeviceSlotCount] = {};
  float m_MousePos[2] = {0.0f, 0.0f};
  float m_MoveScale[2] = {1.0f, 1.0f};
  float m_ClipMin[2] = {0.0f, 0.0f};
  float m_ClipMax[2] = {1.0f, 1.0f};
  std::vector<InputBinding> m_Bindings;
  std::list<InputEventBatch> m_Events;
  // How many batches the last GetEvents handed out (ClearEvents drops
  // those); kAllBatches when it was not called since the last clear.
  static constexpr size_t kAllBatches = SIZE_MAX;
  size_t m_Delivered = kAllBatches;
};

// The one input manager; null when there is none.
CInputMan* GetInputMan();
