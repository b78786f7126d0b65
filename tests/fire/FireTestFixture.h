#pragma once
// A small world for fire tests: a parameter manager with the basic types, a
// FireConstants value built in code, a flat terrain of 16 m patches whose
// foliage map paints fuel per node column, and a weather whose values the
// test sets, which the fire finds through a headless world.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MeshFixtures.h"
#include "TestSupport.h"
#include "core/params/ParamManager.h"
#include "core/params/VectorParamDef.h"
#include "core/resources/ResourceTable.h"
#include "fire/BurnableTerrainDecoration.h"
#include "fire/FireConstants.h"
#include "fire/FireLevelWeather.h"
#include "fire/FireMatrix.h"
#include "fire/FireSpreadLanes.h"
#include "fire/WindController.h"
#include "framework/level/GameLevel.h"
#include "framework/world/GameWorld.h"
#include "render/device/Texture.h"
#include "render/effects/particles/ParticleSystemParamDef.h"
#include "render/scene/LevelJoints.h"
#include "render/scene/MeshInstance.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationReader.h"

namespace firetest {

// A fire test run once per path of the spread (scalar, AVX-512); a
// path this processor lacks is skipped.
class SpreadPathTest : public ::testing::TestWithParam<FireSpreadPath> {
 protected:
  void SetUp() override {
    if (!FireSpreadPathAvailable(GetParam())) GTEST_SKIP() << "the processor lacks this path";
    SetFireSpreadPath(GetParam());
  }
  void TearDown() override { SetFireSpreadPath(m_Before); }

 private:
  FireSpreadPath m_Before = GetFireSpreadPath();
};

inline std::string SpreadPathName(const ::testing::TestParamInfo<FireSpreadPath>& info) {
  switch (info.param) {
    case FireSpreadPath::Scalar:
      return "Scalar";
    case FireSpreadPath::Avx512:
      return "Avx512";
  }
  return "Unknown";
}

#define VN_FIRE_EVERY_SPREAD_PATH(suite)                                                                \
  INSTANTIATE_TEST_SUITE_P(Paths, suite, ::testing::Values(FireSpreadPath::Scalar, FireSpreadPath::Avx512), \
                           firetest::SpreadPathName)

class ScopedParams {
 public:
  ScopedParams() {
    SetParamManager(&m_Manager);
    m_Manager.RegisterBasicTypes();
    RegisterParticleTypes(&m_Manager);
  }
  ~ScopedParams() { SetParamManager(nullptr); }
  CParamManager& Manager() { return m_Manager; }

