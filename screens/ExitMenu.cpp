/*
 * Builds the exit menu's sprites and buttons around a centred background, pauses the game and
 * turns the clicked button into one action per tick. OnAddToWorld sets the pause through
 * PauseForMenu; closing and retrying clear it again, while exit leaves it set and hands over to
 * the confirmation layer. A finished menu marks itself dead, and Tick then ignores it.
 */
#include "screens/ExitMenu.h"

#include <memory>

#include "core/resources/ResourceTable.h"
#include "framework/cursor/MouseCursor.h"
#include "framework/world/GameWorld.h"
#include "rules/ChallengeLogic.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "screens/AreYouSure.h"
#include "screens/ShellScreen.h"
#include "ui/ArtSet.h"
#include "ui/Sprite.h"
#include "ui/UIButton.h"
#include "ui/UIInputEvent.h"
#include "ui/UIManager.h"
#include "ui/UISprite.h"

void PauseForMenu(bool paused) {
  if (CGameLogic* logic = GetGameLogic()) logic->SetPaused(paused);
}

void CExitMenu::OnAddToWorld(bool active) {
  CUIDragableElement::OnAddToWorld(active);
  CResourceTable* resources = GetResourceTable();
  const SoundId rollover = resources != nullptr ? resources->Register(kShellRolloverSound) : -1;
  if (resources != nullptr) resources->Register(kShellBackSound);
  const SoundId click = resources != nullptr ? resources->Register(kShellClickSound) : -1;
  m_ArtSet->Load("Data/UI/ingameUI/exitmenu/exitmenu.bin", false);
  CGameWorld* world = GetGameWorld();
  int ox = 0, oy = 0;
  if (CSprite* background = m_ArtSet->CreateSprite("background")) {
    // Every button is created at this same origin, not at a position of its own. On a 1024 wide
    // screen a 400 wide background gives ox = (1024 - 400) / 2 = 312. Without a background the
    // origin stays at 0, 0.
    ox = ((world != nullptr ? world->GetScreenWidth() : 0) - background->GetWidth()) / 2;
    oy = ((world != nullptr ? world->GetScreenHeight() : 0) - background->GetHeight()) / 2;
    m_UIManager->AddElement(std::make_unique<CUISprite>(-1, background, ox, oy));
  }
  SetRect(kWholeScreenPanel);
  const struct {
    int32_t id;
    const char* sprite;
    int hotKey;
  } buttons[] = {{kExit, "exit", -1}, {kClose, "close", kHotKeyEscape}, {kRetry, "retry", -1}};
  for (const auto& b : buttons) {
    if (CSprite* sprite = m_ArtSet->CreateSprite(b.sprite))
      m_UIManager->AddElement(std::make_unique<CUIButton>(b.id, sprite, ox, oy, b.hotKey, click, rollover));
  }
  SetPosition(0, 0);
  // No handle: the menu stays where it is.
  SetDragRect(UIRect{0, 0, 0, 0});
  PauseForMenu(true);
  if (world != nullptr && world->GetMouseCursor() != nullptr) world->GetMouseCursor()->Setup(0);
}

void CExitMenu::HandleInput(UIInputEvent& event) {
  // Escape closes the menu and must not reach the display below, which would
  // open it again.
  if (event.control == 0 && event.keyCode == kHotKeyEscape) {
    CUIDragableElement::HandleInput(event);
    event.flags |= kInputHandled;
    return;
  }
  CUIDragableElement::HandleInput(event);
}

void CExitMenu::Tick(float) {
  if (IsDead()) return;
  switch (m_UIManager->GetClickedId()) {
    case kClose:
      PauseForMenu(false);
      MarkDead();
      break;
    case kExit:
      // The pause stays set, so the scenario does not run on behind the question. release() gives
      // up ownership, and the world receives the new layer as a raw pointer.
      MarkDead();
      if (CGameWorld* world = GetGameWorld()) world->AddLayer(std::make_unique<CAreYouSure>().release());
      break;
    case kRetry: {
      // A level without challenge logic skips the restart, but the menu still closes and the pause
      // ends.
      CVarnholtLevel* level = GetVarnholtLevel();
      if (CChallengeLogic* challenge = level != nullptr ? level->GetChallengeLogic() : nullptr)
        challenge->Restart(true);
      PauseForMenu(false);
      MarkDead();
      break;
    }
    default:
      break;
  }
}
