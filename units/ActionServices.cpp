#include "units/ActionServices.h"

namespace {
CActionServices g_Defaults;
CActionServices* g_Services = nullptr;
}  // namespace

CActionServices* GetActionServices() {
  return g_Services != nullptr ? g_Services : &g_Defaults;
}

void SetActionServices(CActionServices* services) {
  g_Services = services;
}
