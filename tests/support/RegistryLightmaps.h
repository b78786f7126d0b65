#pragma once
// The scene host's lightmap provider as the program's composition root gives
// it (app/EngineServices.cpp): the lightmap registry made last that still
// lives. Test programs below the root put it in place before their first
// test (AddRegistryLightmaps), or for a while (the scoped form).

#include <gtest/gtest.h>

#include <memory>

#include "render/effects/lighting/LightmapRegistry.h"
#include "render/scene/SceneHost.h"

namespace vntest {

class RegistryLightmaps {
 public:
  RegistryLightmaps() {
    SceneHost host = m_Kept;
    host.lightmaps = []() -> CMeshLightmapProvider* { return GetLightmapRegistry(); };
    InstallSceneHost(host);
  }
  ~RegistryLightmaps() { InstallSceneHost(m_Kept); }
  RegistryLightmaps(const RegistryLightmaps&) = delete;
  RegistryLightmaps& operator=(const RegistryLightmaps&) = delete;

 private:
  const SceneHost m_Kept = GetSceneHost();
};

class RegistryLightmapsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { m_Lightmaps = std::make_unique<RegistryLightmaps>(); }
  void TearDown() override { m_Lightmaps.reset(); }

 private:
  std::unique_ptr<RegistryLightmaps> m_Lightmaps;
};

// The test framework owns the environment from here on.
inline ::testing::Environment* AddRegistryLightmaps() {
  return ::testing::AddGlobalTestEnvironment(std::make_unique<RegistryLightmapsEnvironment>().release());
}

}  // namespace vntest
