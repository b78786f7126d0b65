#pragma once
// The scripted challenges by tier (Tutorial, Easy, Medium, Hard): each one's
// name, description and whether the current profile completed it, and Start
// for the selected one once its tier is open. The list comes from
// "data/ChallengeScenarios.ini"; an entry names a challenge file or a
// savegame ("vns") whose header names one.

#include <cstdint>
#include <string>
#include <vector>

#include "screens/ShellScreen.h"

class CParamDef;
class CUIScrollListBox;
class CUITextField;

inline constexpr const char* kChallengeListFile = "data/ChallengeScenarios.ini";
inline constexpr int32_t kChallengeTiers = 4;
// The profile keeps eight challenges a tier.
inline constexpr int32_t kChallengesPerTier = 8;

struct ChallengeTierRecord {
  struct Entry {
    std::string name;
    std::string description;
    std::string file;  // the list's entry as written (also for savegames)
    bool loadable = false;
  };
  std::vector<Entry> entries;
};

// The type of the challenge list file ("ChallengeIniDef": four string lists
// "Tutorial", "Season1", "Season2", "Season3"), registered on first use.
CParamDef* RegisterChallengeListType();

class CChallengeScreen : public CShellScreen {
 public:
  enum ButtonId {
    kStart = 0,
    kBack = 1,
    kLeftArrow = 2,
    kLeftArrowEnd = 3,
    kRightArrow = 4,
    kRightArrowEnd = 5
  };

  const char* GetName() override { return "ChallengeScreen"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;

  // Shows the challenge's tier with its row selected; numbers outside 0 to
  // 31 do nothing.
  void SelectChallenge(int32_t number);
  void FillList();
  void ShowSelection();
  // Whether the current profile may start challenges of the tier.
  static bool IsTierOpen(int32_t tier);

  int32_t GetTier() const { return m_Tier; }
  int32_t GetSelectedIndex() const { return m_Selected; }
  const ChallengeTierRecord& GetTierRecord(int32_t tier) const { return m_Tiers[tier]; }
  CUIScrollListBox* GetList() const { return m_List; }
  CUITextField* GetDescription() const { return m_Description; }

 private:
  void ReadChallengeList();
  void ReadChallengeEntry(const char* entry, int32_t tier);
  void ShowArrows();
  void ChangeTier(int32_t tier);
  void Start();
  void CheatKeys();

  ChallengeTierRecord m_Tiers[kChallengeTiers];
  CUIScrollListBox* m_List = nullptr;
  CUITextField* m_Description = nullptr;
  CUITextField* m_TierText = nullptr;
  int32_t m_Tier = 0;
  int32_t m_Selected = 0;
};
