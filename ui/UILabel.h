#pragma once
// A text drawn into a rectangle with a font: titles and captions.

#include <cstdint>
#include <string>

#include "ui/UIElement.h"

class CFont;

class CUILabel : public CUIElement {
 public:
  // The font stays the screen's; the text is copied.
  CUILabel(int32_t id, CFont* font, const char* text, int left, int top, int right, int bottom);

  // A null text leaves none. The extent is kept within the box.
  void SetText(const char* text);
  const char* GetText() const { return m_HasText ? m_Text.c_str() : nullptr; }
  void Draw(UISurface* surface, int x, int y) override;

  CFont* m_Font = nullptr;
  int32_t m_Rect[4] = {0, 0, 0, 0};
  int32_t m_TextWidth = 0;
  int32_t m_TextHeight = 0;

 private:
  std::string m_Text;
  bool m_HasText = false;
};
