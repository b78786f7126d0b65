// The particle modules at work in running systems: the generator's batches
// and envelopes, the initial mass, the forces and drags, the appearance
// modules, the renderers through a recording renderer, and the spawner's
// children and targets.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <cstddef>
#include <cmath>
#include <string>
#include <vector>

#include "ParticleFixture.h"
#include "RecordingRasterizer.h"
#include "TestSupport.h"
#include "platform/rand/Rand.h"
#include "render/effects/particles/ParticleModuleRecords.h"
#include "render/effects/particles/ParticleRecords.h"
#include "render/effects/particles/ParticleModule.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/effects/particles/ParticleSystemManager.h"

namespace {

// Packed with alpha in the top byte, as the tests read it with color >> 24. A birth colour with
// its channels at 255 makes a change by an appearance module show at once.
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// Without data the whole data block is left out, so the module runs on its defaults. Several tests
// below check those defaults. The lines are joined with \r\n and the members go in as given.
std::string Module(const std::string& type, const std::string& data = "") {
  return "{ type = \"" + type + "\"" + (data.empty() ? "" : "\r\ndata = {\r\n" + data + "\r\n}") + " }";
}

// The vector text of the modules.
std::string Modules(const std::vector<std::string>& entries) {
  // NumElements is taken from the list, and the elements are numbered from 0, so two modules give
  // NumElements = 2 with Elem0 and Elem1.
  std::string text = "NumElements = " + std::to_string(entries.size());
  for (size_t i = 0; i < entries.size(); ++i) text += "\r\nElem" + std::to_string(i) + " = " + entries[i];
  return text;
}

// The value stands directly after data =, not in a block as for a module. std::to_string writes
// six decimals, so 0.5 becomes 0.500000.
std::string Constant(float value) {
  return "{ type = \"ConstantFunction\"\r\ndata = " + std::to_string(value) + " }";
}

// A generator that places particles at a point with a fixed velocity.
std::string PointGenerator(int count = 1, const std::string& more = "") {
  // The corners (1,2,3) and (3,4,5) have their centre at (2,3,4), which is where a POINT envelope
  // puts the particle. The velocity box has two equal corners, so its centre is (0,0,1). The text
  // in more lands inside the generator's own data, after the velocity envelope, which is how a
  // Timing gets in.
  return Module("VolumeGenerator",
                "EmitBox = (1,2,3),(3,4,5)\r\nGeometryType = POINT\r\nEmitCount = " + std::to_string(count) +
                    "\r\nVelocityEnvelope = { BoundaryBox = (0,0,1),(0,0,1)\r\nGeometryType = POINT }\r\n" + more);
}

// Returns a copy, so a head read before a tick keeps its old values. Its next member leads to the
// following live particle, and -1 ends the list.
ParticleStateRecord Head(CParticleSystem& system, int32_t index) {
  return LoadBlock<ParticleStateRecord>(system.GetRecord(index));
}

// Records differ in size with the modules of the system, so this needs a system whose modules give
// the records a velocity. For that reason some tests add a force of zero strength.
C3DVector Velocity(CParticleSystem& system, int32_t index) {
  return LoadBlock<C3DVector>(system.GetRecord(index) + kParticleVelocityOffset);
}

// The offset must be one that the system's modules have put into the record. The tests pass the
// kParticle...Offset constants for it.
float Field(CParticleSystem& system, int32_t index, uint32_t offset) {
  return LoadBlock<float>(system.GetRecord(index) + offset);
}

// Systems are made here by writing a definition file and loading it, so the text reader is
// exercised along with the modules. Tests of a force or a look usually leave out the generator and
// place particles with EmitAt, which makes the number of particles and their start exact.
class ParticleModulesTest : public ::testing::Test {
 protected:
  // A system of the modules, created from a file of the name; spawn holds
  // further SpawnSettings members. Distance level of detail is off.
  bool Create(CParticleSystem& system, const std::vector<std::string>& modules, int32_t maxParticles = 30,
              float lifeSpan = 1.0f, const std::string& spawn = "", const char* name = nullptr,
              const std::string& systemName = "fixture") {
    // Each system its own file: the resource table keeps what it read.
    const std::string own = name != nullptr ? name : "fx" + std::to_string(m_Files++) + ".psys";
    // The helper's text is a template that the next two lines patch. They search for LifeSpan and
    // the quoted name "fixture", and a search that finds nothing would make replace throw
    // std::out_of_range.
    std::string text = vntest::ParticleSystemText(maxParticles, lifeSpan, 1.0f, "", Modules(modules));
    // Replacing zero characters inserts: the further members go in just before LifeSpan, so they
    // land among the same settings.
    text.replace(text.find("LifeSpan"), 0, "FullGenerateRatePixelSize = 0\r\n" + spawn + "\r\n");
    // Nine is the length of "fixture" with its two quotes. The system name is separate from the
    // file name, and the spawner into its own system refers to it.
    text.replace(text.find("\"fixture\""), 9, "\"" + systemName + "\"");
    vntest::WriteText(own, text);
    COrientation at;
    return system.CreateByName(own.c_str(), nullptr, at, 1.0f, false);
  }
  // Places one particle directly, past any generator, at scale 1 and in white. The result is the
  // record index that Head, Velocity and Field take; the tests treat a negative one as a failure.
  int32_t EmitAt(CParticleSystem& system, const C3DVector& position, const C3DVector& velocity = C3DVector()) {
    COrientation at;
    at.position = position;
    return system.Emit(at, velocity, 1.0f, nullptr, CColor(kWhite));
  }

