/*
 * Puts the objective and results screens on the world's layers for the rules, which reach them
 * through one shared object; without a world nothing opens.
 */
#include "screens/ChallengeScreenOpener.h"

#include <memory>

#include "framework/world/GameWorld.h"
#include "screens/ObjectiveScreen.h"
#include "screens/ResultsScreen.h"

void CChallengeScreenOpener::OpenObjective(const char* text) {
  CGameWorld* world = GetGameWorld();
  if (world != nullptr) world->AddLayer(std::make_unique<CObjectiveScreen>(text).release());
}

void CChallengeScreenOpener::OpenResults(const ResultsParams* params) {
  CGameWorld* world = GetGameWorld();
  if (world != nullptr) world->AddLayer(std::make_unique<CResultsScreen>(params).release());
}

CChallengeScreens* ProgramChallengeScreens() {
  // Lives until the program ends; callers must not delete it.
  static CChallengeScreenOpener s_Screens;
  return &s_Screens;
}
