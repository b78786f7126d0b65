/*
 * Builds the main menu when the layer joins the world, then acts on the clicked button in each
 * tick. OnAddToWorld loads the layout first, since the background and buttons are made by sprite
 * name, and then starts the theme. Tick either switches to another page or ends the program,
 * directly or through StartUpdate. OpenMainMenu puts a fresh menu into an existing world.
 */
#include "screens/MainScreen.h"

#include <memory>

#include "core/diag/DebugLog.h"
#include "core/diag/DebugSwitches.h"
#include "framework/cursor/MouseCursor.h"
#include "framework/world/GameWorld.h"
#include "framework/world/MessageManager.h"
#include "platform/fs/FileSystem.h"
#include "platform/input/Keyboard.h"
#include "platform/input/VirtualKeys.h"
#include "platform/process/Process.h"
#include "platform/window/Window.h"
#include "rules/VarnholtWorld.h"
#include "screens/CreditsScreen.h"
#include "screens/OptionsScreen.h"
#include "screens/PellowMainScreen.h"
#include "screens/SelectProfileScreen.h"
#include "sound/DMusicScript.h"
#include "sound/SoundMan.h"
#include "ui/FontManager.h"
#include "ui/UIManager.h"

void CMainScreen::OnAddToWorld(bool active) {
  CUIActionLayer::OnAddToWorld(active);
  LoadLayout("Data/UI/Shell/main/main.bin");
  CGameWorld* world = GetGameWorld();
  // Old messages are cleared even when the font cannot be had; only the new text field depends on
  // it.
  if (CMessageManager* messages = CMessageManager::GetInstance()) {
    messages->Clear();
    CFontManager* fonts = world != nullptr ? world->GetFontManager() : nullptr;
    CFont* font = fonts != nullptr ? fonts->GetFont("Comic Sans MS", false, 24, CColor(0xFFFFFF00)) : nullptr;
    const int32_t rect[4] = {0, 1, 640, 80};
    if (font != nullptr) messages->AddTextField(rect, font, 2, 2.0f);
  }
  const SoundId rollover = RegisterSound(kShellRolloverSound);
  const SoundId click = RegisterSound(kShellClickSound);
  m_ClearFirst = 1;
  AddBackground("Background");
  const struct {
    const char* sprite;
    int32_t id;
  } buttons[] = {{"Play", kPlay},         {"Credits", kCredits}, {"Update", kUpdate},
                 {"Settings", kSettings}, {"Pellow", kPellow},   {"Quit", kQuit}};
  for (const auto& b : buttons) AddButton(b.id, b.sprite, true, -1, click, rollover);

  // Presses left over from the page before must not count here.
  for (int key :
       {plat::input::VK_ESCAPE, plat::input::VK_LBUTTON, plat::input::VK_RBUTTON, plat::input::VK_SPACE})
    plat::input::GetAsyncKeyState(key);
  StartMenuMusic();
  m_UIManager->m_RaiseActiveButtons = 1;
  if (world != nullptr && world->GetMouseCursor() != nullptr) world->GetMouseCursor()->Setup(0);
}

void CMainScreen::StartMenuMusic() {
  CSoundMan* manager = GetSoundMan();
  if (manager == nullptr) return;
  // Back from a scenario the theme may still be playing: it goes on.
  if (manager->IsSoundActive(manager->m_CurrentMusic)) return;
  // The script has to be playing first, because the routine is called on whatever
  // GetCurrentMusicScript returns afterwards, which may be null.
  manager->PlayMusicScript("data/sounds/music/Varnholt.spt", kMusicCategory, true);
  if (CDMusicScript* music = GetCurrentMusicScript()) music->CallRoutine("DM_music_menu");
}

void CMainScreen::Tick(float seconds) {
  // This tests a held key, so the simulation is started again in every tick for as long as S stays
  // down.
  if (DebugSwitches::EngineDiagnostics && plat::input::IsKeyHeld('S')) {
    if (auto* world = dynamic_cast<CVarnholtWorld*>(GetGameWorld())) {
      const bool all = plat::input::IsKeyHeld(plat::input::VK_CONTROL);
      DebugPrintf(all ? "Simulating All Levels!\n" : "Simulating New Levels!\n");
      // The argument is the reverse of the flag: with Ctrl held all is true and false is passed,
      // which the log calls all levels; S alone passes true, for new levels.
      world->SimulateAllLevels(!all);
    }
  }
  CUIActionLayer::Tick(seconds);
  // The base tick may already have ended this page, and a click must not then open another one.
  if (IsDead()) return;
  switch (TakeClickedId()) {
    case kPlay:
      SwitchTo(std::make_unique<CSelectProfileScreen>());
      DebugPrintf("Play select screen init done.\n");
      break;
    case kSettings:
      SwitchTo(std::make_unique<COptionsScreen>());
      break;
    case kUpdate:
      StartUpdate();
      break;
    case kCredits:
      SwitchTo(std::make_unique<CCreditsScreen>());
      break;
    case kPellow:
      SwitchTo(std::make_unique<CPellowMainScreen>());
      break;
    case kQuit:
      MarkDead();
      plat::window::PostQuitMessage(0);
      break;
    default:
      break;
  }
}

void CMainScreen::StartUpdate() {
  // The quit is requested before the helper starts, so the game ends even when the start fails; a
  // failure is only logged.
  plat::window::PostQuitMessage(0);
  MarkDead();
  // The helper is always the one beside this program, started directly: no
  // part of the command line decides what runs.
  const std::string helper = plat::fs::GetExecutableFolder() + "/VNStart";
  DebugPrintf("Starting update helper: %s\n", helper.c_str());
  if (!plat::process::Spawn(helper, {helper}))
    DebugPrintf("CMainScreen - cannot start '%s'\n", helper.c_str());
}

// Unlike the Quit button, this removes the page without ending the program.
void CMainScreen::Close() {
  DebugPrintf("Closing mainscreen.\n");
  MarkDead();
  DebugPrintf("Closed mainscreen.\n");
}

void OpenMainMenu() {
  CGameWorld* world = GetGameWorld();
  // The unique_ptr gives up the screen here, so nothing in this function deletes it. Without a
  // world no screen is made at all.
  if (world != nullptr) world->InsertLayerAtBottom(std::make_unique<CMainScreen>().release());
}
