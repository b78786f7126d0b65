// The demo level as the build installs it, loaded through the game's world
// the way a challenge loads its scenario: no error in the log, and the keys
// of its settings text in effect.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "core/spatial/Octree.h"
#include "fire/FireMatrix.h"
#include "fire/FuelMatrix.h"
#include "fire/WeatherEvent.h"
#include "fire/WindController.h"
#include "framework/camera/GenericCam.h"
#include "framework/level/SwoopCam.h"
#include "framework/session/SessionManager.h"
#include "framework/session/Team.h"
#include "render/device/FogState.h"
#include "render/device/Texture.h"
#include "render/device/TextureBitmap.h"
#include "render/effects/ImposterSet.h"
#include "render/effects/ShadowColour.h"
#include "render/effects/ShadowSet.h"
#include "render/effects/particles/ParticleRecords.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/scene/LightList.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "render/terrain/TerrainDecorationReader.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtConstDef.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "tests/framework/level/LevelFixtures.h"
#include "tests/support/ShadowCounts.h"
#include "units/GameGrid.h"
#include "units/SpotExtinguishAction.h"
#include "units/StructureConstDef.h"
#include "units/UnitConstDef.h"
#include "units/VNUnit.h"

using namespace vntest;

namespace {

const char* const kDemoLevel = "data/levels/demo/demo.ini";

// Into the test's folder: the game's constants and the given data folders of
// the build (each with the folders above it).
void CopyDemoData(std::initializer_list<const char*> folders) {
  namespace fs = std::filesystem;
  fs::create_directories("data");
  for (const char* file : {"data/Game.ini", "data/Fire.ini"})
    fs::copy_file(std::string(VN_BUILD_DIR) + "/" + file, file);
  for (const char* folder : folders) {
    fs::create_directories(fs::path(folder).parent_path());
    fs::copy(std::string(VN_BUILD_DIR) + "/" + folder, folder, fs::copy_options::recursive);
  }
}

TEST(DemoLevel, LoadsThroughTheWorldWithoutAnErrorLine) {
  ScopedTempDir dir;
  // The whole level folder (settings, triggers, terrain layers, ground types
  // and their textures, the site and sky meshes, the ground cache) and the
  // objects it names: the plants its ground cache places.
  std::filesystem::create_directories("data/levels");
  std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data/levels/demo", "data/levels/demo",
                        std::filesystem::copy_options::recursive);
  std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data/objects", "data/objects",
                        std::filesystem::copy_options::recursive);
  ScopedDetail detail(1.0f);
  auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);

  for (int load = 0; load < 2; ++load) {
    LogCapture log;
    world->LoadLevel(kDemoLevel, nullptr);
    CGameLevel* level = world->GetLevel();
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->GetScenarioFile(), kDemoLevel);
    EXPECT_EQ(level->GetLevelFolder(), "data/levels/demo/");
    EXPECT_FLOAT_EQ(level->GetLightList()->m_ColorScale[1], 0.95f);
    EXPECT_EQ(vntest::ShadowCounts(*level->GetShadowSet()), (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 4, 8, 4, 0}));
    EXPECT_FLOAT_EQ(GetShadowIntensity(), 0.6f);
    EXPECT_NE(level->GetPhysicsWorld(), nullptr);
    // The scenario's default observer camera, the level's observer camera and
    // its swoop camera, which is current.
    EXPECT_EQ(level->GetCameraCount(), 3u);
    auto* game = dynamic_cast<CVarnholtLevel*>(level);
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->GetSwoopCam(), nullptr);
    EXPECT_FLOAT_EQ(game->GetSwoopCam()->m_TargetTilt, 0.65f);
    EXPECT_NE(game->GetFire(), nullptr);
    ASSERT_NE(game->GetPathGrid(), nullptr);
    EXPECT_GT(game->GetPathGrid()->m_Columns, 0);
    ASSERT_NE(game->GetGameLogic(), nullptr);
    EXPECT_EQ(GetGameLogic(), game->GetGameLogic());
    EXPECT_EQ(game->GetFootprints().size(), GetNumStructureTypes(*world->GetConstants()));
    EXPECT_EQ(world->GetCurrentCamera(), level->GetCurrentCamera());
    // The terrain is built from the height layer over the level's dimensions,
    // the site's buildings, the water tank, the window pane and the granite
    // outcrop stand on it as its terrain meshes, the sky is up.
    ASSERT_NE(level->GetPatchGrid(), nullptr);
    const CBox& ground = level->GetPatchGrid()->GetBounds();
    EXPECT_NEAR(ground.min.x, 0.0f, 0.01f);
    EXPECT_NEAR(ground.max.x, 1024.0f, 0.01f);
    EXPECT_NEAR(ground.max.y, 1024.0f, 0.01f);
    EXPECT_GT(ground.max.z, 100.0f);
    EXPECT_LT(ground.max.z, 150.0f);
    EXPECT_EQ(level->GetEnvironmentMeshes().size(), 5u) << "site, tank, window, rock and pond";
    EXPECT_NE(level->GetSky(), nullptr);
    // The build baked the terrain's lightmaps and wrote its ground cache: the
    // level loads both (lit, from the cache) instead of building them.
    CRenderablePatchGrid* terrain = level->GetPatchGrid();
    EXPECT_TRUE(log.Contains("CRenderablePatchGrid: Serialize - Loading from cached map.")) << load;
    EXPECT_FALSE(log.Contains("CPatchGrid: Update Lighting")) << load;
    EXPECT_EQ(terrain->GetRelightCount(), 0u);
    EXPECT_TRUE(terrain->AreLightmapsLoaded());
    EXPECT_EQ(terrain->GetLightmaps().size(), 4u);
    EXPECT_EQ(terrain->GetLightmapColumns(), 2);
    // The patches keep the ground types the ground map gave them (the
    // ground cache restores them): grass, dry grass, dirt and rock.
    std::map<int32_t, uint32_t> groundTypes;
    for (CRenderablePatchSquare* patch : terrain->GetPatchList()) ++groundTypes[patch->GetGroundType()];
    for (int32_t type : {0, 1, 2, 3}) EXPECT_GT(groundTypes[type], 10u) << "ground type " << type;
    EXPECT_FALSE(log.Contains("has ground type")) << load;
    // The valley floor faces the sun more than the hills' far sides: the
    // patches' light differs, and none is left white.
    uint32_t darkest = 0xFFu, brightest = 0u;
    for (CRenderablePatchSquare* patch : terrain->GetPatchList()) {
      const uint32_t green = (patch->GetVertexLight()[4] >> 8) & 0xFFu;
      darkest = std::min(darkest, green);
      brightest = std::max(brightest, green);
    }
    EXPECT_LT(brightest, 0xFFu);
    EXPECT_GT(brightest, darkest + 20u);
    // The default observer camera looks along the valley (+x) from the first
    // start marker of the players' team, which the single-player world's
    // teams took.
    CGenericCam* observer = level->GetCamera(0);
    ASSERT_NE(observer, nullptr);
    const COrientation& view = observer->GetView().m_Orientation;
    CSessionManager* session = world->GetSessionManager();
    ASSERT_NE(session->GetTeam(1), nullptr);
    ASSERT_EQ(session->GetTeam(1)->GetStartPositionCount(), 1u);
    const float* marker = session->GetTeam(1)->m_StartPositions[0].m_Position;
    EXPECT_NEAR(view.position.x, marker[0], 0.01f);
    EXPECT_NEAR(view.position.y, marker[1], 0.01f);
    EXPECT_NEAR(view.position.z, marker[2], 0.01f);
    EXPECT_GT(view.rows[0].x, 0.99f);
    EXPECT_EQ(world->GetOctree(), level->GetOctree());
    // No run of the demo level is recorded: the rules layer's lookup of the
    // scenario statistics reports the missing file, and only that may.
    std::string text = log.Text();
    const std::string stats = "Error Loading File: 'data/simstats.dat'";
    for (size_t at; (at = text.find(stats)) != std::string::npos;) text.erase(at, stats.size());
    for (const char* bad : {"Error", "error", "not found", "Warning", "Could not"}) {
      EXPECT_EQ(text.find(bad), std::string::npos) << bad << " in:\n" << log.Text();
    }
    world->Tick(0.033f);
    game->GetGameLogic()->Tick(0.033f);
    EXPECT_TRUE(game->GetGameLogic()->HasStarted());
    // Once started the rules layer draws the level and asks the world for a
    // tick.
    world->m_TickRequested = 0;
    CSurfaceLock* lock = nullptr;
    game->GetGameLogic()->Render(world->GetRenderContext(), &lock);
    EXPECT_EQ(world->m_TickRequested, 1);
  }
  world->CloseLevel(true);
  EXPECT_EQ(world->GetLevel(), nullptr);
  SetShadowIntensity(0.75f);
}

