#pragma once
// The announcement of a new rank: the rank's backdrop with its emblem drawn
// in once, over black; a click closes it once it has been up a second. It
// takes every press made on it.

#include <cstdint>

#include "framework/world/UIActionLayer.h"

class CPromotionScreen : public CUIActionLayer {
 public:
  // 1 Crew, 2 Firefighter, 3 Crew Boss, 4 Incident Commander.
  explicit CPromotionScreen(int32_t rank) : m_Rank(rank) {}
  const char* GetName() override { return "PromotionScreen"; }

  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;
  void HandleInput(UIInputEvent& event) override;

  int32_t GetRank() const { return m_Rank; }
  float GetElapsed() const { return m_Elapsed; }

 private:
  int32_t m_Rank;
  float m_Elapsed = 0.0f;
};
