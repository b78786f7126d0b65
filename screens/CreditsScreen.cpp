/*
 * Builds a page with a Back button and one long text field, then steers that field each tick: it
 * rewinds the text when it has run out and picks the scroll speed from the mouse button. Back
 * replaces the screen with a new main menu.
 */
#include "screens/CreditsScreen.h"

#include <memory>

#include "framework/world/GameWorld.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "screens/MainScreen.h"
#include "ui/FontManager.h"
#include "ui/UIManager.h"
#include "ui/UITextField.h"

void CCreditsScreen::OnAddToWorld(bool active) {
  CUIActionLayer::OnAddToWorld(active);
  LoadLayout("Data/UI/Shell/CreditsScreen/CreditsScreen.bin");
  const SoundId rollover = RegisterSound(kShellRolloverSound);
  RegisterSound(kShellClickSound);
  const SoundId back = RegisterSound(kShellBackSound);
  AddBackground("Background");
  AddButton(kBack, "Back", true, kHotKeyEscape, back, rollover);

  CGameWorld* world = GetGameWorld();
  CFontManager* fonts = world != nullptr ? world->GetFontManager() : nullptr;
  CFont* font = fonts != nullptr ? fonts->GetFont("Comic Sans MS", false, 16, CColor(0xFF000000)) : nullptr;
  auto field = std::make_unique<CUITextField>(kCreditsField, font, nullptr, m_Ox + 68, m_Oy + 94, m_Ox + 731,
                                              m_Oy + 523);
  field->m_Alignment = 1;  // centred lines
  field->SetNumLines(1000);
  field->SetScrollSpeed(kScrollSpeed);
  field->m_ScrollPos = 0.0f;
  // The UI manager owns the field from here; m_Field only borrows it and is valid as long as the
  // manager keeps the element.
  m_Field = m_UIManager->AddElement(std::move(field));
  m_Field->SetText(GetString("CREDITS"));
  m_ClearFirst = 1;
}

void CCreditsScreen::Tick(float seconds) {
  CUIActionLayer::Tick(seconds);
  if (IsDead()) return;
  // Once the last line has left the box the credits start over at the top.
  if (m_Field->IsScrollFinished()) m_Field->m_ScrollPos = 0.0f;
  // The button counts wherever the cursor is, even over Back. The speed is set on every tick, so
  // releasing the button brings it back from 150 to 15.
  const bool held = plat::input::IsKeyHeld(plat::input::VK_LBUTTON);
  m_Field->SetScrollSpeed(held ? kFastScrollSpeed : kScrollSpeed);
  if (TakeClickedId() == kBack) SwitchTo(std::make_unique<CMainScreen>());
}
