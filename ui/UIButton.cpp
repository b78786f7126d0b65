/*
 * Runs a push button as a state machine fed by the mouse and by typed keys. HandleInput and
 * HandleMouse reduce the pointer to two facts, inside and down, and pass them to ChangeState,
 * which moves m_State and starts or stops sounds. Hot keys skip that path and flip the state
 * through Toggle. Draw picks the sprite frame from the state just before drawing. The sprite
 * carries its own position, so the button writes its coordinates back before each draw and pointer
 * test.
 */
#include "ui/UIButton.h"

#include <cmath>

#include "sound/SoundMan.h"
#include "ui/Sprite.h"
#include "ui/UIInputEvent.h"

SoundHandle PlayUISound(SoundId id, bool loop) {
  return PlaySimpleSound(id, loop);
}

void StopUISoundIfLooping(SoundId id) {
  if (IsSoundIdLooping(id)) StopSoundById(id);
}

bool IsUISoundPlaying(SoundId id) {
  return IsSoundIdPlaying(id);
}

CUIButton::CUIButton(int32_t id, CSprite* sprite, int x, int y, int hotKey, SoundId clickSound,
                     SoundId rolloverSound, uint32_t, bool rolloverLoops, bool clickLoops)
    : CUIElement(id),
      m_Sprite(sprite),
      m_HotKey(hotKey),
      m_ClickSound(clickSound),
      m_RolloverSound(rolloverSound),
      m_RolloverLoops(rolloverLoops ? 1 : 0),
      m_ClickLoops(clickLoops ? 1 : 0) {
  if (m_Sprite != nullptr) m_Sprite->m_Speed = 0.0f;
  SetPosition(x, y);
}

CUIButton::~CUIButton() {
  // A loop would otherwise play on after the button that can stop it is gone.
  StopLoopingSounds();
}

void CUIButton::SetPosition(int x, int y) {
  m_X = x;
  m_Y = y;
  if (m_Sprite != nullptr) {
    m_Sprite->m_PosX = static_cast<float>(x);
    m_Sprite->m_PosY = static_cast<float>(y);
  }
}

bool CUIButton::HitTest(int x, int y) {
  return m_Sprite != nullptr && m_Sprite->HitTest(static_cast<float>(x), static_cast<float>(y));
}

void CUIButton::Draw(UISurface* surface, int x, int y) {
  if (m_State == kUIHidden || m_Sprite == nullptr) return;
  UpdateFrame();
  SetPosition(m_X, m_Y);
  m_Sprite->Draw(surface, x, y, false, 0);
}

void CUIButton::UpdateFrame() {
  if (m_Sprite == nullptr) return;
  // Sprites of up to three frames have no clicked or disabled art of their
  // own and borrow the nearest frame.
  static constexpr int kFewFrames[9] = {0, 0, 1, 2, 0, 2, 2, 3, 4};
  // Both tables are indexed by the state: Clicked (5) shows frame 3 here but frame 2 in the short
  // table.
  static constexpr int kManyFrames[9] = {0, 0, 1, 2, 5, 3, 4, 3, 4};
  // m_State is a public field, and a value outside 0 to 8 would read past the tables.
  if (m_State < 0 || m_State > 8) return;
  const bool few = m_Sprite->GetFrameCount() <= 3;
  m_Sprite->SetFrame(few ? kFewFrames[m_State] : kManyFrames[m_State]);
}

void CUIButton::PlayStateSound(SoundId sound, bool loop) {
  // Id 0 means no sound and returns before the stops below, so a loop already playing goes on.
  if (sound == 0) return;
  // Both loops end first, so the rollover loop does not play under the click sound.
  if (m_RolloverLoops != 0) StopUISoundIfLooping(m_RolloverSound);
  if (m_ClickLoops != 0) StopUISoundIfLooping(m_ClickSound);
  PlayUISound(sound, loop);
}

void CUIButton::StopLoopingSounds() {
  if (m_RolloverLoops != 0 && m_RolloverSound != 0) StopUISoundIfLooping(m_RolloverSound);
  if (m_ClickLoops != 0 && m_ClickSound != 0) StopUISoundIfLooping(m_ClickSound);
}

