// Every benchmark program installs the game program's services before main
// runs, as the game does at start-up; the hooks' storage is constant
// initialised, so it is ready before any dynamic initialisation.

#include "app/Services.h"

namespace {

const bool kInstalled = (InstallProgramServices(), true);

}  // namespace
