#pragma once
// What the units reach in the libraries above them, in one interface the
// program fills in at start-up with one install (its composition root): how
// a level's structures are made (the game's burn in the fire), what the
// fire-fighting actions ask of the current level's fire, constants and
// rules, and how a level gets its command layer and its heads-up display
// (the player interface). Each part answers as a level without it would
// when it is left out.

#include <memory>

class CActionServices;
class CCommandLayerInterface;
class CHUDInterface;
class CVNStructure;

using StructureFactory = CVNStructure* (*)();
using CommandLayerFactory = std::unique_ptr<CCommandLayerInterface> (*)();
using HUDFactory = std::unique_ptr<CHUDInterface> (*)();

struct UnitsHost {
  // Without one a level's structures are plain ones (NewStructure).
  StructureFactory structure = nullptr;
  // Without them the actions see the defaults (GetActionServices). The
  // program keeps them.
  CActionServices* actionServices = nullptr;
  // Without one a level has no command layer.
  CommandLayerFactory commandLayer = nullptr;
  // Without one the game-rules layer makes no display.
  HUDFactory hud = nullptr;
};

// Replaces the whole interface (a default one takes every part out).
void InstallUnitsHost(const UnitsHost& host);
const UnitsHost& GetUnitsHost();
