#include "app/GameServices.h"

#include <memory>

#include "app/LevelEditServices.h"

#include "editors/EditorServices.h"
#include "editors/ui3d/3DUIManager.h"
#include "fire/WindController.h"
#include "framework/application/AppShell.h"
#include "render/effects/particles/ParticleSystem.h"
#include "rules/VarnholtWorld.h"
#include "screens/ChallengeScreenOpener.h"
#include "screens/CommandLayer.h"
#include "screens/HUD.h"
#include "screens/MainScreen.h"
#include "screens/QuorlSplashScreenLogic.h"

void RegisterGameServices() {
  RegisterEditorServices();
  SetCommandLayerFactory(CreateCommandLayer);
  SetHUDFactory(CreateHUD);
  RegisterLevelEditServices();
  RegisterChallengeScreens();
  AppGameParts parts;
  parts.createWorld = [](plat::window::HWND window, plat::window::HINSTANCE instance,
                         CGameSettings* settings) -> CGameWorld* {
    return new CVarnholtWorld(window, instance, settings);
  };
  parts.createFirstScreen = []() -> CGameActionLayer* { return new CQuorlSplashScreenLogic(); };
  SetMainMenuOpener(OpenMainMenu);
  SetAppGameParts(parts);
  // Each 3D screen keeps a weather controller of its own.
  UIWeatherHooks weather;
  weather.create = []() { return std::make_unique<CWindController>().release(); };
  weather.tick = [](CWindController* controller, float dt) { controller->Update(dt); };
  weather.destroy = [](CWindController* controller) { std::unique_ptr<CWindController> owned(controller); };
  SetUIWeatherHooks(weather);
  // Particles that drift with the wind read the level's weather.
  GetParticleWorldHooks().wind = [](C3DVector& out) {
    CWindController* weather = GetWeather();
    if (weather == nullptr) return false;
    out = weather->GetWindVector();
    return true;
  };
}
