/*
 * Ends a scenario in one of two layouts, chosen by m_Challenge when the layer is added.
 * OnAddToWorld does the work in a fixed order: it builds the widgets, computes m_Score, builds the
 * icons from its counts and stores the best score. From then on Tick drives everything. In instant
 * action it spends m_Timer in steps of m_Interval, and each step runs the stage numbered m_Stage,
 * which fills in widgets that were made empty or inactive. The bar stages change m_Interval and
 * can hold m_Stage back, so the pace of the reveal is set from inside the stages. Button clicks
 * are polled at the end of the tick, so the player can leave before the reveal is over.
 */
#include "screens/ResultsScreen.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>

#include "core/resources/ResourceTable.h"
#include "framework/application/AppShell.h"
#include "framework/cursor/MouseCursor.h"
#include "framework/world/GameWorld.h"
#include "rules/ChallengeLogic.h"
#include "rules/GameLogic.h"
#include "rules/MusicScript.h"
#include "rules/StageScripts.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/BestScores.h"
#include "screens/CommandLayer.h"
#include "screens/EndScreenText.h"
#include "screens/PlayerProfile.h"
#include "screens/PromotionScreen.h"
#include "screens/ChallengeScreen.h"
#include "screens/InstantActionScreen.h"
#include "sound/SoundMan.h"
#include "ui/ArtSet.h"
#include "ui/Font.h"
#include "ui/FontManager.h"
#include "ui/Sprite.h"
#include "ui/UIButton.h"
#include "ui/UIInputEvent.h"
#include "ui/UIListBox.h"
#include "ui/UIManager.h"
#include "ui/UISprite.h"
#include "ui/UITextField.h"

namespace {

constexpr const char* kRolloverSound = "data/sounds/ui/rollover.wav";
constexpr const char* kBackSound = "data/sounds/ui/back.wav";
constexpr const char* kClickSound = "data/sounds/ui/downclick.wav";
constexpr int kLivesFieldId = 3;
constexpr int kStructuresFieldId = 4;
constexpr int kLifeIconId = 100;
constexpr int kBuildingIconId = 200;
constexpr uint32_t kMaxIcons = 5;
// The screen's rows, 50 pixels apart: the bars, and the labels the art writes
// beside them, stand at this pitch.
constexpr int kRowPitch = 50;
// The face the layout was drawn for is 22 pixels a line at 16 pixels, so its
// lists were given 28 pixels between lines; the lists keep the rows' pitch
// whatever the face's own line height, so each measure's text stays on its
// bar and each score beside its label.
int RowSpacing(CFont* font) {
  // The list adds this gap to the font's line height: a 22 pixel line gets 28, which makes the
  // pitch of 50. A face taller than 50 pixels gets 0 instead of a negative gap.
  return std::max(0, kRowPitch - font->GetLineHeight());
}

// A score with two decimals. A value that rounds to zero reads "0.00",
// never "-0.00" (no lives lost times a negative weight is a negative zero).
std::string ScoreText(double value, const char* end = "") {
  char text[64];
  std::snprintf(text, sizeof(text), "%.2f%s", value, end);
  // For example, -0.004 prints as "-0.00", has no digit from 1 to 9 and loses its sign, while
  // -0.25 keeps it. The suffix in end is searched too, so it must not contain such digits.
  if (text[0] == '-' && std::string(text + 1).find_first_of("123456789") == std::string::npos)
    return text + 1;
  return text;
}

std::string Count(uint32_t count) {
  char text[16];
  std::snprintf(text, sizeof(text), "%u", count);
  return text;
}

// Gives -1 when there is no resource table; code that plays or prepares a sound here tests for id
// >= 0 first.
SoundId RegisterSound(const char* path) {
  CResourceTable* resources = GetResourceTable();
  return resources != nullptr ? resources->Register(path) : -1;
}

SoundId RegisterBarNote(int frame) {
  char path[64];
  std::snprintf(path, sizeof(path), "data/sounds/ui/bars/%d.wav", frame);
  return RegisterSound(path);
}

void CallMusicRoutine(const char* name) {
  if (CMusicScript* music = GetMusicScript()) music->CallRoutine(name);
}

}  // namespace

CResultsScreen::CResultsScreen(const ResultsParams* params) : m_Params(params) {
  // The array has no initialiser in the class, and Build fills it for instant action only, so
  // without this a challenge would leave the ids undefined.
  std::fill(std::begin(m_BarNotes), std::end(m_BarNotes), -1);
  if (CGameLogic* logic = GetGameLogic()) logic->SetGameSpeed(0);
}