// With the game's constants and the generated structure meshes beside the
// level, every structure type takes its footprint from the marker boxes of
// its mesh: cells from the "footprint" boxes, blocked cells from the
// "unwalkable" ones.
TEST(DemoLevel, EveryStructureTypeTakesItsFootprintFromItsMesh) {
  ScopedTempDir dir;
  CopyDemoData({"data/levels/demo", "data/objects/structures"});
  ScopedDetail detail(1.0f);
  auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  world->LoadLevel(kDemoLevel, nullptr);
  auto* game = dynamic_cast<CVarnholtLevel*>(world->GetLevel());
  ASSERT_NE(game, nullptr);
  const std::map<std::string, bool> blocked = {
      {"Command Center", true}, {"Helipad", false}, {"Chinook Base", false}, {"Remote Camp", true}};
  const uint32_t count = GetNumStructureTypes(*world->GetConstants());
  ASSERT_EQ(count, blocked.size());
  ASSERT_EQ(game->GetFootprints().size(), count);
  for (uint32_t i = 0; i < count; ++i) {
    const std::string name = GetStructureType(*world->GetConstants(), i)->Name;
    ASSERT_EQ(blocked.count(name), 1u) << name;
    const CFootprint& footprint = game->GetFootprints()[i];
    size_t unwalkable = 0;
    for (const auto& [key, cell] : footprint.GetCells())
      unwalkable += cell.kind == kFootprintUnwalkable ? 1 : 0;
    EXPECT_GT(footprint.GetCells().size(), 50u) << name;
    EXPECT_EQ(unwalkable > 0, blocked.at(name)) << name;
  }
  world->CloseLevel(true);
  SetShadowIntensity(0.75f);
}

