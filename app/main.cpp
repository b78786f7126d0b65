// Entry point of the game program: hands the game's parts above the
// framework to the layers below, then the command line to the application
// shell, and leaves with its result.

#include "editors/EditorServices.h"
#include "framework/application/AppShell.h"
#include "platform/process/CommandLine.h"
#include "platform/window/SingleInstance.h"
#include "platform/window/Window.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "screens/QuorlSplashScreenLogic.h"

int main(int argc, char** argv) {
  RegisterEditorServices();
  SetCommandLayerFactory(CreateCommandLayer);
  AppGameParts parts;
  parts.createWorld = [](plat::window::HWND window, plat::window::HINSTANCE instance,
                         CGameSettings* settings) -> CGameWorld* {
    return new CVarnholtWorld(window, instance, settings);
  };
  parts.createFirstScreen = []() -> CGameActionLayer* { return new CQuorlSplashScreenLogic(); };
  SetAppGameParts(parts);

  plat::process::SetCommandLine(argc, argv);
  plat::window::InstallQuitSignals();
  int result = WinMain(nullptr, nullptr, plat::process::GetCommandLine(), plat::window::SW_SHOWNORMAL);
  plat::window::Shutdown();
  plat::window::SingleInstance::Release();
  return result;
}