 private:
  CParamManager m_Manager;
};

// A weather whose wind, temperature and precipitation the test sets.
class FakeWindController : public CWindController {
 public:
  void SetWind(const C3DVector& vector, float strength) {
    m_WindVector = vector;
    m_WindStrength = strength;
  }
  void SetTemperature(float degrees) { m_Current.Temperature = degrees; }
  void SetPrecipitation(int32_t type, float strength) {
    m_Current.PrecipType = type;
    m_Current.PrecipStrength = strength;
  }
};

// A headless world whose current weather is the fake, or, without one, the
// weather of the level the test gives it (which makes a real controller).
class WeatherWorld : public CGameWorld {
 public:
  WeatherWorld() : CGameWorld(nullptr, nullptr, nullptr, true) {}
  CWindController* GetWeather() const override {
    return m_Weather != nullptr ? m_Weather : CGameWorld::GetWeather();
  }
  std::unique_ptr<CLevelWeather> CreateLevelWeather() override {
    return std::make_unique<CFireLevelWeather>();
  }
  // The world owns the level from here on.
  void SetLevel(CGameLevel* level) { m_Level.reset(level); }
  CWindController* m_Weather = nullptr;
};

// Fuel numbers of the fixture's constants.
enum : int32_t { kNoFuel = 0, kGrass = 1, kTree = 2, kBrush = 3 };

// Foliage colours of the fixture (no entry matches kBare).
constexpr uint32_t kGrassColour = 0xFF20C020u;
constexpr uint32_t kTreeColour = 0xFF106010u;
constexpr uint32_t kBare = 0xFF808080u;

// The fuel of a flat terrain: a decoration reader whose foliage map has one
// texel per node column (per 2 m), all of one colour row (kGrassColour paints
// fuel kGrass, kTreeColour kTree). It outlives the grids it builds.
struct FoliageTerrain {
  // A grid of width x height metres (multiples of 16) reading this fuel.
  std::unique_ptr<CRenderablePatchGrid> Build(uint32_t width, uint32_t height,
                                              std::vector<uint32_t> columnColours) {
    auto terrain = std::make_unique<CRenderablePatchGrid>(C3DVector(0, 0, 0), 16.0f, width / 16, height / 16);
    reader = std::make_unique<CTerrainDecorationReader>();
    reader->AddEntry(std::make_unique<CTerrainColorEntry>(CColor(kGrassColour), kGrass));
    reader->AddEntry(std::make_unique<CTerrainColorEntry>(CColor(kTreeColour), kTree));
    uint32_t n = uint32_t(columnColours.size());
    map = std::make_unique<CTexture>();
    map->Create(columnColours.data(), 4, n, 1, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u,
                kTextureClampU | kTextureClampV, "foliage", true);
    reader->AddFoliageMap(map.get());
    terrain->SetDecorationReader(reader.get());
    return terrain;
  }
  std::unique_ptr<CTerrainDecorationReader> reader;
  std::unique_ptr<CTexture> map;
};

// A decoration with a mesh instance of a 4 x 6 x 10 m box standing at the
// position, its fire part in the ground-draw lists of the terrain it stands on.
class Decoration {
 public:
  Decoration(CRenderablePatchGrid* terrain, uint32_t foliage, const C3DVector& at) {
    vntest::BuildBoxMesh(m_Mesh, CBox(C3DVector(-2, -3, 0), C3DVector(2, 3, 10)));
    COrientation place;
    place.SetIdentity();
    place.position = at;
    m_Instance.Init(&m_Mesh, &place, nullptr);
    m_Record.m_Instance = &m_Instance;
    m_Record.m_FoliageColor = foliage;
    m_Record.m_Color = 0xFFC8A064u;  // 200, 160, 100
    m_Record.m_GroundPosition = at;
    m_Record.m_Terrain = terrain;
    m_Part = std::make_unique<CBurnableTerrainDecoration>(&m_Record);
    if (terrain != nullptr)
      terrain->ModifyTerrain(m_Part.get(), CBox(at - C3DVector(2, 3, 0), at + C3DVector(2, 3, 10)), false,
                             false);
  }
  ~Decoration() {
    if (m_Record.m_Terrain != nullptr) m_Record.m_Terrain->RemoveGroundDrawInterface(m_Part.get());
    m_Part.reset();
  }
  CBurnableTerrainDecoration& Part() { return *m_Part; }
  CMeshInstance* Instance() { return m_Record.m_Instance; }
  CShadedMesh& Mesh() { return m_Mesh; }

