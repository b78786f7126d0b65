#pragma once
// Everything the scene library reaches in the libraries above it, in one
// interface that the program fills in at start-up with one install (its
// composition root): the current level's lights, lightmaps and reflection
// maps, the relight of a lightmap, the terrain's ground and the disc
// shadows' lighting. Each part left empty gives the scene's answer without
// it (stated where it is read).

#include "render/scene/DiscShadow.h"
#include "render/scene/GroundQuery.h"
#include "render/scene/LightList.h"
#include "render/scene/LightmapRelight.h"
#include "render/scene/ReflectionJoints.h"

class CMeshLightmapProvider;

struct SceneHost {
  // The current level's lights; none without a level.
  WorldLightListSource lightList = nullptr;
  // The current lightmap provider (the level's lightmap registry); without
  // one instances load no lightmaps.
  CMeshLightmapProvider* (*lightmaps)() = nullptr;
  TriangleLightmapRelighter relightTriangle = nullptr;
  ReflectionJointHooks reflections;
  GroundPointQuery groundPoint = nullptr;
  ShadowCasterQuery discShadowCaster = nullptr;
  ShadowColourQuery discShadowColour = nullptr;
};

// Replaces the whole interface (a default one takes every part out).
void InstallSceneHost(const SceneHost& host);
const SceneHost& GetSceneHost();
