/*
 * Plays the splash animation and jingle, then hands over to the main menu. HandleInput only
 * records a skip in m_Skipped; Tick is where that flag or the movie's last frame ends the splash.
 * The ending runs once, guarded by m_Finished, and goes through Close, the stopping of sounds and
 * OnMovieFinished in that order.
 */
#include "screens/QuorlSplashScreenLogic.h"

#include <memory>

#include "core/resources/ResourceTable.h"
#include "framework/cursor/MouseCursor.h"
#include "framework/world/GameWorld.h"
#include "platform/debug/Debug.h"
#include "screens/MainScreen.h"
#include "sound/SoundMan.h"
#include "ui/ArtSet.h"
#include "ui/Sprite.h"
#include "ui/UIInputEvent.h"
#include "ui/UIManager.h"
#include "ui/UISprite.h"

namespace {

// The splash art is made for this screen size and centred on it whatever the
// display's size.
constexpr int kSplashWidth = 800;
constexpr int kSplashHeight = 600;

}  // namespace

void CQuorlSplashScreenLogic::OnAddToWorld(bool active) {
  CUIActionLayer::OnAddToWorld(active);
  m_Skipped = 0;
  m_ArtSet->MemoryMap("data/ui/shell/splash/quorlsplash.bin", false);
  m_Movie = m_ArtSet->CreateSprite("movie");
  if (m_Movie != nullptr) {
    m_Movie->SetFrame(0);
    m_Movie->m_Looping = 0;
    m_Movie->m_Playing = 1;
    // Centres the movie within the 800 x 600 art area: one 640 wide starts at x = (800 - 640) / 2
    // = 80.
    m_UIManager->AddElement(std::make_unique<CUISprite>(0, m_Movie, (kSplashWidth - m_Movie->GetWidth()) / 2,
                                                        (kSplashHeight - m_Movie->GetHeight()) / 2));
  }
  CResourceTable* resources = GetResourceTable();
  CSoundMan* sound = GetSoundMan();
  if (resources != nullptr && sound != nullptr) {
    const SoundId jingle = resources->Register("data/sounds/other/splash_quorlwick.wav");
    sound->PlaySound(jingle, 0, false, 1.0f, -1);
  }
  CGameWorld* world = GetGameWorld();
  if (world != nullptr && world->GetMouseCursor() != nullptr) world->GetMouseCursor()->Setup(2);
}

void CQuorlSplashScreenLogic::HandleInput(UIInputEvent& event) {
  // The widgets never see the splash's input: a press only skips it.
  if (event.control == kRawMouseLeftDown) m_Skipped = 1;
}

void CQuorlSplashScreenLogic::Tick(float seconds) {
  CUIActionLayer::Tick(seconds);
  if (m_TickCount++ == 0) plat::debug::OutputDebugString("CQuorlSplashScreenLogic: first tick\n");
  // Ticks that still arrive after the ending stop here; otherwise Close would run again and a
  // second main menu would be inserted.
  if (m_Finished != 0) return;
  // Without its art the splash has nothing to show and ends at once.
  const bool playing = m_Movie != nullptr && m_Movie->GetFrame() < m_Movie->GetFrameCount() - 1;
  // With 10 frames, playing turns false once frame 9 is reached, so the splash ends on its last
  // frame without waiting beyond it.
  if (playing && m_Skipped == 0) return;
  m_Finished = 1;
  Close();
  // Sounds stop before OnMovieFinished adds the menu, so this call cannot cut off anything the
  // menu starts on arrival.
  if (CSoundMan* sound = GetSoundMan()) sound->StopActiveSounds(false);
  OnMovieFinished();
}

void CQuorlSplashScreenLogic::OnMovieFinished() {
  CGameWorld* world = GetGameWorld();
  if (world == nullptr) return;
  // release() gives up ownership and passes a raw pointer; the null check above comes first, so no
  // menu is created without a world to take it.
  world->InsertLayerAtBottom(std::make_unique<CMainScreen>().release());
  if (world->GetMouseCursor() != nullptr) world->GetMouseCursor()->Show(true);
}
