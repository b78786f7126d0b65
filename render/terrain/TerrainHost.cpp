/*
 * Keeps one shared TerrainHost record: an install overwrites it whole, and the getters read
 * whatever it holds when they are called.
 */
#include "render/terrain/TerrainHost.h"

#include "core/InstalledHost.h"

namespace {

TerrainHost& Host() { return InstalledHost<TerrainHost>(); }

}  // namespace

void InstallTerrainHost(const TerrainHost& host) { Host() = host; }

const TerrainHost& GetTerrainHost() { return Host(); }

CurrentPatchGridSource GetCurrentPatchGridSource() {
  return Host().patchGrid;
}

GroundLabelDrawer GetGroundLabelDrawer() {
  return Host().groundLabel;
}