// Every unit type at work keeps its box inside the level's spatial index:
// standing on the lowest ground and on the highest (inside the map's edges),
// aircraft at their hover
// height, and the types that put out the canopy too doing so (their box then
// reaches the crowns around them, far above and below). None is listed at the
// index's root, where a stray is searched by every query and logged.
TEST(DemoLevel, UnitsAtWorkStayInsideTheSpatialIndex) {
  ScopedTempDir dir;
  CopyDemoData({"data/levels/demo", "data/objects"});
  ScopedDetail detail(1.0f);
  auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  world->LoadLevel(kDemoLevel, nullptr);
  auto* game = dynamic_cast<CVarnholtLevel*>(world->GetLevel());
  ASSERT_NE(game, nullptr);
  COctree* octree = game->GetOctree();
  ASSERT_TRUE(octree != nullptr && octree->GetRoot() != nullptr);

  // The lowest and highest ground, on a 4 m lattice, away from the map's
  // edges by more than a working aircraft's box reaches sideways.
  C3DVector lowest(0, 0, FLT_MAX), highest(0, 0, -FLT_MAX), point, normal;
  for (float y = 64.0f; y <= 960.0f; y += 4.0f) {
    for (float x = 64.0f; x <= 960.0f; x += 4.0f) {
      if (!game->GetGround(x, y, point, normal)) continue;
      if (point.z < lowest.z) lowest = point;
      if (point.z > highest.z) highest = point;
    }
  }
  ASSERT_GT(highest.z, lowest.z + 50.0f) << "hills and a valley";

  const VarnholtGameConstants& constants = *world->GetConstants();
  size_t canopy = 0, aircraft = 0;
  LogCapture log;
  for (uint32_t i = 0; i < GetNumUnitTypes(constants); ++i) {
    const UnitConstants* type = GetUnitType(constants, i);
    ASSERT_NE(type, nullptr);
    canopy += type->SpotCanopy != 0 ? 1 : 0;
    aircraft += type->HoverElevation > 0.0f ? 1 : 0;
    for (const C3DVector& at : {lowest, highest}) {
      auto made = std::make_unique<CVNUnit>();
      COrientation o;
      o.SetIdentity();
      o.position = at;
      made->Init(o, type);
      CVNUnit* unit = made.release();  // the world owns it from here
      world->NotifyNewObject(unit, kNoObjectId);
      ASSERT_NE(unit->GetSceneNode(), nullptr) << type->Name;
      if (type->SpotCanopy != 0)
        unit->SetActionScript(std::make_unique<CSpotExtinguishAction>(at, at + C3DVector(8, 0, 0), 5.0f));
      COrientation hover = unit->GetSceneNode()->GetLocalTransform();
      hover.position.z = at.z + type->HoverElevation;
      unit->GetSceneNode()->SetLocalTransform(hover);
      unit->UpdateBounds();
      ASSERT_TRUE(unit->CBoundedObject::GetFlags() & kBoundedRegistered) << type->Name;
      const OctreeEntryList& rootList = octree->GetRoot()->m_Objects;
      EXPECT_EQ(std::count(rootList.begin(), rootList.end(), unit), 0)
          << type->Name << " at height " << hover.position.z;
    }
  }
  EXPECT_GT(canopy, 0u);
  EXPECT_GT(aircraft, 0u);
  EXPECT_FALSE(log.Contains("added to root")) << log.Text();
  world->CloseLevel(true);
  SetShadowIntensity(0.75f);
}

