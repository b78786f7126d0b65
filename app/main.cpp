// Entry point of the game program: hands the game's parts above the
// framework to the layers below, then the command line to the application
// shell, and leaves with its result.

#include "app/GameServices.h"
#include "framework/application/AppShell.h"
#include "platform/process/CommandLine.h"
#include "platform/window/SingleInstance.h"
#include "platform/window/Window.h"

int main(int argc, char** argv) {
  RegisterGameServices();

  plat::process::SetCommandLine(argc, argv);
  plat::window::InstallQuitSignals();
  int result = WinMain(nullptr, nullptr, plat::process::GetCommandLine(), plat::window::SW_SHOWNORMAL);
  plat::window::Shutdown();
  plat::window::SingleInstance::Release();
  return result;
}