  // Gives the names fx0.psys, fx1.psys and so on. It starts at 0 in each test, since the fixture
  // is built anew for it.
  int m_Files = 0;
  // Declared before m_Types, so it is built first and destroyed last: the folder outlives the
  // particle types.
  vntest::ScopedTempDir m_Dir;
  vntest::ParticleTypesScope m_Types;
};

// At 30 per second a tick of 0.033 s owes 0.99 of a particle, and the rest is carried over. With a
// count of 3 the debt runs 0.99, 1.98, 2.97, 3.96: tick 4 emits three and keeps 0.96, and tick 7
// reaches 3.93 and emits the next three. With a count of 1 the first tick falls just short and
// each later one emits one. The seven ticks last 0.231 s, well within the one-second life, so the
// live count is the number emitted.
TEST_F(ParticleModulesTest, GeneratorEmitsWholeBatchesOfItsCountAsTheRateOwesThem) {
  struct Case {
    const char* what;
    std::string generator;
    std::vector<uint32_t> liveAfterTick;  // ticks 1, 2, ...
  } cases[] = {
      {"EmitCount 3 at 30 per second", PointGenerator(3), {0, 0, 0, 3, 3, 3, 6}},
      {"EmitCount 1", PointGenerator(1), {0, 1, 2, 3, 4, 5, 6}},
      {"EmitCount 0", PointGenerator(0), {0, 0, 0, 0, 0, 0, 0}},
      {"EmitCount -1", PointGenerator(-1), {0, 0, 0, 0, 0, 0, 0}},
      {"a timing of constant 0", PointGenerator(1, "Timing = " + Constant(0.0f)), {0, 0, 0, 0, 0, 0, 0}},
      {"a NULL timing", PointGenerator(1), {0, 0, 0, 0, 0, 0, 0}},
  };
  // A new system for each case, so that no emission debt carries over from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CParticleSystem system;
    // 30 particles of a one-second life: 30 per second.
    ASSERT_TRUE(Create(system, {c.generator}, 30, 1.0f));
    // The rate is the maximum number of particles divided by the life span. The expected counts
    // rest on it, so it is checked before the ticks.
    ASSERT_FLOAT_EQ(system.GetEmissionRate(), 30.0f);
    // The label picks out this case, so its text must stay the same here and in the table.
    if (std::string(c.what) == "a NULL timing") {
      // No text reads as NULL (an unknown kind reads as the constant 1); the
      // editor can set it.
      auto* timing = reinterpret_cast<uint8_t*>(system.GetGeneratorParams()) + offsetof(VolumeGeneratorRecord, Timing);
      // The function read from the file is released before its reference is overwritten; after the
      // store nothing here would still point to it.
      m_Types.Params()->Find("Function")->ReleaseValue(timing);
      // Type -1 with a null pointer stands for no function at all. The expected result is the same
      // as with a timing of 0: nothing is emitted.
      StoreBlock(timing, ParamReferenceValue{-1, nullptr});
    }
    // The table starts at tick 1 and the loop at 0, hence the + 1 in the message.
    for (size_t tick = 0; tick < c.liveAfterTick.size(); ++tick) {
      system.Tick(0.033f);
      EXPECT_EQ(system.GetLiveCount(), c.liveAfterTick[tick]) << "tick " << tick + 1;
    }
  }
}

TEST_F(ParticleModulesTest, APointEnvelopeEmitsAtTheBoxCentreWithItsVelocity) {
  CParticleSystem system;
  // A life of 5 s outlasts the 0.66 s of ticks, and 30 particles over 5 s give a rate of 6 per
  // second, enough for several births.
  ASSERT_TRUE(Create(system, {PointGenerator(1)}, 30, 5.0f));
  for (int i = 0; i < 20; ++i) system.Tick(0.033f);
  ASSERT_GT(system.GetLiveCount(), 0u);
  // The particles are born at different ticks, so the list holds several ages.
  for (int32_t index = system.GetLiveHead(); index != -1; index = Head(system, index).next) {
    const C3DVector v = Velocity(system, index);
    EXPECT_EQ(v, C3DVector(0, 0, 1));
    const ParticleStateRecord head = Head(system, index);
    // Born at (2, 3, 4), moved by the velocity since.
    EXPECT_FLOAT_EQ(head.position[0], 2.0f);
    // The velocity has no x or y part, so these two must stay at the birth point, while z can only
    // have grown from 4 by an amount that depends on age.
    EXPECT_FLOAT_EQ(head.position[1], 3.0f);
    EXPECT_GE(head.position[2], 4.0f);
  }
}

