// The campaign on the demo data the build installs, through the program's
// own screens: the two tutorials played from the challenge list to their
// results, as their orders say, open the Easy tier and promote the player; every instant-action
// slot starts its scenario; and every structure type of the game constants
// is placed on the demo level by the command layer's placement rules.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ShippedData.h"
#include "TestSupport.h"
#include "WorldFrames.h"
#include "framework/application/AppShell.h"
#include "framework/world/GameWorld.h"
#include "platform/gfx/Backends.h"
#include "platform/rand/Rand.h"
#include "render/device/D3DDevice.h"
#include "rules/ChallengeLogic.h"
#include "rules/ChallengeScreens.h"
#include "rules/GameLogic.h"
#include "rules/RulesHost.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/ChallengeScreen.h"
#include "screens/ChallengeScreenOpener.h"
#include "screens/CommandLayer.h"
#include "screens/InstantActionScreen.h"
#include "screens/ObjectiveScreen.h"
#include "screens/PlayerProfile.h"
#include "screens/PromotionScreen.h"
#include "screens/ResultsScreen.h"
#include "tests/framework/level/LevelFixtures.h"
#include "tests/framework/level/LevelView.h"
#include "tests/screens/ScopedPlayerInterface.h"
#include "tests/screens/ScriptedPlayer.h"
#include "ui/UIInputEvent.h"
#include "ui/UIManager.h"
#include "ui/UIScrollListBox.h"
#include "ui/UITextField.h"
#include "units/StructureConstDef.h"
#include "units/VNStructure.h"

using namespace vntest;

namespace {

class Campaign : public ::testing::Test {
 protected:
  // The player interface's parts of the units' host while the case runs.
  std::optional<vntest::ScopedProgramChallengeScreens> m_ChallengeScreens;
  std::optional<vntest::ScopedPlayerInterface> m_PlayerInterface;
  Campaign() {
    vntest::CopyShippedCampaignData();
    m_ChallengeScreens.emplace();
    m_PlayerInterface.emplace();
    *GetPlayerProfile() = CPlayerProfile();
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  }
  ~Campaign() override {
    if (m_World != nullptr) m_World->CloseLevel(true);
    m_World.reset();
    ReleaseDirect3D();
    SetGfxSystemFactory(nullptr);
    m_PlayerInterface.reset();
    m_ChallengeScreens.reset();
    *GetPlayerProfile() = CPlayerProfile();
  }

  void Tick(int count = 1) {
    for (int i = 0; i < count; ++i) {
      vntest::RunWorldFrame(*m_World, 0.1f);
    }
  }

  template <class T>
  T* Find() const {
    for (CGameActionLayer* layer : m_World->GetLayers()) {
      if (!layer->IsDead()) {
        if (auto* found = dynamic_cast<T*>(layer)) return found;
      }
    }
    return nullptr;
  }

  template <class T, class... Args>
  T* Open(Args... args) {
    auto layer = std::make_unique<T>(args...);
    T* raw = layer.get();
    m_World->AddLayer(layer.release());
    Tick(3);  // a page takes no input in its first ticks
    return raw;
  }

  static void Click(CUIActionLayer* layer, int32_t id) {
    layer->GetUIManager()->SetStateIfId(id, kUIClicked);
  }

  // Plays the level as its orders say (the orders panels closed as a player
  // closes them; the scripted player buys the types in `buy` and sends them
  // at the flames, its crews cutting a line first when `line` is set) until
  // its results screen opens; null when it never does.
  CResultsScreen* PlayToResults(int limit, const std::vector<std::string>& buy, bool line) {
    CVarnholtLevel* level = GetVarnholtLevel();
    auto* commands = level != nullptr ? dynamic_cast<CCommandLayer*>(level->GetCommandLayer()) : nullptr;
    if (commands == nullptr) return nullptr;
    vntest::ScriptedPlayer player(*m_World, *level, *commands);
    for (int i = 0; i < limit; ++i) {
      if (auto* results = Find<CResultsScreen>()) return results;
      if (auto* orders = Find<CObjectiveScreen>()) {
        UIInputEvent escape;
        escape.keyCode = 27;
        escape.character = 27;
        orders->HandleInput(escape);
      }
      player.Turn(i, buy, line);
      Tick();
    }
    return nullptr;
  }

