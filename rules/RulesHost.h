#pragma once
// What the game rules reach in the program above them, in one interface the
// program fills in at start-up with one install (its composition root): the
// challenge's objective and results screens, the level edit layer and the
// main menu.

#include <memory>

class CChallengeScreens;
class CGameActionLayer;

// How the level edit layer is made (named "EditLayer").
using EditLayerFactory = std::unique_ptr<CGameActionLayer> (*)();
using MainMenuOpener = void (*)();

struct RulesHost {
  // Without them the scripts say so once and go on. The program keeps them.
  CChallengeScreens* challengeScreens = nullptr;
  // Without one, Shift+Ctrl+E opens nothing.
  EditLayerFactory editLayer = nullptr;
  // After the designers' simulation run; without one nothing opens.
  MainMenuOpener mainMenu = nullptr;
};

// Replaces the whole interface (a default one takes every part out).
void InstallRulesHost(const RulesHost& host);
const RulesHost& GetRulesHost();
