#include "screens/PromotionScreen.h"

#include <memory>

#include "framework/world/GameWorld.h"
#include "ui/ArtSet.h"
#include "ui/Sprite.h"
#include "ui/UIInputEvent.h"
#include "ui/UIManager.h"
#include "ui/UISprite.h"

namespace {

const char* EmblemName(int32_t rank) {
  switch (rank) {
    case 2:
      return "Firefighter";
    case 3:
      return "Crewboss";
    case 4:
      return "Incident";
    default:
      return "Crew";
  }
}

}  // namespace

void CPromotionScreen::OnAddToWorld(bool active) {
  CUIActionLayer::OnAddToWorld(active);
  m_ArtSet->Load("data/ui/ingameui/victory/victory.bin", false);
  m_ClearFirst = 1;
  CGameWorld* world = GetGameWorld();
  const int width = world != nullptr ? world->GetScreenWidth() : 0;
  const int height = world != nullptr ? world->GetScreenHeight() : 0;
  int x = 0, y = 0;
  if (CSprite* backdrop = m_ArtSet->CreateSprite("Backdrop")) {
    backdrop->m_Looping = 0;
    backdrop->m_Playing = 0;
    backdrop->SetFrame(m_Rank - 1);
    x = width / 2 - backdrop->GetWidth() / 2;
    y = height / 2 - backdrop->GetHeight() / 2;
    m_UIManager->AddElement(std::make_unique<CUISprite>(-1, backdrop, x, y));
  }
  if (CSprite* emblem = m_ArtSet->CreateSprite(EmblemName(m_Rank))) {
    // Runs once through its frames and stays on the last.
    emblem->m_Looping = 0;
    emblem->m_Playing = 1;
    m_UIManager->AddElement(std::make_unique<CUISprite>(-1, emblem, x + 40, y + 60));
  }
}

void CPromotionScreen::Tick(float seconds) {
  CUIActionLayer::Tick(seconds);
  m_Elapsed += seconds;
}

void CPromotionScreen::HandleInput(UIInputEvent& event) {
  CUIActionLayer::HandleInput(event);
  // The screen covers the whole window: a press on it is its own, never a
  // press on a control of the hidden page below (the main menu's Update,
  // say), whether it closes the screen or comes too early to.
  const bool press = event.control == kRawMouseLeftDown || event.control == kRawMouseRightDown ||
                     event.control == kRawMouseMiddleDown;
  if (press) MarkInputHandled(event);
  if (event.control == kRawMouseLeftDown && m_Elapsed > 1.0f) MarkDead();
}