// The order matters: Build reads m_Challenge to choose the layout, BuildIcons needs the counts
// that Compute leaves in m_Score, and RecordBestScore needs the final score.
void CResultsScreen::OnAddToWorld(bool active) {
  CUIActionLayer::OnAddToWorld(active);
  CGameLogic* logic = GetGameLogic();
  m_Challenge = logic != nullptr && logic->m_ChallengeNumber >= 0 ? 1 : 0;
  m_Stage = 0;
  m_ClearFirst = 1;
  Build();
  if (logic != nullptr) logic->m_PauseForDialog = 1;

  // Stands in for a missing record, so that the code below can read its fields without testing the
  // pointer each time. RunStage does the same.
  static const ResultsParams kNoRecord{};
  const ResultsParams& params = m_Params != nullptr ? *m_Params : kNoRecord;
  m_Score.Compute(params, GatherScoreInputs(GetVarnholtLevel()));
  // Has to follow Compute, because the number of icons and the count texts come from m_Score.
  if (!m_Challenge) BuildIcons();

  if (m_Score.m_Passed != 0) {
    CallMusicRoutine("DM_Win_Level");
    GetPlayerProfile()->MarkCurrentChallengeDone();
  } else {
    CallMusicRoutine("DM_Lose_Level");
  }
  if (m_Challenge && m_Message != nullptr) {
    m_Message->AddLine(params.EndMessage != nullptr ? params.EndMessage : "");
    m_Message->SetText(Translated(m_Score.m_Passed != 0 ? "RPassed" : "RFail"));
  }
  CVarnholtLevel* level = GetVarnholtLevel();
  // The cast gives null both for a missing layer and for one of another type, and the command mode
  // is then left alone.
  if (auto* commands = dynamic_cast<CCommandLayer*>(level != nullptr ? level->GetCommandLayer() : nullptr))
    commands->SetCommandMode(0);
  CGameWorld* world = GetGameWorld();
  if (world != nullptr && world->GetMouseCursor() != nullptr) world->GetMouseCursor()->SetShape(0);
  RecordBestScore();
}

