/*
 * Builds the objective panel entirely in its constructor and waits in Tick for the close button.
 * The text is kept outside the object, so a later panel opened with null can show it again. The
 * constructor sets the game logic's dialog pause and Tick clears it as the panel dies, so the two
 * must stay paired. Art, fonts, level and challenge are each checked, and a missing one just
 * leaves its part out.
 */
#include "screens/ObjectiveScreen.h"

#include <memory>

#include "core/resources/ResourceTable.h"
#include "framework/cursor/MouseCursor.h"
#include "framework/world/GameWorld.h"
#include "rules/ChallengeLogic.h"
#include "rules/ChallengeTypes.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "screens/EndScreenText.h"
#include "ui/ArtSet.h"
#include "ui/Font.h"
#include "ui/FontManager.h"
#include "ui/Sprite.h"
#include "ui/UIButton.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UISprite.h"

namespace {

// Being a function-local static, the string is created empty at first use and outlives every
// panel.
std::string& LastObjective() {
  static std::string s_Text;
  return s_Text;
}

constexpr const char* kRolloverSound = "data/sounds/ui/rollover.wav";
constexpr const char* kBackSound = "data/sounds/ui/back.wav";

}  // namespace

const std::string& CObjectiveScreen::GetLastObjective() {
  return LastObjective();
}

void CObjectiveScreen::ForgetLastObjective() {
  LastObjective().clear();
}

CObjectiveScreen::CObjectiveScreen(const char* text) {
  // This must come before the list box below is filled, as that reads the stored text and not the
  // parameter.
  if (text != nullptr) LastObjective() = text;
  CGameWorld* world = GetGameWorld();
  m_ArtSet->Load("Data/UI/ingameUI/ResultsScreen/results.bin", false);
  CResourceTable* resources = GetResourceTable();
  const SoundId rollover = resources != nullptr ? resources->Register(kRolloverSound) : -1;
  const SoundId back = resources != nullptr ? resources->Register(kBackSound) : -1;

  // The sizes stay 0 without a backdrop, which gives an empty panel rectangle and puts its corner
  // at the screen's centre.
  int backdropWidth = 0, backdropHeight = 0;
  if (CSprite* backdrop = m_ArtSet->CreateSprite("Backdrop")) {
    backdrop->m_PosX = backdrop->m_PosY = 0.0f;
    backdropWidth = backdrop->GetWidth();
    backdropHeight = backdrop->GetHeight();
    m_UIManager->AddElement(std::make_unique<CUISprite>(-1, backdrop, 0, 0));
  }
  // The panel is its backdrop: a press on it can start a drag by the title
  // and never reaches the game below.
  SetRect(UIRect{0, 0, backdropWidth, backdropHeight});
  // Halved with the sign kept: art larger than the screen sits a little
  // off to the top left rather than two billion pixels away.
  const int width = world != nullptr ? world->GetScreenWidth() : 0;
  const int height = world != nullptr ? world->GetScreenHeight() : 0;
  // For example, a backdrop 1000 wide on a screen 800 wide gives (800 - 1000) / 2 = -100, so 100
  // pixels are cut off on either side.
  SetPosition((width - backdropWidth) / 2, (height - backdropHeight) / 2);
  SetDragRect(UIRect{250, 26, 628, 96});

  if (CSprite* close = m_ArtSet->CreateSprite("close_button"))
    m_UIManager->AddElement(std::make_unique<CUIButton>(0, close, 0, 0, 27, back, rollover));

  CFontManager* fonts = world != nullptr ? world->GetFontManager() : nullptr;
  const bool textured = m_ArtSet->IsTextured();
  CFont* titleFont =
      fonts != nullptr ? fonts->GetFont("Comic Sans MS", textured, 18, CColor(0xF1782F)) : nullptr;
  CFont* textFont =
      fonts != nullptr ? fonts->GetFont("Comic Sans MS", textured, 14, CColor(0xF1782F)) : nullptr;
  // Without its font a list box is not made, and its getter then returns null.
  if (titleFont != nullptr) {
    auto title = std::make_unique<CUIListBox>(-1, titleFont, nullptr, 150, 106, 690, 150, 3, 0, 0);
    title->m_Alignment = 1;
    std::string line = Translated("Challenge");
    CVarnholtLevel* level = GetVarnholtLevel();
    CChallengeLogic* challenge = level != nullptr ? level->GetChallengeLogic() : nullptr;
    const ChallengeRecord* record = challenge != nullptr ? challenge->GetChallenge() : nullptr;
    // Outside a challenge, or when it has no name, the title is the translated word alone.
    if (record != nullptr && record->ChallengeName != nullptr) line += record->ChallengeName;
    title->AddText(line.c_str());
    m_Title = m_UIManager->AddElement(std::move(title));
  }
  if (textFont != nullptr) {
    auto objective = std::make_unique<CUIListBox>(-1, textFont, nullptr, 155, 150, 690, 480, 3, 0, 0);
    objective->AddText(LastObjective().c_str());
    m_Objective = m_UIManager->AddElement(std::move(objective));
  }

  if (CGameLogic* logic = GetGameLogic()) logic->m_PauseForDialog = 1;
  if (world != nullptr && world->GetMouseCursor() != nullptr) world->GetMouseCursor()->SetShape(0);
}

void CObjectiveScreen::Tick(float seconds) {
  CUIDragableElement::Tick(seconds);
  // 0 is the id given to the close button; the backdrop and both lists use -1, so they cannot
  // close the panel.
  if (m_UIManager->GetClickedId() != 0) return;
  if (CGameLogic* logic = GetGameLogic()) logic->m_PauseForDialog = 0;
  MarkDead();
}