 private:
  CShadedMesh m_Mesh;
  CMeshInstance m_Instance;
  CTerrainDecoration m_Record;
  std::unique_ptr<CBurnableTerrainDecoration> m_Part;
};

// The char list of a base ground type in constants of the fire type def;
// the lists of lower types are made (empty) as needed.
inline void SetGroundCharMapping(CParamDef* def, FireConstants& k, uint32_t groundType,
                                 const std::vector<int32_t>& types) {
  auto* mappings = static_cast<CVectorParamDef*>(static_cast<CMultiParamDef*>(def)->GetMember(5).m_Type);
  auto* integers = static_cast<CVectorParamDef*>(mappings->GetElementType());
  while (GetNumGroundCharMappings(k) <= groundType)
    mappings->InsertElement(&k.GroundCharMappings, GetNumGroundCharMappings(k));
  uint8_t* list = CVectorParamDef::GetElements(&k.GroundCharMappings) + groundType * sizeof(ParamVectorValue);
  integers->Clear(list);
  for (uint32_t i = 0; i < types.size(); ++i) {
    integers->InsertElement(list, i);
    std::memcpy(CVectorParamDef::GetElements(list) + i * sizeof(int32_t), &types[i], sizeof(int32_t));
  }
}

class FireWorld {
 public:
  FireWorld() {
    m_Def = GetFireConstantsDef();
    m_K = static_cast<FireConstants*>(m_Def->NewParamValue());
    AddFuel("None", [](FuelRecord& f) {
      f.DensityFactor = 0.0f;
      f.UseFoliageGeometry = 0;
    });
    AddFuel("Grass", [](FuelRecord& f) {
      f.DensityFactor = 0.15f;
      f.BurnRateFactor = 1.0f;
      f.ResistanceFactor = 0.3f;
      f.MaxHeatFactor = 0.7f;
      f.UseFoliageGeometry = 0;
      f.FoliageHeight = 0.6f;
      f.RetardantCapacity = 0.5f;
    });
    AddFuel("Tree", [](FuelRecord& f) {
      f.DensityFactor = 0.8f;
      f.BurnRateFactor = 0.3f;
      f.ResistanceFactor = 0.5f;
      f.MaxHeatFactor = 1.0f;
      f.CanopyFactor = 0.5f;
      f.UseFoliageGeometry = 0;
      f.FoliageHeight = 12.0f;
      f.FalloutFactor = 0.5f;
    });
    AddFuel("Brush", [](FuelRecord& f) {
      f.DensityFactor = 0.4f;
      f.UseFoliageGeometry = 1;
    });
    m_K->Burn.MaxBurnRate = 50.0f;
    m_GameWorld.m_Weather = &m_Weather;
  }

  ~FireWorld() {
    m_Fire.reset();
    m_Terrain.reset();
    // Particle systems read as resources were read with the fixture's types;
    // they are released through them before the fixture's manager goes.
    if (CResourceTable* table = m_GameWorld.GetResourceTable()) table->Clear();
    m_Def->ReleaseParamValue(reinterpret_cast<void**>(&m_K));
  }

  template <typename Edit>
  void AddFuel(const char* name, Edit edit) {
    auto* fuels = static_cast<CVectorParamDef*>(static_cast<CMultiParamDef*>(m_Def)->GetMember(0).m_Type);
    uint32_t index = GetNumFuels(*m_K);
    fuels->InsertElement(&m_K->Fuels, index);
    auto* fuel = const_cast<FuelRecord*>(GetFuelRecord(*m_K, int32_t(index)));
    FuelRecord copy;
    std::memcpy(&copy, fuel, sizeof(copy));
    edit(copy);
    std::memcpy(fuel, &copy, sizeof(copy));
    CStringParamDefSetName(fuel, name);
  }

  // Appends a particle profile over [lower, upper] with the particle system
  // of file number file (-1 for none); a fire takes the profiles when made.
  void AddParticleProfile(int32_t file, float lower, float upper) {
    auto* profiles = static_cast<CVectorParamDef*>(static_cast<CMultiParamDef*>(m_Def)->GetMember(6).m_Type);
    uint32_t index = GetNumParticleProfiles(*m_K);
    profiles->InsertElement(&m_K->ParticleSystemProfiles, index);
    auto* band = const_cast<ParticleProfileRecord*>(GetParticleProfile(*m_K, index));
    band->ParticleSystemFile = file;
    band->LowerRange = lower;
    band->UpperRange = upper;
  }

  // The char list of a base ground type; the lists of lower types are made
  // (empty) as needed.
  void SetCharMapping(uint32_t groundType, const std::vector<int32_t>& types) {
    SetGroundCharMapping(m_Def, *m_K, groundType, types);
  }

  FuelRecord& Fuel(int32_t type) { return *const_cast<FuelRecord*>(GetFuelRecord(*m_K, type)); }

