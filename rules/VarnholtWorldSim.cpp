// The world's scenario statistics and the level simulation run that
// records them.

#include <strings.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/diag/DebugLog.h"
#include "core/diag/HiResTimer.h"
#include "core/files/FileUtils.h"
#include "core/params/ParamManager.h"
#include "core/params/VectorParamDef.h"
#include "platform/debug/Debug.h"
#include "rules/ChallengeLogic.h"
#include "rules/ChallengeTypes.h"
#include "rules/LevelSimulation.h"
#include "rules/StageScripts.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"

namespace {
constexpr const char* kScenarioList = "data/RandomScenarios.ini";
}  // namespace

MainMenuOpener GetMainMenuOpener() { return GetRulesHost().mainMenu; }

void CVarnholtWorld::ReturnToMainMenu() {
  if (const MainMenuOpener open = GetMainMenuOpener()) open();
}

// True only when a record with this challenge's key is found; a missing file, an unreadable one
// and an absent key all give false.
bool CVarnholtWorld::LoadSimStats(const char* challengeFile, uint32_t gameNumber, SimStatsRecord& out) {
  // Before the level simulation has stored a record there is no file: a
  // first play's fact, not an error worth a line at every level load. A
  // file that is there and cannot be read is reported.
  if (!FileExists(kSimStatsFile)) return false;
  std::vector<uint8_t> bytes;
  if (!ReadWholeFile(kSimStatsFile, bytes)) return false;
  // The key must be made from the same two values as record.Key in SimulateLevel, or a stored
  // record is not found again.
  return FindSimStatsRecord(bytes.data(), bytes.size(), MakeRandomSeed(challengeFile, gameNumber), &out);
}

bool CVarnholtWorld::SaveSimStats(const SimStatsRecord& record) {
  std::vector<uint8_t> old;
  // A missing file is reported by the read and then written new.
  ReadWholeFile(kSimStatsFile, old);
  std::vector<uint8_t> image;
  StoreSimStatsRecord(old.data(), old.size(), record, image);
  std::error_code error;
  // The error_code overload keeps a failure from throwing. The code is not looked at here: without
  // the directory the write below fails and its result tells the caller.
  std::filesystem::create_directories(std::filesystem::path(kSimStatsFile).parent_path(), error);
  // Written beside the old file and renamed over it, so a failed save keeps
  // the records already there.
  return ReplaceFileContents(kSimStatsFile, image.data(), uint32_t(image.size()));
}

bool CVarnholtWorld::ReadChallengeSimVersion(const char* challengeFile, uint32_t* simVersion) {
  ChallengeRecord* challenge = LoadChallengeDef(challengeFile);
  if (challenge == nullptr) return false;
  *simVersion = uint32_t(challenge->SimVersion);
  FreeChallengeDef(challenge);
  return true;
}

// Takes one of three ways: restart the challenge already open, close another level first, or load
// into an empty world. m_Level is tested before GetVarnholtLevel is asked.
bool CVarnholtWorld::OpenChallengeLevel(const char* challengeFile, uint32_t gameNumber) {
  CVarnholtLevel* level = m_Level != nullptr ? GetVarnholtLevel() : nullptr;
  CChallengeLogic* logic = level != nullptr ? level->GetChallengeLogic() : nullptr;
  // The names are compared without regard to case, so "data/A.ini" counts as the open
  // "data/a.ini".
  if (logic != nullptr && strcasecmp(level->GetChallengeFile().c_str(), challengeFile) == 0) {
    // The next game number of the open challenge: a restart, not a reload.
    SetGameNumber(gameNumber, challengeFile);
    logic->Restart(true);
    return true;
  }
  if (m_Level != nullptr) {
    RemoveAllLayers();
    CloseLevel(false);
    // The run loads level after level within one frame: the closed level's
    // layers (its display with its art, its logic) end here, not with the run.
    ReleaseDeadLayers();
  }
  SetGameNumber(gameNumber, challengeFile);
  LoadLevel(LevelSource::Named(challengeFile));
  return GetVarnholtLevel() != nullptr;
}

// Both outputs are written together or not at all, so the caller may use them only after true.
bool CVarnholtWorld::GetChallengeSimulation(float* simulationTime, uint32_t* simVersion) {
  CVarnholtLevel* level = m_Level != nullptr ? GetVarnholtLevel() : nullptr;
  CChallengeLogic* logic = level != nullptr ? level->GetChallengeLogic() : nullptr;
  const void* results = logic != nullptr ? logic->GetResultsParams() : nullptr;
  // A null logic leaves results null, so the first test ends the line before logic is
  // dereferenced.
  if (results == nullptr || logic->GetChallenge() == nullptr) return false;
  *simulationTime =
      LoadBlock<float>(static_cast<const uint8_t*>(results) + offsetof(ResultsParams, SimulationTime));
  *simVersion = uint32_t(logic->GetChallenge()->SimVersion);
  return true;
}

