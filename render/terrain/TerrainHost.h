#pragma once
// What the terrain library reaches in the libraries above it, in one
// interface the program fills in at start-up with one install (its
// composition root): where the current level's patch grid is found, and the
// drawer of the terrain's debug labels in the world's texture fonts.

#include "render/terrain/GroundLabel.h"
#include "render/terrain/TerrainAccess.h"

struct TerrainHost {
  // The current level's patch grid; none without a level.
  CurrentPatchGridSource patchGrid = nullptr;
  // Without one, no label is drawn.
  GroundLabelDrawer groundLabel = nullptr;
};

// Replaces the whole interface (a default one takes every part out).
void InstallTerrainHost(const TerrainHost& host);
const TerrainHost& GetTerrainHost();