// The two teams the level makes each find their start marker in the site
// mesh: on the ground of the clearing, one on either side.
TEST(DemoLevel, EachOfTwoTeamsFindsItsStartMarker) {
  ScopedTempDir dir;
  CopyDemoData({"data/levels/demo", "data/objects/structures"});
  ScopedDetail detail(1.0f);
  auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  EXPECT_EQ(world->GetSessionManager()->GetTeamCount(), 0);
  world->LoadLevel(kDemoLevel, nullptr);
  ASSERT_EQ(world->GetSessionManager()->GetTeamCount(), 2) << "the level made its teams";
  ASSERT_NE(world->GetLevel(), nullptr);
  const CRenderablePatchGrid* ground = world->GetLevel()->GetPatchGrid();
  ASSERT_NE(ground, nullptr);
  for (int i = 0; i < 2; ++i) {
    CTeam* team = world->GetSessionManager()->GetTeam(i);
    ASSERT_NE(team, nullptr);
    ASSERT_EQ(team->GetStartPositionCount(), 1u) << "team " << i;
    const float* at = team->m_StartPositions[0].m_Position;
    EXPECT_NEAR(at[0], 680.0f, 40.0f) << "team " << i << " stands in the clearing";
    EXPECT_GT(at[2], ground->GetBounds().min.z) << "team " << i;
    EXPECT_LT(at[2], ground->GetBounds().max.z) << "team " << i;
    EXPECT_NE(team->FindFreeStartPosition(0), nullptr);
  }
  const float* first = world->GetSessionManager()->GetTeam(0)->m_StartPositions[0].m_Position;
  const float* second = world->GetSessionManager()->GetTeam(1)->m_StartPositions[0].m_Position;
  EXPECT_GT(std::hypot(second[0] - first[0], second[1] - first[1]), 40.0f) << "apart";
  world->CloseLevel(true);
  SetShadowIntensity(0.75f);
}

