#pragma once
// A box of text items, one per row, with an optional highlight sprite behind
// the selected item. Screens fill it, then read the chosen item.

#include <cstdint>
#include <string>
#include <vector>

#include "ui/UIElement.h"

class CFont;
class CSprite;

class CUIListBox : public CUIElement {
 public:
  // The bottom is raised so that the box holds whole rows. Font and sprites
  // stay the screen's.
  CUIListBox(int32_t id, CFont* font, CSprite* highlightSprite, int left, int top, int right, int bottom,
             int spacing, int marginX, int marginY);

  // No items, scroll offset 0, not enabled.
  void Reset();
  // No items, scroll offset 0, no selection.
  void Clear();
  // One item: the text and a line feed.
  virtual void AddItem(const char* text);
  // The digits of a positive value, "0", or "NEG" for any negative value;
  // "$" in front for money.
  void AddNumber(int value, bool money);
  // Appends to the last item and splits it into further items.
  virtual void AddText(const char* text);
  virtual void RemoveItem(uint32_t index);
  void SetSelection(int index, bool show);
  int GetSelection() const { return m_Selection; }
  // The selected item with its line feed; null when nothing is selected.
  const char* GetSelectedText() const;
  int GetNumItems() const { return static_cast<int>(m_Items.size()); }
  const char* GetItem(int index) const;
  int GetRowHeight() const { return m_RowHeight; }
  void GetRect(int32_t rect[4]) const;

  void Draw(UISurface* surface, int x, int y) override;
  void HandleInput(UIInputEvent* event) override;
  void Tick(float milliseconds) override;
  virtual void DrawItems(UISurface* surface, int x, int y);

  CSprite* m_HighlightSprite = nullptr;
  CFont* m_Font = nullptr;
  CSprite* m_BackdropSprite = nullptr;
  int32_t m_RowHeight = 1;
  int32_t m_Rect[4] = {0, 0, 0, 0};
  int32_t m_MarginX = 0;
  int32_t m_MarginY = 0;
  std::vector<std::string> m_Items;
  float m_ScrollOffset = 0.0f;
  int32_t m_Selection = -2;
  bool m_HighlightShown = true;
  bool m_Wrap = true;
  int32_t m_TopItem = 0;
  int32_t m_Alignment = 0;  // 0 left, 1 centred, 2 right
};
