/*
 * Runs the page on which a scenario, a season and a seed are chosen and started. OnAddToWorld
 * builds the widgets and reads the scenario list; from then on Tick turns each clicked id into a
 * new choice, a start or a return to the play selection. Choose is where m_Season, m_Index and
 * m_Seed are changed together and the page redrawn to match. GetScenarioNumber gives the position
 * in m_Scenarios, so that list must keep the order of its file.
 */
#include "screens/InstantActionScreen.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "core/diag/DebugLog.h"
#include "core/params/ParamDef.h"
#include "core/params/ParamManager.h"
#include "core/params/VectorParamDef.h"
#include "platform/fs/FileSystem.h"
#include "platform/rand/Rand.h"
#include "rules/ChallengeTypes.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/BestScores.h"
#include "screens/EndScreenText.h"
#include "screens/PlaySelectScreen.h"
#include "ui/FontManager.h"
#include "ui/UIManager.h"
#include "ui/UISprite.h"
#include "ui/UITextField.h"

namespace {

constexpr int32_t kNubX = 426;
constexpr float kNubStep = 33.5f;

CFont* ShellFont(int height) {
  CGameWorld* world = GetGameWorld();
  CFontManager* fonts = world != nullptr ? world->GetFontManager() : nullptr;
  return fonts != nullptr ? fonts->GetFont("Comic Sans MS", false, height) : nullptr;
}

}  // namespace

void CInstantActionScreen::OnAddToWorld(bool active) {
  CUIActionLayer::OnAddToWorld(active);
  LoadLayout("Data/UI/Shell/instantaction/instantaction.bin");
  const SoundId rollover = RegisterSound(kShellRolloverSound);
  const SoundId inGameRollover = RegisterSound(kShellInGameRolloverSound);
  const SoundId click = RegisterSound(kShellClickSound);
  const SoundId back = RegisterSound(kShellBackSound);
  AddBackground("Background");
  // The buttons stand on the page wherever it is centred: the art places
  // them on the page.
  AddButton(kBack, "Back", true, kHotKeyEscape, back, rollover);
  AddButton(kStart, "Start", true, kHotKeyEnter, click, rollover);
  const struct {
    int32_t id;
    const char* sprite;
  } arrows[] = {{kLeftArrow, "LeftArrow"},
                {kRightArrow, "RightArrow"},
                {kSeedLeftArrow, "SeedLeftArrow"},
                {kSeedRightArrow, "SeedRightArrow"},
                {kSeasonLeftArrow, "SeasonLeftArrow"},
                {kSeasonRightArrow, "SeasonRightArrow"}};
  for (const auto& a : arrows) AddButton(a.id, a.sprite, true, -1, click, inGameRollover);
  AddPicture("SeasonLeftArrowEnd", 0, 0, kSeasonLeftArrowEnd);
  AddPicture("SeasonRightArrowEnd", 0, 0, kSeasonRightArrowEnd);
  AddButton(kPick, "Pick", true, -1, click, inGameRollover);
  // The nub moves along the page, wherever the page is centred.
  m_Nub = AddPicture("Nub", kNubX, 475);

  // Has to come before ShowScenario at the end of this method, which would otherwise find no
  // scenario and show an empty name and description.
  ReadScenarioList();

  // Takes page coordinates and adds the page's origin. Zero lines means the field's own line count
  // is left alone. The manager receives ownership, so the members set below are plain pointers
  // that must not be deleted here.
  auto field = [this](CFont* font, int left, int top, int right, int bottom, uint32_t lines) {
    auto made = std::make_unique<CUITextField>(-1, font, nullptr, m_Ox + left, m_Oy + top, m_Ox + right,
                                               m_Oy + bottom);
    if (lines > 0) made->SetNumLines(lines);
    return m_UIManager->AddElement(std::move(made));
  };
  m_NameField = field(ShellFont(16), 85, 183, 305, 414, 10);
  m_SeedField = field(ShellFont(16), 470, 379, 674, 402, 0);
  m_SeasonField = field(ShellFont(20), 94, 115, 297, 146, 0);
  m_DescriptionField = field(ShellFont(12), 396, 66, 754, 314, 25);
  m_ClearFirst = 1;
  ShowSeasonArrows();
  ShowScenario();
}

