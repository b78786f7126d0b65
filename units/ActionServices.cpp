#include "units/ActionServices.h"

#include "units/UnitsHost.h"

namespace {
CActionServices g_Defaults;
}  // namespace

CActionServices* GetActionServices() {
  CActionServices* services = GetUnitsHost().actionServices;
  return services != nullptr ? services : &g_Defaults;
}
