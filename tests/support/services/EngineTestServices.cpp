// The effects' and the engine's pieces, for the test programs of the
// framework and of the fire, units and editors (TestServices.h).

#include "TestServices.h"

namespace {

::testing::Environment* const kServices =
    vntest::AddServicesEnvironment({EffectsServices(), EngineServices()});

}  // namespace
