/*
 * Joins the four pieces into one list or installs them directly; a new piece must go into both
 * functions, at the same place in the order.
 */
#include "app/Services.h"

std::vector<ServiceInstall> ProgramServices() {
  std::vector<ServiceInstall> entries;
  for (std::span<const ServiceInstall> piece :
       {EffectsServices(), EngineServices(), RulesServices(), GameServices()})
    entries.insert(entries.end(), piece.begin(), piece.end());
  return entries;
}

void InstallProgramServices() {
  InstallServices(EffectsServices());
  InstallServices(EngineServices());
  InstallServices(RulesServices());
  InstallServices(GameServices());
}
