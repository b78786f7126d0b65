#pragma once
// The base of every layer of the world's stack: screens, the HUD, the command
// layer, the game rules, editors and the on-screen messages. A layer may hide
// the tick's input from the layers below it (capture) and stop their ticks
// (block); it leaves the stack by being marked dead.

#include "framework/world/GameObject.h"

class CRenderContext;
struct CSurfaceLock;
struct UIInputEvent;

class CGameActionLayer : public CGameObject {
 public:
  CGameActionLayer() = default;
  ~CGameActionLayer() override = default;

  virtual bool CapturesInput() { return false; }
  virtual bool BlocksLowerLayers() { return false; }
  // The lock word holds the back buffer's lock record while it is locked for
  // 2D drawing, and is null otherwise.
  virtual void Render(CRenderContext* context, CSurfaceLock** lockWord);
  // True when this frame's render starts by clearing the whole screen, so
  // that nothing the layers below would draw stays visible.
  virtual bool HidesLowerLayers() { return false; }
  virtual void HandleInput(UIInputEvent& event);

  bool IsEnabled() const { return m_Enabled != 0; }
  void SetEnabled(bool enabled) { m_Enabled = enabled ? 1 : 0; }
  bool IsCapturedAbove() const { return m_CapturedAbove != 0; }

  uint8_t m_Enabled = 1;
  uint8_t m_CapturedAbove = 0;
};
