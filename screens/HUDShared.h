#pragma once
// What the display's panels share when they build and write their widgets:
// sprites and buttons from the art sets, the display's fonts, sounds, the
// screen size, the line beside the pointer, and text written over what a
// widget already holds.

#include <cstddef>
#include <cstdint>

class CArtSet;
class CFont;
class CSprite;
class CUIButton;
class CUIElement;
class CUIListBox;
class CUITextField;

namespace hud {

// A screen area: left and top inside, right and bottom just outside.
struct Rect {
  int32_t left, top, right, bottom;
};

// The sprite of the name, or null without the art set or the sprite.
CSprite* Sprite(CArtSet* art, const char* name);
int Width(const CSprite* sprite);
int Height(const CSprite* sprite);

// A button of the art set's sprite added to a manager or group; click and
// rollover are sound ids (negative: none), the tooltip a string key.
CUIButton* AddButton(CUIElement* parent, int32_t id, CArtSet* art, const char* sprite, int x, int y, int hotKey,
                     int32_t click, int32_t rollover, const char* tooltipKey);

// The display's face at a height and colour; texture fonts when its art set
// says so.
CFont* Font(bool textured, int height, uint32_t colour);

// A sound's id in the world's resource table; -1 without one.
int32_t RegisterSound(const char* path);
// A sound id the buttons take: 0 plays nothing.
inline int32_t ButtonSound(int32_t index) {
  return index < 0 ? 0 : index;
}

// The string of the key, or "" when there is none.
const char* Translated(const char* key);
// The string of the key, or the key itself.
const char* TranslatedOrKey(const char* key);

// The line beside the pointer, shown for so many seconds.
void SetCursorMessage(const char* text, float seconds);

int ScreenWidth();
int ScreenHeight();

// A field's text replaced.
void SetFieldText(CUITextField* field, const char* text);

// Writes a list's items over the strings it already holds, so a list
// rewritten every tick keeps its storage and allocates nothing.
class ListWriter {
 public:
  explicit ListWriter(CUIListBox* list) : m_List(list) {}
  ~ListWriter();
  ListWriter(const ListWriter&) = delete;
  ListWriter& operator=(const ListWriter&) = delete;
  void Add(const char* text);

 private:
  CUIListBox* m_List;
  size_t m_Count = 0;
};

}  // namespace hud
