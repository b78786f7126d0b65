/*
 * Gives unit and structure tests a small world whose conditions they set themselves. UnitFixture
 * owns the world, the level, the path grid, the box mesh and the unit types; the level holds plain
 * pointers to the fixture's parts and answers from fields that a test may change. A test makes a
 * type, puts units of it into the world with AddUnit and then ticks them. BuildGrid has to run
 * before a unit navigates, since the level has no path grid until then.
 */
#pragma once
// A world with a flat level as units see it: terrain, a path grid, a fire
// whose temperature the test sets, unit types with box meshes made in
// memory, and helpers that put units and structures into the world.

#include <memory>
#include <string>
#include <vector>

#include "FakeCommandLayer.h"
#include "FakeHUD.h"
#include "MeshFixtures.h"
#include "PathGridFixture.h"
#include "framework/world/GameWorld.h"
#include "units/NavInterface.h"
#include "units/UnitLevel.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

namespace vntest {

class FakeUnitLevel : public CUnitLevel {
 public:
  CGameGrid* GetPathGrid() override { return m_Grid; }
  CRenderablePatchGrid* GetTerrain() override { return m_Terrain; }
  // One temperature holds everywhere, so a fleeing unit finds no cooler place.
  float GetFireTemperatureAt(const C3DVector& point) override {
    (void)point;
    return m_Temperature;
  }
  float GetMinCombustionHeat() override { return m_MinCombustionHeat; }
  float GetAirResistanceFactor() override { return m_AirFactor; }
  float NextRandom() override {
    // A fixed sequence is enough: the tests read the states it leads to.
    m_Random = m_Random * 1664525u + 1013904223u;
    // The shift keeps the top 23 bits, which a float holds exactly, so the result is in [0, 1).
    // The first call gives 1983532 / 8388608, about 0.236.
    return float(m_Random >> 9) / float(1u << 23);
  }

  CGameGrid* m_Grid = nullptr;
  CRenderablePatchGrid* m_Terrain = nullptr;
  float m_Temperature = 0.0f;
  float m_MinCombustionHeat = 100.0f;
  float m_AirFactor = 0.5f;
  uint32_t m_Random = 1;
};

class UnitFixture {
 public:
  explicit UnitFixture(int patches = 8) : m_Grid(patches, patches) {
    m_World = std::make_unique<CGameWorld>(nullptr, nullptr, nullptr, true);
    m_Level = std::make_unique<FakeUnitLevel>();
    m_Level->m_Terrain = m_Grid.terrain.get();
    m_Level->SetCommandLayer(&m_Commands);
    m_Level->SetHUD(&m_HUD);
    m_Box.m_FileName = "box.mesh";
    vntest::BuildBoxMesh(m_Box, CBox(C3DVector(-1, -1, 0), C3DVector(1, 1, 2)));
    SetTypeMesh(kBoxMesh, &m_Box);
  }
  // The world goes first by hand: m_World is declared before m_Level and would otherwise outlive
  // the level, command layer and HUD.
  ~UnitFixture() {
    SetTypeMesh(kBoxMesh, nullptr);
    m_World.reset();
  }

  // Builds the path grid over the terrain (after any walls were added).
  void BuildGrid() {
    m_PathGrid = m_Grid.MakeGrid();
    m_PathGrid->InitializeGame(16);
    m_Level->m_Grid = m_PathGrid.get();
  }

  UnitConstants* Crew() {
    UnitConstants* t = NewType("Crew");
    t->MaxTravelSpeed = 4.0f;
    t->Acceleration = 8.0f;
    t->TurnRate = 6.0f;
    t->HeatEnergyArmor = 100.0f;
    // At 110 degrees a crew loses (110 - 100) * 0.01 = 0.1 energy a second.
    t->HeatEnergyDrain = 0.01f;
    t->LowEnergyActionScalar = 0.5f;
    return t;
  }
  UnitConstants* Helicopter() {
    UnitConstants* t = NewType("Helicopter");
    t->IsVehicle = 1;
    t->HoverElevation = 30.0f;
    t->HoverRiseMoveThreshold = 10.0f;
    t->MaxTravelSpeed = 20.0f;
    t->Acceleration = 10.0f;
    t->TurnRate = 3.0f;
    t->HeatEnergyArmor = 400.0f;
    t->HeatEnergyDrain = 0.01f;
    t->WorkEnergyDrain = 0.01f;
    t->WorkEnergyMinLevel = 0.2f;
    t->LowEnergyActionScalar = 0.5f;
    return t;
  }
  // Types and names sit behind unique_ptr, so the returned pointer and Name stay valid when the
  // vectors grow. A short std::string kept directly in the vector would move its characters.
  UnitConstants* NewType(const char* name) {
    auto type = std::make_unique<UnitConstants>();
    *type = UnitConstants{};
    m_Names.push_back(std::make_unique<std::string>(name));
    type->Name = m_Names.back()->data();
    type->MeshFilename = kBoxMesh;
    type->SelectSoundFilename = type->MoveSoundFilename = type->LoadingSoundFilename = -1;
    m_Types.push_back(std::move(type));
    return m_Types.back().get();
  }

  CVNUnit* AddUnit(const UnitConstants* type, const C3DVector& at) {
    auto* unit = new CVNUnit();
    COrientation o;
    o.SetIdentity();
    o.position = at;
    unit->Init(o, type);
    m_World->NotifyNewObject(unit, ++m_LastId);
    return unit;
  }

  // Ticks every unit of the level once.
  void TickUnits(float dt) {
    // A copy of the ids, each looked up again below, so a tick may change the level's list during
    // the loop.
    std::vector<uint32_t> ids = m_Level->GetUnitList();
    for (uint32_t id : ids) {
      if (CVNUnit* unit = CUnitLevel::GetUnit(id)) unit->Tick(dt);
    }
  }

  static constexpr int32_t kBoxMesh = 900001;
  PathGridFixture m_Grid;
  std::unique_ptr<CGameWorld> m_World;
  std::unique_ptr<FakeUnitLevel> m_Level;
  FakeCommandLayer m_Commands;
  FakeHUD m_HUD;
  std::unique_ptr<CGameGrid> m_PathGrid;
  CShadedMesh m_Box;
  std::vector<std::unique_ptr<UnitConstants>> m_Types;
  std::vector<std::unique_ptr<std::string>> m_Names;
  uint32_t m_LastId = 100;
};

}  // namespace vntest
