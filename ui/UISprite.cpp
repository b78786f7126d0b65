/*
 * Draws a borrowed sprite at the widget's offset unless hidden, and advances it with time even
 * while hidden.
 */
#include "ui/UISprite.h"

#include "ui/Sprite.h"

void CUISprite::Draw(UISurface* surface, int x, int y) {
  if (m_State == kUIHidden || m_Sprite == nullptr) return;
  m_Sprite->Draw(surface, x + m_X, y + m_Y, m_DoubleSize != 0, 0);
}

void CUISprite::Tick(float milliseconds) {
  if (m_Sprite != nullptr) m_Sprite->Advance(milliseconds);
}
