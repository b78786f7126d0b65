// The whole list, for the test programs of the game program and the tools
// (TestServices.h).

#include "TestServices.h"

namespace {

::testing::Environment* const kServices =
    vntest::AddServicesEnvironment({EffectsServices(), EngineServices(), RulesServices(), GameServices()});

}  // namespace