// The foliage map and description reach the terrain on every load (built,
// or restored from the ground cache with its placed plants), and the fire's
// fuel matrix over the loaded terrain holds the fuels the map paints: grass
// as a map fuel, brush and trees from the placed plants' geometry (brush on
// the ground layer, trees on the canopy layer), and nothing on bare ground,
// rock or in the clearing.
TEST(DemoLevel, TheFireFindsTheFuelsTheFoliageMapPaints) {
  ScopedTempDir dir;
  // The shipped data with the fuels of data/Fire.ini.
  std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data",
                        std::filesystem::copy_options::recursive);
  ScopedDetail detail(1.0f);
  auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  std::string quads[2];
  for (int load = 0; load < 2; ++load) {
    // The first load builds the terrain and places its plants (the shipped
    // ground cache is put aside); the second restores them from the cache
    // the first wrote. Each computes its fuel map again, from its plants.
    if (load == 0) {
      ASSERT_TRUE(std::filesystem::remove("data/levels/demo/GroundCache.map"));
    }
    ASSERT_TRUE(std::filesystem::remove("data/levels/demo/FuelCoverage.dat"));
    LogCapture log;
    world->LoadLevel(kDemoLevel, nullptr);
    auto* game = dynamic_cast<CVarnholtLevel*>(world->GetLevel());
    ASSERT_NE(game, nullptr);
    CRenderablePatchGrid* terrain = game->GetPatchGrid();
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(game->IsTerrainFromGroundCache(), load == 1);
    EXPECT_TRUE(log.Contains("CFuelMatrix: Calculating Fuel Coverage...")) << load;
    // The shadow imposter gathers the same plants from either terrain.
    const std::string text = log.Text();
    const size_t at = text.find("CShadowImposter: Creating ");
    ASSERT_NE(at, std::string::npos) << load;
    quads[load] = text.substr(at, text.find('\n', at) - at);
    if (load == 1) {
      EXPECT_EQ(quads[1], quads[0]);
    }
    const CTerrainDecorationReader* reader = terrain->GetDecorationReader();
    ASSERT_NE(reader, nullptr);
    ASSERT_EQ(reader->GetNumTypes(), 4u) << load;
    ASSERT_EQ(reader->GetMaps().size(), 1u) << load;
    CTexture* map = reader->GetMaps()[0];
    const uint32_t n = map->GetBitmap()->GetDesc().m_Width;
    ASSERT_EQ(map->GetBitmap()->GetDesc().m_Height, n);
    const CFuelMatrix* fuel = game->GetFire()->GetFuelMatrix();
    ASSERT_NE(fuel, nullptr);

    // The fuel type the map paints at a texel (0 for none).
    auto paintedAt = [&](int32_t i, int32_t j) {
      i = std::clamp<int32_t>(i, 0, int32_t(n) - 1), j = std::clamp<int32_t>(j, 0, int32_t(n) - 1);
      uint32_t texel = 0;
      const float u = (float(i) + 0.5f) / float(n), v = (float(j) + 0.5f) / float(n);
      const CTerrainColorEntry* entry =
          reader->GetType(reader->FindEntry(CColor(map->SamplePixel(texel, u, v))));
      return entry != nullptr ? entry->m_FuelType : 0;
    };
    // Every fourth texel of the map: the fire's two layers at its centre.
    // A texel whose neighbours all paint the same holds exactly that map
    // fuel (plants next door may reach over a border texel).
    std::map<int32_t, uint32_t> painted, found;  // fuel type -> texels
    uint32_t interiorGrass = 0, interiorBare = 0, grassMatches = 0, bareMatches = 0;
    for (int32_t j = 1; j < int32_t(n); j += 4) {
      for (int32_t i = 1; i < int32_t(n); i += 4) {
        const int32_t type = paintedAt(i, j);
        ++painted[type];
        bool interior = true;
        for (int32_t dj = -1; dj <= 1; ++dj)
          for (int32_t di = -1; di <= 1; ++di) interior = interior && paintedAt(i + di, j + dj) == type;
        const float x = (float(i) + 0.5f) / float(n) * 1024.0f, y = (float(j) + 0.5f) / float(n) * 1024.0f;
        const FuelCell ground = fuel->GetCell(x, y, 0), canopy = fuel->GetCell(x, y, 1);
        if (type == 2 && ground.m_FuelType == 2) ++found[2];
        if ((type == 4 || type == 5) && canopy.m_FuelType == type) ++found[type];
        if (!interior) continue;
        if (type == 1) {
          ++interiorGrass;
          grassMatches += ground.m_FuelType == 1 && canopy.m_FuelType == 0;
        } else if (type == 0) {
          ++interiorBare;
          bareMatches += ground.m_FuelType == 0 && canopy.m_FuelType == 0;
        }
      }
    }
    // Grass, brush, young and mature forest and bare ground all appear.
    for (int32_t type : {0, 1, 2, 4, 5}) EXPECT_GT(painted[type], 40u) << "fuel " << type;
    EXPECT_GT(interiorGrass, 40u);
    EXPECT_GT(interiorBare, 40u);
    EXPECT_EQ(grassMatches, interiorGrass) << load;
    EXPECT_EQ(bareMatches, interiorBare) << load;
    // The plants stand where their colours are painted: most brush and
    // forest texels carry the plants' fuel.
    for (int32_t type : {2, 4, 5})
      EXPECT_GT(found[type] * 2, painted[type]) << "fuel " << type << " found " << found[type] << " of "
                                                << painted[type] << " (load " << load << ")";
    // The clearing's middle is bare on the map and in both fuel layers.
    const float cx = 680.0f, cy = 544.0f;
    uint32_t texel = 0;
    EXPECT_LT(reader->FindEntry(CColor(map->SamplePixel(texel, cx / 1024.0f, cy / 1024.0f))), 0);
    EXPECT_EQ(fuel->GetCell(cx, cy, 0).m_FuelType, 0);
    EXPECT_EQ(fuel->GetCell(cx, cy, 1).m_FuelType, 0);
  }
  world->CloseLevel(true);
  SetShadowIntensity(0.75f);
}

