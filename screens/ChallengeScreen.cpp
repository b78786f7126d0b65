/*
 * Shows the challenge list one tier at a time and starts the selected challenge. OnAddToWorld
 * builds the widgets, reads the list file into m_Tiers and shows tier 0; after that m_Tier and
 * m_Selected hold what is shown, and the list box, the text fields and the arrows are refilled
 * from them. Tick carries list selections and button clicks to ShowSelection, ChangeTier and
 * Start. A challenge's number joins its tier and row, eight rows to a tier, and ties the rows to
 * the profile's completion marks. Start loads the challenge, then gives its number to the new
 * level's logic.
 */
#include "screens/ChallengeScreen.h"

#include <cstring>
#include <memory>

#include "core/diag/DebugLog.h"
#include "core/diag/DebugSwitches.h"
#include "core/params/ParamDef.h"
#include "core/params/ParamManager.h"
#include "core/params/VectorParamDef.h"
#include "platform/fs/FileSystem.h"
#include "platform/input/Keyboard.h"
#include "rules/ChallengeTypes.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/EndScreenText.h"
#include "screens/PlaySelectScreen.h"
#include "screens/PlayerProfile.h"
#include "screens/PromotionScreen.h"
#include "ui/ArtSet.h"
#include "ui/FontManager.h"
#include "ui/UIManager.h"
#include "ui/UIScrollListBox.h"
#include "ui/UITextField.h"

namespace {

// The four lists of the challenge list file, one a tier.
#pragma pack(push, 1)
struct ChallengeIniRecord {
  // The order is that of kTierNames: the type is registered by walking those names, so Tiers[n] is
  // filled from the list called kTierNames[n].
  ParamVectorValue Tiers[kChallengeTiers];
};
#pragma pack(pop)

constexpr const char* kTierNames[kChallengeTiers] = {"Tutorial", "Season1", "Season2", "Season3"};
constexpr const char* kTierDescriptions[kChallengeTiers] = {"Tutorial Desc", "Easy Desc", "Medium Desc",
                                                            "Hard Desc"};
// Completed challenges of the tier below that open a tier.
constexpr int32_t kTierOpening[kChallengeTiers] = {0, 2, 3, 4};

CFont* ShellFont(int height) {
  CGameWorld* world = GetGameWorld();
  CFontManager* fonts = world != nullptr ? world->GetFontManager() : nullptr;
  return fonts != nullptr ? fonts->GetFont("Comic Sans MS", false, height) : nullptr;
}

}  // namespace

CParamDef* RegisterChallengeListType() {
  // The fields added must cover the record whose size is given here: four string lists for four
  // tiers.
  return RegisterRecordType("ChallengeIniDef", sizeof(ChallengeIniRecord), [](CMultiParamDef& t) {
    CParamDef* strings = FindParamType("StringVector");
    for (const char* name : kTierNames) t.AddParam(strings, name);
  });
}

void CChallengeScreen::OnAddToWorld(bool active) {
  CUIActionLayer::OnAddToWorld(active);
  LoadLayout("Data/UI/Shell/Challenge/Challenge.bin");
  const SoundId rollover = RegisterSound(kShellRolloverSound);
  const SoundId click = RegisterSound(kShellClickSound);
  const SoundId back = RegisterSound(kShellBackSound);
  const SoundId inGameRollover = RegisterSound(kShellInGameRolloverSound);
  RegisterSound(kShellInGameClickSound);
  m_ClearFirst = 1;
  AddBackground("Background");
  // The buttons, the arrows' end pictures and the list's bar stand on the
  // page wherever it is centred: the art places them on the page.
  AddButton(kBack, "Back", true, kHotKeyEscape, back, rollover);
  AddButton(kStart, "Start", true, kHotKeyEnter, click, rollover);
  AddButton(kLeftArrow, "LeftArrow", true, -1, click, inGameRollover);
  AddButton(kRightArrow, "RightArrow", true, -1, click, inGameRollover);
  AddPicture("LeftArrowEnd", 0, 0, kLeftArrowEnd);
  AddPicture("RightArrowEnd", 0, 0, kRightArrowEnd);
  auto list = std::make_unique<CUIScrollListBox>(
      -1, ShellFont(16), m_ArtSet->CreateSprite("Highlight"), m_Ox + 388, m_Oy + 143, m_Ox + 731, m_Oy + 461,
      6, m_Ox, m_Oy, m_ArtSet->CreateSprite("DownArrow"), m_ArtSet->CreateSprite("UpArrow"),
      m_ArtSet->CreateSprite("ScrollBack"), m_ArtSet->CreateSprite("Nub"), 4, 0, inGameRollover, click);
  list->SetEnabled(true);
  m_List = m_UIManager->AddElement(std::move(list));

  ReadChallengeList();

  auto description = std::make_unique<CUITextField>(7, ShellFont(14), nullptr, m_Ox + 56, m_Oy + 109,
                                                    m_Ox + 336, m_Oy + 342);
  description->SetNumLines(15);
  m_Description = m_UIManager->AddElement(std::move(description));
  auto tierText = std::make_unique<CUITextField>(-1, ShellFont(12), nullptr, m_Ox + 69, m_Oy + 384,
                                                 m_Ox + 324, m_Oy + 505);
  tierText->SetNumLines(10);
  m_TierText = m_UIManager->AddElement(std::move(tierText));
  // Comes last: ChangeTier writes to the list and both text fields and reads the tiers filled
  // above.
  ChangeTier(0);
}

