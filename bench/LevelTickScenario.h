#pragma once
// The level-tick scenario of bench_level_tick and of the rules tests: a
// 1,024 x 1,024 level with 50 structures and a number of units, half of them
// walking routes and a tenth standing near a fire, ticked through the
// game-rules layer as the world does. Spawn points hold a "Path": its
// parameter type must be registered before the scenario is made.

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "BenchCrew.h"
#include "fire/FireMatrix.h"
#include "render/scene/MeshInstance.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "units/MoveToAction.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

namespace vnbench {

class LevelTickScenario {
 public:
  explicit LevelTickScenario(int units) {
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    m_Level = std::make_unique<CVarnholtLevel>();
    m_Level->SetPatchGrid(std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 16.0f, 64u, 64u));
    m_Level->CreateFire();
    m_Level->CreatePathGrid();
    m_Logic = std::make_unique<CGameLogic>(m_Level.get());

    m_Box.m_FileName = "box.mesh";
    m_Box.m_Bounds = CBox(C3DVector(-1, -1, 0), C3DVector(1, 1, 2));
    m_House.m_FileName = "house.mesh";
    m_House.m_Bounds = CBox(C3DVector(-6, -6, 0), C3DVector(6, 6, 6));
    SetTypeMesh(kCrewMesh, &m_Box);
    SetTypeMesh(kCampMesh, &m_House);
    m_Crew = BenchCrew(kCrewMesh);
    m_Camp.Name = const_cast<char*>("Camp");
    m_Camp.MeshFilename = kCampMesh;
    m_Camp.SelectSoundFilename = -1;

    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(40.0f, 980.0f);
    uint32_t id = 1000;
    for (int i = 0; i < 50; ++i) {
      CFootprint footprint;
      for (int x = -6; x < 6; ++x)
        for (int y = -6; y < 6; ++y) footprint.AddCell(x, y, kFootprintUnwalkable, true);
      CVNStructure* s = NewStructure();
      COrientation o;
      o.SetIdentity();
      o.position.Set(coordinate(random), coordinate(random), 0);
      s->InitFromType(o, &m_Camp, footprint, false);
      m_World->NotifyNewObject(s, ++id);
      s->Place(nullptr, -1);
    }
    for (int i = 0; i < units; ++i) {
      auto* unit = new CVNUnit();
      COrientation o;
      o.SetIdentity();
      o.position.Set(coordinate(random), coordinate(random), 0);
      unit->Init(o, &m_Crew);
      m_World->NotifyNewObject(unit, ++id);
      if (i % 2 == 0) {
        unit->SetActionScript(
            std::make_unique<CMoveToAction>(C3DVector(coordinate(random), coordinate(random), 0)), true);
      }
      if (i % 10 == 0) m_Level->GetFire()->IgniteRadius(o.position + C3DVector(5, 0, 0), 4.0f, -1.0f, false);
    }
    m_Units = m_Level->GetUnitList();
  }

  ~LevelTickScenario() {
    m_Logic.reset();
    m_Level.reset();
    m_World.reset();
    SetTypeMesh(kCrewMesh, nullptr);
    SetTypeMesh(kCampMesh, nullptr);
  }

  LevelTickScenario(const LevelTickScenario&) = delete;
  LevelTickScenario& operator=(const LevelTickScenario&) = delete;

  // One world tick of 33 ms: the rules, the level with its fire, the units.
  void Tick() {
    m_Logic->Tick(0.033f);
    for (uint32_t unitId : m_Units) {
      if (CVNUnit* unit = CUnitLevel::GetUnit(unitId)) unit->Tick(0.033f);
    }
  }

  CVarnholtLevel& Level() { return *m_Level; }
  const std::vector<uint32_t>& Units() const { return m_Units; }

 private:
  static constexpr int32_t kCrewMesh = 920001;
  static constexpr int32_t kCampMesh = 920002;

  std::unique_ptr<CVarnholtWorld> m_World;
  std::unique_ptr<CVarnholtLevel> m_Level;
  std::unique_ptr<CGameLogic> m_Logic;
  CShadedMesh m_Box, m_House;
  UnitConstants m_Crew;
  StructureConstants m_Camp{};
  std::vector<uint32_t> m_Units;
};

}  // namespace vnbench