// A first start of an installation takes the level's shipped caches as they
// are: the terrain from the ground cache, the fuel map from its cache
// (whose checksum counts the fire's constants of data/Fire.ini and the
// ground cache's bytes), neither computed nor written again.
TEST(DemoLevel, AFirstLoadOfTheInstalledDataTakesItsShippedCaches) {
  ScopedTempDir dir;
  std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data",
                        std::filesystem::copy_options::recursive);
  const char* const kCaches[] = {"data/levels/demo/GroundCache.map", "data/levels/demo/FuelCoverage.dat"};
  std::vector<std::vector<unsigned char>> shipped;
  for (const char* cache : kCaches) shipped.push_back(ReadBytes(cache));
  ScopedDetail detail(1.0f);
  auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  {
    LogCapture log;
    world->LoadLevel(kDemoLevel, nullptr);
    auto* game = dynamic_cast<CVarnholtLevel*>(world->GetLevel());
    ASSERT_NE(game, nullptr);
    EXPECT_TRUE(game->IsTerrainFromGroundCache());
    EXPECT_FALSE(log.Contains("CFuelMatrix: Calculating Fuel Coverage..."));
    EXPECT_FALSE(log.Contains("CFireMatrix: Saving Fuel Coverage!"));
  }
  world->CloseLevel(true);
  for (size_t i = 0; i < shipped.size(); ++i) EXPECT_EQ(ReadBytes(kCaches[i]), shipped[i]) << kCaches[i];
  SetShadowIntensity(0.75f);
}

}  // namespace

