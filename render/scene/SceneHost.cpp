/*
 * Keeps the installed scene interface and hands its parts to the scene code. An install assigns
 * over every part at once, and the getters read the current value at each call. Most return the
 * stored part, null included; the lightmap getter calls the stored function and returns its
 * provider.
 */
#include "render/scene/SceneHost.h"

#include "core/InstalledHost.h"
#include "render/scene/MeshInstance.h"

namespace {

SceneHost& Host() { return InstalledHost<SceneHost>(); }

}  // namespace

void InstallSceneHost(const SceneHost& host) { Host() = host; }

const SceneHost& GetSceneHost() { return Host(); }

WorldLightListSource GetWorldLightListSource() {
  return Host().lightList;
}

CMeshLightmapProvider* GetMeshLightmapProvider() {
  return Host().lightmaps != nullptr ? Host().lightmaps() : nullptr;
}

TriangleLightmapRelighter GetTriangleLightmapRelighter() {
  return Host().relightTriangle;
}

const ReflectionJointHooks& GetReflectionJointHooks() {
  return Host().reflections;
}

GroundPointQuery GetGroundPointQuery() {
  return Host().groundPoint;
}

ShadowCasterQuery GetDiscShadowCasterQuery() {
  return Host().discShadowCaster;
}

ShadowColourQuery GetDiscShadowColourQuery() {
  return Host().discShadowColour;
}