void CChallengeScreen::ReadChallengeList() {
  CParamManager* manager = GetParamManager();
  CParamDef* type = RegisterChallengeListType();
  if (manager == nullptr || type == nullptr) return;
  void* value = manager->LoadParamFile(type, kChallengeListFile, false);
  if (value == nullptr) {
    // Only a missing list is made anew; one that does not parse is the
    // designers' to mend and stays as it is.
    if (plat::fs::Exists(kChallengeListFile)) {
      DebugPrintf("CChallengeScreen - '%s' does not parse; the tiers stay empty\n", kChallengeListFile);
      return;
    }
    // A fresh value is saved as the new list file and then walked below like a loaded one.
    value = type->NewParamValue();
    if (value != nullptr) manager->SaveParamFile(type, value, kChallengeListFile);
  }
  if (value == nullptr) return;
  const auto* record = static_cast<const ChallengeIniRecord*>(value);
  for (int32_t tier = 0; tier < kChallengeTiers; ++tier) {
    ParamVectorValue list;
    // Copied out of the packed record, so the fields are read from an aligned local.
    std::memcpy(&list, &record->Tiers[tier], sizeof(list));
    auto* names = reinterpret_cast<char**>(list.m_Elements);
    for (uint32_t i = 0; i < list.m_Count && names != nullptr; ++i) ReadChallengeEntry(names[i], tier);
  }
  // The entries keep their own copies of the strings, so the loaded value can go.
  type->ReleaseParamValue(&value);
}

void CChallengeScreen::ReadChallengeEntry(const char* entry, int32_t tier) {
  ChallengeTierRecord& record = m_Tiers[tier];
  if (entry == nullptr) return;
  // A ninth challenge would take the next tier's place in the profile.
  if (int32_t(record.entries.size()) >= kChallengesPerTier) {
    DebugPrintf("CChallengeScreen - tier %s holds more than %d challenges; '%s' is left out\n",
                kTierNames[tier], kChallengesPerTier, entry);
    return;
  }
  ChallengeTierRecord::Entry added;
  added.file = entry;
  // An entry that cannot be read keeps its row, named by its file, so the
  // rows stay in step with the challenge numbers.
  added.name = entry;
  if (ChallengeRecord* challenge = LoadChallengeDef(entry)) {
    // The record's strings are copied before FreeChallengeDef releases them; a null name leaves
    // the file name standing.
    if (challenge->ChallengeName != nullptr) added.name = challenge->ChallengeName;
    if (challenge->Description != nullptr) added.description = challenge->Description;
    added.loadable = true;
    FreeChallengeDef(challenge);
  }
  record.entries.push_back(std::move(added));
}

void CChallengeScreen::FillList() {
  m_List->Clear();
  const CPlayerProfile* profile = GetPlayerProfile();
  const auto& entries = m_Tiers[m_Tier].entries;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string row = entries[i].name;
    // i is both the row and the challenge's place in its tier, so rows must be added in entry
    // order with none skipped.
    if (profile->IsChallengeDone(ChallengeNumber(m_Tier, int32_t(i)))) row += Translated("Completed");
    m_List->AddItem(row.c_str());
  }
}

void CChallengeScreen::ShowSelection() {
  const int selected = m_List->GetSelection();
  // With nothing selected the list gives a negative index; m_Selected then keeps its last row and
  // no new description is set.
  if (selected >= 0) m_Selected = selected;
  m_Description->SetNumLines(15);
  const auto& entries = m_Tiers[m_Tier].entries;
  if (selected >= 0 && size_t(selected) < entries.size())
    m_Description->SetText(entries[size_t(selected)].description.c_str());
  m_TierText->SetNumLines(10);
  m_TierText->SetText(Translated(kTierDescriptions[m_Tier]));
}

void CChallengeScreen::ShowArrows() {
  // At either end the arrow gives way to its end picture: on tier 0 the left arrow is hidden and
  // LeftArrowEnd shown.
  m_UIManager->SetStateIfId(kLeftArrow, m_Tier == 0 ? kUIHidden : kUINormal);
  m_UIManager->SetStateIfId(kLeftArrowEnd, m_Tier == 0 ? kUINormal : kUIHidden);
  m_UIManager->SetStateIfId(kRightArrow, m_Tier == kChallengeTiers - 1 ? kUIHidden : kUINormal);
  m_UIManager->SetStateIfId(kRightArrowEnd, m_Tier == kChallengeTiers - 1 ? kUINormal : kUIHidden);
}

