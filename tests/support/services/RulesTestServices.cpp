// The engine's and the rules' pieces, for the test programs of the rules and
// the screens (TestServices.h).

#include "TestServices.h"

namespace {

::testing::Environment* const kServices = vntest::AddServicesEnvironment({EngineServices(), RulesServices()});

}  // namespace