// The stepper is built on raw pointers into the open level, so it must be used up before that
// level is closed.
std::unique_ptr<CSimulationStepper> CVarnholtWorld::MakeSimulationStepper() {
  CVarnholtLevel* level = m_Level != nullptr ? GetVarnholtLevel() : nullptr;
  if (level == nullptr) return nullptr;
  CChallengeLogic* logic = level->GetChallengeLogic();
  auto tick = [](void* context, float seconds) { static_cast<CChallengeLogic*>(context)->Tick(seconds); };
  // The plus turns the captureless lambda into a plain function pointer, which can stand beside
  // nullptr in the choice. Without a logic the stepper gets neither tick nor context.
  return std::make_unique<CLevelSimStepper>(level->GetFire(), level->GetWeather(),
                                            logic != nullptr ? +tick : nullptr, logic);
}

bool CVarnholtWorld::SimulateLevel(const char* challengeFile, uint32_t gameNumber, SimStatsRecord& out) {
  if (!OpenChallengeLevel(challengeFile, gameNumber)) return false;
  float simulationTime = 0.0f;
  uint32_t simVersion = 0;
  // Written as a negated comparison so that NaN is turned away along with zero and negative times.
  if (!GetChallengeSimulation(&simulationTime, &simVersion) || !(simulationTime > 0.0f)) return false;
  std::unique_ptr<CSimulationStepper> stepper = MakeSimulationStepper();
  if (stepper == nullptr) return false;
  DebugPrintf("\n\n****** Simulating %s (gamenum=%d) for %f seconds... ******\n\n\n", challengeFile,
              int(gameNumber), double(simulationTime));
  // The run fills a copy; out changes only at the end, so a false return leaves the caller's
  // record as it was.
  SimStatsRecord record = out;
  m_Simulating = true;
  const float maximum = RunLevelSimulation(*stepper, simulationTime, record);
  m_Simulating = false;
  // A run without fire gives no record, so SimulateAllLevels has nothing to save and will run it
  // again next time.
  if (maximum == 0.0f) {
    plat::debug::OutputDebugString("No Fire!\n");
    return false;
  }
  DebugPrintf("Max Burned Acreage: %f\n", double(record.AreaScorched));
  DebugPrintf("Max Fire Strength: %f\n", double(maximum));
  record.Key = MakeRandomSeed(challengeFile, gameNumber);
  record.SimVersion = simVersion;
  out = record;
  DebugPrintf("Done.\n");
  return true;
}

// Runs game numbers 0 to 9 of each readable challenge, so five names mean at most 50 runs, then
// closes the world's level and opens the main menu.
void CVarnholtWorld::SimulateAllLevels(bool skipExisting) {
  CHiResTimer timer;
  timer.Start();
  CParamManager* manager = GetParamManager();
  CParamDef* listType = manager != nullptr ? manager->Find("StringVector") : nullptr;
  void* list = listType != nullptr ? manager->LoadParamFile(listType, kScenarioList, false) : nullptr;
  const uint32_t count = list != nullptr ? CVectorParamDef::GetCount(list) : 0;
  auto* names = list != nullptr ? reinterpret_cast<char**>(CVectorParamDef::GetElements(list)) : nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = names[i];
    uint32_t simVersion = 0;
    if (name == nullptr || !ReadChallengeSimVersion(name, &simVersion)) continue;
    for (uint32_t g = 0; g < 10; ++g) {
      SimStatsRecord record;
      SimStatsRecord existing;
      // A stored record spares the run only if it was made with the challenge's present version
      // and holds a fire strength other than zero. A record of version 3 is made anew once the
      // challenge says 4.
      if (skipExisting && LoadSimStats(name, g, existing) && existing.SimVersion == simVersion &&
          existing.MaxFireStrength != 0.0f) {
        continue;
      }
      // Saved after each run, so results already made survive if a later one stops the loop. A
      // failed save is reported and the loop goes on.
      if (SimulateLevel(name, g, record) && !SaveSimStats(record)) {
        plat::debug::OutputDebugString("Error Saving Stats!\n");
      }
    }
  }
  DebugPrintf("****** SimulateAllLevels: Finished in %f seconds. ******\n", timer.Elapsed());
  if (list != nullptr) listType->ReleaseParamValue(&list);
  RemoveAllLayers();
  CloseLevel(true);
  ReturnToMainMenu();
}