void CChallengeScreen::ChangeTier(int32_t tier) {
  // Steps past either end stay there: -1 becomes 0 and 4 becomes 3.
  m_Tier = tier < 0 ? 0 : tier >= kChallengeTiers ? kChallengeTiers - 1 : tier;
  ShowArrows();
  FillList();
  m_List->SelectItem(0);
  ShowSelection();
}

void CChallengeScreen::SelectChallenge(int32_t number) {
  if (number < 0 || number >= kChallengeTiers * kChallengesPerTier) return;
  // Number 10 gives tier 1 (10 / 8) and row 2 (10 % 8).
  m_Tier = number / kChallengesPerTier;
  ShowArrows();
  FillList();
  m_List->SelectItem(number % kChallengesPerTier);
  ShowSelection();
}

bool CChallengeScreen::IsTierOpen(int32_t tier) {
  // Tier 0 is open to everyone and cheats open the rest; a negative tier stays shut in both cases.
  if (tier <= 0 || DebugSwitches::CheatsEnabled) return tier >= 0;
  // Tier 2 opens when m_TierCompleted[1] is at least 3. The range test comes first, so neither
  // array is read past its end.
  return tier < kChallengeTiers && GetPlayerProfile()->m_TierCompleted[tier - 1] >= kTierOpening[tier];
}

void CChallengeScreen::Start() {
  const auto& entries = m_Tiers[m_Tier].entries;
  if (!IsTierOpen(m_Tier) || m_Selected < 0 || size_t(m_Selected) >= entries.size()) return;
  const ChallengeTierRecord::Entry& entry = entries[size_t(m_Selected)];
  if (!entry.loadable) return;
  auto* world = dynamic_cast<CVarnholtWorld*>(GetGameWorld());
  if (world == nullptr) return;
  MarkDead();
  const LevelSource source = LevelSource::Named(entry.file.c_str());
  const int32_t number = ChallengeNumber(m_Tier, m_Selected);
  // Game number 0 goes in before the load; the origin flag and the challenge number can only
  // follow it, for they live in the logic of the new level.
  world->SetGameNumber(0, source.path.c_str());
  world->LoadLevel(source);
  CVarnholtLevel* level = GetVarnholtLevel();
  if (CGameLogic* logic = level != nullptr ? level->GetGameLogic() : nullptr) {
    logic->m_ChallengeOrigin = true;
    logic->m_ChallengeNumber = number;
  }
}

// Holding Q, W, E or R picks tier 0 to 3 and pressing a digit from 1 to 8 marks that challenge
// done: W with 3 is tier 1, row 2. S with 1 to 4 opens that promotion screen. Only the first
// pressed digit is handled in a call, after which the list is refilled to show the marks.
void CChallengeScreen::CheatKeys() {
  for (int digit = 1; digit <= 8; ++digit) {
    if ((plat::input::GetAsyncKeyState('0' + digit) & 1) == 0) continue;
    const int rows[4] = {'Q', 'W', 'E', 'R'};
    for (int tier = 0; tier < 4; ++tier) {
      if (plat::input::IsKeyHeld(rows[tier]))
        GetPlayerProfile()->MarkChallengeDone(ChallengeNumber(tier, digit - 1));
    }
    if (plat::input::IsKeyHeld('S') && digit <= 4) {
      if (CGameWorld* world = GetGameWorld())
        world->AddLayer(std::make_unique<CPromotionScreen>(digit).release());
    }
    FillList();
    m_List->SelectItem(0);
    break;
  }
}

void CChallengeScreen::Tick(float seconds) {
  CUIActionLayer::Tick(seconds);
  if (IsDead()) return;
  // m_Selected is what is shown; a different row in the list means the player picked another.
  // ShowSelection then brings the two level, so this runs once a change.
  if (m_List->GetSelection() >= 0 && m_List->GetSelection() != m_Selected) ShowSelection();
  const int32_t clicked = m_UIManager->GetClickedId();
  if (clicked != -1) m_UIManager->SetStateIfId(clicked, clicked == kStart ? kUINormal : kUIOver);
  switch (clicked) {
    case kStart:
      Start();
      return;
    case kBack:
      SwitchTo(std::make_unique<CPlaySelectScreen>());
      return;
    case kLeftArrow:
      // Reset first: ChangeTier may hide this arrow at the last step, and setting it to normal
      // afterwards would bring it back.
      m_UIManager->SetStateIfId(kLeftArrow, kUINormal);
      ChangeTier(m_Tier - 1);
      break;
    case kRightArrow:
      m_UIManager->SetStateIfId(kRightArrow, kUINormal);
      ChangeTier(m_Tier + 1);
      break;
    default:
      break;
  }
  if (DebugSwitches::CheatsEnabled) CheatKeys();
}
