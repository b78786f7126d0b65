#include "framework/level/LevelLoadScreen.h"

#include <algorithm>
#include <memory>

#include "ui/ArtSet.h"
#include "ui/Sprite.h"
#include "ui/UIManager.h"

namespace {

// The one widget of the screen: the sprite at its place.
class CLoadScreenImage : public CUIElement {
 public:
  CLoadScreenImage(CSprite* sprite, int x, int y) : m_Sprite(sprite), m_X(x), m_Y(y) {}
  void Draw(UISurface* surface, int x, int y) override {
    if (m_Sprite != nullptr) m_Sprite->Draw(surface, x + m_X, y + m_Y);
  }

 private:
  CSprite* m_Sprite;
  int m_X;
  int m_Y;
};

}  // namespace

bool CLevelLoadScreen::Build(const char* artFile, int screenWidth, int screenHeight) {
  if (artFile == nullptr || !m_ArtSet->MemoryMap(artFile, false)) return false;
  CSprite* sprite = m_ArtSet->CreateRandomSprite();
  if (sprite == nullptr) return false;
  sprite->SetFrame(0);
  m_Sprite = sprite;
  // Halved with the sign kept, so that art larger than the screen hangs over
  // its edges evenly instead of landing two billion pixels away.
  m_X = (screenWidth - sprite->GetWidth()) / 2;
  m_Y = (screenHeight - sprite->GetHeight()) / 2;
  m_UIManager->AddElement(std::make_unique<CLoadScreenImage>(sprite, m_X, m_Y));
  return true;
}

void CLevelLoadScreen::ShowStep(uint32_t step) {
  if (m_Sprite == nullptr || m_Sprite->GetFrameCount() <= 0) return;
  m_Sprite->SetFrame(static_cast<int>(std::min<uint32_t>(step, uint32_t(m_Sprite->GetFrameCount() - 1))));
}
