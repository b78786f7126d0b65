/*
 * Carries the program from service installation through the shell's loop to shutdown, handing the
 * exit code back through result.
 */
#include "app/ProgramStart.h"

#include "app/Services.h"
#include "framework/application/AppShell.h"
#include "platform/process/CommandLine.h"
#include "platform/window/SingleInstance.h"
#include "platform/window/Window.h"

bool StartProgram(int argc, const char* const* argv, int& result, const ProgramStartOptions& options) {
  // Must precede AppStartUp, which makes the world and first screen from the installed game parts.
  InstallProgramServices();
  plat::process::SetCommandLine(argc, argv, options.folder);
  plat::window::InstallQuitSignals();
  return AppStartUp(nullptr, plat::window::SW_SHOWNORMAL, &result);
}

void EndProgram() {
  plat::window::Shutdown();
  plat::window::SingleInstance::Release();
}

int RunProgram(int argc, const char* const* argv) {
  int result = 0;
  if (StartProgram(argc, argv, result)) {
    while (AppLoopPass()) {
    }
  }
  EndProgram();
  return result;
}
