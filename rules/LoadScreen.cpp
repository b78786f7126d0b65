/*
 * Builds a loading screen from an art set and draws its pieces. Build picks sprites and positions
 * by screen width and hands the elements to the UI manager, which owns them; FindElement later
 * looks one up by id.
 */
#include "rules/LoadScreen.h"

#include <cstdlib>
#include <memory>

#include "ui/ArtSet.h"
#include "ui/Sprite.h"
#include "ui/UIManager.h"

void CLoadScreenSprite::Draw(CSurfaceLock* surface, int x, int y) {
  if (m_Sprite == nullptr) return;
  // The frame is set again on each draw, so a changed m_Frame shows the next time.
  m_Sprite->SetFrame(m_Frame);
  m_Sprite->Draw(surface, x + m_X, y + m_Y);
}

bool CLoadScreen::Build(const char* artFile, int screenWidth) {
  if (artFile == nullptr || !m_ArtSet->Load(artFile, false)) return false;
  // Any width other than 800 or 1024 keeps these 1280 values.
  int variant = 2;
  const char* backdropName = "Background_1280";
  const char* tipName = "Tip_1280";
  int matchX = 666, matchY = 685;
  if (screenWidth == 800) {
    variant = 0, backdropName = "Background_800", tipName = "Tip_800", matchX = 416, matchY = 428;
  } else if (screenWidth == 1024) {
    variant = 1, backdropName = "Background_1024", tipName = "Tip_1024", matchX = 532, matchY = 548;
  }
  CSprite* match = m_ArtSet->CreateSprite("Match");
  if (match != nullptr) match->SetFrame(variant);
  m_UIManager->AddElement(std::make_unique<CLoadScreenSprite>(1, m_ArtSet->CreateSprite(backdropName), 0, 0, 0));
  // A tip sprite without frames shows no tip (the pick would divide by 0).
  CSprite* tip = m_ArtSet->CreateSprite(tipName);
  // With 5 frames the remainder picks 0 to 4. Without a tip, no element has id -1.
  if (tip != nullptr && tip->GetFrameCount() > 0)
    m_UIManager->AddElement(std::make_unique<CLoadScreenSprite>(-1, tip, 0, 0, std::rand() % tip->GetFrameCount()));
  // The element takes over the match's frame, since Draw would otherwise reset the variant. A null
  // match is still added but draws nothing.
  m_UIManager->AddElement(
      std::make_unique<CLoadScreenSprite>(999, match, matchX, matchY, match != nullptr ? match->GetFrame() : 0));
  return true;
}

CLoadScreenSprite* CLoadScreen::FindElement(int32_t id) const {
  for (int i = 0; i < m_UIManager->GetNumElements(); ++i) {
    auto* element = dynamic_cast<CLoadScreenSprite*>(m_UIManager->GetElement(i));
    if (element != nullptr && element->m_Id == id) return element;
  }
  return nullptr;
}
