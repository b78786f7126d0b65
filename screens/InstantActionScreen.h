#pragma once
// Instant action: one of 36 prepared scenarios (four seasons of nine), each
// with ten seeds, chosen with arrows or at random, with its name, description
// and best score. The scenarios are the entries of "data/RandomScenarios.ini".

#include <cstdint>
#include <string>
#include <vector>

#include "screens/ShellScreen.h"

class CUISprite;
class CUITextField;

inline constexpr const char* kScenarioListFile = "data/RandomScenarios.ini";

class CInstantActionScreen : public CShellScreen {
 public:
  enum ButtonId {
    kStart = 0,
    kBack = 1,
    kLeftArrow = 2,
    kRightArrow = 3,
    kPick = 4,
    kSeedLeftArrow = 6,
    kSeedRightArrow = 7,
    kSeasonLeftArrow = 8,
    kSeasonLeftArrowEnd = 9,
    kSeasonRightArrow = 10,
    kSeasonRightArrowEnd = 11,
  };
  static constexpr int32_t kSeasons = 4;
  static constexpr int32_t kScenariosPerSeason = 9;
  static constexpr int32_t kSeeds = 10;

  const char* GetName() override { return "InstantActionScreen"; }
  void OnAddToWorld(bool active) override;
  void Tick(float seconds) override;

  void ShowScenario();
  // Sets the choice (each clamped to its range) and shows it.
  void Choose(int32_t season, int32_t index, int32_t seed);
  int32_t GetScenarioNumber() const { return m_Season * kScenariosPerSeason + m_Index; }
  int32_t GetSeason() const { return m_Season; }
  int32_t GetIndex() const { return m_Index; }
  int32_t GetSeed() const { return m_Seed; }
  CUITextField* GetSeasonField() const { return m_SeasonField; }
  CUITextField* GetSeedField() const { return m_SeedField; }
  CUITextField* GetDescriptionField() const { return m_DescriptionField; }
  CUISprite* GetNub() const { return m_Nub; }

 private:
  struct Scenario {
    std::string file;
    std::string name;
    std::string description;
    bool loadable = false;
  };
  void ReadScenarioList();
  void ShowSeasonArrows();
  void MoveNub();
  void Start();

  CUITextField* m_DescriptionField = nullptr;
  CUITextField* m_NameField = nullptr;
  CUITextField* m_SeasonField = nullptr;
  CUITextField* m_SeedField = nullptr;
  CUISprite* m_Nub = nullptr;
  std::vector<Scenario> m_Scenarios;
  int32_t m_Season = 0;
  int32_t m_Index = 0;
  int32_t m_Seed = 0;
};
