#pragma once
// What the renderer reaches in the libraries above it, in one interface the
// program fills in at start-up with one install (its composition root): the
// clock of the texture cache's ticks, and where the environment it draws in
// keeps its reflection maps and refraction material.

#include "render/device/CubeMapStore.h"
#include "render/device/FixedTextureCache.h"

struct DeviceHost {
  // The world's time in seconds; 0 without it.
  SceneClock sceneClock = nullptr;
  // Without these, or where they answer null, the environment's own answers
  // stand.
  ReflectionCubeSource reflectionCube = nullptr;
  RefractionMaterialSource refractionMaterial = nullptr;
};

// Replaces the whole interface (a default one takes every part out).
void InstallDeviceHost(const DeviceHost& host);
const DeviceHost& GetDeviceHost();
