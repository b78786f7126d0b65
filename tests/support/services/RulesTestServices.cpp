// The effects', the engine's and the rules' pieces, for the test programs of
// the rules and the screens (TestServices.h), with the editors' services of
// the program's piece. The program's piece installs the units' host with
// the player interface's command layer and display; these programs take
// the rules' part of it, as far as they link.

#include "TestServices.h"
#include "core/params/ParamHooks.h"
#include "editors/EditorServices.h"
#include "units/UnitsHost.h"

namespace {

// The program's piece installs the editors' services first: among them the
// parameter types the editors register in every world's parameter manager
// (the spawn points' "Path" value among them), which the levels these
// programs load read.
constexpr ServiceInstall kRulesUnitsAndEditors[] = {
    {"RegisterEditorServices", [] { RegisterEditorServices(); },
     [] { return GetParamHooks().registerTypes != nullptr; }},
    {"InstallUnitsHost: structure, actionServices", [] { InstallUnitsHost(RulesUnitsHost()); },
     [] { return GetUnitsHost().structure != nullptr && GetUnitsHost().actionServices != nullptr; }},
};

::testing::Environment* const kServices = vntest::AddServicesEnvironment(
    {EffectsServices(), EngineServices(), RulesServices(), kRulesUnitsAndEditors});

}  // namespace