  ScopedTempDir m_Dir;
  ScopedDetail m_Detail{1.0f};
  std::unique_ptr<CVarnholtWorld> m_World;
};

TEST_F(Campaign, TheTwoTutorialsPlayedToTheirResultsOpenEasyAndPromoteThePlayer) {
  // The display's purchase panel, on a null screen.
  SetGfxSystemFactory(&plat::gfx::null::CreateNullGfxSystem);
  ASSERT_TRUE(OpenDisplay(*m_World, 800, 600));
  *GetPlayerProfile() = CPlayerProfile("Cadet");
  ASSERT_TRUE(GetPlayerProfile()->Save());
  CChallengeScreen* list = Open<CChallengeScreen>();
  // Enough challenges in each tier to open the next and earn its promotion.
  const size_t sizes[kChallengeTiers] = {2, 3, 4, 5};
  for (int32_t tier = 0; tier < kChallengeTiers; ++tier) {
    ASSERT_EQ(list->GetTierRecord(tier).entries.size(), sizes[tier]) << tier;
    for (const auto& entry : list->GetTierRecord(tier).entries) EXPECT_TRUE(entry.loadable) << tier;
  }
  EXPECT_FALSE(CChallengeScreen::IsTierOpen(1));

  for (int32_t row = 0; row < 2; ++row) {
    list->SelectChallenge(row);
    Click(list, CChallengeScreen::kStart);
    Tick();
    ASSERT_TRUE(list->IsDead()) << row;
    CGameLogic* logic = GetGameLogic();
    ASSERT_NE(logic, nullptr);
    EXPECT_EQ(logic->m_ChallengeNumber, row);
    CChallengeLogic* challenge = GetVarnholtLevel()->GetChallengeLogic();
    ASSERT_NE(challenge, nullptr);

    // The first tutorial's crews cut a line, the second's call in a
    // helicopter; both buy what the panel offers of crews, engines and it.
    CResultsScreen* results = PlayToResults(4000, {"crew", "helicopter", "pumptruck"}, row == 0);
    ASSERT_NE(results, nullptr) << "tutorial " << row << " never ended";
    EXPECT_GT(challenge->GetStageIndex(), 0u) << "it ended by its stages";
    EXPECT_NE(results->GetScore().m_Passed, 0) << row;
    EXPECT_TRUE(GetPlayerProfile()->IsChallengeDone(row));

    // Back to the list, with the tutorial just played selected; the second
    // completed tutorial brings the first promotion.
    Click(results, 0);
    Tick(2);
    list = Find<CChallengeScreen>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetTier(), 0);
    EXPECT_EQ(list->GetList()->GetSelection(), row);
    CPromotionScreen* promotion = Find<CPromotionScreen>();
    ASSERT_EQ(promotion != nullptr, row == 1) << row;
    if (promotion != nullptr) {
      EXPECT_EQ(promotion->GetRank(), 1);
      Tick(15);
      UIInputEvent click;
      click.control = kRawMouseLeftDown;
      promotion->HandleInput(click);
      Tick();
    }
  }
  EXPECT_TRUE(CChallengeScreen::IsTierOpen(1));
  EXPECT_FALSE(CChallengeScreen::IsTierOpen(2));
  EXPECT_EQ(GetPlayerProfile()->m_Promoted[0], 1);
  EXPECT_EQ(GetPlayerProfile()->CheckPromotion(), 0) << "granted once";
  CPlayerProfile saved;
  ASSERT_TRUE(saved.Load("Cadet"));
  EXPECT_EQ(saved.m_TierCompleted[0], 2);
  EXPECT_EQ(saved.m_Promoted[0], 1);

  // The Easy tier starts now.
  list->SelectChallenge(8);
  Click(list, CChallengeScreen::kStart);
  Tick();
  EXPECT_TRUE(list->IsDead());
  ASSERT_NE(GetGameLogic(), nullptr);
  EXPECT_EQ(GetGameLogic()->m_ChallengeNumber, 8);
}

std::vector<std::string> ScenarioList() {
  std::ifstream in(kScenarioListFile);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  std::vector<std::string> out;
  const std::regex quoted("Elem[0-9]+ = \"([^\"]+)\"");
  for (auto it = std::sregex_iterator(all.begin(), all.end(), quoted); it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1].str());
  return out;
}

TEST_F(Campaign, EveryInstantActionSlotStartsItsScenarioAndPickLandsOnlyOnFilledSlots) {
  const std::vector<std::string> entries = ScenarioList();
  ASSERT_EQ(entries.size(),
            size_t(CInstantActionScreen::kSeasons * CInstantActionScreen::kScenariosPerSeason));
  for (int32_t season = 0; season < CInstantActionScreen::kSeasons; ++season) {
    for (int32_t index = 0; index < CInstantActionScreen::kScenariosPerSeason; ++index) {
      const int32_t number = season * CInstantActionScreen::kScenariosPerSeason + index;
      const int32_t seed = number % CInstantActionScreen::kSeeds;
      CInstantActionScreen* screen = Open<CInstantActionScreen>();
      screen->Choose(season, index, seed);
      Click(screen, CInstantActionScreen::kStart);
      Tick();
      ASSERT_TRUE(screen->IsDead()) << number;
      CVarnholtLevel* level = GetVarnholtLevel();
      ASSERT_NE(level, nullptr) << number;
      EXPECT_EQ(level->GetChallengeFile(), entries[size_t(number)]) << number;
      ASSERT_NE(level->GetChallengeLogic(), nullptr) << number;
      ASSERT_NE(GetGameLogic(), nullptr) << number;
      EXPECT_EQ(GetGameLogic()->m_InstantActionIndex, number);
      EXPECT_EQ(m_World->GetGameNumber(), uint32_t(seed));
      m_World->RemoveAllLayers();
      m_World->CloseLevel(false);
      Tick();
    }
  }

  // Pick: every slot it lands on has its scenario's description (an
  // unreadable entry would have none).
  CInstantActionScreen* screen = Open<CInstantActionScreen>();
  plat::rand::Srand(7);
  for (int i = 0; i < 60; ++i) {
    Click(screen, CInstantActionScreen::kPick);
    Tick();
    ASSERT_LT(screen->GetScenarioNumber(), int32_t(entries.size()));
    const std::string description = screen->GetDescriptionField()->GetLine(0);
    EXPECT_NE(description.find_first_not_of(" \r\n"), std::string::npos) << screen->GetScenarioNumber();
  }
}