// The shapes are sampled in the unit cube from 0 to 1 with its centre at 0.5, which is why the
// checks carry no box. The tolerances allow for rounding in float.
TEST(ParticleEnvelope, EveryShapeSamplesInsideItsVolume) {
  auto inBall = [](const C3DVector& p) { return (p - C3DVector(0.5f, 0.5f, 0.5f)).Length() <= 0.5001f; };
  // A shell has points near the radius 0.5 only, so the test is on the difference from it and not
  // on an upper bound.
  auto onSphere = [](const C3DVector& p) {
    return std::fabs((p - C3DVector(0.5f, 0.5f, 0.5f)).Length() - 0.5f) < 0.01f;
  };
  auto radius = [](const C3DVector& p) { return std::hypot(p.x - 0.5f, p.y - 0.5f); };
  auto inCube = [](const C3DVector& p) {
    return p.x >= 0 && p.x <= 1 && p.y >= 0 && p.y <= 1 && p.z >= 0 && p.z <= 1;
  };
  struct Case {
    int32_t type;
    const char* name;
    // A plain function pointer, so the checks must be lambdas that capture nothing.
    bool (*inside)(const C3DVector&);
  };
  const Case cases[] = {
      {0, "POINT", [](const C3DVector& p) { return p == C3DVector(0.5f, 0.5f, 0.5f); }},
      {1, "BOX", inCube},
      {2, "SPHERE", inBall},
      {3, "PYRAMID",
       [](const C3DVector& p) {
         // The square section shrinks with height: half a side is 0.5 at z = 0, 0.25 at z = 0.5
         // and 0 at the tip, z = 1.
         const float half = 0.5f * (1.0f - p.z) + 0.0001f;
         return p.z >= 0 && p.z <= 1 && std::fabs(p.x - 0.5f) <= half && std::fabs(p.y - 0.5f) <= half;
       }},
      {4, "CONE",
       [](const C3DVector& p) {
         // The same taper as the pyramid, but with a round section: the distance from the axis is
         // bounded, not x and y separately.
         return p.z >= 0 && p.z <= 1 && std::hypot(p.x - 0.5f, p.y - 0.5f) <= 0.5f * (1.0f - p.z) + 0.0001f;
       }},
      {5, "CYLINDER",
       [](const C3DVector& p) { return p.z >= 0 && p.z <= 1 && std::hypot(p.x - 0.5f, p.y - 0.5f) <= 0.5001f; }},
      {6, "CYLINDER_SHELL",
       [](const C3DVector& p) {
         // The points lie on the side wall at any height. One inside an end cap would have a
         // smaller distance from the axis and fail.
         return p.z >= 0 && p.z <= 1 && std::fabs(std::hypot(p.x - 0.5f, p.y - 0.5f) - 0.5f) < 0.001f;
       }},
      {7, "SPHERICAL_SHELL", onSphere},
      {8, "SPHERE_CW", inBall},
      {9, "unknown", [](const C3DVector& p) { return p == C3DVector(); }},
  };
  (void)radius;
  // A fixed seed, so that the random samples repeat from run to run.
  plat::rand::Srand(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool spread = false;
    // The first sample is the reference for the spread. A single later sample that differs is
    // enough to show that the shape is more than one point.
    C3DVector first = RandomPointInGeometry(c.type);
    for (int i = 0; i < 500; ++i) {
      const C3DVector p = RandomPointInGeometry(c.type);
      ASSERT_TRUE(c.inside(p)) << p.x << " " << p.y << " " << p.z;
      spread = spread || !(p == first);
    }
    // Types 1 to 8 must vary. POINT and the unknown type 9 must not: the first stays at the centre
    // and the second at the origin.
    EXPECT_EQ(spread, c.type >= 1 && c.type <= 8) << "the volumes are sampled, not one point";
  }
}

// The clamps work on the inverse, so their order is turned round: the largest mass sets the
// smallest inverse, 0.5, and the smallest mass the largest, 2. The generator's velocity of 1 along
// z then comes out equal to the inverse mass.
TEST_F(ParticleModulesTest, InitialMassFollowsTheSizeWithinItsClampsAndScalesTheVelocity) {
  struct Case {
    float defaultMass;
    float inverse;
  } cases[] = {
      {1.0f, 1.0f},
      {4.0f, 0.5f},   // 0.25, clamped to 1 / MaxMass
      {0.25f, 2.0f},  // 4, clamped to 1 / MinMass
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defaultMass);
    CParticleSystem system;
    // 150 particles over 5 s give 30 per second, so the first particle appears on the second tick
    // and three ticks are enough. The size variance is 0 because the mass can depend on the size.
    ASSERT_TRUE(Create(system, {PointGenerator(1), Module("InitialMass", "DefaultMass = " + std::to_string(c.defaultMass))},
                       150, 5.0f, "ParticleSize = 0.5\r\nSizeVariance = 0"));
    for (int i = 0; i < 3; ++i) system.Tick(0.033f);
    const int32_t index = system.GetLiveHead();
    ASSERT_NE(index, -1);
    EXPECT_FLOAT_EQ(Field(system, index, kParticleInverseMassOffset), c.inverse);
    EXPECT_FLOAT_EQ(Velocity(system, index).z, c.inverse) << "the impulse: velocity x inverse mass";
  }
}

