/*
 * Installs the units host by assigning over the one that readers get.
 */
#include "units/UnitsHost.h"

#include "core/InstalledHost.h"

namespace {

UnitsHost& Host() { return InstalledHost<UnitsHost>(); }

}  // namespace

void InstallUnitsHost(const UnitsHost& host) { Host() = host; }

const UnitsHost& GetUnitsHost() { return Host(); }