// The structure types by name, found in the level's constants.
const StructureConstants* StructureType(CVarnholtLevel* level, const char* name) {
  for (uint32_t k = 0; k < level->GetNumStructureTypes(); ++k) {
    const StructureConstants* type = level->GetStructureType(k);
    if (type != nullptr && type->Name != nullptr && std::strcmp(type->Name, name) == 0) return type;
  }
  return nullptr;
}

TEST_F(Campaign, EveryStructureTypeIsPlacedOnTheDemoLevelByItsFootprintRule) {
  m_World->LoadLevel("data/terrain/demo/scenario.ini", nullptr);
  CVarnholtLevel* level = GetVarnholtLevel();
  ASSERT_NE(level, nullptr);
  auto* commands = dynamic_cast<CCommandLayer*>(level->GetCommandLayer());
  ASSERT_NE(commands, nullptr);
  // The centre of the savegame's base, looked up here without asking the
  // rules (whose answer the placement must find for itself).
  CVNStructure* centre = nullptr;
  for (uint32_t id : level->GetStructureList()) {
    CVNStructure* structure = CUnitLevel::GetStructure(id);
    if (centre == nullptr && structure != nullptr && std::strcmp(structure->Type().Name, "Command Center") == 0)
      centre = structure;
  }
  ASSERT_NE(centre, nullptr) << "the scenario's base has its Command Center";
  const C3DVector middle = (centre->GetBounds().min + centre->GetBounds().max) * 0.5f;

  // Moves the placement's cursor to the point, as the pick under the mouse
  // does, and answers the rules' code there.
  const auto at = [&](const C3DVector& point) {
    commands->m_CursorPoint = point;
    commands->UpdatePlacement();
    return commands->CheckPlacement();
  };

  ASSERT_GT(level->GetNumStructureTypes(), 0u);
  for (uint32_t k = 0; k < level->GetNumStructureTypes(); ++k) {
    const StructureConstants* type = level->GetStructureType(k);
    ASSERT_NE(type, nullptr);
    const std::string name = type->Name != nullptr ? type->Name : "";
    commands->SetCommandMode(kModeBuild);
    commands->SetPlacement(type, nullptr, false);
    ASSERT_NE(commands->m_PlacementMesh, nullptr) << name << " has a mesh";
    C3DVector target, bay;
    if (type->IndependantBuilding == 0) {
      // A structure of the centre: onto its free bay, and refused outside
      // the centre's area.
      EXPECT_EQ(at(middle + C3DVector(200.0f, 0.0f, 0.0f)), 2) << name;
      const int32_t spot = centre->FindFreeParkingSpot(name == "Chinook Base");
      ASSERT_GE(spot, 0) << name << " has a free bay";
      bay = centre->GetSpot(spot)->transform.position;
      // Near its bay, the structure snaps onto it.
      target = bay + C3DVector(4.0f, 3.0f, 0.0f);
    } else {
      // Its own building: refused on the centre, placed on open ground a
      // player would find by moving the cursor out from the base.
      EXPECT_EQ(at(middle), 1) << name;
      bool found = false;
      for (float distance = 60.0f; distance <= 400.0f && !found; distance += 10.0f) {
        for (int a = 0; a < 16 && !found; ++a) {
          const float angle = 6.2831853f * float(a) / 16.0f;
          target = middle + C3DVector(distance * std::cos(angle), distance * std::sin(angle), 0.0f);
          found = at(target) == -1;
        }
      }
      ASSERT_TRUE(found) << name << " has no place on the demo level";
    }
    EXPECT_EQ(at(target), -1) << name;
    const size_t before = level->GetStructureList().size();
    commands->ClickPlacement();
    ASSERT_EQ(level->GetStructureList().size(), before + 1) << name;
    CVNStructure* placed = CUnitLevel::GetStructure(level->GetStructureList().back());
    ASSERT_NE(placed, nullptr);
    EXPECT_STREQ(placed->Type().Name, name.c_str());
    if (type->IndependantBuilding == 0) {
      const CBox& box = placed->GetFootprint().GetBounds();
      EXPECT_NEAR((box.min.x + box.max.x) * 0.5f, bay.x, 1.0f) << name;
      EXPECT_NEAR((box.min.y + box.max.y) * 0.5f, bay.y, 1.0f) << name;
    }
    EXPECT_EQ(commands->m_PlacementMesh, nullptr) << "the placement ended";
  }
  for (const char* name : {"Command Center", "Helipad", "Chinook Base", "Remote Camp"})
    EXPECT_NE(StructureType(level, name), nullptr) << name;
}

}  // namespace
