#pragma once
// The composition root: every interface a lower library declares and a
// higher one fills in, installed from this one ordered list before the shell
// starts. Nothing else installs them (scripts/check-layers holds the
// libraries to that): not the world when it is made, not a level when it
// loads. An entry's hook reaches the current world or level when it is
// called and answers as without one when there is none.
//
// The list comes in four pieces, lowest first, so that test programs of a
// library below the game can install the part they link (tests/support):
//   the effects'  - what the particle systems fill in for core
//                   (app/EffectsServices.cpp);
//   the engine's  - what the framework fills in for core, render, sound,
//                   physics and ui (app/EngineServices.cpp);
//   the rules'    - what the fire, units and game rules fill in for the
//                   libraries below them (app/RulesServices.cpp);
//   the program's - the editors, the screens and the game's parts above the
//                   rules (app/GameServices.cpp).

#include <span>
#include <vector>

struct UnitsHost;

struct ServiceInstall {
  // The hook as the README's table names it.
  const char* hook;
  void (*install)();
  // Whether the hook is filled in (the registration test asks each).
  bool (*installed)();
};

std::span<const ServiceInstall> EffectsServices();
std::span<const ServiceInstall> EngineServices();
std::span<const ServiceInstall> RulesServices();
std::span<const ServiceInstall> GameServices();

// The units' host as far as the rules fill it in: burning structures and
// the current level's action services (app/RulesServices.cpp). The
// program's piece adds the player interface's command layer and display and
// installs the whole host; test programs that do not link the player
// interface install this part alone (tests/support).
UnitsHost RulesUnitsHost();

// The four pieces in order.
std::vector<ServiceInstall> ProgramServices();

// Runs the entries' installs in order; again does no harm.
inline void InstallServices(std::span<const ServiceInstall> entries) {
  for (const ServiceInstall& entry : entries) entry.install();
}

// What main runs first: the four pieces in order.
void InstallProgramServices();
