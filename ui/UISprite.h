#pragma once
// A widget that shows one sprite of the art set (decoration, emblems, bars).

#include "ui/UIElement.h"

class CSprite;

class CUISprite : public CUIElement {
 public:
  // The sprite stays the art set's.
  CUISprite(int32_t id, CSprite* sprite, int x, int y, bool doubled = false)
      : CUIElement(id), m_Sprite(sprite), m_X(x), m_Y(y), m_DoubleSize(doubled ? 1 : 0) {}

  void Draw(UISurface* surface, int x, int y) override;
  void Tick(float milliseconds) override;

  CSprite* m_Sprite = nullptr;
  int32_t m_X = 0;
  int32_t m_Y = 0;
  uint8_t m_DoubleSize = 0;
};
