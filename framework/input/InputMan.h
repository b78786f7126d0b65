#pragma once
// The input manager: samplers, bindings and the queue of control events.
// So far it holds an empty queue that tests may fill, and the calls the world
// makes; the samplers and bindings come with the input issue.

#include <vector>

#include "framework/input/UIInputEvent.h"
#include "platform/window/Window.h"

class CWin32MouseSampler;

class CInputMan {
 public:
  CInputMan();
  ~CInputMan();
  CInputMan(const CInputMan&) = delete;
  CInputMan& operator=(const CInputMan&) = delete;

  void Init(plat::window::HINSTANCE instance, plat::window::HWND window);
  void Update(float seconds);
  // Appends a copy of every queued event; the queue is unchanged.
  void GetEvents(std::vector<UIInputEvent>& out) const;
  void ClearEvents() { m_Queue.clear(); }
  // True when the mouse button of that code is held.
  bool IsControlActive(int mouseCode) const;
  void SetMouseRecenter(bool on) { m_Recenter = on; }

  // Queues an event for the next tick (the samplers' way in).
  void QueueEvent(const UIInputEvent& event) { m_Queue.push_back(event); }
  CWin32MouseSampler* GetMouseSampler() const { return m_Mouse; }

 private:
  plat::window::HINSTANCE m_Instance = nullptr;
  plat::window::HWND m_Window = nullptr;
  std::vector<UIInputEvent> m_Queue;
  CWin32MouseSampler* m_Mouse = nullptr;
  bool m_Recenter = false;
};

// The one input manager, or null.
CInputMan* GetInputMan();
