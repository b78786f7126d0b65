/*
 * Supplies the steps the mascot's pages are built from: BuildPage lays a page out once,
 * PollButtons drives it on each tick, and TurnPage and HoldStill work on a sprite whose frames are
 * pages.
 */
#include "screens/PellowScreen.h"

#include "platform/registry/Registry.h"
#include "ui/Sprite.h"
#include "ui/UISprite.h"

CUISprite* CPellowScreen::BuildPage(const char* layout, const char* background,
                                    std::initializer_list<ButtonDef> buttons, int32_t backId) {
  LoadLayout(layout);
  const SoundId rollover = RegisterSound(kShellRolloverSound);
  const SoundId click = RegisterSound(kShellClickSound);
  const SoundId back = RegisterSound(kShellBackSound);
  m_ClearFirst = 1;
  CUISprite* picture = background != nullptr ? AddBackground(background) : nullptr;
  for (const ButtonDef& b : buttons) {
    const bool isBack = b.id == backId;
    AddButton(b.id, b.sprite, true, isBack ? kHotKeyEscape : -1, isBack ? back : click, rollover);
  }
  return picture;
}

int32_t CPellowScreen::PollButtons(float seconds) {
  CUIActionLayer::Tick(seconds);
  // The page can be dead once the base tick returns; answering -1 leaves any click untaken and
  // keeps the caller's switch from acting for it.
  if (IsDead()) return -1;
  return TakeClickedId();
}

void CPellowScreen::TurnPage(CSprite* page, int step) {
  if (page == nullptr) return;
  const int next = page->GetFrame() + step;
  // With 5 frames, a step of +1 from frame 4 gives 5 and is refused, as is -1 from frame 0, so the
  // pages do not wrap.
  if (next < 0 || next >= page->GetFrameCount()) return;
  page->SetFrame(next);
}

void CPellowScreen::HoldStill(CSprite* page) {
  if (page == nullptr) return;
  page->m_Playing = 0;
  page->m_Looping = 0;
  page->SetFrame(0);
}

std::string GetMascotSite() {
  std::string site;
  plat::registry::Key key;
  // A key that did not open is not closed; this return comes before both calls that use it.
  if (!plat::registry::OpenKey("Software\\QuorlwickGames\\Varnholt\\", &key)) return site;
  plat::registry::GetString(key, "MascotSite", &site);
  plat::registry::CloseKey(&key);
  return site;
}
