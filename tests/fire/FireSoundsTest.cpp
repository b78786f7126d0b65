// The fire's ambience: the nearby burning containers pick one of three
// recordings by their mean intensity, at most nine of the nearest count, and
// volumes move by 0.05 a tick.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "FireTestFixture.h"
#include "WaveFixtures.h"
#include "core/resources/ResourceTable.h"
#include "fire/FireSounds.h"
#include "framework/level/SwoopCam.h"
#include "sound/SoundMan.h"

using namespace firetest;

namespace {

class FireSoundsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories("Data/Sounds/Ambience/Fire");
    for (const char* name : {"fire_trees.wav", "fire_grass.wav", "fire_brush.wav"})
      vntest::WriteWave(std::string("Data/Sounds/Ambience/Fire/") + name);
    m_World.BuildGrassland(512, 512);
    m_Man.Init(GetResourceTable(), nullptr, nullptr);
    m_Camera.m_Zoom = 0.0f;
    // With 2 m nodes, column 128 has its centre at x = 257, about 1 m from this focal point.
    m_Camera.m_FocalPoint = C3DVector(256, 256, 0);
  }
  // One burning node at the node column and row.
  C3DVector Burn(CFireMatrix& fire, uint32_t column, uint32_t row, float intensity) {
    FireNode* node = m_World.Node(fire, column, row);
    // Written straight into the node without igniting it; these tests never tick the fire, so the
    // value stays as set.
    node->m_Intensity = intensity;
    return node->m_Position;
  }
  // Needs an earlier Update with a camera, which starts the sounds; before that the handle is -1.
  float Volume(int which) { return m_Sounds.GetSound(which)->m_Desc.m_Volume; }

  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  FireWorld m_World;
  CSwoopCam m_Camera;
  CSoundMan m_Man;
  FireSounds m_Sounds;
};

}  // namespace

TEST_F(FireSoundsTest, TheMeanIntensityPicksOneSoundAndOnlyThatOneRises) {
  const struct {
    float intensity;
    int chosen;
  } cases[] = {{0.2f, FireSounds::kGrass}, {0.4f, FireSounds::kBrush}, {0.7f, FireSounds::kTrees}};
  for (const auto& c : cases) {
    // Each round has a new fire and a new FireSounds: the volumes begin at 0, so one Update gives
    // exactly one step of 0.05.
    CFireMatrix& fire = m_World.MakeFire();
    FireSounds sounds;
    const C3DVector at = Burn(fire, 128, 128, c.intensity);
    sounds.Update(&m_Camera, &fire, &m_Man);
    for (int i = 0; i < FireSounds::kNumSounds; ++i) {
      ASSERT_NE(sounds.GetSound(i), nullptr);
      EXPECT_FLOAT_EQ(sounds.GetSound(i)->m_Desc.m_Volume, i == c.chosen ? 0.05f : 0.0f) << c.intensity;
      EXPECT_EQ(sounds.GetSound(i)->m_Desc.m_3D.minDistance, 200.0f);
      EXPECT_EQ(sounds.GetSound(i)->m_Desc.m_3D.maxDistance, 800.0f);
      EXPECT_TRUE(sounds.GetSound(i)->m_Desc.m_Loop && sounds.GetSound(i)->m_Desc.m_PersistentLoop);
    }
    EXPECT_EQ(sounds.GetSound(c.chosen)->m_Desc.GetPosition(), at) << "the sound moves to the fire";
  }
}

TEST_F(FireSoundsTest, VolumesStepTowardTheLevelAndFallAwayWithoutFire) {
  CFireMatrix& fire = m_World.MakeFire();
  // The level is 1.5 times the mean intensity. From silence it takes 2.0 / 0.05 = 40 ticks, which
  // leaves five of the 45 to show that the volume holds.
  Burn(fire, 128, 128, 2.0f / 1.5f);  // level 2.0
  float last = 0.0f;
  for (int tick = 0; tick < 45; ++tick) {
    m_Sounds.Update(&m_Camera, &fire, &m_Man);
    EXPECT_LE(Volume(FireSounds::kTrees) - last, 0.05f + 1e-5f);
    last = Volume(FireSounds::kTrees);
  }
  EXPECT_FLOAT_EQ(Volume(FireSounds::kTrees), 2.0f) << "held once within a step of the level";

  fire.ClearAllFire();
  // Burn set the intensity by hand, so it is zeroed by hand too.
  m_World.Node(fire, 128, 128)->m_Intensity = 0.0f;
  for (int tick = 0; tick < 10; ++tick) m_Sounds.Update(&m_Camera, &fire, &m_Man);
  EXPECT_NEAR(Volume(FireSounds::kTrees), 1.5f, 1e-4f);
  // The remaining 1.5 needs 30 ticks; the ten beyond show that the volume stops at 0.
  for (int tick = 0; tick < 40; ++tick) m_Sounds.Update(&m_Camera, &fire, &m_Man);
  EXPECT_EQ(Volume(FireSounds::kTrees), 0.0f);
}

TEST_F(FireSoundsTest, TwelveBurningContainersAreTrimmedToTheNearestNine) {
  CFireMatrix& fire = m_World.MakeFire();
  // Listed column by column: three far ones west, six near, three far east
  // (the far ones about 155 m out, inside the 160 m listening square).
  std::vector<C3DVector> kept;
  // Both far groups lie 155 m from the focal point in x (101 and 411 against 256), so they tie on
  // distance, and the east one is expected to stay.
  for (uint32_t row : {110u, 128u, 146u}) Burn(fire, 50, row, 0.4f);
  for (uint32_t column : {100u, 110u, 120u, 130u, 140u, 150u}) kept.push_back(Burn(fire, column, 128, 0.4f));
  for (uint32_t row : {110u, 128u, 146u}) kept.push_back(Burn(fire, 205, row, 0.4f));
  m_Sounds.Update(&m_Camera, &fire, &m_Man);

  C3DVector centre;
  for (const C3DVector& p : kept) centre = centre + p;
  centre = centre * (1.0f / float(kept.size()));
  // The nine kept average x = 2739 / 9 = 304.3; all twelve would give 253.5, and the west group in
  // place of the east 201. The mean y is 257 in each case, so x decides.
  const C3DVector heard = m_Sounds.GetSound(FireSounds::kBrush)->m_Desc.GetPosition();
  EXPECT_NEAR(heard.x, centre.x, 1e-3f);
  EXPECT_NEAR(heard.y, centre.y, 1e-3f);
}

TEST_F(FireSoundsTest, OnlyASwoopCameraHearsTheFire) {
  CFireMatrix& fire = m_World.MakeFire();
  m_Sounds.Update(nullptr, &fire, &m_Man);
  EXPECT_EQ(m_Sounds.GetHandle(FireSounds::kTrees), -1);
  // The null camera has to be tried first: this call gives the sounds their handles, after which
  // they are no longer -1.
  m_Sounds.Update(&m_Camera, nullptr, &m_Man);
  EXPECT_NE(m_Sounds.GetHandle(FireSounds::kTrees), -1) << "started, silent, before any fire";
  EXPECT_EQ(Volume(FireSounds::kTrees), 0.0f);
}