// Takes one step per event. From Normal a click runs Over, Down, Clicked; the next one runs
// ClickedOver, DownOnClicked, Normal.
void CUIButton::ChangeState(bool inside, bool down) {
  switch (m_State) {
    case kUINormal:
      if (inside && !down) {
        m_State = kUIOver;
        PlayStateSound(m_RolloverSound, m_RolloverLoops != 0);
      } else if (inside) {
        // The pointer came in with the button already held, so Over and its rollover sound are
        // skipped.
        m_State = kUIDown;
      }
      break;
    case kUIOver:
      if (!inside) {
        m_State = kUINormal;
        StopLoopingSounds();
      } else if (down) {
        m_State = kUIDown;
      } else if (m_RolloverLoops != 0 && m_RolloverSound != 0 && !IsUISoundPlaying(m_RolloverSound)) {
        // Restarts a rollover loop that has ended, at the next event with the pointer still over
        // the button.
        PlayUISound(m_RolloverSound, true);
      }
      break;
    case kUIDown:
      if (!inside) {
        // Leaving while pressed cancels the click; a later release outside changes nothing.
        m_State = kUINormal;
        if (m_Sprite != nullptr) m_Sprite->SetFrame(0);
        StopLoopingSounds();
      } else if (!down) {
        m_State = kUIClicked;
        PlayStateSound(m_ClickSound, m_ClickLoops != 0);
      }
      break;
    case kUIDownOnClicked:
      if (!inside) {
        // Dragging off cancels the press, so the button stays selected.
        m_State = kUIClicked;
      } else if (!down) {
        m_State = kUINormal;
        StopLoopingSounds();
      }
      break;
    case kUIClicked:
      // A held pointer is ignored here, so a drag coming in from outside cannot go on to clear the
      // button.
      if (inside && !down) m_State = kUIClickedOver;
      break;
    case kUIClickedOver:
      if (!inside) {
        m_State = kUIClicked;
      } else if (down) {
        m_State = kUIDownOnClicked;
      }
      break;
    case kUIDisabled:
      // Reached through HandleMouse, as HandleInput turns disabled buttons away. UpdateTooltip
      // counts hover time in DisabledOver.
      if (inside) m_State = kUIDisabledOver;
      break;
    case kUIDisabledOver:
      if (!inside) m_State = kUIDisabled;
      break;
    default:
      break;
  }
}

void CUIButton::Toggle() {
  m_State = (m_State == kUIClicked || m_State == kUIClickedOver) ? kUINormal : kUIClicked;
}

void CUIButton::HandleInput(UIInputEvent* event) {
  if (event == nullptr || m_Enabled == 0) return;
  if (m_State == kUIHidden || m_State == kUIDisabled || m_State == kUIDisabledOver) return;
  if (event->control == 0) {
    const auto c = static_cast<int8_t>(event->character);
    // Setting bit 0x20 folds case for letters but also merges other characters, such as '[' (0x5B)
    // with '{' (0x7B), hence the letter test.
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    // A button without a hot key (-1) is never clicked by a typed 0xFF.
    const bool match = m_HotKey != -1 && (c == m_HotKey || (letter && (m_HotKey | 0x20) == (c | 0x20)));
    if (match) {
      Toggle();
      MarkInputHandled(*event);
    }
    return;
  }
  bool down = false;
  switch (event->control) {
    case kUIMouseLeftDown:
    case kUIMouseDrag:
      down = true;
      break;
    case kUIMouseMove:
    case kUIMouseLeftUp:
      break;
    default:
      return;
  }
  SetPosition(m_X, m_Y);
  // An event already taken counts as outside, so a button under another widget loses its hover
  // instead of keeping it.
  const bool handled = IsInputHandled(*event);
  const bool inside =
      !handled && HitTest(static_cast<int>(std::trunc(event->x)), static_cast<int>(std::trunc(event->y)));
  // Moves and drags stay unmarked, so later readers can still follow the pointer.
  if (inside && (event->control == kUIMouseLeftDown || event->control == kUIMouseLeftUp))
    MarkInputHandled(*event);
  ChangeState(inside, down);
}

// Unlike HandleInput, this neither reads nor sets the handled mark.
void CUIButton::HandleMouse(int x, int y, bool down) {
  if (m_Enabled == 0 || m_State == kUIHidden) return;
  SetPosition(m_X, m_Y);
  ChangeState(HitTest(x, y), down);
}

void CUIButton::HandleHotKey(int, int character) {
  if (m_Enabled == 0 || m_HotKey == -1) return;
  if (m_State == kUIHidden || m_State == kUIDisabled || m_State == kUIDisabledOver) return;
  if (character == m_HotKey || (character > 32 && (character | 0x20) == (m_HotKey | 0x20))) Toggle();
}
