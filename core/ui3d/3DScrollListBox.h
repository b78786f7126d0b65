#pragma once
// A scrolling list of a 3D screen, joined from its children: the text field
// "Text" holds one entry per line (made growable, so it keeps every line),
// the scroll bars "VScroll" and "HScroll" scroll it, and the node
// "Highlight" marks the current line while that line is in view. Position 0
// of the vertical bar shows the first line in the top row; bringing the
// current line into view moves the bar the same way round.

#include <cstdint>
#include <memory>

#include "core/ui3d/3DUIContainer.h"

class C3DScrollBar;
class C3DUITextField;

class C3DScrollListBox : public C3DUIContainer {
 public:
  explicit C3DScrollListBox(const char* name = "") : C3DUIContainer(name) {}

  const char* GetTypeName() const override { return "Scroll List Box"; }
  // "scroll_snap", "smooth_scroll".
  void ReadProperties(const char* properties, int32_t jointIndex) override;
  // The children's handling, then the bars, text and highlight agree again.
  void HandleInput(UIInputEvent* event) override;
  void Animate(float dt) override;
  C3DUIElement* AddChild(std::unique_ptr<C3DUIElement> child) override;

  // The text field's current line; -1 without a text field.
  int GetCurrentLine() const;
  // Ignored by the field out of range; the bars and highlight follow.
  void SetCurrentLine(int line);
  void SetSnap(bool snap);
  bool GetSnap() const { return m_Snap; }
  void SetSmooth(bool smooth);
  bool GetSmooth() const { return m_Smooth; }
  // Bars to text, the current line into view, the highlight onto its row
  // (all of it with force, else what changed).
  void SyncScroll(bool force);
  // The vertical bar's stops (or step) and page from the lines and rows.
  void UpdateBarRange();

  C3DUITextField* GetTextField() const;
  C3DScrollBar* GetVerticalBar() const;
  C3DScrollBar* GetHorizontalBar() const;
  C3DUIElement* GetHighlight() const { return GetChild(m_HighlightIndex); }

 private:
  // Lines that can scroll above the top row.
  int MaxOffset() const;

  bool m_Snap = false;
  bool m_Smooth = false;
  int m_TextIndex = -1;
  int m_VerticalIndex = -1;
  int m_HorizontalIndex = -1;
  int m_HighlightIndex = -1;
  float m_LastHorizontal = -1.0f;
  float m_LastVertical = -1.0f;
  int m_LastCaretColumn = 0;
  int m_LastCurrentLine = -1;
};
