/*
 * Detaches a dying display from its level and hands out the host's display factory.
 */
#include "units/HUDInterface.h"

#include "units/UnitLevel.h"

CHUDInterface::~CHUDInterface() {
  if (m_OwnerLevel != nullptr) m_OwnerLevel->SetHUD(nullptr);
}

HUDFactory GetHUDFactory() {
  return GetUnitsHost().hud;
}
