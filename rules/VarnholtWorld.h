#pragma once
// The game's world: the framework's world with the game's own data — the
// string table, the game constants ("data/Game.ini"), the fire constants
// ("data/Fire.ini"), the enumerations made from them, and the level random
// generator that makes scripted behaviour replay identically.

#include <cstdint>
#include <string>

#include "framework/world/GameWorld.h"
#include "rules/EditProfiles.h"
#include "rules/RulesHost.h"
#include "rules/SimStats.h"

class CSimulationStepper;

struct VarnholtGameConstants;
struct FireConstants;

class CVarnholtWorld : public CGameWorld {
 public:
  CVarnholtWorld(HWND window, HINSTANCE instance, CGameSettings* settings);
  ~CVarnholtWorld() override;

  void PostTick(float seconds) override;
  CGameObject* CreateObjectByType(uint32_t classId) override;
  std::unique_ptr<CAIManagerInterface> CreateAIManager() override;
  std::unique_ptr<CLevelWeather> CreateLevelWeather() override;
  // The challenge's stage scripts and predicates.
  void RegisterAIScripts() override;
  // Appends the fire, game and challenge profiles.
  void AddEditProfiles(EditProfileList& profiles);

  // (Re)reads "data/Game.ini"; members missing from it keep their defaults.
  void LoadGameConstants();
  // (Re)reads "data/Fire.ini" (defaults when it cannot be read).
  FireConstants* LoadFireConstants();
  VarnholtGameConstants* GetConstants() const { return m_GameConstants; }
  FireConstants* GetFireConstants() const { return m_FireConstants; }

  // Level random generator.
  void SetGameNumber(uint32_t number, const char* levelName);
  static uint32_t MakeRandomSeed(const char* levelName, uint32_t number);
  uint32_t ResetRandom();
  // In [0, 1), 2^23 distinct values.
  float NextRandom();
  uint32_t GetGameNumber() const { return m_GameNumber; }
  uint32_t GetRandomSeed() const { return m_RandomSeed; }
  uint32_t GetRandomState() const { return m_RandomState; }
  void SetRandomState(uint32_t state) { m_RandomState = state; }

  bool IsSimulating() const { return m_Simulating; }
  void SetSimulating(bool on) { m_Simulating = on; }

  // Scenario statistics ("data/simstats.dat"), found by the key of the
  // challenge file name and game number.
  bool LoadSimStats(const char* challengeFile, uint32_t gameNumber, SimStatsRecord& out);
  bool SaveSimStats(const SimStatsRecord& record);
  // The designers' run: every challenge of "data/RandomScenarios.ini" for
  // game numbers 0 to 9, recorded unless skipExisting finds a current record.
  void SimulateAllLevels(bool skipExisting);
  // One challenge and game number run unfought; false when nothing is
  // recorded.
  bool SimulateLevel(const char* challengeFile, uint32_t gameNumber, SimStatsRecord& out);

 protected:
  // What the run needs of challenges, overridable so that the run itself
  // can be driven without levels.
  //
  // Reads the challenge file: its SimVersion; false when it does not parse.
  virtual bool ReadChallengeSimVersion(const char* challengeFile, uint32_t* simVersion);
  // Opens the challenge's level for the game number (a restart when it is
  // open already); false when no level is open afterwards.
  virtual bool OpenChallengeLevel(const char* challengeFile, uint32_t gameNumber);
  // The open challenge's results SimulationTime and its SimVersion; false
  // when it has no results stage.
  virtual bool GetChallengeSimulation(float* simulationTime, uint32_t* simVersion);
  // The steps of the open level (challenge tick, weather, fire).
  virtual std::unique_ptr<CSimulationStepper> MakeSimulationStepper();
  // After the run: back to the main menu, through the opener the program
  // set (the menu's screens lie above this library).
  virtual void ReturnToMainMenu();

 public:
 private:
  void ReleaseGameConstants();
  void ReleaseFireConstants();
  void RegisterEnumerations();

  VarnholtGameConstants* m_GameConstants = nullptr;
  FireConstants* m_FireConstants = nullptr;
  uint32_t m_GameNumber = 0;
  uint32_t m_RandomSeed = 0;
  uint32_t m_RandomState = 0;
  bool m_Simulating = false;
};

// The program's way to open the main menu (the rules' host's, RulesHost.h);
// null (the default) does nothing.
MainMenuOpener GetMainMenuOpener();

// The one world's game constants; null without a Varnholt world.
VarnholtGameConstants* GetGameConstants();
