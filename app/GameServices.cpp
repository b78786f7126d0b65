// The program's piece of the composition root: the editors, the screens and
// the game's parts above the rules.

#include <memory>

#include "app/LevelEditServices.h"
#include "app/Services.h"
#include "core/params/ParamHooks.h"
#include "core/ui3d/UI3DHooks.h"
#include "editors/EditorServices.h"
#include "editors/leveledit/EditLayer.h"
#include "editors/leveledit/LevelEditHooks.h"
#include "editors/ui3d/3DUIManager.h"
#include "fire/WindController.h"
#include "framework/application/AppShell.h"
#include "framework/world/DebugSwitches.h"
#include "render/effects/particles/ParticleSystem.h"
#include "rules/GameLogic.h"
#include "rules/RulesHost.h"
#include "rules/SimStats.h"
#include "rules/VarnholtWorld.h"
#include "screens/BestScores.h"
#include "screens/ChallengeScreenOpener.h"
#include "screens/CommandLayer.h"
#include "screens/HUD.h"
#include "screens/MainScreen.h"
#include "screens/QuorlSplashScreenLogic.h"
#include "units/UnitsHost.h"

namespace {

void InstallGameParts() {
  AppGameParts parts;
  parts.createWorld = [](plat::window::HWND window, plat::window::HINSTANCE instance,
                         CGameSettings* settings) -> CGameWorld* {
    return new CVarnholtWorld(window, instance, settings);
  };
  parts.createFirstScreen = []() -> CGameActionLayer* { return new CQuorlSplashScreenLogic(); };
  // The game's own files above the framework, whose interrupted writes a
  // start clears.
  static const char* const kSavedFiles[] = {kBestScoresFile, kSimStatsFile, nullptr};
  parts.savedFiles = kSavedFiles;
  SetAppGameParts(parts);
}

// The challenge's screens, the level edit layer and the main menu are the
// screens' and the editors'.
void InstallRules() {
  InstallRulesHost(
      {.challengeScreens = ProgramChallengeScreens(), .editLayer = CreateEditLayer, .mainMenu = OpenMainMenu});
}

// The rules' burning structures and action services, with the player
// interface's command layer and display.
void InstallUnits() {
  UnitsHost host = RulesUnitsHost();
  host.commandLayer = CreateCommandLayer;
  host.hud = CreateHUD;
  InstallUnitsHost(host);
}

// Each 3D screen keeps a weather controller of its own.
void InstallUIWeather() {
  UIWeatherHooks weather;
  weather.create = []() { return std::make_unique<CWindController>().release(); };
  weather.tick = [](CWindController* controller, float dt) { controller->Update(dt); };
  weather.destroy = [](CWindController* controller) { std::unique_ptr<CWindController> owned(controller); };
  SetUIWeatherHooks(weather);
}

// Particles that drift with the wind read the level's weather.
bool LevelWind(C3DVector& out) {
  CWindController* weather = GetWeather();
  if (weather == nullptr) return false;
  out = weather->GetWindVector();
  return true;
}

constexpr ServiceInstall kGameServices[] = {
    {"RegisterEditorServices",
     [] { RegisterEditorServices(); },
     [] {
       const UI3DHooks& ui = GetUI3DHooks();
       return GetParamHooks().createEditor != nullptr && GetParamHooks().registerTypes != nullptr &&
              GetEditNavigatorOpener() != nullptr && GetBitmapEditorOpener() != nullptr &&
              GetBitmapEditorCursorDrawer() != nullptr && ui.nodeChild != nullptr && ui.pickNode != nullptr &&
              ui.buildNodeTree != nullptr && ui.readMouse != nullptr && ui.viewEvent != nullptr &&
              ui.consumeEvent != nullptr;
     }},
    {"InstallUnitsHost: structure, actionServices, commandLayer, hud", InstallUnits,
     [] {
       const UnitsHost& host = GetUnitsHost();
       return host.structure != nullptr && host.actionServices != nullptr && host.commandLayer != nullptr &&
              host.hud != nullptr;
     }},
    {"GetLevelEditHooks", [] { RegisterLevelEditServices(); },
     [] { return GetLevelEditHooks().unitType != nullptr && GetLevelEditHooks().groundPoint != nullptr; }},
    {"InstallRulesHost: challengeScreens, editLayer, mainMenu", InstallRules,
     [] {
       const RulesHost& host = GetRulesHost();
       return host.challengeScreens != nullptr && host.editLayer != nullptr && host.mainMenu != nullptr;
     }},
    {"SetAppGameParts", InstallGameParts,
     [] { return GetAppGameParts().createWorld != nullptr && GetAppGameParts().createFirstScreen != nullptr; }},
    {"SetUIWeatherHooks", InstallUIWeather,
     [] {
       const UIWeatherHooks& hooks = GetUIWeatherHooks();
       return hooks.create != nullptr && hooks.tick != nullptr && hooks.destroy != nullptr;
     }},
    {"ParticleWorldHooks: wind", [] { GetParticleWorldHooks().wind = LevelWind; },
     [] { return GetParticleWorldHooks().wind != nullptr; }},
};

}  // namespace

std::span<const ServiceInstall> GameServices() { return kGameServices; }
