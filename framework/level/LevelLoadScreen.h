#pragma once
// The picture a level shows while it loads: one sprite picked at random from
// the level's load-screen art set, centred over black, whose frame follows
// the load's progress.

#include <cstdint>

#include "framework/world/UIActionLayer.h"

class CSprite;

class CLevelLoadScreen : public CUIActionLayer {
 public:
  CLevelLoadScreen() { m_ClearFirst = 1; }
  const char* GetName() override { return "LoadScreen"; }

  // Maps the art set and shows a random sprite of it in frame 0, centred on
  // the screen; false when the file does not map or holds no sprite.
  bool Build(const char* artFile, int screenWidth, int screenHeight);
  // The sprite shows the step's frame, or its last when it has fewer.
  void ShowStep(uint32_t step);

  CSprite* GetSprite() const { return m_Sprite; }
  int GetX() const { return m_X; }
  int GetY() const { return m_Y; }

 private:
  CSprite* m_Sprite = nullptr;
  int m_X = 0;
  int m_Y = 0;
};