  // A flat terrain of width x height metres (multiples of 16) whose foliage
  // map has one texel per node column (per 2 m), all of one colour row.
  void BuildTerrain(uint32_t width, uint32_t height, std::vector<uint32_t> columnColours) {
    m_Fire.reset();  // a fire never outlives its terrain
    m_Terrain.reset();
    m_Terrain = m_Foliage.Build(width, height, std::move(columnColours));
  }

  // Like BuildTerrain, with a second foliage map painting the canopy layer
  // per node column (kBare where there is no canopy).
  void BuildLayers(uint32_t width, uint32_t height, std::vector<uint32_t> groundColumns,
                   std::vector<uint32_t> canopyColumns) {
    BuildTerrain(width, height, std::move(groundColumns));
    uint32_t n = uint32_t(canopyColumns.size());
    m_CanopyMap = std::make_unique<CTexture>();
    m_CanopyMap->Create(canopyColumns.data(), 4, n, 1, 0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u,
                        kTextureClampU | kTextureClampV, "canopy", true);
    m_Foliage.reader->AddFoliageMap(m_CanopyMap.get());
  }

  // A terrain covered in grass.
  void BuildGrassland(uint32_t width, uint32_t height) {
    BuildTerrain(width, height, std::vector<uint32_t>(width / 2, kGrassColour));
  }

  // The level folder is the current one unless another is named.
  CFireMatrix& MakeFire(const char* levelFolder = "./") {
    m_Fire.reset();
    m_Fire = std::make_unique<CFireMatrix>(m_Terrain.get(), m_K, levelFolder);
    return *m_Fire;
  }

  // The node of the square whose centre is at (column, row), made on demand.
  FireNode* Node(CFireMatrix& fire, uint32_t column, uint32_t row, int layer = 0) {
    const float res = m_K->Node.NodeResolution;
    C3DVector p((column + 0.5f) * res, (row + 0.5f) * res, 0.0f);
    std::vector<FireNode*> made;
    CBox box(p, p);
    fire.GetNodesInBox(box, made, false, true, true);
    return fire.GetNodeAt(p, layer);
  }

  FireConstants& K() { return *m_K; }
  CParamDef* Def() { return m_Def; }
  FakeWindController& Weather() { return m_Weather; }
  WeatherWorld& GameWorld() { return m_GameWorld; }
  CRenderablePatchGrid& Terrain() { return *m_Terrain; }

 private:
  static void CStringParamDefSetName(FuelRecord* fuel, const char* name);

  // The world first: the fixture's parameter manager takes over from the
  // world's and gives way before the world goes.
  WeatherWorld m_GameWorld;
  ScopedParams m_Params;
  CParamDef* m_Def = nullptr;
  FireConstants* m_K = nullptr;
  FakeWindController m_Weather;
  std::unique_ptr<CRenderablePatchGrid> m_Terrain;
  FoliageTerrain m_Foliage;
  std::unique_ptr<CTexture> m_CanopyMap;
  std::unique_ptr<CFireMatrix> m_Fire;
};

// 128 x 96 m of grass with a belt of trees and a bare strip; with rise above
// 0, on a slope rising northward by rise metres a corner row with a ripple
// along x. False when the terrain took no heights.
inline bool BuildBeltedGrassland(FireWorld& world, float rise) {
  std::vector<uint32_t> ground(64, kGrassColour), canopy(64, kBare);
  for (int i = 20; i < 34; ++i) canopy[size_t(i)] = kTreeColour;
  for (int i = 50; i < 54; ++i) ground[size_t(i)] = kBare;
  world.BuildLayers(128, 96, ground, canopy);
  if (!(rise > 0.0f)) return true;
  std::vector<float> heights;
  for (uint32_t r = 0; r <= 6; ++r) {
    for (uint32_t c = 0; c <= 8; ++c) heights.push_back(float(r) * rise + float(c % 3));
  }
  return world.Terrain().SetCornerHeights(heights);
}

}  // namespace firetest
