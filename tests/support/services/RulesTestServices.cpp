// The effects', the engine's and the rules' pieces, for the test programs of
// the rules and the screens (TestServices.h). The program's piece installs
// the units' host with the player interface's command layer and display;
// these programs take the rules' part of it, as far as they link.

#include "TestServices.h"
#include "units/UnitsHost.h"

namespace {

constexpr ServiceInstall kRulesUnits[] = {
    {"InstallUnitsHost: structure, actionServices", [] { InstallUnitsHost(RulesUnitsHost()); },
     [] { return GetUnitsHost().structure != nullptr && GetUnitsHost().actionServices != nullptr; }},
};

::testing::Environment* const kServices =
    vntest::AddServicesEnvironment({EffectsServices(), EngineServices(), RulesServices(), kRulesUnits});

}  // namespace
