// The effects' piece, for the test programs of render/effects and the
// interface toolkit (TestServices.h).

#include "TestServices.h"

namespace {

::testing::Environment* const kServices = vntest::AddServicesEnvironment({EffectsServices()});

}  // namespace
