#pragma once
// What every full-screen page of the front end shares: its layout art set,
// the interface sounds, a "Background" picture at the centred origin, buttons
// placed by their sprites, and the switch to the next page (this one marked
// dead, the next added on top).

#include <cstdint>
#include <memory>

#include "framework/world/UIActionLayer.h"
#include "sound/ActiveSoundDesc.h"

class CUIButton;
class CUISprite;

inline constexpr const char* kShellRolloverSound = "data/sounds/ui/rollover.wav";
inline constexpr const char* kShellClickSound = "data/sounds/ui/downclick.wav";
inline constexpr const char* kShellBackSound = "data/sounds/ui/back.wav";
inline constexpr const char* kShellInGameRolloverSound = "data/sounds/ui/ingame_rollover.wav";
inline constexpr const char* kShellInGameClickSound = "data/sounds/ui/ingame_downclick_a.wav";

// Hot keys of the shell's buttons (character codes).
inline constexpr int kHotKeyEnter = 13;
inline constexpr int kHotKeyEscape = 27;

class CShellScreen : public CUIActionLayer {
 public:
  // Mouse input waits for the page's first two ticks, which do not count
  // while the left button is still held: the press that opened this page
  // (or skipped the splash) must not also press the button now under the
  // pointer when it moves or lets go.
  void HandleInput(UIInputEvent& event) override;

  int32_t GetOriginX() const { return m_Ox; }
  int32_t GetOriginY() const { return m_Oy; }

 protected:
  // The resource table's id of the sound (-1 without a table).
  static SoundId RegisterSound(const char* path);
  // Loads the layout into the layer's art set; a missing file leaves it
  // empty, and the page still works by its hot keys.
  void LoadLayout(const char* path);
  // Adds the picture and takes the centred origin from its size (the screen's
  // own size when the art set lacks it); null without the sprite.
  CUISprite* AddBackground(const char* sprite, int32_t id = -1);
  // A picture at the centred origin plus (x, y); null without the sprite.
  CUISprite* AddPicture(const char* sprite, int32_t x, int32_t y, int32_t id = -1);
  // A button at the centred origin or, when atOrigin is false, at (0, 0)
  // (its sprite carries its place); null without the sprite.
  CUIButton* AddButton(int32_t id, const char* sprite, bool atOrigin, int hotKey, SoundId click,
                       SoundId rollover);
  // The clicked widget's id (-1 when none), put back to Over.
  int32_t TakeClickedId();
  // This page leaves; the next one is added on top of the stack.
  void SwitchTo(std::unique_ptr<CGameActionLayer> next);

  int32_t m_Ox = 0;
  int32_t m_Oy = 0;
};
