#pragma once
// Shared pieces of the level and body tests: a level whose inner state the
// tests may set, meshes with bounds and joints, settings with chosen detail
// values, and a world whose levels are such test levels.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MeshFiles.h"
#include "MeshFixtures.h"
#include "TestSupport.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsData.h"
#include "framework/level/GameLevel.h"
#include "framework/level/LevelWeather.h"
#include "framework/world/GameWorld.h"
#include "render/scene/LevelJoints.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/MeshLoader.h"
#include "render/scene/RenderContext.h"
#include "render/scene/ShadedMesh.h"
#include "CallRecord.h"
#include "render/terrain/RenderablePatchGrid.h"

namespace vntest {

class TestLevel : public CGameLevel {
 public:
  using CGameLevel::m_CachedEnvironmentSums;
  using CGameLevel::m_EnvironmentMeshes;
  using CGameLevel::m_GroundCacheCurrent;
  using CGameLevel::m_LevelText;
  using CGameLevel::m_LevelWeather;
  using CGameLevel::m_PatchGrid;
  using CGameLevel::m_PhysicsWorld;
  using CGameLevel::m_TerrainFromGroundCache;

  void SetText(const char* text) { m_LevelText = text; }
};

// A source mesh loaded from a small file in the current folder; the test
// gives it the geometry of a box (which sets its bounds and radius), joints
// and attached child meshes.
class TestMesh {
 public:
  explicit TestMesh(const std::string& name) {
    WriteEmptyMeshFile(name);
    m_Mesh = LoadShadedMesh(name.c_str(), 0);
  }
  ~TestMesh() { DeleteShadedMesh(m_Mesh); }
  TestMesh(const TestMesh&) = delete;
  TestMesh& operator=(const TestMesh&) = delete;

  CShadedMesh* Get() const { return m_Mesh; }
  TestMesh& Bounds(float x0, float y0, float z0, float x1, float y1, float z1) {
    BuildBoxMesh(*m_Mesh, CBox(C3DVector(x0, y0, z0), C3DVector(x1, y1, z1)));
    return *this;
  }
  // A joint of the type whose payload is the given words (floats or u32
  // bytes).
  template <typename T>
  TestMesh& Joint(uint32_t type, const std::vector<T>& words, C3DVector position = {}) {
    const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    m_Mesh->AddJoint(rotation, position, type, uint32_t(words.size() * sizeof(T)),
                     words.empty() ? nullptr : words.data(), false, -1);
    return *this;
  }
  // A mesh hanging on joint number joint of this one; this mesh does not own
  // it (the test does).
  TestMesh& Child(CShadedMesh* child, uint32_t joint) {
    m_Mesh->m_Children.push_back(child);
    m_Mesh->m_ChildJoints.push_back(joint);
    return *this;
  }

 private:
  CShadedMesh* m_Mesh = nullptr;
};

// A new instance of the mesh, for an owner that deletes it (a level's
// environment list or sky, a body).
inline CMeshInstance* NewMeshInstance(CShadedMesh* mesh) {
  auto instance = std::make_unique<CMeshInstance>();
  instance->Init(mesh, nullptr, nullptr);
  return instance.release();
}

// The process-wide settings with chosen detail values for the life of the
// object (the six values all set to detail unless given one by one).
class ScopedDetail {
 public:
  explicit ScopedDetail(float detail, uint32_t features = 7) {
    CSettingsData& data = m_Settings.GetData();
    data.m_TerrainDetail = data.m_Detail2 = data.m_LightingDetail = data.m_Detail4 = data.m_Detail5 =
        data.m_TextureDetail = detail;
    data.m_FeatureFlags = features;
    SetSettings(&m_Settings);
  }
  ~ScopedDetail() { SetSettings(nullptr); }
  CSettingsData& Data() { return m_Settings.GetData(); }

 private:
  CSettings m_Settings;
};

// A level's weather whose normalised wind strength the test sets; it counts
// its ticks and notes its precipitation drawing in the render context.
class FakeWeather : public CLevelWeather {
 public:
  void Tick(float) override { ++m_Ticks; }
  float GetNormalisedWindStrength() const override { return m_Strength; }
  CWindController* GetWindController() override { return nullptr; }
  void RenderPrecipitation(CRenderContext* context) override {
    if (context != nullptr) vntest::NoteCall("RenderPrecipitation");
  }
  float m_Strength = 0.0f;
  int m_Ticks = 0;
};

// A headless world whose level class is TestLevel, with a FakeWeather.
class LevelWorld : public CGameWorld {
 public:
  LevelWorld() : CGameWorld(nullptr, nullptr, nullptr, true) {}
  std::unique_ptr<CLevelWeather> CreateLevelWeather() override { return std::make_unique<FakeWeather>(); }
  CGameObject* CreateObjectByType(uint32_t classId) override {
    if (classId == kClassLevel) return new TestLevel();
    return CGameWorld::CreateObjectByType(classId);
  }
  TestLevel* Level() const { return static_cast<TestLevel*>(GetLevel()); }
};

}  // namespace vntest