// Places all widgets from x0 and y0, the top left corner of the centred backdrop: on a screen 1024
// wide, a backdrop 800 wide gives x0 = 112. Without a backdrop sprite both stay 0. The manager
// takes ownership of the widgets, and the members keep plain pointers to those that are filled in
// later. Without a font the text widgets are not made, so their pointers stay null and must be
// tested before use.
void CResultsScreen::Build() {
  CGameWorld* world = GetGameWorld();
  m_ArtSet->Load("Data/UI/ingameUI/RealResultScreen/RealResultScreen.bin", false);
  const SoundId rollover = RegisterSound(kRolloverSound);
  const SoundId back = RegisterSound(kBackSound);
  const SoundId click = RegisterSound(kClickSound);

  int x0 = 0, y0 = 0;
  const int width = world != nullptr ? world->GetScreenWidth() : 0;
  const int height = world != nullptr ? world->GetScreenHeight() : 0;
  if (CSprite* backdrop = m_ArtSet->CreateSprite("Backdrop")) {
    x0 = (width - backdrop->GetWidth()) / 2;
    y0 = (height - backdrop->GetHeight()) / 2;
    backdrop->m_Looping = 0;
    backdrop->m_Playing = 0;
    backdrop->SetFrame(m_Challenge ? 1 : 0);
    m_UIManager->AddElement(std::make_unique<CUISprite>(-1, backdrop, x0, y0));
  }
  // The buttons' sprites carry their places on the screen.
  const struct {
    int id;
    const char* sprite;
    SoundId click;
  } buttons[] = {{0, "quit_button", back}, {1, "retry_button", click}, {2, "continue_button", click}};
  for (const auto& b : buttons) {
    if (CSprite* sprite = m_ArtSet->CreateSprite(b.sprite))
      m_UIManager->AddElement(std::make_unique<CUIButton>(b.id, sprite, x0, y0, -1, b.click, rollover));
  }
  CFontManager* fonts = world != nullptr ? world->GetFontManager() : nullptr;
  m_Font = fonts != nullptr ? fonts->GetFont("Comic Sans MS", m_ArtSet->IsTextured(), 16, CColor(0xF1782F))
                            : nullptr;

  if (!m_Challenge) {
    CSoundMan* sounds = GetSoundMan();
    for (int frame = 0; frame < kBarFrames; ++frame) {
      // Frame numbers serve as indexes here, so that BarNote can turn a bar's current frame
      // straight into its sound.
      m_BarNotes[frame] = RegisterBarNote(frame);
      if (sounds != nullptr && m_BarNotes[frame] >= 0) sounds->Prepare(m_BarNotes[frame], 0);
    }
    for (int i = 0; i < kBars; ++i) {
      CSprite* bar = m_ArtSet->CreateSprite("bar");
      // A missing sprite leaves this entry of m_Bars null; RunBarStage then shows the text without
      // growing a bar.
      if (bar == nullptr) continue;
      bar->m_Looping = 0;
      bar->m_Playing = 0;
      bar->SetFrame(0);
      // Bar 0 stands at y0 + 97 and bar 4 at y0 + 297. RunStage relies on this order: area, the
      // three fuel classes, then money.
      m_Bars[i] =
          m_UIManager->AddElement(std::make_unique<CUISprite>(-1, bar, x0 + 171, y0 + 97 + kRowPitch * i));
    }
    if (m_Font != nullptr) {
      const int spacing = RowSpacing(m_Font);
      auto measures = std::make_unique<CUIListBox>(-1, m_Font, nullptr, x0 + 175, y0 + 103, x0 + 482,
                                                   y0 + 460, spacing, 0, 0);
      measures->m_Alignment = 1;
      m_Measures = m_UIManager->AddElement(std::move(measures));
      auto scores = std::make_unique<CUIListBox>(-1, m_Font, nullptr, x0 + 563, y0 + 103, x0 + 676, y0 + 560,
                                                 spacing, 0, 0);
      scores->m_Alignment = 2;
      m_Scores = m_UIManager->AddElement(std::move(scores));
      auto previous =
          std::make_unique<CUITextField>(-1, m_Font, nullptr, x0 + 491, y0 + 453, x0 + 676, y0 + 478, false);
      previous->m_Alignment = 2;
      m_PreviousBestField = m_UIManager->AddElement(std::move(previous));
      auto score =
          std::make_unique<CUITextField>(-1, m_Font, nullptr, x0 + 491, y0 + 503, x0 + 676, y0 + 528, false);
      score->m_Alignment = 2;
      m_ScoreField = m_UIManager->AddElement(std::move(score));
    }
  }
  if (m_Font != nullptr) {
    // A challenge gets the wide field in the middle of the page; instant action gets a small one
    // at the lower left, which stays empty until stage 0.
    auto message = m_Challenge ? std::make_unique<CUITextField>(-1, m_Font, nullptr, x0 + 154, y0 + 128,
                                                                x0 + 663, y0 + 402, false)
                               : std::make_unique<CUITextField>(-1, m_Font, nullptr, x0 + 36, y0 + 446,
                                                                x0 + 236, y0 + 527, false);
    message->SetNumLines(20);
    m_Message = m_UIManager->AddElement(std::move(message));
  }
  m_OriginX = 0;
  m_OriginY = 0;
  // Kept for the icons, built once the counts are known.
  m_IconOrigin[0] = x0;
  m_IconOrigin[1] = y0;
}

