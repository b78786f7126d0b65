#pragma once
// The push button of 2D screens: a sprite whose frame follows the button's
// state, toggled by a click or its hot key, with a rollover and a click sound.

#include <cstdint>

#include "sound/ActiveSoundDesc.h"
#include "ui/UIElement.h"

class CSprite;

// Thin wrappers over the sound manager for the 2D widgets.
SoundHandle PlayUISound(SoundId id, bool loop);
// Stops the first playing instance of the sound when that instance loops.
void StopUISoundIfLooping(SoundId id);
bool IsUISoundPlaying(SoundId id);

class CUIButton : public CUIElement {
 public:
  // The sprite is the art set's; its speed is set to 0 so it never animates
  // by time. The 32-bit word is unused.
  CUIButton(int32_t id, CSprite* sprite, int x, int y, int hotKey = -1, SoundId clickSound = 0,
            SoundId rolloverSound = 0, uint32_t unused = 0, bool rolloverLoops = false,
            bool clickLoops = false);
  ~CUIButton() override;

  void SetPosition(int x, int y);
  void Draw(UISurface* surface, int x, int y) override;
  void HandleInput(UIInputEvent* event) override;
  void HandleMouse(int x, int y, bool down) override;
  void HandleHotKey(int key, int character) override;
  void Tick(float) override {}
  // Selects the sprite frame of the state.
  virtual void UpdateFrame();
  virtual bool HitTest(int x, int y);

  CSprite* m_Sprite = nullptr;
  int32_t m_X = 0;
  int32_t m_Y = 0;
  int32_t m_HotKey = -1;
  SoundId m_ClickSound = 0;
  SoundId m_RolloverSound = 0;
  uint8_t m_RolloverLoops = 0;
  uint8_t m_ClickLoops = 0;

 private:
  void ChangeState(bool inside, bool down);
  void PlayStateSound(SoundId sound, bool loop);
  void StopLoopingSounds();
  void Toggle();
};
