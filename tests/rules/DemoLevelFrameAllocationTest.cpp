// A frame of the demo level allocates no memory once the level runs: the
// world's frame (its drawing on the null device and its tick) reuses the
// storage of earlier frames. Every allocation of this test program is
// counted through the benchmarks' replaced global operator new.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "CountedAllocations.h"
#include "DemoShadowScene.h"
#include "TestSupport.h"
#include "WaveFixtures.h"
#include "core/resources/ResourceTable.h"
#include "core/settings/SettingsData.h"
#include "framework/application/AppShell.h"
#include "platform/audio/null/NullAudio.h"
#include "platform/gfx/Backends.h"
#include "render/device/D3DDevice.h"
#include "render/device/D3DRasterizer.h"
#include "render/effects/ShadowSet.h"
#include "render/scene/AnimSequenceTable.h"
#include "render/scene/MeshInstance.h"
#include "render/scene/RenderContext.h"
#include "render/scene/XFormNode.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"
#include "sound/SoundMan.h"
#include "sound/SoundResources.h"
#include "tests/framework/level/LevelFixtures.h"
#include "tests/framework/level/LevelView.h"
#include "units/MoveToAction.h"
#include "units/UnitAction.h"
#include "units/VNUnit.h"
#if VN_COUNTS_ALLOCATIONS
#include "bench/LevelTickScenario.h"
#endif

namespace {

#if VN_COUNTS_ALLOCATIONS
// Loads the demo level into a world drawing on the null device, looking
// through the observer camera, and hands both to the check; the level is
// closed and the device released after it.
template <class Check>
void WithDemoLevel(const Check& check) {
  vntest::ScopedTempDir dir;
  std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data",
                        std::filesystem::copy_options::recursive);
  vntest::ScopedDetail detail(1.0f);
  SetGfxSystemFactory(&plat::gfx::null::CreateNullGfxSystem);
  {
    auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
    ASSERT_TRUE(vntest::OpenDisplay(*world, 800, 600));
    world->LoadLevel("data/levels/demo/demo.ini", nullptr);
    auto* level = dynamic_cast<CVarnholtLevel*>(world->GetLevel());
    ASSERT_NE(level, nullptr);
    level->SetCameraIndex(0);
    vntest::StandInTheMiddle(*level);
    check(*world, *level);
    world->CloseLevel(true);
  }
  ReleaseDirect3D();
  SetGfxSystemFactory(nullptr);
}
#endif

