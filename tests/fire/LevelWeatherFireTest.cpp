// A level with a fire and its real weather, headless: the wind mesh (a
// fixture) gives the wind, a queued event turns it and the fire follows it
// downwind, trees darken, patches char and the area scorched grows; a rain
// event puts a grass fire out.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "FireTestFixture.h"
#include "MeshFiles.h"
#include "MeshFixtures.h"
#include "fire/BurnableTerrainDecoration.h"
#include "render/scene/LevelJoints.h"
#include "render/scene/MeshInstance.h"

using namespace firetest;

namespace {

class LevelWeatherFireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The wind mesh: one wave layer along the mesh's forward axis at opacity
    // 0.75 (strength 0.5), and a marker naming one rain system.
    std::filesystem::create_directories("data/objects/wind");
    vntest::WriteEmptyMeshFile(kWindMeshPath);
    vntest::WriteText("rain.psys", "psys");
    CShadedMesh* mesh = LoadWindMesh(kWindMeshPath);
    ASSERT_NE(mesh, nullptr);
    MeshJointRecord wave;
    wave.m_Name = "wave0";
    wave.m_Transform.SetIdentity();
    wave.m_Opacity = 0.75f;
    mesh->m_JointRecords.push_back(wave);
    MeshJointRecord marker;
    marker.m_Name = "NumPrecipTypes";
    marker.m_Text = "NumPrecipTypes = 1\nPrecip0 = rain.psys\n";
    mesh->m_JointRecords.push_back(marker);

    m_World.GameWorld().m_Weather = nullptr;
    m_World.GameWorld().SetLevel(new CGameLevel());
    m_Level = m_World.GameWorld().GetLevel();
    ASSERT_NE(GetWeather(), nullptr);
    ASSERT_EQ(GetWeather()->GetPrecipitationSystems().size(), 1u);
  }

  // Fire and weather steps of a tenth of a second.
  void Run(CFireMatrix& fire, int steps) {
    for (int i = 0; i < steps; ++i) {
      m_Level->Tick(0.1f);
      fire.Tick(0.1f, false);
    }
  }

  // Ground nodes that burnt some fuel, north and south of row 32.
  void CountBurnt(CFireMatrix& fire, int& north, int& south) {
    north = south = 0;
    std::vector<FireNode*> all;
    fire.GetNodesInBox(fire.GetGridBox(), all, false, true, false);
    for (FireNode* n : all) {
      if (!(n->m_RemainingFuel < fire.GetNodeCold(n)->m_InitialFuel)) continue;
      if (n->m_Position.y > 66.0f) ++north;
      if (n->m_Position.y < 62.0f) ++south;
    }
  }

  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  FireWorld m_World;
  CGameLevel* m_Level = nullptr;
};

WeatherEvent WindToward(float x, float y) {
  WeatherEvent e;
  e.ForecastTime = 0.5f;
  e.TransitionTime = 0.0f;
  e.WindOrientation.SetIdentity();
  e.WindOrientation.LookAt(C3DVector(x, y, 0.0f), true);
  return e;
}

}  // namespace

TEST_F(LevelWeatherFireTest, AQueuedEventTurnsTheWindAndTheFireRunsDownwind) {
  m_World.BuildGrassland(128, 128);
  m_World.Terrain().GetGroundTypeTable().assign(4, 1);
  m_World.SetCharMapping(0, {1, 2, 3});
  CFireMatrix& fire = m_World.MakeFire();

  // A tree on grass north of the fire.
  CShadedMesh treeMesh;
  vntest::BuildBoxMesh(treeMesh, CBox(C3DVector(-2, -2, 0), C3DVector(2, 2, 6)));
  COrientation place;
  place.SetIdentity();
  place.position = C3DVector(65, 90, 0);
  // The instance outlives the decoration that points at it.
  CMeshInstance treeInstance;
  treeInstance.Init(&treeMesh, &place, nullptr);
  CTerrainDecoration tree;
  tree.m_Instance = &treeInstance;
  tree.m_FoliageColor = kGrassColour;
  tree.m_Color = 0xFF60A040u;
  tree.m_GroundPosition = place.position;
  tree.m_Terrain = &m_World.Terrain();
  std::unique_ptr<CDecorationGDI> part = CreateBurnableDecoration(&tree);
  m_World.Terrain().ModifyTerrain(part.get(), CBox(C3DVector(63, 88, 0), C3DVector(67, 92, 6)), false, false);
  auto* burnable = dynamic_cast<CBurnableTerrainDecoration*>(part.get());
  ASSERT_NE(burnable, nullptr);

  GetWeather()->AddForecastEvent(WindToward(0, 1), true);
  Run(fire, 10);
  EXPECT_NEAR(GetWeather()->GetWindVector().y, 6.0f, 1e-3f) << "the wind turned north";
  EXPECT_FLOAT_EQ(m_Level->GetGameWorldTriggerValue(kGameWorldTriggerWind), 0.5f);

  fire.IgniteRadius(C3DVector(65, 64, 0), 3.0f, 700.0f, false);
  Run(fire, 80);
  int north = 0, south = 0;
  CountBurnt(fire, north, south);
  EXPECT_GT(north, 2 * south) << "north " << north << ", south " << south;
  EXPECT_GT(burnable->GetBurnLevel(), 0.0f) << "the tree downwind darkened";
  EXPECT_LT(tree.m_Instance->GetColor()[1], 1.0f);
  EXPECT_GT(fire.GetAreaScorched(), 0.0f);
  int charred = 0;
  for (auto& patch : m_World.Terrain().GetPatchList()) charred += patch->GetGroundType() != 0 ? 1 : 0;
  EXPECT_GT(charred, 0);

  m_World.Terrain().RemoveGroundDrawInterface(part.get());
  part.reset();
}

TEST_F(LevelWeatherFireTest, RainPutsAGrassFireOut) {
  int burnt[2] = {0, 0};
  for (const bool raining : {false, true}) {
    m_World.BuildGrassland(128, 128);
    m_World.K().Burn.MaxPrecipCoolingRate = 150.0f;  // as the game's constants have it
    CFireMatrix& fire = m_World.MakeFire();
    fire.IgniteRadius(C3DVector(64, 64, 0), 3.0f, 700.0f, false);
    Run(fire, 20);
    ASSERT_GT(fire.GetActiveCount(), 0u);

    WeatherEvent rain = WindToward(1, 0);
    rain.PrecipType = raining ? 1 : 0;
    rain.PrecipStrength = raining ? 1.0f : 0.0f;
    GetWeather()->AddForecastEvent(rain, true);
    Run(fire, 600);
    EXPECT_EQ(GetWeather()->GetPrecipitationSystems()[0]->emissionScale, raining ? 1.0f : 0.0f);
    int north = 0, south = 0;
    CountBurnt(fire, north, south);
    burnt[raining] = north + south;
    if (raining) {
      EXPECT_FALSE(fire.IsBurningInBox(fire.GetGridBox())) << "the rain put the fire out";
    }
  }
  EXPECT_LT(burnt[1] * 2, burnt[0]) << "dry " << burnt[0] << ", rain " << burnt[1];
}