// The fire's flame and smoke profiles run the shipped particle definitions:
// while the demo fire burns, they hold live particles.
TEST(DemoLevel, TheFiresParticleSystemsRunTheShippedDefinitions) {
  ScopedTempDir dir;
  std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data",
                        std::filesystem::copy_options::recursive);
  ScopedDetail detail(1.0f);
  auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  world->LoadLevel(kDemoLevel, nullptr);
  auto* game = dynamic_cast<CVarnholtLevel*>(world->GetLevel());
  ASSERT_NE(game, nullptr);
  CFireMatrix* fire = game->GetFire();
  ASSERT_NE(fire, nullptr);
  std::vector<CParticleSystem*> systems;
  for (auto& profile : fire->GetProfiles()) {
    if (profile->m_ParticleSystem) systems.push_back(profile->m_ParticleSystem.get());
  }
  ASSERT_EQ(systems.size(), 2u) << "flames and smoke";
  for (CParticleSystem* system : systems) {
    ASSERT_NE(system->GetDefinition(), nullptr);
    EXPECT_GT(system->GetMaxCount(), 0u);
  }
  // The grass around the demo's start.
  for (float x : {300.0f, 500.0f, 700.0f})
    fire->IgniteRadius(C3DVector(x, 300.0f, 0.0f), 20.0f, -1.0f, false);
  fire->SetSmokeShown(true);
  uint32_t live = 0;
  for (int tick = 0; tick < 300 && live == 0; ++tick) {
    fire->Tick(0.1f, true);
    live = 0;
    for (CParticleSystem* system : systems) live += system->GetLiveCount();
  }
  EXPECT_GT(fire->GetActiveCount(), 0u) << "the fire burns";
  EXPECT_GT(live, 0u);
  // The fire's systems stand at the world's origin and place their particles
  // all over the map: a few more seconds on, particles hundreds of metres
  // from the origin live on, not cut at the edge of a range around it.
  for (int tick = 0; tick < 20; ++tick) fire->Tick(0.1f, true);
  for (CParticleSystem* system : systems) {
    uint32_t living = 0, walked = 0;
    for (int32_t at = system->GetLiveHead(); at != -1 && walked < system->GetLiveCount(); ++walked) {
      const ParticleStateRecord head = LoadBlock<ParticleStateRecord>(system->GetRecord(at));
      living += head.life > 0.01f ? 1 : 0;
      at = head.next;
    }
    EXPECT_GT(living, 10u) << system->GetDefinition()->Name;
  }

  // The editors' reset of the level (a bitmap editor opened in mode 2, then
  // closed): the fire goes out and play freezes, then goes on.
  CGameLevel* asLevel = game;
  asLevel->ResetLevelState(2);
  EXPECT_EQ(fire->GetActiveCount(), 0u);
  if (CGameLogic* logic = game->GetGameLogic()) {
    EXPECT_TRUE(logic->IsHalted());
    asLevel->ResetLevelState(-1);
    EXPECT_FALSE(logic->IsHalted());
  }
  for (float x : {300.0f, 500.0f, 700.0f})
    fire->IgniteRadius(C3DVector(x, 300.0f, 0.0f), 20.0f, -1.0f, false);

  // The wind mesh's first precipitation is the shipped rain, idle until a
  // weather event turns it on.
  CWindController* weather = GetWeather();
  ASSERT_NE(weather, nullptr);
  ASSERT_EQ(weather->GetPrecipitationSystems().size(), 1u);
  CParticleSystem& rain = *weather->GetPrecipitationSystems()[0];
  ASSERT_NE(rain.GetDefinition(), nullptr);
  for (int tick = 0; tick < 10; ++tick) weather->Update(0.1f);
  EXPECT_EQ(rain.GetLiveCount(), 0u) << "no precipitation before the event";
  EXPECT_EQ(weather->GetWindVector().Length(), 0.0f) << "the demo's air stays calm";
  // A rain event: the drops appear and fall.
  WeatherEvent shower;
  shower.ForecastTime = 0.0f;
  shower.TransitionTime = 0.0f;
  shower.PrecipType = 1;
  shower.PrecipStrength = 1.0f;
  weather->AddForecastEvent(shower, true);
  for (int tick = 0; tick < 10; ++tick) weather->Update(0.1f);
  EXPECT_GT(rain.GetLiveCount(), 10u) << "it rains";
  uint32_t falling = 0, drops = 0;
  for (int32_t at = rain.GetLiveHead(); at != -1 && drops < rain.GetLiveCount(); ++drops) {
    const uint8_t* record = rain.GetRecord(at);
    ASSERT_NE(record, nullptr);
    float velocity[3];
    std::memcpy(velocity, record + kParticleVelocityOffset, sizeof(velocity));
    if (velocity[2] < -1.0f) ++falling;
    at = LoadBlock<ParticleStateRecord>(record).next;
  }
  EXPECT_EQ(drops, rain.GetLiveCount());
  EXPECT_EQ(falling, drops) << "every drop falls";
  world->CloseLevel(true);
  SetShadowIntensity(0.75f);
}