// Each case is one tick on one particle. The planar default takes 4 x 1 s from z: 3 becomes -1. As
// a force it is multiplied by the inverse mass: 4 x 0.5 = 2. Timed at 0.5 over 0.5 s it gives 4 x
// 0.5 x 0.5 = 1. A drag of -50 x 0.033 = -1.65 would turn the velocity round, so it has to stop at
// zero; -1 x 0.5 takes away half.
TEST_F(ParticleModulesTest, ForcesAndDragsChangeTheVelocityAsTheyShould) {
  // Mass 2 either way: inverse mass 0.5 (the derived values as a written file holds them).
  const std::string heavy = Module(
      "InitialMass",
      "LinkMassToSize = false\r\nOneOverMinMass = 0.5\r\nOneOverMaxMass = 0.5\r\nCalculateVelocityAsImpulse = false");
  struct Case {
    const char* what;
    std::vector<std::string> modules;
    C3DVector start;
    float dt;
    C3DVector expected;
  } cases[] = {
      {"planar defaults: 4 m/s each second", {Module("PlanarAcceleration")}, C3DVector(1, 2, 3), 1.0f, C3DVector(1, 2, -1)},
      {"planar as a force at inverse mass 0.5",
       {heavy, Module("PlanarAcceleration", "CalculateAsForce = true")},
       C3DVector(),
       1.0f,
       C3DVector(0, 0, -2)},
      {"planar timed by a constant 0.5",
       {Module("PlanarAcceleration", "TimingFunction = " + Constant(0.5f))},
       C3DVector(),
       0.5f,
       C3DVector(0, 0, -1)},
      {"linear drag -50 at 0.033 stops", {Module("LinearDrag", "DragConstant = -50")}, C3DVector(3, -4, 5), 0.033f,
       C3DVector()},
      {"linear drag -1 at 0.5 halves", {Module("LinearDrag", "DragConstant = -1")}, C3DVector(4, 0, 2), 0.5f,
       C3DVector(2, 0, 1)},
      {"wind drag towards the wind leaves z alone",
       {Module("WindDrag", "DragConstant = -1\r\nVOffset = (1,0,7)")},
       C3DVector(4, 2, 5),
       0.5f,
       // x: 4 + (4 - (1 + 3)) x -0.5; y: 2 + (2 - 0) x -0.5.
       C3DVector(4, 1, 5)},
  };
  // The wind has a z of 100 and the module's offset one of 7, so any leak of them into the
  // vertical velocity would be plain to see. Returning true tells the caller that a wind was
  // given.
  GetParticleWorldHooks().wind = [](C3DVector& out) {
    out = C3DVector(3, 0, 100);
    return true;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CParticleSystem system;
    // There is no generator in these lists, so the particle from EmitAt is the only one, and its
    // life of 100 s keeps it alive through the tick.
    ASSERT_TRUE(Create(system, c.modules, 10, 100.0f));
    const int32_t index = EmitAt(system, C3DVector(), c.start);
    ASSERT_GE(index, 0);
    system.Tick(c.dt);
    const C3DVector v = Velocity(system, index);
    EXPECT_NEAR(v.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(v.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(v.z, c.expected.z, 1e-5f);
  }
  // The hook is shared by the whole process, so it is taken out again before other tests run.
  GetParticleWorldHooks().wind = nullptr;
}

// The pull has a fixed strength whatever the distance: at 3 m from the point the particle still
// gains 1 m/s in one second. The line runs along z, so a particle at (0,3,9) is drawn to (0,0,9)
// and only y changes. In the last case the distance is 0.1, less than the size 0.25, and there is
// no pull, which keeps a particle from being thrown about its target.
TEST_F(ParticleModulesTest, PointAndPoleAttractionStopAtTheParticleSize) {
  // A pole without a direction is a point at its location.
  const std::string point = Module("PointAcceleration", "Location = (0,0,4)\r\nRelativeToEmitter = false");
  // No Location is given, so the expected pull, straight along -x, rests on the default location
  // being level with the particle at z = 4.
  const std::string pole = Module("PoleAcceleration", "RelativeToEmitter = false");
  const std::string line = Module("PoleAcceleration", "Location = (0,0,0)\r\nDirection = (0,0,1)\r\nRelativeToEmitter = false");
  struct Case {
    const char* what;
    std::string module;
    C3DVector at;
    C3DVector expected;
  } cases[] = {
      {"point pulls 1 m/s each second", point, C3DVector(3, 0, 4), C3DVector(-1, 0, 0)},
      {"pole without direction: the same", pole, C3DVector(3, 0, 4), C3DVector(-1, 0, 0)},
      {"pole pulls towards its line", line, C3DVector(0, 3, 9), C3DVector(0, -1, 0)},
      {"inside the particle's size", point, C3DVector(0.1f, 0, 4), C3DVector()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CParticleSystem system;
    ASSERT_TRUE(Create(system, {c.module}, 10, 100.0f, "ParticleSize = 0.25"));
    const int32_t index = EmitAt(system, c.at);
    system.Tick(1.0f);
    const C3DVector v = Velocity(system, index);
    EXPECT_NEAR(v.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(v.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(v.z, c.expected.z, 1e-5f);
  }
}

TEST_F(ParticleModulesTest, AppearanceModulesSetTheirFieldsAtBirthAndEveryTick) {
  {
    SCOPED_TRACE("alpha 1.2 keeps the low eight bits of 306");
    // The single-value module's data is its function.
    CParticleSystem alpha;
    ASSERT_TRUE(Create(alpha, {"{ type = \"AlphaFunction\"\r\ndata = " + Constant(1.2f) + " }"}, 10, 100.0f));
    const int32_t index = EmitAt(alpha, C3DVector());
    // Checked before any tick as well as after one: the module works at birth too, so a new
    // particle does not show its birth alpha for a frame. The sum is 1.2 x 255 = 306, and 306 -
    // 256 = 50.
    EXPECT_EQ(Head(alpha, index).color >> 24, 50u);
    alpha.Tick(0.1f);
    EXPECT_EQ(Head(alpha, index).color >> 24, 50u);
    EXPECT_EQ(Head(alpha, index).color & 0xFFFFFFu, 0xFFFFFFu) << "the colour is left alone";
  }
  {
    SCOPED_TRACE("growth at 100 percent per second, compounded per tick");
    CParticleSystem system;
    // A rate of 1 multiplies the size by 1 + 0.033 on each tick. After 30 ticks that is about
    // 2.65, where growth without compounding would reach 1.99.
    ASSERT_TRUE(Create(system, {Module("GrowthRate", "Timing = " + Constant(1.0f))}, 10, 100.0f,
                       "ParticleSize = 1\r\nSizeVariance = 0"));
    const int32_t index = EmitAt(system, C3DVector());
    system.Tick(0.033f);
    EXPECT_FLOAT_EQ(Head(system, index).size, 1.033f);
    // Starts at 1 because the first tick has been made above.
    for (int i = 1; i < 30; ++i) system.Tick(0.033f);
    EXPECT_NEAR(Head(system, index).size, std::pow(1.033f, 30.0f), 1e-3f);
  }
  {
    SCOPED_TRACE("growth in metres per second and fixed size");
    // Two systems side by side, because the two growth types differ at birth: a fixed size is
    // taken over at once, while a rate needs time to pass.
    CParticleSystem rate, fixed;
    ASSERT_TRUE(Create(rate, {Module("GrowthRate", "GrowthType = GrowthRate-MetersPerSecond\r\nTiming = " + Constant(2.0f))},
                       10, 100.0f, "ParticleSize = 1\r\nSizeVariance = 0", "rate.psys"));
    ASSERT_TRUE(Create(fixed, {Module("GrowthRate", "GrowthType = FixedSize-Meters\r\nTiming = " + Constant(3.0f))}, 10,
                       100.0f, "ParticleSize = 1\r\nSizeVariance = 0", "fixed.psys"));
    const int32_t a = EmitAt(rate, C3DVector());
    const int32_t b = EmitAt(fixed, C3DVector());
    EXPECT_FLOAT_EQ(Head(rate, a).size, 1.0f) << "a rate does nothing at birth";
    EXPECT_FLOAT_EQ(Head(fixed, b).size, 3.0f);
    rate.Tick(0.5f);
    // 1 + 2 x 0.5 = 2: metres are added, not multiplied as with the percentage.
    EXPECT_FLOAT_EQ(Head(rate, a).size, 2.0f);
  }
  {
    SCOPED_TRACE("a colour blend over global time with timing 1 jumps to the destination");
    CParticleSystem system;
    // Both blend colours are the same, so the destination is one known colour. Read as unsigned,
    // -15715776 is 0xFF103240.
    ASSERT_TRUE(Create(system,
                       {Module("ColorBlendFunction", "BlendColor1 = -15715776\r\nBlendColor2 = -15715776")},
                       10, 100.0f));
    const int32_t index = EmitAt(system, C3DVector());
    EXPECT_EQ(Head(system, index).color, uint32_t(-15715776));
    system.Tick(0.1f);
    EXPECT_EQ(Head(system, index).color, uint32_t(-15715776));
  }
  {
    SCOPED_TRACE("a colour blend driven past its destination stops each channel at 0 or 255");
    // Timing 2 doubles the way from the birth colour to the destination:
    // every channel would leave 0..255 and, unclamped, run into the next.
    CParticleSystem system;
    // The way from 0xFF down to 0x10, 0x32 and 0x40 is doubled. For the first channel that is 255
    // + 2 x (16 - 255) = -223, which stops at 0. The alpha is 255 at both ends and does not move.
    ASSERT_TRUE(Create(system,
                       {Module("ColorBlendFunction", "BlendColor1 = -15715776\r\nBlendColor2 = -15715776\r\nTiming = " +
                                                         Constant(2.0f))},
                       10, 100.0f));
    const uint32_t kPastTheBlend = 0xFF000000u;  // alpha stays, red, green and blue stop at 0
    const int32_t index = EmitAt(system, C3DVector());
    EXPECT_EQ(Head(system, index).color, kPastTheBlend);
    system.Tick(0.1f);
    EXPECT_EQ(Head(system, index).color, kPastTheBlend);
  }
  {
    SCOPED_TRACE("2D rotation turns at its speed either way");
    CParticleSystem system;
    ASSERT_TRUE(Create(system, {Module("2DRotation")}, 200, 100.0f));
    // The angle and its speed are read by offset further down, so the record layout is confirmed
    // first.
    ASSERT_EQ(system.GetParticleStateSize(), 60u);
    int left = 0, right = 0;
    std::vector<float> before;
    for (int i = 0; i < 200; ++i) {
      const int32_t index = EmitAt(system, C3DVector());
      // Stored in the order of emission and looked up below by record index, so the test counts on
      // a new system handing out its records as 0, 1, 2 and so on.
      before.push_back(Field(system, index, kParticleAngleOffset));
    }
    system.Tick(0.5f);
    for (int32_t index = 0; index < 200; ++index) {
      const float speed = Field(system, index, kParticleAngularSpeedOffset);
      // The speed differs in its sign only. In half a second an angle therefore moves by 0.5 one
      // way or the other from where it was at birth.
      EXPECT_FLOAT_EQ(std::fabs(speed), 1.0f);
      (speed > 0 ? right : left) += 1;
      EXPECT_NEAR(Field(system, index, kParticleAngleOffset), before[size_t(index)] + speed * 0.5f, 1e-5f);
    }
    // With an even chance about 100 of the 200 go each way, with a spread of about 7, so a limit
    // of 60 leaves wide room for chance and still catches a one-sided sign.
    EXPECT_GT(left, 60);
    EXPECT_GT(right, 60);
  }
}

// View-space extents (left, up) of the quads a system drew.
struct Extent {
  float width, height;
};

// Renders the system into a recording scene and turns the vertices of each batch back into view
// space, where y runs across and z up. One entry is returned per batch, so the length of the
// result also serves as a count of drawn quads.
std::vector<Extent> DrawnQuads(CParticleSystem& system) {
  CRecordingScene scene;
  system.Render(&scene.context);
  std::vector<Extent> out;
  for (const auto& batch : scene.rasterizer.m_Batches) {
    // The bounds start inverted, so the first vertex sets both of them.
    float lo[2] = {1e9f, 1e9f}, hi[2] = {-1e9f, -1e9f};
    for (const CTLVertex& v : batch.vertices) {
      const C3DVector p = UnprojectToView(scene.context, v);
      lo[0] = std::min(lo[0], p.y), hi[0] = std::max(hi[0], p.y);
      lo[1] = std::min(lo[1], p.z), hi[1] = std::max(hi[1], p.z);
    }
    out.push_back({hi[0] - lo[0], hi[1] - lo[1]});
  }
  return out;
}

// The size counts from the centre to the edge, so a size of 1 draws a quad 2 wide and 2 high. A
// stretch of 3 widens it to 6 and leaves the height alone. The stretch is kept per particle, which
// is why the record grows from 32 to 52 bytes.
TEST_F(ParticleModulesTest, StandardRendererStretchesQuadsOfRecordsThatCarryAStretch) {
  struct Case {
    const char* what;
    std::vector<std::string> modules;
    uint32_t recordSize;
    Extent extent;
  } cases[] = {
      {"camera-facing square", {Module("StandardRenderer")}, 32, {2.0f, 2.0f}},
      {"stretched by 3 across",
       {"{ type = \"StretchAmount\"\r\ndata = " + Constant(3.0f) + " }", Module("StandardRenderer")},
       52,
       {6.0f, 2.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CParticleSystem system;
    ASSERT_TRUE(Create(system, c.modules, 10, 100.0f, "ParticleSize = 1\r\nSizeVariance = 0"));
    EXPECT_EQ(system.GetParticleStateSize(), c.recordSize);
    EmitAt(system, C3DVector());
    const std::vector<Extent> quads = DrawnQuads(system);
    // Must hold before quads[0] is read.
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_NEAR(quads[0].width, c.extent.width, 1e-3f);
    EXPECT_NEAR(quads[0].height, c.extent.height, 1e-3f);
  }
}

TEST_F(ParticleModulesTest, MotionBlurWithALockedTailStreaksFromTheBirthPoint) {
  CParticleSystem system;
  // A force of nothing gives the records their velocity.
  ASSERT_TRUE(Create(system, {Module("PlanarAcceleration", "Direction = (0,0,0)"), Module("MotionBlurRenderer", "LockTailPos = true")}, 10, 100.0f,
                     "ParticleSize = 0.5\r\nSizeVariance = 0"));
  // At 10 m/s the ten ticks of 0.1 s carry the head to z = 10, while the locked tail must stay at
  // 0. The particle's size of 0.5 may widen the streak but not lengthen it.
  EmitAt(system, C3DVector(0, 0, 0), C3DVector(0, 0, 10));
  for (int i = 0; i < 10; ++i) system.Tick(0.1f);
  CRecordingScene scene;
  system.Render(&scene.context);
  ASSERT_EQ(scene.rasterizer.m_Batches.size(), 1u);
  float low = 1e9f, high = -1e9f;
  for (const CTLVertex& v : scene.rasterizer.m_Batches[0].vertices) {
    // World space, not view space, since the ends are compared with positions of the flight.
    const C3DVector p = UnprojectToWorld(scene.context, v);
    low = std::min(low, p.z);
    high = std::max(high, p.z);
  }
  EXPECT_NEAR(low, 0.0f, 1e-3f) << "the tail at the birth point";
  EXPECT_NEAR(high, 10.0f, 1e-3f) << "the head at the particle";
}

// With a streak delay each particle keeps its own past positions: three
// particles flying apart each streak back along their own path, the tail
// where their own head was a few ticks before.
TEST_F(ParticleModulesTest, MotionBlurTailsFollowEachParticlesOwnPath) {
  CParticleSystem system;
  ASSERT_TRUE(Create(system,
                     {Module("PlanarAcceleration", "Direction = (0,0,0)"),
                      Module("MotionBlurRenderer", "StreakDelay = 0.1")},
                     10, 100.0f, "ParticleSize = 0.5\r\nSizeVariance = 0"));
  // Starts and directions are chosen so that the three paths stay well apart, and a streak drawn
  // to another particle's past would leave its own line.
  const C3DVector starts[] = {C3DVector(0, 0, 0), C3DVector(50, 0, 0), C3DVector(0, 50, 0)};
  const C3DVector velocities[] = {C3DVector(0, 0, 10), C3DVector(10, 0, 0), C3DVector(0, -10, 0)};
  for (int i = 0; i < 3; ++i) EmitAt(system, starts[i], velocities[i]);
  // One second of flight: each head is then 10 m from its start, having moved 1 m per tick.
  for (int i = 0; i < 10; ++i) system.Tick(0.1f);
  CRecordingScene scene;
  system.Render(&scene.context);
  ASSERT_EQ(scene.rasterizer.m_Batches.size(), 3u);
  // Each streak lies on the line of one particle's flight (in any order).
  int found = 0;
  for (const auto& batch : scene.rasterizer.m_Batches) {
    for (int i = 0; i < 3; ++i) {
      // The streak's points furthest back and furthest on along the flight.
      const C3DVector direction = velocities[i] * 0.1f;
      float back = 1e9f, on = -1e9f, aside = 0.0f;
      for (const CTLVertex& v : batch.vertices) {
        const C3DVector p = UnprojectToWorld(scene.context, v) - starts[i];
        const float along = p.Dot(direction);
        back = std::min(back, along);
        on = std::max(on, along);
        // What is left after the part along the path is taken away: the distance from the line of
        // flight.
        aside = std::max(aside, (p - direction * along).Length());
      }
      // The streak's own half width is below 1 m, while the other two streaks lie at least about 7
      // m off this line, so the limit sorts the batches without knowing the order they were drawn
      // in.
      if (aside > 1.0f) continue;
      ++found;
      SCOPED_TRACE(i);
      EXPECT_NEAR(on, 10.0f, 1e-3f) << "the head at the particle";
      // Ten metres flown less three ticks of one metre each.
      EXPECT_NEAR(back, 7.0f, 1e-3f) << "the tail three ticks behind";
    }
  }
  // Without this count, a streak that matched no path would be skipped unnoticed.
  EXPECT_EQ(found, 3);
}

TEST_F(ParticleModulesTest, SpawnerEmitsItsChildrenIntoItsTarget) {
  // The child system draws its particles, so the drawn quads count them.
  ASSERT_TRUE([this] {
    // Made to write child.psys and to show that it loads; the object is gone at the end of the
    // lambda and the file stays for the spawner. The children live 100 s, so they are still there
    // to be drawn when the parent has died.
    CParticleSystem probe;
    return Create(probe, {Module("StandardRenderer")}, 1000, 100.0f, "", "child.psys", "child");
  }());
  struct Case {
    const char* what;
    std::string extra;
    size_t children;
  } cases[] = {
      {"four over a two-second life", "", 4},
      {"and one at death", "\r\nSpawnOnDeath = true", 5},
      {"two at once", "\r\nNumSpawnedAtOnce = 2", 8},
  };
  // MaxSpawnCount limits the spawnings, not the children: four spawnings of two make 8. The one at
  // death comes on top of the four. At 10 per second the four are done long before the parent's
  // two seconds are over.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CParticleSystem system;
    ASSERT_TRUE(Create(system,
                       {Module("ParticleSpawner", "SpawnSystemName = \"child.psys\"\r\nSpawnRate = 10\r\nMaxSpawnCount = 4" +
                                                      c.extra)},
                       10, 2.0f, "LifeVariance = 0"));
    EmitAt(system, C3DVector(), C3DVector(1, 0, 0));
    // 2.5 s, past the parent's life of exactly 2 s, so the spawning at death has happened too.
    for (int i = 0; i < 25; ++i) system.Tick(0.1f);
    // The live count covers the system's own particles and not those in its target, though
    // rendering the system draws the children as well.
    EXPECT_EQ(system.GetLiveCount(), 0u);
    EXPECT_EQ(DrawnQuads(system).size(), c.children);
  }
}

TEST_F(ParticleModulesTest, SpawnTargetsThatCannotBeMadeAreRefusedOnce) {
  const std::string toA = Module("ParticleSpawner", "SpawnSystemName = \"a.psys\"\r\nSpawnRate = 10");
  const std::string toB = Module("ParticleSpawner", "SpawnSystemName = \"b.psys\"\r\nSpawnRate = 10");
  // The spawn count is needed here: without one a collision module does not look up its target, as
  // the last test of the fixture shows.
  const std::string collideToA = Module("ParticleCollision", "SpawnCount = 1\r\nSpawnSystemName = \"a.psys\"");
  struct Case {
    const char* what;
    std::string a, b;
    const char* missing;
  } cases[] = {
      {"an unknown name", Module("ParticleSpawner", "SpawnSystemName = \"gone.psys\""), toA, "gone.psys"},
      {"A spawns B spawns A", toB, toA, "a.psys"},
      {"A spawns B collides into A", toB, collideToA, "a.psys"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder and a set of types for each case, since the cases write different contents under
    // the same names a.psys and b.psys.
    vntest::ScopedTempDir dir;
    vntest::ParticleTypesScope types;
    CParticleSystem b;
    // B is written first so that A finds it. At this point a.psys does not exist yet.
    ASSERT_TRUE(Create(b, {c.b}, 10, 1.0f, "", "b.psys", "b"));
    // B is released and the log capture starts after it, so messages from loading B by itself do
    // not count towards the single line expected of A.
    b.Release();
    vntest::LogCapture log;
    CParticleSystem a;
    ASSERT_TRUE(Create(a, {c.a}, 10, 1.0f, "", "a.psys", "a"));
    const std::string line = std::string("Spawn System ") + c.missing + " not found!\n";
    const size_t first = log.Text().find(line);
    ASSERT_NE(first, std::string::npos) << log.Text();
    // Searching on from just past the first hit shows that the line is not repeated while A is
    // created.
    EXPECT_EQ(log.Text().find(line, first + 1), std::string::npos) << "once";
    // A system whose target was refused must still emit and tick; reaching the end of the loop is
    // the check.
    EmitAt(a, C3DVector());
    for (int i = 0; i < 5; ++i) a.Tick(0.1f);
  }
}

// The spawner adds particles to the very list that the tick is going through, so this covers
// growth during the walk. The maximum of 5000 leaves plenty of room for the offspring.
TEST_F(ParticleModulesTest, ASpawnerIntoItsOwnSystemGrowsItsRecordsWhileItWalksThem) {
  CParticleSystem system;
  ASSERT_TRUE(Create(system,
                     {Module("ParticleSpawner", "SpawnSystemName = \"self\"\r\nSpawnRate = 30\r\nMaxSpawnCount = 3\r\n"
                                                "InheritSpawnCounter = true"),
                      Module("StandardRenderer")},
                     5000, 3.0f, "", "self.psys", "self"));
  EmitAt(system, C3DVector(), C3DVector(0, 0, 1));
  uint32_t most = 0;
  for (int i = 0; i < 40; ++i) {
    system.Tick(0.033f);
    most = std::max(most, system.GetLiveCount());
  }
  // One parent with its limit of three children makes 4, so a higher peak proves that children
  // have spawned in their turn.
  EXPECT_GT(most, 4u) << "children spawn children";
  // The live list still holds every live particle once.
  uint32_t walked = 0;
  // The bound on walked ends the loop even if the list had been damaged into a ring; the
  // comparison below would then fail instead of the test hanging.
  for (int32_t index = system.GetLiveHead(); index != -1 && walked <= most; index = Head(system, index).next)
    ++walked;
  EXPECT_EQ(walked, system.GetLiveCount());
}

TEST_F(ParticleModulesTest, ACollisionModuleWithoutASpawnCountMakesNoTarget) {
  // Starts before the system is created, because the lookup of a target would happen during
  // creation.
  vntest::LogCapture log;
  CParticleSystem system;
  ASSERT_TRUE(Create(system, {Module("ParticleCollision", "SpawnSystemName = \"gone.psys\"")}, 10, 1.0f));
  EXPECT_FALSE(log.Contains("not found")) << "nothing is looked up";
  // The named target does not exist, so this also shows that a collision module with no target
  // leaves a particle alive through a tick.
  EmitAt(system, C3DVector());
  system.Tick(0.1f);
  EXPECT_EQ(system.GetLiveCount(), 1u);
}

}  // namespace

namespace {

// The table pins the number of modules and the record size of each definition. Adding or removing
// a module in a .psys file, or changing what a module stores per particle, means changing its row
// here.
TEST(ShippedParticleDefinitions, CarryTheirModulesAndLookAsIntended) {
  vntest::ParticleTypesScope types;
  const std::string folder = std::string(VN_SOURCE_DIR) + "/data-src/textures/particles/";
  struct Case {
    const char* file;
    uint32_t modules;
    uint32_t recordSize;
  } cases[] = {
      {"flames.psys", 7, 60},    {"smoke.psys", 10, 60}, {"rain.psys", 4, 52},
      {"waterdrops.psys", 6, 48}, {"retardant.psys", 9, 52}, {"dust.psys", 7, 48},
      {"sparks.psys", 8, 48},    {"embers.psys", 5, 44}, {"clods.psys", 4, 108},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    CParticleSystem system;
    COrientation at;
    ASSERT_TRUE(system.CreateByName((folder + c.file).c_str(), nullptr, at, 1.0f, false));
    // A module that failed to load would lower this count, and the record size beside it would
    // catch a changed layout.
    EXPECT_EQ(system.GetNumModules(), c.modules);
    EXPECT_EQ(system.GetParticleStateSize(), c.recordSize);
    // A few seconds of emission and drawing; a system whose owner places
    // every particle (the contact dust) makes none by itself.
    const bool placed = system.GetDefinition()->EmitterReference.TickGeneratorsSeparate != 0;
    for (int i = 0; i < 60; ++i) {
      if (placed) system.Emit(at, C3DVector(), 1.0f, nullptr, CColor(kWhite));
      system.Tick(0.033f);
    }
    EXPECT_GT(system.GetLiveCount(), 0u);
    CRecordingScene scene;
    // The drawing has no expectation of its own: it runs the renderers on the real definitions.
    system.Render(&scene.context);
  }
  // Flames rise, taper and fade over their life (a tongue of flame is
  // widest where it leaves the fuel).
  CParticleSystem flames;
  COrientation at;
  ASSERT_TRUE(flames.CreateByName((folder + "flames.psys").c_str(), nullptr, at, 1.0f, false));
  // The index is kept and read again after 12 ticks, about 0.4 s. That is sound only while this
  // particle lives, since its record is what the index refers to.
  const int32_t index = flames.Emit(at, C3DVector(), 1.0f, nullptr, CColor(kWhite));
  ASSERT_GE(index, 0);
  // A copy, so the values at birth are still there to compare with after the ticks.
  const ParticleStateRecord born = LoadBlock<ParticleStateRecord>(flames.GetRecord(index));
  for (int i = 0; i < 12; ++i) flames.Tick(0.033f);
  const ParticleStateRecord later = LoadBlock<ParticleStateRecord>(flames.GetRecord(index));
  EXPECT_GT(later.position[2], born.position[2]);
  EXPECT_LT(later.size, born.size);
  EXPECT_LT(later.color >> 24, born.color >> 24);
}

}  // namespace

namespace {

// The data as it ships (the build's data folder): every definition loads
// with all its modules, every module kind is used by some definition, and
// every definition is named by something of the game's data (the fire's
// constants, a unit's mesh, the weather's mesh, the contact table, another
// definition), so a player meets each kind in play.
TEST(ShippedParticleDefinitions, UseEveryModuleKindAndAreEachNamedByTheGamesData) {
  vntest::ParticleTypesScope types;
  const std::filesystem::path data = std::filesystem::path(VN_BUILD_DIR) / "data";
  const std::filesystem::path folder = data / "textures" / "particles";
  // The directory iterator below would throw on a missing folder; this gives a plain test failure
  // first.
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  std::vector<std::string> definitions;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".psys") definitions.push_back(entry.path().filename().string());
  // A directory is listed in no fixed order, so sorting keeps the order of the cases steady.
  std::sort(definitions.begin(), definitions.end());
  ASSERT_GE(definitions.size(), 9u);
  // Everything else the data holds, to find each definition's name in.
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data)) {
    if (!entry.is_regular_file()) continue;
    const std::string ext = entry.path().extension().string();
    // The .psys files are searched too, since one definition can name another as its spawn target.
    if (ext != ".psys" && ext != ".ini" && ext != ".mesh") continue;
    const std::vector<unsigned char> bytes = vntest::ReadBytes(entry.path().string());
    files.emplace_back(entry.path().string(), std::string(bytes.begin(), bytes.end()));
  }
  std::set<std::string> kinds;
  for (const std::string& name : definitions) {
    SCOPED_TRACE(name);
    const std::string path = (folder / name).string();
    // Written with every module it lists.
    const std::vector<unsigned char> text = vntest::ReadBytes(path);
    const std::string body(text.begin(), text.end());
    size_t listed = 0;
    // Counts the modules from the raw text, independently of the reader that is being tested. It
    // expects the exact spelling type = " with single spaces.
    for (size_t at = body.find("type = \""); at != std::string::npos; at = body.find("type = \"", at + 1)) {
      // Eight is the length of type = " with its opening quote, so open is the first letter of the
      // kind.
      const size_t open = at + 8, close = body.find('"', open);
      const std::string kind = body.substr(open, close - open);
      // Functions are written in the same form as modules but sit inside them, so they must not be
      // counted. A new kind of function has to be added here, or it would be taken for a module.
      const bool curve = kind == "ConstantFunction" || kind == "CurveFunction" || kind == "Add2Functions" ||
                         kind == "Subtract2Functions" || kind == "Multiply2Functions" || kind == "Divide2Functions";
      if (!curve) ++listed;
    }
    CParticleSystem system;
    COrientation at;
    ASSERT_TRUE(system.CreateByName(path.c_str(), nullptr, at, 1.0f, false));
    ASSERT_NE(system.GetDefinition(), nullptr);
    EXPECT_EQ(system.GetNumModules(), listed) << "a module was not read";
    // Gathers the kinds over all the definitions for the two checks at the end.
    for (size_t i = 0; i < system.GetNumModules(); ++i) kinds.insert(system.GetModule(i)->GetName());
    // Named by some other file of the data.
    const std::string named = "textures/particles/" + name;
    bool found = false;
    for (const auto& [file, bytes] : files) {
      // A definition that names itself does not count as being used. The paths are compared as
      // text, which works because both are built from the same data folder.
      if (file != path && bytes.find(named) != std::string::npos) found = true;
    }
    EXPECT_TRUE(found) << "nothing of the game's data names " << named;
  }
  // Goes by the registered prototypes, so a newly registered kind fails here until a definition
  // uses it.
  for (int32_t index = 0; index < GetParticleSystemManager()->GetModuleCount(); ++index) {
    const char* kind = GetParticleSystemManager()->GetModulePrototype(index)->GetName();
    EXPECT_EQ(kinds.count(kind), 1u) << kind << " is used by no shipped definition";
  }
  // The loop above proves that no registered kind is unused; the fixed total also notices when a
  // kind is added or dropped, and has to change with it.
  EXPECT_EQ(kinds.size(), 19u);
}

}  // namespace
