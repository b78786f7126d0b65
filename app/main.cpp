// Entry point of the game program: installs every interface the layers below
// reach upward through (the composition root, app/Services.h), then hands the
// command line to the application shell and leaves with its result.

#include "app/Services.h"
#include "framework/application/AppShell.h"
#include "platform/process/CommandLine.h"
#include "platform/window/SingleInstance.h"
#include "platform/window/Window.h"

int main(int argc, char** argv) {
  InstallProgramServices();

  plat::process::SetCommandLine(argc, argv);
  plat::window::InstallQuitSignals();
  int result = WinMain(nullptr, nullptr, plat::process::GetCommandLine(), plat::window::SW_SHOWNORMAL);
  plat::window::Shutdown();
  plat::window::SingleInstance::Release();
  return result;
}
