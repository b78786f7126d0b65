#pragma once
// The on-screen message window: short texts over everything else
// (confirmations of debug keys and access codes, gamma changes, network and
// session messages, editor notices). It is a 2D layer whose widgets are a few
// text fields, laid out on the first message; callers write a text to a field
// by index, nearly always field 0. The session manager owns it and the world
// draws it after every layer.

#include <cstdint>
#include <memory>
#include <string>

#include "framework/world/UIActionLayer.h"

class CFont;
class CUIElement;
class CUITextField;

class CMessageManager : public CUIActionLayer {
 public:
  // The default fields: 0 the message lines, 1 the scrolling text, 2 the
  // typed text.
  static constexpr int kDefaultFieldCount = 3;
  static constexpr int kFieldId = 666;

  CMessageManager();
  ~CMessageManager() override;
  const char* GetName() override { return "MessageManager"; }

  // Lays out the three default fields when there are no widgets yet and the
  // "arial" 12 font exists.
  void Layout();
  // Adds a widget; the answer is its index.
  int AddElement(std::unique_ptr<CUIElement> widget);
  // Adds a plain text field (type rate 0, no scrolling, left aligned) and
  // answers its index; screens lay out their own message area this way after
  // Clear.
  int AddTextField(const int32_t rect[4], CFont* font, uint32_t lineCount, float clearDelay);
  void AddMessage(const char* text, int index);
  void ResetLine(int index);
  void ResetAllLines();
  // Deletes every field; the next message lays the default ones out again.
  void Clear();
  // Draws only when some field shows something that is not white space, so
  // an idle window never locks the back buffer.
  void Render(CRenderContext* context, CSurfaceLock** lockWord) override;

  // The text field at an index, or null.
  CUITextField* GetTextField(int index) const;
  // The stored text of a field, all its lines joined; null when the index
  // names no text field.
  const char* GetLine(int index) const;
  int GetFieldCount() const;
  CFont* GetFont() const;

  // The process-wide message manager: the first one made while none exists.
  static CMessageManager* GetInstance();

  uint8_t m_Flag = 1;

 private:
  mutable std::string m_LineText;
};

// The rectangle assignment used to pass rectangles by value.
inline void CopyRectValue(int32_t destination[4], const int32_t source[4]) {
  for (int i = 0; i < 4; ++i) destination[i] = source[i];
}
