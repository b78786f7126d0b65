// The level's object registry and its tick: physics sub-steps, the cursor
// step during long registry walks, and objects that die.

#include <gtest/gtest.h>

#include <memory>

#include "LevelFixtures.h"
#include "TestSupport.h"
#include "core/spatial/Octree.h"
#include "framework/body/Body.h"
#include "physics/PhysicsWorld.h"

using namespace vntest;

namespace {

// Runs bare test levels, and loaded worlds where the network mode matters, through Tick and checks
// step counts, registry entries, list sizes and log text. The test objects write into Counters
// owned by the test, so ticks and deletions can still be read once an object is gone.
// RegisterObject takes raw pointers and sorts objects by flags: networked ones go into the
// registry, others into the ticked or static list. From then on the level deletes them, at a tick
// after MarkDead, on UnregisterObject or with its own destruction.
struct Counters {
  int ticks = 0;
  int deleted = 0;
};

// The counters are borrowed and the destructor writes to them, so they must outlive the object.
// The flags are set in the constructor because RegisterObject picks the list by them.
class CountingObject : public CGameObject {
 public:
  CountingObject(Counters* counters, uint32_t flags) : m_Counters(counters) { m_Flags = flags; }
  ~CountingObject() override { ++m_Counters->deleted; }
  void Tick(float) override { ++m_Counters->ticks; }