// Makes the widgets for lives and structures in state 0; RunStage finds them by id and sets state
// 1 when their stage comes. A count up to kMaxIcons is shown by icons alone. A larger one also
// gets its number: 7 structures burnt give five icons and the text "7".
void CResultsScreen::BuildIcons() {
  const int x0 = m_IconOrigin[0], y0 = m_IconOrigin[1];
  if (m_Font != nullptr) {
    auto structures = std::make_unique<CUITextField>(kStructuresFieldId, m_Font, nullptr, x0 + 415, y0 + 402,
                                                     x0 + 600, y0 + 425, false);
    structures->m_State = 0;
    auto lives = std::make_unique<CUITextField>(kLivesFieldId, m_Font, nullptr, x0 + 415, y0 + 352, x0 + 600,
                                                y0 + 375, false);
    lives->m_State = 0;
    if (m_Score.m_StructuresBurnt > kMaxIcons) structures->SetText(Count(m_Score.m_StructuresBurnt).c_str());
    if (m_Score.m_LivesLost > kMaxIcons) lives->SetText(Count(m_Score.m_LivesLost).c_str());
    m_UIManager->AddElement(std::move(structures));
    m_UIManager->AddElement(std::move(lives));
  }
  m_BuildingIcons = std::min(m_Score.m_StructuresBurnt, kMaxIcons);
  m_LifeIcons = std::min(m_Score.m_LivesLost, kMaxIcons);
  for (uint32_t i = 0; i < m_BuildingIcons; ++i) {
    CSprite* sprite = m_ArtSet->CreateSprite("building");
    if (sprite == nullptr) break;
    // The ids run from 200 to 204 for buildings and from 100 to 104 for lives, so the two ranges
    // stay apart as long as kMaxIcons is at most 100. With a step of 45 pixels the fifth icon
    // starts at x0 + 365, left of the count at x0 + 415.
    auto icon =
        std::make_unique<CUISprite>(kBuildingIconId + int(i), sprite, x0 + 185 + 45 * int(i), y0 + 397);
    icon->m_State = 0;
    m_UIManager->AddElement(std::move(icon));
  }
  for (uint32_t i = 0; i < m_LifeIcons; ++i) {
    CSprite* sprite = m_ArtSet->CreateSprite("life");
    if (sprite == nullptr) break;
    auto icon = std::make_unique<CUISprite>(kLifeIconId + int(i), sprite, x0 + 185 + 45 * int(i), y0 + 347);
    icon->m_State = 0;
    m_UIManager->AddElement(std::move(icon));
  }
}

// Applies to instant action only. Where it returns early, m_PreviousBest keeps its initial -999,
// which stage 16 shows as "N_A". It runs before the reveal because stage 0 already compares the
// new score with m_PreviousBest.
void CResultsScreen::RecordBestScore() {
  CGameLogic* logic = GetGameLogic();
  auto* world = dynamic_cast<CVarnholtWorld*>(GetGameWorld());
  if (logic == nullptr || world == nullptr || logic->m_InstantActionIndex < 0) return;
  const std::string section =
      CBestScores::SectionName(logic->m_InstantActionIndex, static_cast<int32_t>(world->GetGameNumber()));
  CBestScores::Record(kBestScoresFile, section.c_str(), m_Score.m_Score, &m_PreviousBest);
}

void CResultsScreen::Tick(float seconds) {
  CUIActionLayer::Tick(seconds);
  if (!m_Challenge) {
    m_Timer += seconds;
    // A long tick can run several stages. m_Interval is read again on each pass because a bar
    // stage may have changed it. When it is 0 nothing is taken from the timer, so all remaining
    // stages run in this one tick.
    while (m_Timer > m_Interval && m_Stage < kRevealStages) {
      m_Timer -= m_Interval;
      RunStage(m_Stage);
      // Works together with the decrement at the end of RunStage: a repeating stage goes down one
      // and up one here, and so runs again. Stage 0 never repeats, so the unsigned counter can't
      // wrap.
      ++m_Stage;
    }
  }
  switch (m_UIManager->GetClickedId()) {
    case 2:
      Continue();
      break;
    case 1: {
      CVarnholtLevel* level = GetVarnholtLevel();
      // Retry differs from continue only by this restart, which is skipped when the level has no
      // challenge logic.
      if (CChallengeLogic* challenge = level != nullptr ? level->GetChallengeLogic() : nullptr)
        challenge->Restart(true);
      Continue();
      break;
    }
    case 0:
      Quit();
      break;
    default:
      break;
  }
}

void CResultsScreen::HandleInput(UIInputEvent& event) {
  CUIActionLayer::HandleInput(event);
  // The zero lasts: RunBarStage leaves before the lines that would set a new interval, so no later
  // bar slows the reveal down again.
  if (event.control == 5) m_Interval = 0.0f;
}