TEST(DemoLevelFrame, AFrameOfTheRunningLevelAllocatesNothing) {
  if (!VN_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer's allocator is not counted";
#if VN_COUNTS_ALLOCATIONS
  WithDemoLevel([](CVarnholtWorld& world, CVarnholtLevel&) {
    auto frame = [&] { world.RunFrame(MinStep, MinStep, MinStep, MaxStep, FrameBudget); };
    // The first frames grow the lists a frame reuses.
    for (int i = 0; i < 6; ++i) frame();
    ASSERT_GT(world.GetRenderContext()->m_MeshesDrawn, 0u);
    const uint64_t before = g_Allocations.load();
    // Over more frames than a growing list's occasional steps take (a
    // sliding history of frame times once allocated every 64 frames).
    for (int i = 0; i < 80; ++i) frame();
    EXPECT_EQ(g_Allocations.load() - before, 0u);
  });
#endif
}

// Units moving in the sun beside the fire station, near the camera: every
// frame the shadow set lays their shadows down anew (onto the station's
// wall), in the storage of earlier frames.
TEST(DemoLevelFrame, AFrameWithMovingShadowCastersAllocatesNothing) {
  if (!VN_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer's allocator is not counted";
#if VN_COUNTS_ALLOCATIONS
  WithDemoLevel([](CVarnholtWorld& world, CVarnholtLevel& level) {
    ASSERT_NE(level.GetShadowSet(), nullptr);
    const float wallY = vntest::kStationMiddleY;
    vntest::AimAt(level.GetCurrentCamera()->m_Orientation, vntest::kEye, vntest::kFocus);
    std::vector<CVNUnit*> units = {
        vntest::AddUnitAlongTheWall(world, vntest::kPumpTruckType, vntest::kTruckX, wallY),
        vntest::AddUnitAlongTheWall(world, vntest::kBulldozerType, vntest::kStationWestX - 2.0f, wallY - 7.0f)};
    for (CVNUnit* unit : units) ASSERT_NE(unit->GetSceneNode(), nullptr);
    // Each frame every unit steps 0.2 along the wall, back and forth.
    int step = 0;
    auto frame = [&] {
      const float dy = (step++ & 1) != 0 ? -0.2f : 0.2f;
      for (CVNUnit* unit : units) {
        COrientation o = unit->GetSceneNode()->GetLocalTransform();
        o.position.y += dy;
        unit->GetSceneNode()->SetLocalTransform(o);
        unit->UpdateBounds();
      }
      world.RunFrame(MinStep, MinStep, MinStep, MaxStep, FrameBudget);
    };
    // The first frames grow the lists a frame reuses and load the textures
    // that come into view (the lamp's glow fades in over a third of a
    // second).
    for (int i = 0; i < 20; ++i) frame();
    // The shadows are there, and the truck's lies on the wall.
    size_t served = 0, laid = 0;
    for (const auto& record : level.GetShadowSet()->GetRecords()) {
      for (CVNUnit* unit : units) served += record->GetCaster() == unit ? 1 : 0;
      if (record->GetCaster() == units[0]) laid += record->GetLayers().size();
    }
    ASSERT_EQ(served, units.size());
    ASSERT_GT(laid, 0u);
    const uint64_t before = g_Allocations.load();
    for (int i = 0; i < 80; ++i) frame();
    EXPECT_EQ(g_Allocations.load() - before, 0u);
  });
#endif
}

// The world tick of a level in play allocates no memory once running: units
// walk their routes (planning them through regions met for the first time),
// units reach their goals and go idle, and the fire matrix ticks. The level
// is the level-tick benchmark's.
TEST(LevelTick, ARunningWorldTickAllocatesNothing) {
  if (!VN_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer's allocator is not counted";
#if VN_COUNTS_ALLOCATIONS
  vnbench::LevelTickScenario scenario(100);
  // The first ticks plan the routes and grow the storage that later ones reuse.
  for (int i = 0; i < 60; ++i) scenario.Tick();
  std::vector<C3DVector> start;
  for (uint32_t id : scenario.Units()) start.push_back(CUnitLevel::GetUnit(id)->GetPosition());
  // The other half stand idle: they are sent a few steps, to arrive within
  // the counted ticks.
  std::vector<std::pair<CVNUnit*, C3DVector>> walkers;
  for (size_t i = 1; i < scenario.Units().size(); i += 2) {
    CVNUnit* unit = CUnitLevel::GetUnit(scenario.Units()[i]);
    ASSERT_EQ(unit->GetActionKind(), kActionIdle);
    const C3DVector goal = unit->GetPosition() + C3DVector(6, 0, 0);
    unit->SetActionScript(std::make_unique<CMoveToAction>(goal), true);
    walkers.emplace_back(unit, goal);
  }
  // Planning the new routes is the giving of the orders, not their ends.
  scenario.Tick();
  uint64_t allocations = 0;
  for (int i = 0; i < 300; ++i) {
    const uint64_t before = g_Allocations.load();
    scenario.Tick();
    allocations += g_Allocations.load() - before;
  }
  size_t moved = 0;
  for (size_t i = 0; i < start.size(); i += 2) {
    const C3DVector step = CUnitLevel::GetUnit(scenario.Units()[i])->GetPosition() - start[i];
    moved += step.Length() > 5.0f ? 1 : 0;
  }
  EXPECT_GE(moved, 50u);
  size_t arrived = 0;
  for (const auto& [unit, goal] : walkers) {
    arrived += unit->GetActionKind() == kActionIdle && (unit->GetPosition() - goal).Length() < 2.0f ? 1 : 0;
  }
  // A few goals lie in a structure's footprint.
  EXPECT_GE(arrived, walkers.size() * 9 / 10);
  EXPECT_EQ(allocations, 0u);
#endif
}

// Sounds of a fight start and end all the time: a finished sound's entry in
// the manager's table and its parked buffer serve the next play, which
// allocates nothing, and every play still sounds. Two sounds overlap, and a
// third comes while both play (a buffer of its own, once).
TEST(SoundPlays, PlaysAfterTheFirstAllocateNothing) {
  if (!VN_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer's allocator is not counted";
#if VN_COUNTS_ALLOCATIONS
  vntest::ScopedTempDir dir;
  RegisterSoundResources();
  vntest::WriteWave("shot.wav");
  CResourceTable table;
  CSoundMan sounds;
  ASSERT_TRUE(sounds.Init(&table, nullptr, nullptr));
  auto* out = dynamic_cast<plat::audio::NullDevice*>(sounds.GetAudioDevice());
  ASSERT_NE(out, nullptr);
  const SoundId shot = table.Register("shot.wav");
  uint64_t allocations = 0;
  int playing = 0;
  for (int round = 0; round < 40; ++round) {
    const uint64_t before = g_Allocations.load();
    const SoundHandle a = sounds.PlaySound(shot, 0, false, 1.0f, -1);
    const SoundHandle b = sounds.PlaySound(shot, 0, false, 1.0f, -1);
    if (round % 4 == 3) sounds.PlaySound(shot, 0, false, 1.0f, -1);
    for (SoundHandle h : {a, b}) playing += sounds.IsSoundActive(h) ? 1 : 0;
    // The wave lasts a tenth of a second: both end, and the tick parks them.
    out->AdvanceClock(0.5);
    sounds.Tick(0.033f, nullptr, 0.0);
    if (round >= 4) allocations += g_Allocations.load() - before;
  }
  EXPECT_EQ(playing, 80);
  EXPECT_EQ(sounds.GetNumSounds(), 0u);
  EXPECT_EQ(allocations, 0u);
  sounds.StopAllSounds(false);
#endif
}

// A unit changes its animation whenever its work changes: the key sequence
// and the blend into it are the operations of earlier animations used again,
// so a change allocates nothing once the first few have played, and the
// node plays what it was last given, from the start.
TEST(KeySequences, ChangingTheAnimationAllocatesNothing) {
  if (!VN_COUNTS_ALLOCATIONS) GTEST_SKIP() << "the sanitizer's allocator is not counted";
#if VN_COUNTS_ALLOCATIONS
  CAnimSequenceTable table;
  for (const char* name : {"walk", "spray", "idle"}) {
    AnimSequenceRecord record;
    std::snprintf(record.m_Name, sizeof(record.m_Name), "%s", name);
    record.m_FrameCount = 30;
    record.m_FramesPerSecond = 30.0f;
    record.m_Length = 1.0f;
    record.m_InverseLength = 1.0f;
    table.m_Records.push_back(record);
  }
  CXFormNode root;
  CXFormNode arm;
  root.AddChild(&arm);
  uint64_t allocations = 0;
  int right = 0;
  for (int change = 0; change < 60; ++change) {
    const AnimSequenceRecord& next = table.m_Records[size_t(change) % 3];
    const uint64_t before = g_Allocations.load();
    // Every other change blends in over a fifth of a second.
    root.AddKeySequence(&table, &next, 0.0f, change % 2 == 0 ? 0.2f : 0.0f, true, 1.0f);
    const bool plays = root.m_OpStack.GetCurrentSequence() == &next &&
                       arm.m_OpStack.GetCurrentSequence() == &next && root.m_OpStack.GetSequenceTime() == 0.0f;
    for (int tick = 0; tick < 10; ++tick) root.AdvanceOperations(0.033f);
    if (change >= 6) allocations += g_Allocations.load() - before;
    right += plays && root.m_OpStack.GetSequenceTime() > 0.3f ? 1 : 0;
  }
  EXPECT_EQ(right, 60);
  EXPECT_EQ(allocations, 0u);
  root.RemoveChild(&arm);
#endif
}

}  // namespace