 private:
  Counters* m_Counters;
};

TEST(LevelTick, PhysicsSubStepsFollowTheRateJustBelow62AndAHalf) {
  struct Case {
    float dt;
    uint32_t steps;
  };
  // 0.008 s gives a product just under 0.5: no step, where 62.5 would give one.
  const Case cases[] = {{0.05f, 3}, {0.004f, 0}, {0.008f, 0}, {0.033f, 2}, {0.1f, 6}, {0.0f, 0}, {-0.02f, 0}};
  // The step count is the product of dt and the rate, rounded to nearest: 0.05 gives about 3.1 and
  // so 3 steps, 0.033 about 2.06 and so 2. Zero and negative times give none.
  for (const Case& c : cases) {
    TestLevel level;
    level.m_PhysicsWorld = CreatePhysicsWorld(PhysicsWorldDesc());
    level.Tick(c.dt);
    EXPECT_EQ(level.m_PhysicsWorld->m_StepCount, c.steps) << c.dt;
    // With no steps there is no step length to compare, and the division below would be by zero.
    if (c.steps > 0) {
      // The steps share the whole frame time evenly: 0.05 s in 3 steps is about 0.0167 s each.
      EXPECT_FLOAT_EQ(level.m_PhysicsWorld->m_LastStep, c.dt / float(c.steps)) << c.dt;
    }
  }
  // Without a physics world nothing steps and nothing fails.
  TestLevel level;
  level.Tick(0.05f);
  EXPECT_EQ(level.GetPhysicsWorld(), nullptr);
}

TEST(LevelTick, TheCursorStepsBeforeEvery64thRegistryObject) {
  struct Case {
    int objects;
    uint32_t steps;
  };
  // The expected count is objects / 64 rounded down: 63 gives 0, 64 gives 1, and 200 gives 3.
  const Case cases[] = {{0, 0}, {63, 0}, {64, 1}, {127, 1}, {128, 2}, {200, 3}};
  for (const Case& c : cases) {
    // Declared outside the inner block so that the level's destructor can still count into it and
    // the deletions can be checked afterwards.
    Counters counters;
    {
      TestLevel level;
      for (int i = 0; i < c.objects; ++i) {
        level.RegisterObject(new CountingObject(&counters, ObjectFlags::Networked), ObjectId(100 + i));
      }
      level.Tick(0.033f);
      EXPECT_EQ(level.GetCursorStepCount(), c.steps) << c.objects;
      EXPECT_EQ(counters.ticks, c.objects);
    }
    EXPECT_EQ(counters.deleted, c.objects) << "the level deletes what it still holds";
  }
}

TEST(LevelTick, ADeadObjectIsFoundNoMoreAndGoesWithTheNextTick) {
  LogCapture log;
  Counters counters;
  TestLevel level;
  auto* seven = new CountingObject(&counters, ObjectFlags::Networked);
  EXPECT_EQ(level.RegisterObject(seven, 7), 7);
  EXPECT_EQ(seven->GetId(), 7u);
  level.RegisterObject(new CountingObject(&counters, ObjectFlags::Networked), 8);
  EXPECT_EQ(level.FindRegisteredObject(7), seven);

  // Marking dead hides the object from lookups at once but deletes nothing. The pointer stays
  // valid only until the next tick.
  seven->MarkDead();
  EXPECT_EQ(level.FindRegisteredObject(7), nullptr);
  // Reads the map itself, since FindRegisteredObject already answers null for a dead object.
  EXPECT_EQ(level.GetRegistry()->count(7), 1u) << "the entry stays until the tick";
  EXPECT_EQ(counters.deleted, 0);

  level.Tick(0.033f);
  EXPECT_EQ(level.GetRegistry()->count(7), 0u);
  EXPECT_EQ(counters.deleted, 1);
  EXPECT_EQ(counters.ticks, 1) << "only the live object ticked";
  EXPECT_NE(level.FindRegisteredObject(8), nullptr);
  // Outside a host no destroy message is sent.
  EXPECT_FALSE(log.Contains("Destroy Message Sent"));

  // Unknown ids change nothing.
  level.UnregisterObject(12345);
  EXPECT_EQ(level.FindRegisteredObject(12345), nullptr);
}

TEST(LevelTick, AHostAnnouncesTheDestructionOfReplicatedObjects) {
  struct Case {
    uint32_t mode;
    uint32_t flags;
    bool announced;
  };
  const Case cases[] = {
      {kNetworkHost, ObjectFlags::Networked | ObjectFlags::ReplicateDestroy, true},
      {kNetworkHost, ObjectFlags::Networked, false},
      {kNetworkSinglePlayer, ObjectFlags::Networked | ObjectFlags::ReplicateDestroy, false},
  };
  // The message needs both host mode and ReplicateDestroy, so the second and third cases each take
  // one of them away. The object is deleted in all three.
  for (const Case& c : cases) {
    ScopedTempDir dir;
    LevelWorld world;
    world.LoadLevel("", nullptr);
    world.SetNetworkMode(c.mode);
    Counters counters;
    auto* object = new CountingObject(&counters, c.flags);
    world.Level()->RegisterObject(object, 41);
    object->MarkDead();
    // The capture begins after the load and the registration, right before the tick under test.
    LogCapture log;
    world.Level()->Tick(0.033f);
    EXPECT_EQ(log.Contains("GameWorld: Destroy Message Sent for Object ID=41, <Game Object>"), c.announced)
        << c.mode << " " << c.flags;
    EXPECT_EQ(counters.deleted, 1);
    EXPECT_EQ(world.Level()->GetRegistry()->count(41), 0u);
  }
}

// A registry object's tick may bring new objects (a structure that is
// finished sends out its unit) and take others away: many newcomers make the
// registry grow its table mid-walk. The walk still ticks each object that was
// there once, the newcomers from the next tick on, and never one that left.
class SpawningObject : public CGameObject {
 public:
  SpawningObject(CGameLevel* level, Counters* own, Counters* newcomers, ObjectId victim)
      : m_Level(level), m_Own(own), m_Newcomers(newcomers), m_Victim(victim) {
    m_Flags = ObjectFlags::Networked;
  }
  // Only the first tick changes the registry: it adds 400 objects, ids 1000 to 1399, and removes
  // the victim. The flag keeps later ticks from registering the same ids again.
  void Tick(float) override {
    ++m_Own->ticks;
    if (m_Spawned) return;
    m_Spawned = true;
    for (ObjectId id = 1000; id < 1400; ++id)
      m_Level->RegisterObject(new CountingObject(m_Newcomers, ObjectFlags::Networked), id);
    m_Level->UnregisterObject(m_Victim);
  }