// Stage 0 writes the verdict. Stages 1 to 10 alternate between a measure with its bar and the
// score for it, 11 to 14 do the same with icons, and 16 and 17 show the previous best and the new
// score. Stage 15 has no case and serves as an extra pause. A new stage also needs kRevealStages
// raised, or Tick stops before it.
void CResultsScreen::RunStage(uint32_t stage) {
  static const ResultsParams kNoRecord{};
  const ResultsParams& p = m_Params != nullptr ? *m_Params : kNoRecord;
  const CResultsScore& s = m_Score;
  const char* judged = p.WeighPercentBurned != 0 ? "Burned" : "Saved";
  // A measure's line is its label and this; made whole only when it is
  // added, not at each step of a growing bar.
  char tail[160];
  bool repeat = false;
  switch (stage) {
    case 0:
      if (m_Message != nullptr) {
        m_Message->SetNumLines(m_Message->GetNumLines());
        // With no earlier best, m_PreviousBest is -999, so even a negative score normally counts
        // as a new high score. A score that only equals the best falls through to the other two
        // texts.
        const char* key = s.m_Score > m_PreviousBest ? "Result New High Score"
                          : s.m_Score > 0.0f         ? "Result Good Score"
                                                     : "Result Bad Score";
        m_Message->AddLine(Translated(key));
      }
      break;
    case 1:
      std::snprintf(tail, sizeof(tail), "%5.0f/%.0f\n", double(s.m_AreaTotal - s.m_AreaScorched),
                    double(s.m_AreaTotal));
      repeat = RunBarStage(0, s.m_AreaRatio, p.AcresScorchedWeight, Translated("Acres Saved"), tail);
      break;
    case 2:
      AddScoreEntry(p.AcresScorchedWeight, s.m_AreaScore);
      break;
    case 3:
    case 5:
    case 7: {
      // Stages 3, 5 and 7 give classes 0, 1 and 2. Their bars are one further on, because bar 0
      // belongs to the area.
      const int fuelClass = (int(stage) - 3) / 2;
      const char* keys[] = {"Grass and Brush", "Young Trees", "Mature Trees"};
      std::snprintf(tail, sizeof(tail), "%s): (%.0f%%)\n", judged,
                    double(s.m_Classes[fuelClass].ratio) * 100.0);
      repeat = RunBarStage(fuelClass + 1, s.m_Classes[fuelClass].ratio,
                           CResultsScore::ClassWeight(p, fuelClass), Translated(keys[fuelClass]), tail);
      break;
    }
    case 4:
    case 6:
    case 8: {
      // Stages 4, 6 and 8 give classes 0, 1 and 2, matching the measure added one stage earlier.
      const int fuelClass = (int(stage) - 4) / 2;
      AddScoreEntry(CResultsScore::ClassWeight(p, fuelClass), s.m_Classes[fuelClass].score);
      break;
    }
    case 9:
      std::snprintf(tail, sizeof(tail), "%.0f/%.0f (%.0f%%)", double(s.m_MoneyLeft), double(s.m_MoneyGiven),
                    double(s.m_UnspentRatio) * 100.0);
      repeat = RunBarStage(4, s.m_UnspentRatio, p.ResourcesWeight, "", tail);
      break;
    case 10:
      AddScoreEntry(p.ResourcesWeight, s.m_ResourcesScore);
      break;
    case 11:
    case 13: {
      const bool lives = stage == 11;
      m_UIManager->SetStateIfId(lives ? kLivesFieldId : kStructuresFieldId, 1);
      const uint32_t count = lives ? m_LifeIcons : m_BuildingIcons;
      for (uint32_t i = 0; i < count; ++i)
        m_UIManager->SetStateIfId((lives ? kLifeIconId : kBuildingIconId) + int(i), 1);
      break;
    }
    case 12:
      AddScoreEntry(p.UnitsLostWeight, s.m_LivesScore);
      break;
    case 14:
      AddScoreEntry(p.StructuresWeight, s.m_StructuresScore);
      break;
    case 16:
      // Any value below -900 is taken as the -999 that means no earlier best. The temporary string
      // from ScoreText lives until the end of the whole statement, so its c_str() is valid during
      // the SetText call.
      if (m_PreviousBestField != nullptr)
        m_PreviousBestField->SetText(m_PreviousBest < -900.0f ? Translated("N_A")
                                                              : ScoreText(m_PreviousBest).c_str());
      break;
    case 17:
      if (m_ScoreField != nullptr) m_ScoreField->SetText(ScoreText(s.m_Score).c_str());
      break;
    default:
      break;
  }
  // A bar still growing runs its stage again after the next interval.
  if (repeat) --m_Stage;
}

void CResultsScreen::AddMeasure(const char* label, const char* tail) {
  if (m_Measures != nullptr) m_Measures->AddText((std::string(label) + tail).c_str());
}

