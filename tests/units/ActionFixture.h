#pragma once
// The unit fixture with a level that answers what the unit actions ask:
// a fire whose temperature is a function of the place, the ambient
// temperature, and records of lost units, explosions and water poured.
// Meshes with named key sequences stand for animated units and structures.

#include <functional>
#include <initializer_list>
#include <utility>

#include "AnimationFixtures.h"
#include "MeshFixtures.h"
#include "UnitFixture.h"
#include "render/scene/MeshInstance.h"
#include "units/StructureConstDef.h"

namespace vntest {

class ActionLevel : public FakeUnitLevel {
 public:
  struct Explosion {
    C3DVector position;
    float radius, ignitionRadius;
    int32_t strikes;
  };
  struct Water {
    C3DVector centre;
    float radius, amount;
    bool canopy;
  };

  float GetFireTemperatureAt(const C3DVector& point) override {
    return m_Heat ? m_Heat(point) : m_Temperature;
  }
  float GetAmbientTemperature() override { return m_Ambient; }
  void OnUnitLost(CVNUnit* unit, bool announce) override { m_Lost.emplace_back(unit->GetId(), announce); }
  void OnExplosion(const C3DVector& position, float radius, float ignitionRadius, int32_t strikes, bool, bool,
                   bool, bool) override {
    m_Explosions.push_back({position, radius, ignitionRadius, strikes});
  }
  void ApplyWaterRadius(const C3DVector& centre, float radius, float amount, bool canopy) override {
    m_Water.push_back({centre, radius, amount, canopy});
  }
  float GetCarrierUnloadDelay() override { return m_UnloadDelay; }
  void GetBoomValues(int32_t& count, float& range, float& radius) override {
    count = 3;
    range = 25.0f;
    radius = 5.0f;
  }

  std::function<float(const C3DVector&)> m_Heat;
  float m_Ambient = 20.0f;
  float m_UnloadDelay = 1.0f;
  std::vector<std::pair<uint32_t, bool>> m_Lost;
  std::vector<Explosion> m_Explosions;
  std::vector<Water> m_Water;
};

class ActionFixture : public UnitFixture {
 public:
  explicit ActionFixture(int patches = 8) : UnitFixture(patches) {
    auto level = std::make_unique<ActionLevel>();
    level->m_Terrain = m_Grid.terrain.get();
    level->m_Temperature = 20.0f;
    m_Level = std::move(level);
    m_Level->SetHUD(&m_HUD);
    BuildGrid();
  }
  ~ActionFixture() {
    // The objects go before the meshes and types they use.
    m_World.reset();
    for (auto& mesh : m_Meshes) SetTypeMesh(mesh.first, nullptr);
  }

  ActionLevel* Level() { return static_cast<ActionLevel*>(m_Level.get()); }

  // A box mesh under a new resource index with sequences (name, seconds).
  int32_t AnimatedMesh(std::initializer_list<std::pair<const char*, float>> sequences) {
    auto mesh = std::make_unique<CShadedMesh>();
    mesh->m_FileName = "animated.mesh";
    vntest::BuildBoxMesh(*mesh, CBox(C3DVector(-1, -1, 0), C3DVector(1, 1, 2)));
    mesh->m_HasSequenceTable = true;
    // Played once, at 30 frames a second.
    for (const auto& s : sequences) vntest::AddSequence(mesh->m_SequenceTable, {s.first, 0, s.second});
    const int32_t index = kBoxMesh + 10 + int32_t(m_Meshes.size());
    SetTypeMesh(index, mesh.get());
    m_Meshes.emplace_back(index, std::move(mesh));
    return index;
  }

  UnitConstants* Truck() {
    UnitConstants* t = NewType("Truck");
    t->IsVehicle = 1;
    t->MaxTravelSpeed = 10.0f;
    t->Acceleration = 10.0f;
    t->TurnRate = 3.0f;
    t->HeatEnergyArmor = 300.0f;
    t->CarryCapacity = 8;
    t->MaxCargoClass = 2;
    t->CargoClass = 3;
    return t;
  }

  // A structure of the named type at the point, operational (no build
  // time) unless one is given, with the spots of the kinds at the offsets.
  CVNStructure* AddStructure(const char* name, const C3DVector& at,
                             std::initializer_list<std::pair<int32_t, C3DVector>> spots,
                             float buildTime = 0.0f, int32_t mesh = kBoxMesh) {
    auto type = std::make_unique<StructureConstants>();
    *type = StructureConstants{};
    m_Names.push_back(std::make_unique<std::string>(name));
    type->Name = m_Names.back()->data();
    type->MeshFilename = mesh;
    type->SelectSoundFilename = -1;
    type->BuildTime = buildTime;
    CVNStructure* s = NewStructure();
    COrientation o;
    o.SetIdentity();
    o.position = at;
    s->InitFromType(o, type.get(), m_NoFootprint, false);
    m_World->NotifyNewObject(s, ++m_LastId);
    s->Place(nullptr, -1);
    for (const auto& spot : spots) {
      COrientation t;
      t.SetIdentity();
      t.position = at + spot.second;
      s->AddSpot(spot.first, t, t);
    }
    m_StructureTypes.push_back(std::move(type));
    return s;
  }

  // Ticks the units until the predicate holds; false when it never did
  // within the seconds.
  bool TickUntil(const std::function<bool()>& done, float seconds, float dt = 0.05f) {
    for (float t = 0.0f; t < seconds; t += dt) {
      if (done()) return true;
      TickUnits(dt);
    }
    return done();
  }

  std::vector<std::pair<int32_t, std::unique_ptr<CShadedMesh>>> m_Meshes;
  std::vector<std::unique_ptr<StructureConstants>> m_StructureTypes;
  CFootprint m_NoFootprint;
};

}  // namespace vntest