 private:
  CGameLevel* m_Level;
  Counters* m_Own;
  Counters* m_Newcomers;
  ObjectId m_Victim;
  bool m_Spawned = false;
};

TEST(LevelTick, ObjectsThatComeAndGoDuringTheWalkDoNotDisturbIt) {
  Counters spawner, others, newcomers, victim;
  {
    TestLevel level;
    for (ObjectId id = 10; id < 60; ++id)
      level.RegisterObject(new CountingObject(&others, ObjectFlags::Networked), id);
    level.RegisterObject(new CountingObject(&victim, ObjectFlags::Networked), 60);
    level.RegisterObject(new SpawningObject(&level, &spawner, &newcomers, 60), 61);

    level.Tick(0.033f);
    EXPECT_EQ(spawner.ticks, 1);
    EXPECT_EQ(others.ticks, 50) << "each object that was there ticks once";
    EXPECT_EQ(newcomers.ticks, 0) << "newcomers wait for the next tick";
    // The victim may be walked before or after the spawner removes it, so either 0 or 1 tick is
    // right. The test does not depend on the registry's order.
    EXPECT_LE(victim.ticks, 1);
    EXPECT_EQ(victim.deleted, 1);
    // Kept so that the second tick can be checked against whichever count the first one gave.
    const int victimTicks = victim.ticks;

    level.Tick(0.033f);
    EXPECT_EQ(spawner.ticks, 2);
    EXPECT_EQ(others.ticks, 100);
    EXPECT_EQ(newcomers.ticks, 400);
    EXPECT_EQ(victim.ticks, victimTicks) << "an object that left is never ticked";
  }
  EXPECT_EQ(newcomers.deleted, 400);
}

TEST(LevelTick, TickedAndStaticListsByTheirFlags) {
  Counters ticked, still;
  {
    TestLevel level;
    auto* mover = new CountingObject(&ticked, ObjectFlags::LevelTicked);
    // An object without the Networked flag gets 0 back instead of the id passed in.
    EXPECT_EQ(level.RegisterObject(mover, 55), 0);
    EXPECT_EQ(level.RegisterObject(new CountingObject(&still, 0), 56), 0);
    EXPECT_EQ(level.GetNumTickedObjects(), 1u);
    EXPECT_EQ(level.GetNumStaticObjects(), 1u);
    EXPECT_EQ(level.FindRegisteredObject(55), nullptr) << "only networked objects are in the registry";

    level.Tick(0.033f);
    level.Tick(0.033f);
    EXPECT_EQ(ticked.ticks, 2);
    EXPECT_EQ(still.ticks, 0) << "a static object never ticks";

    // Objects in the ticked list also stay until the next tick, which deletes them and shortens
    // the list.
    mover->MarkDead();
    level.Tick(0.033f);
    EXPECT_EQ(ticked.deleted, 1);
    EXPECT_EQ(level.GetNumTickedObjects(), 0u);
    EXPECT_EQ(still.deleted, 0);
  }
  EXPECT_EQ(still.deleted, 1) << "deleted with the level";
}

TEST(LevelTick, BoundedObjectsEnterAndLeaveTheOctree) {
  TestLevel level;
  level.GetOctree()->DeleteSkeleton(CBox(C3DVector(-100, -100, -100), C3DVector(100, 100, 100)));
  auto* body = new CBody();
  body->AddFlags(ObjectFlags::Networked);
  // The body gets its box before it is registered, and that box lies inside both the octree's
  // bounds and the query box below.
  body->NotifyHierarchy(CBox(C3DVector(0, 0, 0), C3DVector(1, 1, 1)));
  level.RegisterObject(body, 3);
  // The qualified call reads the flags kept by the bounded base, not the object flags set above
  // through AddFlags.
  EXPECT_NE(body->CBoundedObject::GetFlags() & kBoundedRegistered, 0u);
  BoundedObjectList found;
  level.GetOctree()->QueryBox(CBox(C3DVector(-1, -1, -1), C3DVector(2, 2, 2)), &found, 0, 0);
  EXPECT_EQ(found.size(), 1u);

  level.UnregisterObject(3);
  // Emptied so that the hit from the first query cannot be mistaken for a new one.
  found.clear();
  level.GetOctree()->QueryBox(CBox(C3DVector(-1, -1, -1), C3DVector(2, 2, 2)), &found, 0, 0);
  EXPECT_TRUE(found.empty());
}

TEST(LevelTick, TheWindTriggerReportsTheNormalisedWindStrength) {
  TestLevel level;
  EXPECT_EQ(level.GetLastGameWorldTriggerId(), 1000);
  EXPECT_FLOAT_EQ(level.GetGameWorldTriggerValue(1000), 0.0f);
  auto weather = std::make_unique<FakeWeather>();
  weather->m_Strength = 2.0f;
  // The level takes over the weather in the move below, so this plain pointer is what still
  // reaches its tick count.
  FakeWeather* held = weather.get();
  level.m_LevelWeather = std::move(weather);
  EXPECT_FLOAT_EQ(level.GetGameWorldTriggerValue(1000), 2.0f);
  level.Tick(0.033f);
  EXPECT_EQ(held->m_Ticks, 1);
  // An id below the first game-world trigger reads 0 even while the wind blows.
  EXPECT_FLOAT_EQ(level.GetGameWorldTriggerValue(999), 0.0f);
}

TEST(LevelTick, ALevelThatNeverLoadedReleasesEverything) {
  auto level = std::make_unique<TestLevel>();
  EXPECT_NE(level->GetOctree(), nullptr);
  EXPECT_NE(level->GetLightList(), nullptr);
  EXPECT_EQ(level->GetPatchGrid(), nullptr);
  // Destroys the level inside the test, so that the global octree pointer can be checked
  // afterwards.
  level.reset();
  EXPECT_EQ(g_Octree, nullptr);
}

}  // namespace
