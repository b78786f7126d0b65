#pragma once
// A small level for the command layer: the game's constants (their unit
// types drawn as boxes, one mesh index per type so that types stay apart),
// a flat 160 m terrain with fire, path grid and game rules, and the command
// layer under test serving it. Helpers put units and structures in with
// chosen ids and aim the level's camera.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "TestSupport.h"
#include "core/math/Camera.h"
#include "framework/world/GameWorld.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "screens/CommandLayer.h"
#include "tests/units/FakeHUD.h"
#include "units/StructureConstDef.h"
#include "units/VNStructure.h"
#include "units/VNUnit.h"

namespace vntest {

class CommandLayerFixture {
 public:
  static constexpr int32_t kFirstMesh = 930000;
  static constexpr uint32_t kTypeCount = 10;
  // Indexes of the game constants' unit types.
  enum { kCrew = 0, kCivilian = 3, kBulldozer = 4, kPumpTruck = 6, kHelicopter = 9 };

  CommandLayerFixture() {
    std::filesystem::create_directories("data");
    std::filesystem::create_directories("data/ui/global");
    for (const char* file : {"data/Game.ini", "data/Fire.ini", "data/ui/global/mousecursor.bin"})
      std::filesystem::copy_file(std::string(VN_BUILD_DIR) + "/" + file, file);
    m_World = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    m_Box.m_FileName = "box";
    BuildBoxMesh(m_Box, CBox(C3DVector(-1, -1, 0), C3DVector(1, 1, 2)));
    VarnholtGameConstants* k = m_World->GetConstants();
    for (uint32_t i = 0; i < GetNumUnitTypes(*k) && i < kTypeCount; ++i) {
      SetTypeMesh(kFirstMesh + int32_t(i), &m_Box);
      Type(i).MeshFilename = kFirstMesh + int32_t(i);
      Type(i).SelectSoundFilename = Type(i).MoveSoundFilename = Type(i).LoadingSoundFilename = -1;
    }
    m_Level = std::make_unique<CVarnholtLevel>();
    m_Level->SetPatchGrid(std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 16.0f, 10u, 10u));
    m_Level->CreateFire();
    m_Level->CreatePathGrid();
    m_Level->CreateGameLogic();
    m_Commands = std::make_unique<CCommandLayer>();
    m_Level->SetCommandLayer(m_Commands.get());
    m_Level->SetHUD(&m_HUD);
    m_KeptCamera = *m_Level->GetCurrentCamera();
    Aim(C3DVector(0, 80, 10), C3DVector(1, 0, 0));
  }
  ~CommandLayerFixture() {
    *m_Level->GetCurrentCamera() = m_KeptCamera;
    m_Commands.reset();
    for (uint32_t i = 0; i < kTypeCount; ++i) SetTypeMesh(kFirstMesh + int32_t(i), nullptr);
    m_Level.reset();
    m_World.reset();
  }

  UnitConstants& Type(uint32_t index) {
    return *const_cast<UnitConstants*>(GetUnitType(*m_World->GetConstants(), index));
  }

  CVNUnit* AddUnit(uint32_t typeIndex, const C3DVector& at, uint32_t id) {
    return AddUnitOfType(Type(typeIndex), at, id);
  }
  CVNUnit* AddUnitOfType(const UnitConstants& type, const C3DVector& at, uint32_t id) {
    auto* unit = new CVNUnit();
    COrientation o;
    o.SetIdentity();
    o.position = at;
    unit->Init(o, &type);
    m_World->NotifyNewObject(unit, id);
    return unit;
  }

  // A structure whose ground box spans the corners (its mesh is the box).
  CVNStructure* AddStructure(const char* name, const C3DVector& min, const C3DVector& max, uint32_t id) {
    auto type = std::make_unique<StructureConstants>();
    *type = StructureConstants{};
    type->Name = const_cast<char*>(name);
    type->MeshFilename = kFirstMesh;
    type->SelectSoundFilename = -1;
    CVNStructure* s = NewStructure();
    COrientation o;
    o.SetIdentity();
    o.position = (min + max) * 0.5f;
    s->InitFromType(o, type.get(), CFootprint(), false);
    m_World->NotifyNewObject(s, id);
    s->m_Bounds = CBox(min, max);
    m_StructureTypes.push_back(std::move(type));
    return s;
  }

  // The level's camera at a point looking along a direction (level, z up).
  void Aim(const C3DVector& at, const C3DVector& forward) {
    CCamera& camera = *m_Level->GetCurrentCamera();
    camera.m_Orientation.SetIdentity();
    camera.m_Orientation.position = at;
    camera.m_Orientation.LookAt(at + forward, true);
  }

  ScopedTempDir m_Dir;
  std::unique_ptr<CVarnholtWorld> m_World;
  std::unique_ptr<CVarnholtLevel> m_Level;
  std::unique_ptr<CCommandLayer> m_Commands;
  FakeHUD m_HUD;
  CShadedMesh m_Box;
  CCamera m_KeptCamera;
  std::vector<std::unique_ptr<StructureConstants>> m_StructureTypes;
};

}  // namespace vntest
