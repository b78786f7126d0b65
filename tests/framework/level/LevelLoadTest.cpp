// Loading a level from its settings text: the keys and their defaults, the
// shadow and detail settings, and the world box.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "LevelFixtures.h"
#include "MeshFiles.h"
#include "TestSupport.h"
#include "core/settings/SettingsData.h"
#include "core/spatial/Octree.h"
#include "framework/camera/GenericCam.h"
#include "framework/cutscene/CutScene.h"
#include "framework/session/SessionManager.h"
#include "render/device/D3DRasterizer.h"
#include "render/device/FixedTextureCache.h"
#include "render/device/FogState.h"
#include "render/effects/ImposterSet.h"
#include "render/effects/ShadowColour.h"
#include "render/effects/ShadowSet.h"
#include "render/scene/LightList.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/SceneHost.h"
#include "render/scene/SceneLight.h"
#include "render/scene/VisibilityNetwork.h"
#include "render/terrain/RenderablePatchGrid.h"
#include "tests/support/ShadowCounts.h"

using namespace vntest;

namespace {

// Checks how a level turns its settings text and its environment meshes into a world. Some tests
// run the whole Load; others set the text or push mesh instances by hand and then call a single
// stage, such as ComputeWorldBounds, CreateLights or PlaceStartPositions, which reads what was put
// there. Tables of cases are common, with a new level for each row so that one row's results do
// not reach the next. Some state does outlive a level, namely the cross-reference switch, the
// settings, the shadow intensity and the scene host, so the order of rows and the resets at the
// end of tests matter.
TEST(LevelKeys, LevelTextKeysAndTheirDefaults) {
  ScopedTempDir dir;
  struct Case {
    const char* text;
    const char* folder;
    float multiplier[3];
    bool skyFirst;
    bool xrefs;
  };
  // The folder gets a closing slash unless it already ends in a slash or backslash. Row order
  // counts for xrefs: the first rows rely on the switch being on at the start, and the row that
  // turns it off is followed by one that turns it on again.
  const Case cases[] = {
      {"", "", {1, 1, 1}, false, true},
      {"AuxillaryFolder = data/levels/coast\r\n", "data/levels/coast/", {1, 1, 1}, false, true},
      {"AuxillaryFolder = data/levels/coast\\\r\n", "data/levels/coast\\", {1, 1, 1}, false, true},
      {"AuxillaryFolder = data/levels/coast/\r\nLightMultiplier = 0.5, 0.25, 2\r\n",
       "data/levels/coast/",
       {0.5f, 0.25f, 2},
       false,
       true},
      {"RenderSkydomeFirst = true\r\nLoadXRefs = false\r\n", "", {1, 1, 1}, true, false},
      // LoadTerrainXRefs is read last and wins.
      {"LoadXRefs = false\r\nLoadTerrainXRefs = true\r\n", "", {1, 1, 1}, false, true},
  };
  for (const Case& c : cases) {
    TestLevel level;
    // An empty text is a failed load, though the level still stands.
    EXPECT_EQ(level.Load(c.text, nullptr, false), c.text[0] != '\0') << c.text;
    EXPECT_EQ(level.GetLevelFolder(), c.folder) << c.text;
    for (int i = 0; i < 3; ++i)
      EXPECT_FLOAT_EQ(level.GetLightList()->m_ColorScale[i], c.multiplier[i]) << c.text;
    EXPECT_EQ(level.GetRenderSkyFirst(), c.skyFirst) << c.text;
    EXPECT_EQ(level.GetLoadXRefs(), c.xrefs) << c.text;
    // Without terrain, meshes or lights the level still stands.
    EXPECT_EQ(level.GetPatchGrid(), nullptr);
    EXPECT_EQ(level.GetLightList()->GetNumLights(), 2u) << "default lights";
    ASSERT_NE(level.GetVisibilityNetwork(), nullptr);
    EXPECT_EQ(level.GetVisibilityNetwork()->GetRegions().size(), 1u) << "the world region";
  }
  // The cross-reference switch carries over to a level that does not name it.
  // (One level at a time, as the world keeps them.)
  {
    TestLevel off;
    off.Load("LoadXRefs = false\r\n", nullptr, false);
  }
  {
    TestLevel next;
    next.Load("", nullptr, false);
    EXPECT_FALSE(next.GetLoadXRefs());
  }
  // Besides checking the key, this leaves the carried-over switch on, which is the state the first
  // rows of the table expect if the test runs again in the same process.
  TestLevel on;
  on.Load("LoadXRefs = true\r\n", nullptr, false);
  EXPECT_TRUE(on.GetLoadXRefs());
}

TEST(LevelKeys, PhysicsAndCachePathsFollowTheirKeys) {
  ScopedTempDir dir;
  ScopedDetail detail(1.0f);
  struct Case {
    const char* text;
    bool physics;
    const char* imposterCache;
  };
  // A level without a folder keeps no imposter cache: the working folder is
  // no level's.
  const Case cases[] = {
      {"", true, ""},
      {"EnableTerrainCollisionAndPhysics = false\r\n", false, ""},
      {"AuxillaryFolder = data/levels/coast\r\n", true, "data/levels/coast/CachedImposters.bin"},
  };
  for (const Case& c : cases) {
    TestLevel level;
    level.Load(c.text, nullptr, false);
    EXPECT_EQ(level.GetPhysicsWorld() != nullptr, c.physics) << c.text;
    ASSERT_NE(level.GetImposterSet(), nullptr);
    EXPECT_EQ(level.GetImposterSet()->GetCachePath(), c.imposterCache);
    // None of these rows names ForceHardAlpha, so the value must still be 0 before the level below
    // sets it.
    EXPECT_EQ(detail.Data().m_ForceHardAlpha, 0);
  }
  // The key is written into the shared settings data rather than kept in the level. Here that data
  // belongs to detail, so the change goes away with it.
  TestLevel hard;
  hard.Load("ForceHardAlpha = true\r\n", nullptr, false);
  EXPECT_EQ(detail.Data().m_ForceHardAlpha, 1);
}

TEST(LevelKeys, CutScenesComeInTriples) {
  ScopedTempDir dir;
  {
    LogCapture log;
    LevelWorld world;
    // The two entries show that commas are optional. In "ending 2 1" the mesh name is ending, the
    // trigger id 2, and the final 1 makes the scene skippable.
    world.LoadLevel("CutScenes = {\r\n\tintro, 1, 0\r\n\tending 2 1\r\n}\r\n", nullptr);
    TestLevel& level = *world.Level();
    ASSERT_EQ(level.GetNumCutScenes(), 2u);
    EXPECT_EQ(level.GetCutScenes()[0], (std::pair<std::string, bool>{"intro", false}));
    EXPECT_EQ(level.GetCutScenes()[1], (std::pair<std::string, bool>{"ending", true}));
    EXPECT_TRUE(log.Contains("Adding cut scene \"ending\""));
    // Each triple is a cut scene of its own in the world.
    std::vector<CCutScene*> made;
    // Goes through the ids one by one and keeps the objects that are cut scenes; FindObject may
    // give null for an unused id, which the cast passes on as null.
    for (ObjectId id = 0; id <= static_cast<ObjectId>(world.GetNextNetworkId()) + 1; ++id) {
      if (auto* cutScene = dynamic_cast<CCutScene*>(world.FindObject(id))) made.push_back(cutScene);
    }
    ASSERT_EQ(made.size(), 2u);
    // The checks below don't depend on the order in which the two scenes got their ids: the one
    // with trigger 1 is moved to the front.
    if (made[0]->GetTriggerId() != 1) std::swap(made[0], made[1]);
    EXPECT_EQ(made[0]->GetMeshFileName(), "intro");
    EXPECT_EQ(made[0]->GetTriggerId(), 1);
    EXPECT_EQ(made[1]->GetMeshFileName(), "ending");
    EXPECT_EQ(made[1]->GetTriggerId(), 2);
    EXPECT_TRUE(made[1]->IsSkippable());

    const size_t objects = world.GetObjectCount();
    world.LoadLevel("CutScenes = { intro, 1 }\r\n", nullptr);
    EXPECT_EQ(world.Level()->GetNumCutScenes(), 0u);
    EXPECT_LE(world.GetObjectCount(), objects) << "a trailing incomplete triple makes nothing";
  }

  // A level outside any world still lists its cut scenes, though there is no world to hold objects
  // for them.
  TestLevel alone;
  alone.Load("CutScenes = { intro, 1, 0 }\r\n", nullptr, false);
  EXPECT_EQ(alone.GetNumCutScenes(), 1u);
}

// The last four characters give way to "_triggers.bin". The short names without an extension give
// an empty name, which LoadTriggerFile treats as nothing to load.
TEST(LevelKeys, TriggerFileNamesAndGroundCacheSources) {
  EXPECT_EQ(CGameLevel::GetTriggerFileName("abc"), "");
  EXPECT_EQ(CGameLevel::GetTriggerFileName("abcd"), "");
  EXPECT_EQ(CGameLevel::GetTriggerFileName("a.ini"), "a_triggers.bin");
  EXPECT_EQ(CGameLevel::GetTriggerFileName("data/levels/coast.ini"), "data/levels/coast_triggers.bin");

  // The old entry shows that the list is replaced, not appended to. The result has a fixed order
  // of terrain, ground info and foliage, whatever the order in the text, and a key with an empty
  // value adds no entry.
  std::vector<std::string> sources{"left over"};
  CGameLevel::CollectGroundCacheSources(
      "ProceduralFoliageIni = f.ini\r\nProceduralTerrain = t.mesh\r\nProceduralGroundMap = \"\"\r\n"
      "ProceduralGroundInfo = g.ini\r\n",
      sources);
  EXPECT_EQ(sources, (std::vector<std::string>{"t.mesh", "g.ini", "f.ini"}));
}

TEST(LevelDetail, ShadowCountsWithoutABlockFollowTheLightingDetail) {
  ScopedTempDir dir;
  struct Case {
    float detail;
    std::vector<int32_t> counts;
  };
  // Position n in a row counts the shadows of size 2 to the power n, as the NumShadows keys of the
  // next test show. So full detail gives eight each of sizes 128 and 256, half detail two of size
  // 64, and the lowest none.
  const Case cases[] = {
      {1.0f, {0, 0, 0, 0, 0, 0, 0, 8, 8, 0}},
      {0.5f, {0, 0, 0, 0, 0, 0, 2, 0, 0, 0}},
      {0.0f, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ScopedDetail detail(c.detail);
    TestLevel level;
    level.Load("", nullptr, false);
    ASSERT_NE(level.GetShadowSet(), nullptr);
    EXPECT_EQ(vntest::ShadowCounts(*level.GetShadowSet()), c.counts) << c.detail;
    EXPECT_FLOAT_EQ(level.GetShadowSet()->m_CheckFactor, 40.0f);
  }
}

TEST(LevelDetail, AShadowBlockPicksItsKeysByTheLightingDetail) {
  ScopedTempDir dir;
  // HD, MD and LD keys belong to detail 1, 0.5 and 0, and the keys of the other two levels are
  // ignored. NumShadowsHD_4 = 1 lands at position 2 and NumShadowsHD_512 = 9 at position 9. The
  // factor stands both outside and inside the block to show which one is used.
  const char* text =
      "ShadowCheckFactor = 12\r\n"
      "ShadowSettings = {\r\n\tShadowIntensity = 0.5\r\n\tShadowCheckFactor = 99\r\n"
      "\tNumShadowsHD_4 = 1\r\n\tNumShadowsHD_512 = 9\r\n"
      "\tNumShadowsMD_8 = 2\r\n\tNumShadowsMD_256 = 7\r\n"
      "\tNumShadowsLD_16 = 3\r\n}\r\n";
  struct Case {
    float detail;
    std::vector<int32_t> counts;
  };
  const Case cases[] = {
      {1.0f, {0, 0, 1, 0, 0, 0, 0, 0, 0, 9}},
      {0.5f, {0, 0, 0, 2, 0, 0, 0, 0, 7, 0}},
      {0.0f, {0, 0, 0, 0, 3, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ScopedDetail detail(c.detail);
    // Starts each row from a value other than the block's 0.5, so that the check below proves this
    // load set it.
    SetShadowIntensity(0.75f);
    TestLevel level;
    level.Load(text, nullptr, false);
    EXPECT_EQ(vntest::ShadowCounts(*level.GetShadowSet()), c.counts) << c.detail;
    // The check factor is the first occurrence in the whole level text.
    EXPECT_FLOAT_EQ(level.GetShadowSet()->m_CheckFactor, 12.0f);
    EXPECT_FLOAT_EQ(GetShadowIntensity(), 0.5f);
  }
  // The intensity is process-wide and would otherwise stay at 0.5 for later tests.
  SetShadowIntensity(0.75f);
}

TEST(LevelDetail, TerrainImposterAndTextureCacheSizesFollowTheDetail) {
  ScopedTempDir dir;
  struct Case {
    float detail;
    uint32_t sections, textureSize, nodes, quads, imposterTexture;
    float minDistance;
    float table8, table9;
  };
  // The minimum distance is 70 scaled by 0.33, 0.66 or 1. The last two columns are weights 8 and 9
  // of the texture cache; weight 9 does not rise steadily with the detail, so it can't be worked
  // out from its neighbours.
  const Case cases[] = {
      {0.0f, 40, 128, 20, 32, 128, 70.0f * 0.33f, 50, 0},
      {0.5f, 60, 256, 30, 64, 256, 70.0f * 0.66f, 100, 50},
      {1.0f, 80, 256, 40, 64, 256, 70.0f, 100, 30},
  };
  // A renderer on the null device, for its texture cache.
  CD3DRasterizer renderer;
  CSettingsData mode;
  mode.m_Width = 800;
  mode.m_Height = 600;
  mode.m_BitsPerPixel = 32;
  ASSERT_TRUE(renderer.Init(nullptr, mode, false));
  // One cache serves all rows, so ConfigureTextureCache has to overwrite the weights of the row
  // before.
  const CFixedTextureCache* cache = GetTextureCache();
  ASSERT_NE(cache, nullptr);
  for (const Case& c : cases) {
    ScopedDetail detail(c.detail);
    TestLevel level;
    // The named file does not exist, which is enough here: the grid still carries its section
    // settings without any terrain being loaded. The key also makes the imposter set below count
    // as one with a terrain, so it gets its nodes.
    level.SetText("ProceduralTerrain = nowhere.tga\r\n");
    // CreatePatchGrid hands the grid to the caller instead of storing it in the level, so the test
    // must delete it.
    std::unique_ptr<CRenderablePatchGrid> grid(level.CreatePatchGrid());
    EXPECT_EQ(grid->GetSectionSetting(0), c.sections) << c.detail;
    EXPECT_EQ(grid->GetSectionSetting(1), 0u);
    EXPECT_EQ(grid->GetSectionSetting(2), 512u);
    EXPECT_EQ(grid->GetSectionSetting(3), 289u);
    EXPECT_EQ(grid->GetSectionSetting(4), c.textureSize);
    EXPECT_EQ(grid->GetSectionSetting(5), c.textureSize);

    level.CreateImposterSet();
    const CImposterSet& imposters = *level.GetImposterSet();
    EXPECT_EQ(imposters.GetSectionCountValue(), c.nodes) << c.detail;
    EXPECT_EQ(imposters.GetQuadsPerSection(), c.quads);
    EXPECT_EQ(imposters.GetTextureSize(), c.imposterTexture);
    EXPECT_NEAR(imposters.GetMinDistance(), c.minDistance, 1e-4f);
    EXPECT_FLOAT_EQ(imposters.GetAngleThreshold(), 0.1f);

    level.ConfigureTextureCache();
    EXPECT_EQ(cache->GetMinSlots(), 500u);
    EXPECT_EQ(cache->GetMaxSlots(), 800u);
    EXPECT_FLOAT_EQ(cache->GetWeight(4), 140.0f);
    EXPECT_FLOAT_EQ(cache->GetWeight(8), c.table8) << c.detail;
    EXPECT_FLOAT_EQ(cache->GetWeight(9), c.table9) << c.detail;
  }
  // Without a terrain the imposter set has no nodes by default.
  TestLevel flat;
  flat.CreateImposterSet();
  EXPECT_EQ(flat.GetImposterSet()->GetSectionCountValue(), 0u);
}

TEST(LevelWorldBox, EnvironmentMeshesMarkersAndTheWorldShift) {
  ScopedTempDir dir;
  struct Case {
    const char* name;
    const char* text;
    bool marker;
    CBox expected;
    C3DVector offset;
  };
  // The meshes span 0 to 30 on each axis, and the box gets a margin of 1 on every side, giving -1
  // to 31.
  const CBox grown(C3DVector(-1, -1, -1), C3DVector(31, 31, 31));
  // The joined marker is grown with the meshes: its -5 in y becomes -6 and its 40 in x becomes 41.
  // An exclusive marker is taken exactly, without margin. When forced positive, the offset is the
  // minimum less 1000, -1 - 1000 = -1001, and subtracting it turns 31 into 1032.
  const Case cases[] = {
      {"two meshes", "", false, grown, {}},
      {"marker joins the box", "", true, CBox(C3DVector(-1, -6, -1), C3DVector(41, 31, 31)), {}},
      {"exclusive marker",
       "WorldBoundsExclusive = true\r\n",
       true,
       CBox(C3DVector(5, -5, 0), C3DVector(40, 8, 9)),
       {}},
      {"positive", "ForceWorldPositive = true\r\n", false,
       CBox(C3DVector(1000, 1000, 1000), C3DVector(1032, 1032, 1032)), C3DVector(-1001, -1001, -1001)},
  };
  for (const Case& c : cases) {
    TestMesh a("a.mesh"), b("b.mesh");
    a.Bounds(0, 0, 0, 10, 10, 10);
    b.Bounds(20, 20, 20, 30, 30, 30);
    // The payload is six floats, the minimum corner followed by the maximum corner.
    if (c.marker) a.Joint<float>(kJointWorldBounds, {5, -5, 0, 40, 8, 9});
    TestLevel level;
    level.SetText(c.text);
    CBox box;
    level.ComputeWorldBounds(box, {a.Get(), b.Get()});
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(box.min[i], c.expected.min[i]) << c.name;
      EXPECT_FLOAT_EQ(box.max[i], c.expected.max[i]) << c.name;
      EXPECT_FLOAT_EQ(level.GetWorldOffset()[i], c.offset[i]) << c.name;
    }
    // The shift moves the meshes with the box.
    EXPECT_FLOAT_EQ(b.Get()->GetBounds().max.x, 30.0f - c.offset.x) << c.name;
  }
}

TEST(LevelWorldBox, TheShiftStartsTheWorldAtAThousandAndChildrenFollowTheirJoints) {
  ScopedTempDir dir;
  TestMesh ground("ground.mesh"), hut("hut.mesh");
  // The hut lowers the minimum z to 0; with the 1.0 margin the minimum is
  // (-501, -1, -1), and the offset that minus 1000 on every axis.
  ground.Bounds(-500, 0, 20, 100, 50, 60);
  hut.Bounds(0, 0, 0, 2, 2, 2);
  // This becomes joint 0, the one the hut is attached to; only its position matters here.
  ground.Joint<uint32_t>(7, {}, C3DVector(200, 0, 0));
  ground.Child(hut.Get(), 0);
  ground.Child(hut.Get(), 5);  // no such joint: skipped
  TestLevel level;
  level.SetText("ForceWorldPositive = true\r\n");
  CBox box;
  // Only the ground is passed in, so the hut can reach the box solely through the ground's child
  // list. Its far edge is 200 + 2, plus the margin 203, and the shift of 1501 brings it to 1704.
  level.ComputeWorldBounds(box, {ground.Get()});
  EXPECT_FLOAT_EQ(level.GetWorldOffset().x, -1501.0f);
  EXPECT_FLOAT_EQ(level.GetWorldOffset().y, -1001.0f);
  EXPECT_FLOAT_EQ(level.GetWorldOffset().z, -1001.0f);
  EXPECT_FLOAT_EQ(box.min.x, 1000.0f);
  EXPECT_FLOAT_EQ(box.min.z, 1000.0f);
  // The hut hangs at x 200..202, beyond the ground's 100.
  EXPECT_FLOAT_EQ(box.max.x, 203.0f + 1501.0f);
}

TEST(LevelWorldBox, WithoutMeshesTheBoxIsTheGrownZeroBox) {
  ScopedTempDir dir;
  TestLevel level;
  // With nothing to enclose, the box starts as a point at the origin and the margin makes it -1 to
  // 1. The octree's root has to be given the same box.
  level.Load("", nullptr, false);
  EXPECT_FLOAT_EQ(level.GetWorldBox().min.x, -1.0f);
  EXPECT_FLOAT_EQ(level.GetWorldBox().max.z, 1.0f);
  EXPECT_FLOAT_EQ(level.GetOctree()->GetRoot()->GetBox().max.y, 1.0f);
}

TEST(LevelWorldBox, AShortMarkerIsSkippedWithALogLine) {
  ScopedTempDir dir;
  LogCapture log;
  TestMesh a("a.mesh");
  a.Bounds(0, 0, 0, 10, 10, 10);
  // Three floats are 12 bytes, half of what a marker needs. Although the text asks for the marker
  // alone, the box falls back to the mesh: 10 plus the margin is 11.
  a.Joint<float>(kJointWorldBounds, {5, 5, 5});
  TestLevel level;
  level.SetText("WorldBoundsExclusive = true\r\n");
  CBox box;
  level.ComputeWorldBounds(box, {a.Get()});
  EXPECT_FLOAT_EQ(box.max.x, 11.0f);
  EXPECT_TRUE(log.Contains("World bounds marker of 12 bytes"));
}

TEST(LevelWorldBox, EnvironmentMapSumsAddUpAndShortMarkersAddNothing) {
  ScopedTempDir dir;
  // Declared ahead of the level, so they are destroyed after it: the level's instances refer to
  // these meshes and have to go first.
  TestMesh a("a.mesh"), b("b.mesh"), c("c.mesh");
  a.Joint<uint32_t>(kJointEnvironmentMaps, {1, 2, 3, 0xFFFFFFFFu});
  b.Joint<uint32_t>(kJointEnvironmentMaps, {10, 20, 30, 2});
  // Two words instead of four: the marker is dropped whole, so neither 100 nor 200 shows up in the
  // sums.
  c.Joint<uint32_t>(kJointEnvironmentMaps, {100, 200});
  TestLevel level;
  for (TestMesh* mesh : {&a, &b, &c}) level.m_EnvironmentMeshes.push_back(NewMeshInstance(mesh->Get()));
  uint32_t sums[4];
  // The sums run word by word over the instances: 1 + 10 = 11, 2 + 20 = 22, 3 + 30 = 33. The array
  // isn't initialised here, so the call must set all four itself.
  level.SumEnvironmentMapCounts(sums);
  EXPECT_EQ(sums[0], 11u);
  EXPECT_EQ(sums[1], 22u);
  EXPECT_EQ(sums[2], 33u);
  EXPECT_EQ(sums[3], 1u) << "32-bit wrap-around";
}

TEST(LevelLights, MeshLightsGoToTheListAndOnlyAnEmptyListTakesTheDefaults) {
  ScopedTempDir dir;
  const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  LightJointData point;
  point.m_Kind = kLightPoint;
  LightJointData local = point;
  local.m_Flags = kLightFlagLocal;
  struct Case {
    const char* m_What;
    std::vector<LightJointData> m_Joints;
    // A light flagged local does not count towards the list. A lone local light therefore leaves
    // it empty and the two default lights step in, while one ordinary light is enough to keep them
    // out.
    uint32_t m_Lights;
  } cases[] = {
      {"two mesh lights", {point, point}, 2},
      {"a local light stays with its mesh", {local}, 2},
      {"one mesh light, no defaults", {point, local}, 1},
  };
  for (const Case& c : cases) {
    TestMesh mesh("lamp.mesh");
    for (const LightJointData& d : c.m_Joints)
      mesh.Get()->AddJoint(rotation, C3DVector(), kJointLightSource, sizeof(d), &d, false, -1);
    TestLevel level;
    // The instance has to be in the list before CreateLights, which finds the light joints by
    // going through the environment meshes.
    level.m_EnvironmentMeshes.push_back(NewMeshInstance(mesh.Get()));
    level.CreateLights();
    EXPECT_EQ(level.GetLightList()->GetNumLights(), c.m_Lights) << c.m_What;
  }
}

// Records the folder each new root instance is handed for its lightmaps.
class FolderRecorder : public CMeshLightmapProvider {
 public:
  bool LoadLightmapData(CMeshInstance*, const char* folder) override {
    // The folder is copied at once, so the record does not depend on how long the caller keeps the
    // string; a null folder is noted as "(none)".
    folders.emplace_back(folder != nullptr ? folder : "(none)");
    return false;
  }
  void ReleaseInstance(CMeshInstance*) override {}
  std::vector<std::string> folders;
};

// The level's own meshes look for their lightmaps beside their mesh files;
// the first instance made after them is handed the level's folder, and only
// that one. A level without a folder hands none on.
TEST(LevelLightmaps, TheInstanceMadeAfterTheLevelsMeshesLooksInTheLevelsFolder) {
  ScopedTempDir dir;
  // The world's resource table loads the level's meshes.
  LevelWorld world;
  TestMesh site("site.mesh");
  const struct {
    const char* text;
    const char* next;
  } cases[] = {
      {"AuxillaryFolder = levels/lvl\r\nNumTerrainMeshes = 1\r\nTerrainMesh0 = site.mesh\r\n", "levels/lvl/"},
      {"NumTerrainMeshes = 1\r\nTerrainMesh0 = site.mesh\r\n", "(none)"},
  };
  // Static so that the lambda below can name it without capturing anything.
  static FolderRecorder recorder;
  const SceneHost kept = GetSceneHost();
  for (const auto& c : cases) {
    recorder.folders.clear();
    {
      TestLevel level;
      // A copy of the current host with only the lightmap provider replaced, leaving its other
      // entries as they were.
      SceneHost host = kept;
      host.lightmaps = []() -> CMeshLightmapProvider* { return &recorder; };
      InstallSceneHost(host);
      level.Load(c.text, nullptr, false);
      ASSERT_EQ(level.m_EnvironmentMeshes.size(), 1u) << c.text;
      ASSERT_EQ(recorder.folders, std::vector<std::string>{"(none)"}) << c.text;
      // Both are made after the load. The first should take the level's folder and use it up, and
      // the second shows that nothing is left over. The inner block ends their lives and the
      // level's while the recorder is still installed.
      CMeshInstance next, after;
      next.Init(site.Get(), nullptr, nullptr);
      after.Init(site.Get(), nullptr, nullptr);
      EXPECT_EQ(recorder.folders, (std::vector<std::string>{"(none)", c.next, "(none)"})) << c.text;
    }
    InstallSceneHost(kept);
  }
  // Drops any folder still waiting, so the next instance made by another test isn't handed one.
  SetPendingLightmapFolder(nullptr);
}

TEST(LevelLoadFatal, AMissingEnvironmentMeshEndsTheProgramWithAFailureStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in a child process, since the load ends the program; the temporary folder and
  // the level are therefore made inside it.
  EXPECT_EXIT(
      {
        ScopedTempDir dir;
        TestLevel level;
        level.Load("NumTerrainMeshes = 1\r\nTerrainMesh0 = nowhere.mesh\r\n", nullptr, false);
      },
      testing::ExitedWithCode(1), "Environment not found - nowhere.mesh");
}

}  // namespace

namespace {

TEST(LevelTriggers, TheTriggerFileBesideTheScenarioIsCheckedAgainstItsBytes) {
  ScopedTempDir dir;
  struct Case {
    const char* scenario;                 // written unless it names a missing file
    std::vector<unsigned char> triggers;  // empty: no file
    const char* logged;                   // null: nothing
  };
  // The file opens with a four-byte record count, lowest byte first. Two bytes can't hold it; 9,
  // 0, 0, 0 promises nine records, but the two bytes after it don't fill even the first; four
  // zeros are a complete file with no records. The name "abc" yields no trigger file name and so
  // no message.
  const Case cases[] = {
      {"none.ini", {}, "Error Loading File: 'none_triggers.bin'"},
      {"short.ini", {1, 0}, "too short for its record count"},
      {"beyond.ini", {9, 0, 0, 0, 1, 2}, "ends inside record 0 of 9"},
      {"empty.ini", {0, 0, 0, 0}, nullptr},
      {"abc", {}, nullptr},
  };
  for (const Case& c : cases) {
    // The scenario itself must exist, or the trigger file is not looked for at all, as the last
    // check of this test shows.
    WriteText(c.scenario, "scenario");
    std::string triggers = CGameLevel::GetTriggerFileName(c.scenario);
    if (!c.triggers.empty()) WriteBytes(triggers, c.triggers);
    LogCapture log;
    TestLevel level;
    level.SetScenarioFile(c.scenario);
    level.LoadTriggerFile();
    if (c.logged != nullptr) {
      EXPECT_TRUE(log.Contains(c.logged)) << c.scenario << ":\n" << log.Text();
    } else {
      EXPECT_TRUE(log.Text().empty()) << c.scenario << ":\n" << log.Text();
    }
  }
  // No scenario file: nothing is looked for.
  LogCapture log;
  TestLevel level;
  level.SetScenarioFile("missing.ini");
  level.LoadTriggerFile();
  EXPECT_TRUE(log.Text().empty());
}

}  // namespace

namespace {

TEST(LevelMarkers, StartPositionsGoToTheirTeamsAndTheFirstOfTeamOneMovesTheCameras) {
  ScopedTempDir dir;
  TestMesh mesh("start.mesh");
  // Each marker holds a team index in four bytes. The last one has only two bytes; read as a
  // number they would mean team 1, so the count of 2 for that team shows it was skipped.
  mesh.Joint<uint32_t>(kJointStartPosition, {1}, C3DVector(5, 6, 7))
      .Joint<uint32_t>(kJointStartPosition, {0}, C3DVector(1, 1, 1))
      .Joint<uint32_t>(kJointStartPosition, {1}, C3DVector(9, 9, 9))
      .Joint<uint32_t>(kJointStartPosition, {5}, C3DVector(2, 2, 2))
      .Joint<uint32_t>(kJointStartPosition, {99}, C3DVector(4, 4, 4))
      .Joint<uint8_t>(kJointStartPosition, {1, 0}, C3DVector(3, 3, 3));
  LevelWorld world;
  world.LoadLevel("AddDefaultObserverCamera = true\r\n", nullptr);
  TestLevel* level = world.Level();
  ASSERT_EQ(level->GetCameraCount(), 1u);
  // The session starts with two teams. The marker for index 5 makes it grow to six, while the one
  // for index 99 must not make it grow further.
  world.GetSessionManager()->m_Teams = {100, 101};
  // Added by hand after the load, so the markers take effect only through the explicit
  // PlaceStartPositions call below.
  level->m_EnvironmentMeshes.push_back(NewMeshInstance(mesh.Get()));

  LogCapture log;
  level->PlaceStartPositions();
  EXPECT_EQ(level->GetNumStartPositions(0), 1u);
  EXPECT_EQ(level->GetNumStartPositions(1), 2u);
  // The teams the markers name are made (up to index 15); a marker naming a
  // higher index is left out.
  EXPECT_EQ(world.GetSessionManager()->GetTeamCount(), 6);
  EXPECT_EQ(level->GetNumStartPositions(5), 1u);
  EXPECT_EQ(level->GetNumStartPositions(99), 0u) << "a team the session does not have";
  EXPECT_TRUE(log.Contains("Start position marker without its team"));
  const C3DVector& at = level->GetCamera(0)->GetView().m_Orientation.position;
  EXPECT_FLOAT_EQ(at.x, 5.0f) << "the first start position of team 1, not the second";
  EXPECT_FLOAT_EQ(at.z, 7.0f);
}

}  // namespace

namespace {

// A level that loads without its ground, or from an empty text, answers
// false; a terrain that could not be built is named.
TEST(LevelLoadResult, ALevelWithoutGroundOrTextIsAFailedLoad) {
  vntest::ScopedTempDir dir;
  vntest::WriteText("damaged.tga", "not a picture");
  struct Case {
    const char* name;
    const char* text;
    bool loaded;
    const char* line;
  } cases[] = {
      {"an empty text", "", false, nullptr},
      {"a blank text", "\r\n  \r\n", false, nullptr},
      {"a missing height layer", "ProceduralTerrain = nowhere.tga\r\n", false,
       "CGameLevel: the terrain 'nowhere.tga' could not be built; the level has no ground.\n"},
      {"a damaged height layer", "ProceduralTerrain = damaged.tga\r\n", false,
       "CGameLevel: the terrain 'damaged.tga' could not be built; the level has no ground.\n"},
      {"a level without terrain", "LoadXRefs = false\r\n", true, nullptr},
  };
  for (const Case& c : cases) {
    vntest::LevelWorld world;
    // This first load only puts a level into the world. The row's text is then loaded on that
    // level directly, because the test needs Load's own return value.
    world.LoadLevel("", nullptr);
    ASSERT_NE(world.Level(), nullptr);
    // Begun after the first load, so the checks see only the lines of the row's own load.
    vntest::LogCapture log;
    EXPECT_EQ(world.Level()->Load(c.text, nullptr, false), c.loaded) << c.name;
    if (c.line != nullptr) {
      EXPECT_TRUE(log.Contains(c.line)) << c.name << ": " << log.Text();
    }
    // Rows without an expected line must not report a failed terrain, even those whose load fails
    // for want of text.
    EXPECT_FALSE(log.Contains("could not be built") && c.line == nullptr) << c.name;
  }
}

// The path grid's table of ground types: a type is marked when units may
// not walk on it or may not build on it; only ground open to both is not.
TEST(LevelTerrain, TheGroundTableMarksEveryTypeNotBothWalkableAndBuildable) {
  ScopedTempDir dir;
  WriteEmptyMeshFile("terrain.mesh", "terrain");
  // A set that names neither key is open to both uses, so Meadow gets 0. Road lacks building,
  // Ledge lacks walking and Rock lacks both, and each of them gets the same mark of 1; the table
  // does not tell which use is barred.
  WriteText("g.ini",
            "[General]\nNumSets=4\n"
            "[TextureSet01]\nName=Meadow\n"
            "[TextureSet02]\nName=Road\nIsBuildable=0\n"
            "[TextureSet03]\nName=Ledge\nIsWalkable=0\n"
            "[TextureSet04]\nName=Rock\nIsWalkable=0\nIsBuildable=0\n");
  LevelWorld world;
  world.LoadLevel("ProceduralTerrain = terrain.mesh\r\nProceduralGroundInfo = g.ini\r\n", nullptr);
  CRenderablePatchGrid* grid = world.Level()->GetPatchGrid();
  ASSERT_NE(grid, nullptr);
  ASSERT_EQ(grid->GetGroundTypes().size(), 4u);
  EXPECT_EQ(grid->GetGroundTypeTable(), (std::vector<uint32_t>{0, 1, 1, 1}));
}

}  // namespace
