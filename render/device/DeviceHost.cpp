/*
 * Keeps the renderer's one installed DeviceHost. The install assigns the whole struct, and each
 * getter reads it again when called, so a replaced callback is seen on the next call.
 */
#include "render/device/DeviceHost.h"

#include "core/InstalledHost.h"

namespace {

DeviceHost& Host() { return InstalledHost<DeviceHost>(); }

}  // namespace

void InstallDeviceHost(const DeviceHost& host) { Host() = host; }

const DeviceHost& GetDeviceHost() { return Host(); }

SceneClock GetSceneClock() {
  return Host().sceneClock;
}

ReflectionCubeSource GetReflectionCubeSource() {
  return Host().reflectionCube;
}

RefractionMaterialSource GetRefractionMaterialSource() {
  return Host().refractionMaterial;
}
