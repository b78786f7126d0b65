#pragma once
// What the 2D widget tests share: an art set of bounds-tested sprites and
// input events made the way the mouse and keyboard samplers make them.

#include <gtest/gtest.h>

#include <string>

#include "ArtSetFixture.h"
#include "TestSupport.h"
#include "ui/ArtSet.h"
#include "ui/Sprite.h"
#include "ui/UIElement.h"
#include "ui/UIInputEvent.h"

namespace vntest {

// A frame hit-tested by its bounds (0, 0) to (right, bottom), drawn from
// chunk 0 (10 x 10, so every sprite measures 10 high).
inline FixtureFrame BoundsFrame(const FixtureArt& art, int32_t right, int32_t bottom) {
  FixtureFrame frame;
  frame.bounds[0] = 0, frame.bounds[1] = 0, frame.bounds[2] = right, frame.bounds[3] = bottom;
  frame.rects.push_back(WholeChunk(art, 0));
  return frame;
}

// "Button": six frames of 20 x 10. "Pair": two frames of 20 x 10.
// "Track": one frame of 10 x 100. "Knob": one frame of 10 x 10.
// "Arrow": one frame of 10 x 10. "Highlight": one frame of 100 x 10.
inline FixtureArt MakeWidgetArt() {
  FixtureArt art;
  art.chunks.push_back({10, 10, {}, 16});
  FixtureSprite button{"Button", {}};
  for (int i = 0; i < 6; ++i) button.frames.push_back(BoundsFrame(art, 19, 9));
  art.sprites.push_back(button);
  art.sprites.push_back({"Pair", {BoundsFrame(art, 19, 9), BoundsFrame(art, 19, 9)}});
  art.sprites.push_back({"Track", {BoundsFrame(art, 9, 99)}});
  art.sprites.push_back({"Knob", {BoundsFrame(art, 9, 9)}});
  art.sprites.push_back({"Arrow", {BoundsFrame(art, 9, 9)}});
  art.sprites.push_back({"Highlight", {BoundsFrame(art, 99, 9)}});
  return art;
}

class WidgetArt {
 public:
  WidgetArt() {
    WriteBytes("widgets.bin", BuildFixtureArt(MakeWidgetArt()));
    EXPECT_TRUE(m_Art.Load("widgets.bin", false));
  }
  CSprite* Sprite(const char* name) {
    CSprite* sprite = m_Art.CreateSprite(name);
    EXPECT_NE(sprite, nullptr) << name;
    return sprite;
  }

 private:
  ScopedTempDir m_Dir;
  CArtSet m_Art;
};

inline UIInputEvent Mouse(int32_t code, float x, float y) {
  UIInputEvent event;
  event.control = code;
  event.x = x;
  event.y = y;
  return event;
}
inline UIInputEvent Move(float x, float y) {
  return Mouse(kUIMouseMove, x, y);
}
inline UIInputEvent Drag(float x, float y) {
  return Mouse(kUIMouseDrag, x, y);
}
inline UIInputEvent Press(float x, float y) {
  return Mouse(kUIMouseLeftDown, x, y);
}
inline UIInputEvent Release(float x, float y) {
  return Mouse(kUIMouseLeftUp, x, y);
}
// A typed character: the virtual-key code in x, the character in y.
inline UIInputEvent Key(int virtualKey, int character) {
  UIInputEvent event;
  event.control = 0;
  event.keyCode = virtualKey;
  event.character = character;
  return event;
}

inline void Feed(CUIElement& element, UIInputEvent event) {
  element.HandleInput(&event);
}

}  // namespace vntest