// Each early return leaves m_Scenarios empty; the page still opens, and Start then refuses to run.
void CInstantActionScreen::ReadScenarioList() {
  CParamManager* manager = GetParamManager();
  CParamDef* type = manager != nullptr ? manager->Find("StringVector") : nullptr;
  if (type == nullptr) return;
  if (!plat::fs::Exists(kScenarioListFile)) {
    DebugPrintf("Error Loading File: '%s' - Check Path and File Exists!\n", kScenarioListFile);
    DebugPrintf("Current Working Directory: %s\n", plat::fs::GetCurrentDirectory().c_str());
    return;
  }
  void* list = manager->LoadParamFile(type, kScenarioListFile, false);
  if (list == nullptr) return;
  const uint32_t count = CVectorParamDef::GetCount(list);
  auto* entries = reinterpret_cast<char**>(CVectorParamDef::GetElements(list));
  // The test of entries covers a list that reports a count but has no array.
  for (uint32_t i = 0; i < count && entries != nullptr; ++i) {
    Scenario scenario;
    // Copied, because the entries belong to the loaded list, which is released after the loop. A
    // null entry still takes up a place.
    scenario.file = entries[i] != nullptr ? entries[i] : "";
    // The file name serves as the title until the challenge supplies one.
    scenario.name = scenario.file;
    // An entry that cannot be read keeps its place, so every later scenario
    // keeps its number.
    if (ChallengeRecord* challenge = LoadChallengeDef(scenario.file.c_str())) {
      // The texts are copied before FreeChallengeDef releases the record that holds them.
      if (challenge->ChallengeName != nullptr) scenario.name = challenge->ChallengeName;
      if (challenge->Description != nullptr) scenario.description = challenge->Description;
      scenario.loadable = true;
      FreeChallengeDef(challenge);
    }
    m_Scenarios.push_back(std::move(scenario));
  }
  type->ReleaseParamValue(&list);
}

void CInstantActionScreen::ShowScenario() {
  // The four text fields are made together in OnAddToWorld, so testing one stands for all.
  if (m_SeedField == nullptr) return;
  const int32_t number = GetScenarioNumber();
  // The cast turns a negative number into a huge one, so a single comparison rejects both ends of
  // the range.
  const Scenario* scenario = size_t(number) < m_Scenarios.size() ? &m_Scenarios[size_t(number)] : nullptr;
  m_SeedField->Reset();
  // Seeds and seasons count from zero inside and from one on the page: m_Seed 0 shows as "Seed 1".
  m_SeedField->SetText(("Seed " + std::to_string(m_Seed + 1)).c_str());
  m_SeasonField->Reset();
  m_SeasonField->SetText((std::string(Translated("Level")) + std::to_string(m_Season + 1)).c_str());
  m_NameField->SetNumLines(10);
  m_NameField->SetText(scenario != nullptr ? scenario->name.c_str() : "");
  m_DescriptionField->SetNumLines(25);
  m_DescriptionField->AddLine(scenario != nullptr ? scenario->description.c_str() : "");
  // Scores are kept per scenario and seed, so changing only the seed can change the score shown.
  const float best = CBestScores::Read(kBestScoresFile, CBestScores::SectionName(number, m_Seed).c_str());
  char score[64];
  // An exact comparison, because kNoBestScore is a marker and not a measured score.
  if (best == kNoBestScore) {
    snprintf(score, sizeof(score), "%s", Translated("N_A"));
  } else {
    snprintf(score, sizeof(score), "%.2f", double(best));
  }
  m_DescriptionField->AddLine("");
  m_DescriptionField->SetText((std::string(Translated("Previous Best Score")) + score).c_str());
}

// On each side exactly one of the pair is set visible: the arrow while there is a season to move
// to, or its end picture at the first or last season.
void CInstantActionScreen::ShowSeasonArrows() {
  m_UIManager->SetStateIfId(kSeasonLeftArrow, m_Season == 0 ? kUIHidden : kUINormal);
  m_UIManager->SetStateIfId(kSeasonLeftArrowEnd, m_Season == 0 ? kUINormal : kUIHidden);
  m_UIManager->SetStateIfId(kSeasonRightArrow, m_Season == kSeasons - 1 ? kUIHidden : kUINormal);
  m_UIManager->SetStateIfId(kSeasonRightArrowEnd, m_Season == kSeasons - 1 ? kUINormal : kUIHidden);
}