// Performs one step of a bar and returns true while more are needed. The text is added on the last
// step only, so a growing bar doesn't add its line repeatedly.
bool CResultsScreen::RunBarStage(int bar, float ratio, float weight, const char* label, const char* tail) {
  // An unweighted measure still takes up a row, as it does in AddScoreEntry, so that the later
  // lines stay level with their bars and scores.
  if (weight == 0.0f) {
    if (m_Measures != nullptr) m_Measures->AddItem(Translated("N_A"));
    return false;
  }
  // Rounds to the nearest of the frames 0 to 20: a ratio of 0.63 gives 12.6 + 0.5 = 13.1, so frame
  // 13.
  const int target = static_cast<int>(ratio * 20.0f + 0.5f);
  CSprite* sprite = m_Bars[bar] != nullptr ? m_Bars[bar]->m_Sprite : nullptr;
  // The reveal is being skipped, so the bar jumps to its end without a note.
  if (m_Interval <= 0.0f) {
    AddMeasure(label, tail);
    if (sprite != nullptr) sprite->SetFrame(target);
    return false;
  }
  bool repeat = false;
  // Without a sprite the frame counts as already at the target, so the stage ends on its first
  // run.
  const int frame = sprite != nullptr ? sprite->GetFrame() : target;
  // For target 13, twelve runs raise the bar to frame 12, 0.1 seconds apart. The thirteenth sets
  // frame 13, adds the text and restores the 0.5 second pause. A target of 0 or 1 is reached on
  // the first run.
  if (frame < target - 1) {
    if (sprite != nullptr) sprite->SetFrame(frame + 1);
    m_Interval = 0.1f;
    repeat = true;
  } else {
    if (sprite != nullptr) sprite->SetFrame(target);
    m_Interval = 0.5f;
    AddMeasure(label, tail);
  }
  CSoundMan* sounds = GetSoundMan();
  // Read after the bar has moved, so the note belongs to the frame now on show.
  const SoundId id = BarNote(sprite != nullptr ? sprite->GetFrame() : target);
  if (sounds != nullptr && id >= 0) sounds->PlaySound(id, 0, false, 1.0f, -1);
  return repeat;
}

SoundId CResultsScreen::BarNote(int frame) {
  // Frames outside the table are registered when asked for, which keeps the index in bounds if a
  // ratio is above 1 or below 0.
  return frame >= 0 && frame < kBarFrames ? m_BarNotes[frame] : RegisterBarNote(frame);
}

void CResultsScreen::AddScoreEntry(float weight, float score) {
  if (m_Scores == nullptr) return;
  // The test is on the weight, not on the score: a weighted measure that earned nothing reads
  // "0.00", and one that isn't judged reads "N_A".
  if (weight == 0.0f) {
    m_Scores->AddItem(Translated("N_A"));
  } else {
    m_Scores->AddText(ScoreText(score, "\n").c_str());
  }
}

// Undoes the pause flag set in OnAddToWorld; a way out that keeps the level running must clear it
// too.
void CResultsScreen::Continue() {
  if (CGameLogic* logic = GetGameLogic()) {
    logic->m_PauseForDialog = 0;
    logic->SetGameSpeed(0);
  }
  MarkDead();
}

// Copies what it needs from the game logic before the level is closed, and reads no field of this
// screen after the layers are removed. Keep that order when adding to it. Without a world it
// returns before anything has changed.
void CResultsScreen::Quit() {
  CGameLogic* logic = GetGameLogic();
  const bool challenge = logic != nullptr && logic->m_ChallengeOrigin;
  const int32_t index = logic != nullptr ? logic->m_ChallengeNumber : -1;
  CGameWorld* world = GetGameWorld();
  if (world == nullptr) return;
  world->RemoveAllLayers();
  world->CloseLevel(true);
  SetProperVideoModeForUserInterface();
  CallMusicRoutine("DM_music_menu");
  if (challenge) {
    auto list = std::make_unique<CChallengeScreen>();
    // The list gives up ownership with release(), so this pointer is kept to select the challenge
    // once the world holds the screen.
    CChallengeScreen* shown = list.get();
    world->InsertLayerBelowCurrent(list.release());
    shown->SelectChallenge(index);
    const int32_t rank = GetPlayerProfile()->CheckPromotion();
    // Added after the challenge list, so that the promotion comes up over it.
    if (rank > 0) world->AddLayer(std::make_unique<CPromotionScreen>(rank).release());
  } else {
    world->InsertLayerBelowCurrent(std::make_unique<CInstantActionScreen>().release());
  }
}
