/*
 * Builds a question box with a Yes and a No button over the paused game and acts on the one
 * clicked. OnAddToWorld loads the art and sounds, places the pieces and takes the pause last; Tick
 * polls the manager's clicked id. No gives the pause back and ends the layer, while Yes goes to
 * QuitToMenu, which closes the level and puts up the menu.
 */
#include "screens/AreYouSure.h"

#include <memory>

#include "core/resources/ResourceTable.h"
#include "framework/application/AppShell.h"
#include "framework/world/GameWorld.h"
#include "screens/ExitMenu.h"
#include "screens/MainScreen.h"
#include "screens/PlayerProfile.h"
#include "screens/PromotionScreen.h"
#include "screens/ShellScreen.h"
#include "sound/DMusicScript.h"
#include "sound/SoundMan.h"
#include "ui/ArtSet.h"
#include "ui/Sprite.h"
#include "ui/UIButton.h"
#include "ui/UIManager.h"
#include "ui/UISprite.h"

void CAreYouSure::OnAddToWorld(bool active) {
  CUIDragableElement::OnAddToWorld(active);
  CResourceTable* resources = GetResourceTable();
  auto sound = [resources](const char* path) {
    return resources != nullptr ? resources->Register(path) : -1;
  };
  const SoundId rollover = sound(kShellInGameRolloverSound);
  const SoundId click = sound(kShellClickSound);
  const SoundId back = sound(kShellBackSound);
  sound("data/sounds/ui/alt_rollover.wav");
  sound("data/sounds/ui/alt_downclick.wav");
  sound("data/sounds/ui/turn.wav");
  m_ArtSet->Load("Data/UI/ingameUI/AreYouSureScreen/AreYouSureScreen.bin", true);
  CGameWorld* world = GetGameWorld();
  int ox = 0, oy = 0;
  if (CSprite* picture = m_ArtSet->CreateSprite("AreYouSure")) {
    // Half the space left over centres the picture: 1024 wide less 400 gives ox = 312. Without the
    // picture both offsets stay 0.
    ox = ((world != nullptr ? world->GetScreenWidth() : 0) - picture->GetWidth()) / 2;
    oy = ((world != nullptr ? world->GetScreenHeight() : 0) - picture->GetHeight()) / 2;
    m_UIManager->AddElement(std::make_unique<CUISprite>(-1, picture, ox, oy));
  }
  SetRect(kWholeScreenPanel);
  if (CSprite* yes = m_ArtSet->CreateSprite("Yes"))
    m_UIManager->AddElement(std::make_unique<CUIButton>(kYes, yes, ox, oy, -1, click, rollover));
  if (CSprite* no = m_ArtSet->CreateSprite("No"))
    m_UIManager->AddElement(std::make_unique<CUIButton>(kNo, no, ox, oy, -1, back, rollover));
  SetPosition(0, 0);
  PauseForMenu(true);
}

void CAreYouSure::Tick(float seconds) {
  CUIDragableElement::Tick(seconds);
  if (IsDead()) return;
  const int32_t clicked = m_UIManager->GetClickedId();
  if (clicked != -1) m_UIManager->SetStateIfId(clicked, kUIOver);
  if (clicked == kYes) {
    QuitToMenu();
  } else if (clicked == kNo) {
    // Undoes the pause taken in OnAddToWorld; without it the game would stay paused after the box
    // is gone.
    PauseForMenu(false);
    MarkDead();
  }
}

void CAreYouSure::QuitToMenu() {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr) return;
  CSoundMan* sound = GetSoundMan();
  if (sound != nullptr) sound->StopSoundsExceptCategory1();
  // The old layers go before the level closes and before the menu is added; in the reverse order
  // the new menu would be removed with them.
  world->RemoveAllLayers();
  world->CloseLevel(true);
  SetProperVideoModeForUserInterface();
  world->InsertLayerBelowCurrent(std::make_unique<CMainScreen>().release());
  const int32_t promotion = GetPlayerProfile()->CheckPromotion();
  // Only a result above 0 opens the promotion screen, over the menu.
  if (promotion > 0) world->AddLayer(std::make_unique<CPromotionScreen>(promotion).release());
  if (sound != nullptr && sound->IsSoundActive(sound->m_CurrentMusic)) {
    if (CDMusicScript* music = GetCurrentMusicScript()) {
      music->CallRoutine("DM_music_menu");
      music->CallRoutine("DM_volume");
    }
  }
}
