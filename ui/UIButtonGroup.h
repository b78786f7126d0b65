#pragma once
// Buttons that select together: radio-style when exclusive, and keeping one
// selection the player cannot clear when keep-one is set. The HUD locks a
// group to take its panel out of play without removing it.

#include <cstdint>

#include "ui/UIManager.h"

class CUIButtonGroup : public CUIManager {
 public:
  void Draw(UISurface* surface, int x, int y) override;
  // The first member with the id; a Clicked state arrives as Down, so the
  // group's own input step turns it into a selection.
  int32_t SetStateIfId(int32_t id, int32_t state) override;
  void HandleInput(UIInputEvent* event) override;
  void Tick(float milliseconds) override;

  void SetExclusive() { m_Exclusive = 1; }
  void SetExclusiveKeepOne() {
    m_Exclusive = 1;
    m_KeepOne = 1;
  }
  // The member with the id to Clicked, every other one to Normal (-1: all to
  // Normal). The selected index is left alone.
  void SelectById(int32_t id);
  int32_t GetSelectedId() const;

  uint8_t m_KeepOne = 0;
  uint8_t m_Exclusive = 0;
  uint8_t m_UseOffset = 0;
  int32_t m_OffsetX = 0;
  int32_t m_OffsetY = 0;
  int32_t m_SelectedIndex = -1;
  int32_t m_LastSelectedId = -1;
  uint8_t m_Locked = 0;
};
