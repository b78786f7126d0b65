#pragma once
// A headless world for the fire benchmarks whose weather is a wind controller
// over a small wind mesh: one wave layer facing x at opacity 0.75, so the
// wind blows along x at strength 0.5.

#include <filesystem>
#include <fstream>
#include <memory>

#include "BenchFolder.h"
#include "fire/WindController.h"
#include "framework/world/GameWorld.h"
#include "platform/fs/FileSystem.h"
#include "render/scene/MeshInstance.h"

namespace vnbench {

class BenchWeatherWorld : public CGameWorld {
 public:
  BenchWeatherWorld() : CGameWorld(nullptr, nullptr, nullptr, true) {
    if (!Folder().empty()) plat::fs::SetCurrentDirectory(Folder());
    std::filesystem::create_directories(std::filesystem::path(kWindMeshPath).parent_path());
    std::ofstream(kWindMeshPath) << "wind mesh";
    if (CShadedMesh* mesh = LoadWindMesh(kWindMeshPath)) {
      MeshJointRecord wave;
      wave.m_Name = "wave0";
      wave.m_Transform.SetIdentity();
      wave.m_Opacity = 0.75f;
      mesh->m_JointRecords.push_back(wave);
    }
    m_Weather = std::make_unique<CWindController>();
    m_Weather->Update(0.1f);
  }
  ~BenchWeatherWorld() override { m_Weather.reset(); }
  CWindController* GetWeather() const override { return m_Weather.get(); }

 private:
  std::unique_ptr<CWindController> m_Weather;
};

}  // namespace vnbench
