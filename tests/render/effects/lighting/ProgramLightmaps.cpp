// This test program's instances load their lightmaps from the registry made
// last, as the program's do (RegistryLightmaps.h).

#include "RegistryLightmaps.h"

namespace {

::testing::Environment* const kLightmaps = vntest::AddRegistryLightmaps();

}  // namespace
