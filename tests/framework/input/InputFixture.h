#pragma once
// A headless input manager driven by synthetic platform events: a small
// stand-in for the world and the settings, the mouse messages routed to the
// mouse sampler as the window procedure routes them, and helpers that fill
// the binding table the way the settings do.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "framework/input/InputEnvironment.h"
#include "framework/input/InputMan.h"
#include "framework/input/Win32MouseSampler.h"
#include "platform/input/Joystick.h"
#include "platform/input/Keyboard.h"
#include "platform/input/Mouse.h"

class FakeInputEnvironment : public CInputEnvironment {
 public:
  int GetScreenWidth() const override { return width; }
  int GetScreenHeight() const override { return height; }
  bool HasSoftwareCursor() const override { return hasCursor; }
  bool IsSoftwareCursorActive() const override { return cursorShown; }
  uint32_t GetBindingCount() const override { return static_cast<uint32_t>(records.size()); }
  uint32_t GetBinding(uint32_t slot, uint32_t action) const override { return records.at(action).at(slot); }

  // Binds a code on a slot to an action, growing the table as needed.
  void Bind(uint32_t action, uint32_t slot, uint32_t code) {
    if (records.size() <= action) records.resize(action + 1, Record{});
    records[action][slot] = code;
  }

  using Record = std::array<uint32_t, 8>;
  int width = 800;
  int height = 600;
  bool hasCursor = true;
  bool cursorShown = true;
  std::vector<Record> records;
};

class InputManTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VN_HEADLESS", "1", 0);
    plat::input::ResetKeyboard();
    plat::input::ResetMouse();
    plat::input::ResetJoysticks();
    SetInputEnvironment(&m_Environment);
    plat::input::SetMouseMessageSink([](const plat::input::MouseMessage& message) {
      CWin32MouseSampler::HandleMouseMessage(nullptr, message.message, message.wParam, message.lParam);
    });
  }

  void TearDown() override {
    m_Input.reset();
    plat::input::ResetMouse();
    plat::input::ResetKeyboard();
    plat::input::ResetJoysticks();
    SetInputEnvironment(nullptr);
  }

  // Creates the input manager with its samplers and fills its binding table
  // from the stand-in settings: by action, then by device slot.
  void Start() {
    m_Input = std::make_unique<CInputMan>();
    m_Input->Init(nullptr, nullptr);
    ApplyBindings();
  }

  void ApplyBindings() {
    m_Input->ClearBindings();
    for (uint32_t action = 0; action < m_Environment.records.size(); ++action)
      for (uint32_t slot = 0; slot < 8; ++slot)
        if (m_Environment.records[action][slot] != 0)
          m_Input->AddBinding(slot, m_Environment.records[action][slot], action);
  }

  // The events queued so far, emptied afterwards.
  std::vector<UIInputEvent> TakeEvents() {
    std::vector<UIInputEvent> events;
    m_Input->GetEvents(events);
    m_Input->ClearEvents();
    return events;
  }

  FakeInputEnvironment m_Environment;
  std::unique_ptr<CInputMan> m_Input;
};

// The interesting fields of an event, for comparisons in one line; the
// fields of one kind of event only trail and default to nothing.
struct EventShape {
  int32_t control;
  float x;
  float y;
  float value;
  uint8_t flags;
  int32_t keyCode = 0;
  int32_t character = 0;
  UIMouseButton button = UIMouseButton::kNone;
  float wheel = 0.0f;
  bool operator==(const EventShape&) const = default;
};

inline EventShape Shape(const UIInputEvent& event) {
  return {event.control, event.x,        event.y,      event.value, event.flags,
          event.keyCode, event.character, event.button, event.wheel};
}

inline std::vector<EventShape> Shapes(const std::vector<UIInputEvent>& events) {
  std::vector<EventShape> shapes;
  for (const UIInputEvent& event : events) shapes.push_back(Shape(event));
  return shapes;
}

inline void PrintTo(const EventShape& e, std::ostream* os) {
  *os << "{control " << e.control << ", x " << e.x << ", y " << e.y << ", value " << e.value << ", flags 0x"
      << std::hex << int(e.flags) << std::dec << ", key " << e.keyCode << ", character " << e.character
      << ", button " << int(e.button) << ", wheel " << e.wheel << "}";
}