void CInstantActionScreen::MoveNub() {
  if (m_Nub == nullptr) return;
  // The position is worked out afresh from the index, so repeated moves add up no rounding error.
  // Index 3 gives 426 + 100.5, cut to 526, before the page's origin is added.
  m_Nub->m_X = GetOriginX() + int32_t(float(kNubX) + kNubStep * float(m_Index));
}

// Clamping here lets callers pass one step beyond either end: seed -1 becomes 0 and the page is
// redrawn unchanged. The values must be set before the three redraw calls, which read them.
void CInstantActionScreen::Choose(int32_t season, int32_t index, int32_t seed) {
  m_Season = std::clamp(season, 0, kSeasons - 1);
  m_Index = std::clamp(index, 0, kScenariosPerSeason - 1);
  m_Seed = std::clamp(seed, 0, kSeeds - 1);
  ShowSeasonArrows();
  MoveNub();
  ShowScenario();
}

void CInstantActionScreen::Start() {
  const int32_t number = GetScenarioNumber();
  // Nothing starts without a readable scenario behind the number; the log
  // says why the click did nothing.
  if (size_t(number) >= m_Scenarios.size() || !m_Scenarios[size_t(number)].loadable) {
    DebugPrintf("Instant action: scenario %d of %s has no readable challenge; nothing starts.\n", int(number),
                kScenarioListFile);
    return;
  }
  auto* world = dynamic_cast<CVarnholtWorld*>(GetGameWorld());
  // Leaves before MarkDead, so without the right kind of world the page stays in use.
  if (world == nullptr) return;
  MarkDead();
  const LevelSource source = LevelSource::Named(m_Scenarios[size_t(number)].file.c_str());
  // Passes the seed counted from zero, so the page's "Seed 1" is game number 0. It is set before
  // the level is loaded.
  world->SetGameNumber(uint32_t(m_Seed), source.path.c_str());
  world->LoadLevel(source);
  // Fetched after LoadLevel, since a pointer taken earlier could belong to the level being
  // replaced.
  CVarnholtLevel* level = GetVarnholtLevel();
  if (CGameLogic* logic = level != nullptr ? level->GetGameLogic() : nullptr)
    logic->m_InstantActionIndex = number;
}

void CInstantActionScreen::Tick(float seconds) {
  CUIActionLayer::Tick(seconds);
  // Checked after the base class's tick, so a screen that is dead by then handles no click.
  if (IsDead()) return;
  switch (TakeClickedId()) {
    case kStart:
      Start();
      break;
    case kBack:
      SwitchTo(std::make_unique<CPlaySelectScreen>());
      break;
    case kLeftArrow:
      // Tested before the call, so a click at either end of the row does nothing at all; the seed
      // and season arrows rely on the clamp in Choose.
      if (m_Index > 0) Choose(m_Season, m_Index - 1, m_Seed);
      break;
    case kRightArrow:
      if (m_Index < kScenariosPerSeason - 1) Choose(m_Season, m_Index + 1, m_Seed);
      break;
    case kPick: {
      // Season and seed are drawn in statements of their own because C++ does not fix the order in
      // which arguments are evaluated. The draws therefore run season, seed, scenario, and the
      // same random sequence gives the same pick.
      const int32_t season = plat::rand::Rand() % kSeasons;
      const int32_t seed = plat::rand::Rand() % kSeeds;
      Choose(season, plat::rand::Rand() % kScenariosPerSeason, seed);
      break;
    }
    case kSeedLeftArrow:
      Choose(m_Season, m_Index, m_Seed - 1);
      break;
    case kSeedRightArrow:
      Choose(m_Season, m_Index, m_Seed + 1);
      break;
    case kSeasonLeftArrow:
      Choose(m_Season - 1, m_Index, m_Seed);
      break;
    case kSeasonRightArrow:
      Choose(m_Season + 1, m_Index, m_Seed);
      break;
    default:
      break;
  }
}
