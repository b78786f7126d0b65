#include "units/HUDInterface.h"

#include "units/UnitLevel.h"

namespace {
HUDFactory g_Factory = nullptr;
}  // namespace

CHUDInterface::~CHUDInterface() {
  if (m_OwnerLevel != nullptr) m_OwnerLevel->SetHUD(nullptr);
}

void SetHUDFactory(HUDFactory factory) {
  g_Factory = factory;
}

HUDFactory GetHUDFactory() {
  return g_Factory;
}
