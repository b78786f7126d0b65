#pragma once
// The picture shown while a level loads: a backdrop, a tip picked at random
// and the match that lights when the rules are being set up, each a sprite of
// the level's load-screen art set, sized by the display's width.

#include <cstdint>

#include "framework/world/UIActionLayer.h"
#include "ui/UIManager.h"

class CSprite;

// One sprite of the load screen at a place on it, in one frame; the state
// (0 unlit, 1 lit) is kept for the match.
class CLoadScreenSprite : public CUIElement {
 public:
  CLoadScreenSprite(int32_t id, CSprite* sprite, int x, int y, int frame)
      : CUIElement(id), m_Sprite(sprite), m_X(x), m_Y(y), m_Frame(frame) {
    m_State = 0;
  }
  void Draw(CSurfaceLock* surface, int x, int y) override;

  CSprite* m_Sprite;
  int m_X;
  int m_Y;
  int m_Frame;
};

class CLoadScreen : public CUIActionLayer {
 public:
  const char* GetName() override { return "LoadScreen"; }
  // Reads the art set and lays the sprites out for the display width; false
  // (nothing laid out) when the file does not map as an art set.
  bool Build(const char* artFile, int screenWidth);
  // The element of that id, or null.
  CLoadScreenSprite* FindElement(int32_t id) const;
};
