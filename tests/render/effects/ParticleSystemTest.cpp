/*
 * Exercises particle systems from definition text through to drawn triangles. Most tests build a
 * definition as text, write it to a file, create a CParticleSystem from it by name, then drive it
 * with Emit, Tick or Render and compare its records, counts, frames or log lines with values
 * worked out by hand. The position of a module in the manager's table is the kind number stored in
 * definitions, so the table test fixes numbers that the later tests rely on. The module registry
 * and the random generator are shared by the whole process, so a test that replaces the registry
 * has to put it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "ParticleFixture.h"
#include "RecordingRasterizer.h"
#include "TestSupport.h"
#include "core/params/ParamManager.h"
#include "platform/rand/Rand.h"
#include "render/device/TextureResources.h"
#include "render/effects/particles/ParticleModule.h"
#include "render/effects/particles/ParticleRecords.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/effects/particles/ParticleSystemManager.h"

namespace {

// The text has to pass through a file because CreateByName takes a name, not contents. A test that
// creates several systems gives each one its own file name.
class ParticleSystemTest : public ::testing::Test {
 protected:
  // A system created from the text, not registered.
  bool CreateFrom(CParticleSystem& system, const std::string& text, const char* name = "fx.psys") {
    vntest::WriteText(name, text);
    COrientation at;
    return system.CreateByName(name, nullptr, at, 1.0f, false);
  }

  // Members are built in this order and destroyed in reverse, so the directory is there before the
  // parameter types and outlasts them.
  vntest::ScopedTempDir m_Dir;
  vntest::ParticleTypesScope m_Types;
};

}  // namespace

TEST(ParticleModuleRegistry, ModulesStandInTableOrderWithTheirFlagsAndSizes) {
  CParticleSystemManager* manager = GetParticleSystemManager();
  // A row's index is the kind number of its module: VolumeGenerator is 0, LinearDrag 11 and the
  // four renderers 15 to 18. Moving a row changes what the kind checks in the tests below mean.
  struct Row {
    const char* name;
    uint32_t flags, size;
  } rows[] = {
      {"VolumeGenerator", 25, 44},
      {"InitialMass", 1, 48},
      {"ColorBlendFunction", 19, 32},
      {"AlphaFunction", 3, 32},
      {"GrowthRate", 3, 32},
      {"2DRotation", 3, 60},
      {"3DRotation", 3, 108},
      {"StretchAmount", 3, 52},
      {"PlanarAcceleration", 2, 44},
      {"PointAcceleration", 2, 44},
      {"PoleAcceleration", 2, 44},
      {"LinearDrag", 2, 48},
      {"WindDrag", 2, 48},
      {"ParticleCollision", 22, 44},
      {"ParticleSpawner", 23, 32},
      {"StandardRenderer", 4, 32},
      {"FixedDirectionRenderer", 4, 32},
      {"DirectedRenderer", 4, 44},
      {"MotionBlurRenderer", 23, 32},
  };
  ASSERT_EQ(manager->GetNumModules(), 19u);
  for (uint32_t i = 0; i < 19; ++i) {
    CParticleModule* module = manager->GetModulePrototype(i);
    ASSERT_NE(module, nullptr);
    EXPECT_STREQ(module->GetName(), rows[i].name);
    EXPECT_EQ(module->GetUsageFlags(), rows[i].flags) << rows[i].name;
    EXPECT_EQ(module->GetParticleStateSize(), rows[i].size) << rows[i].name;
    // Bit 16 of the flags says that a module needs an instance for each system. 25 is 16 + 8 + 1,
    // so VolumeGenerator must give one, while 3 is 2 + 1, so GrowthRate must give null.
    EXPECT_EQ(module->CreateSystemInstance() != nullptr, (rows[i].flags & 16) != 0) << rows[i].name;
  }
  EXPECT_EQ(manager->GetModulePrototype(19), nullptr);
  // An unknown module has kind -1, which becomes 4294967295 as an unsigned index. The lookup has
  // to answer null for it rather than read outside the table.
  EXPECT_EQ(manager->GetModulePrototype(uint32_t(-1)), nullptr);
  // The lookup ignores case, and 15 is the row of StandardRenderer.
  EXPECT_EQ(manager->FindModuleByName("standardrenderer"), 15);
  // This begins with the whole of a known name, so a comparison that stops at the end of the
  // shorter name would wrongly find MotionBlurRenderer.
  EXPECT_EQ(manager->FindModuleByName("MotionBlurRendererWithALongTail"), -1);
  EXPECT_EQ(manager->FindModuleByName("Sparkles"), -1);
  EXPECT_EQ(GetParticleModuleRegistry(), manager) << "installed at start-up";
}

// A manager that goes away takes itself out as the module registry, so that
// nothing reads it afterwards, and leaves another one installed alone.
TEST(ParticleModuleRegistry, AManagerGoneIsNoLongerTheRegistry) {
  CParticleModuleRegistry* installed = GetParticleModuleRegistry();
  ASSERT_EQ(installed, GetParticleSystemManager());
  // This manager is created and destroyed without being installed, so its destructor must see that
  // the registry is another manager and leave it in place.
  std::make_unique<CParticleSystemManager>().reset();
  EXPECT_EQ(GetParticleModuleRegistry(), installed);

  auto other = std::make_unique<CParticleSystemManager>();
  SetParticleModuleRegistry(other.get());
  other.reset();
  EXPECT_EQ(GetParticleModuleRegistry(), nullptr);
  // The registry is global and now null. Without this line, later tests in the same process would
  // run with no registry.
  SetParticleModuleRegistry(installed);
}

TEST_F(ParticleSystemTest, ReadingSortsModulesSizesRecordsAndSkipsUnknownOnes) {
  CParticleSystem system;
  // The kinds stand in the file as 15, unknown, 11, 0, so a reader that merely kept the file's
  // order would fail the checks below. The unknown module also carries a data block, which the
  // reader has to get past to reach Elem2.
  const std::string modules =
      "NumElements = 4\r\nElem0 = { type = \"StandardRenderer\" }\r\nElem1 = { type = \"Sparkles\"\r\n"
      "data = { Amount = 3 } }\r\nElem2 = { type = \"LinearDrag\" }\r\nElem3 = { type = \"VolumeGenerator\" "
      "}";
  ASSERT_TRUE(CreateFrom(system, vntest::ParticleSystemText(10, 2.0f, 1.0f, "", modules)));
  ParticleSystemRecord* definition = system.GetDefinition();
  // A record must be big enough for the most demanding module in the list: of 32 for
  // StandardRenderer, 48 for LinearDrag and 44 for VolumeGenerator, the largest is 48. The sizes
  // are not added up.
  EXPECT_EQ(definition->ParticleStateSize, 48) << "LinearDrag's, the largest";
  ASSERT_EQ(definition->Modules.m_Count, 4u);
  int32_t order[4];
  for (uint32_t i = 0; i < 4; ++i)
    order[i] =
        LoadBlock<ParamReferenceValue>(definition->Modules.m_Elements + i * sizeof(ParamReferenceValue))
            .m_Kind;
  EXPECT_EQ(order[0], 0);
  EXPECT_EQ(order[1], 11);
  EXPECT_EQ(order[2], 15);
  EXPECT_EQ(order[3], -1) << "the unknown module, without data, last";
  ASSERT_EQ(system.GetNumModules(), 3u) << "the unknown one is not run";
  EXPECT_STREQ(system.GetModule(0)->GetName(), "VolumeGenerator");
  // VolumeGenerator has bit 16 in its flags, so the system must hold an instance made for it and
  // not the prototype that the manager shares out.
  EXPECT_NE(system.GetModule(0), GetParticleSystemManager()->GetModulePrototype(0)) << "its own instance";
  EXPECT_STREQ(system.GetModule(2)->GetName(), "StandardRenderer");

  // With no known module at all, creation fails, but the definition that was read stays available.
  // Its record size is 0 because no module asked for space.
  CParticleSystem unknown;
  EXPECT_FALSE(CreateFrom(
      unknown,
      vntest::ParticleSystemText(10, 2.0f, 1.0f, "", "NumElements = 1\r\nElem0 = { type = \"Sparkles\" }"),
      "unknown.psys"));
  ASSERT_NE(unknown.GetDefinition(), nullptr);
  EXPECT_EQ(unknown.GetDefinition()->ParticleStateSize, 0);

  vntest::LogCapture log;
  CParticleSystem missing;
  COrientation at;
  EXPECT_FALSE(missing.CreateByName("gone.psys", nullptr, at, 1.0f, false));
  EXPECT_TRUE(log.Contains("Particle System 'gone.psys' not found! -- Current Directory: "));
  // A system whose creation failed can still be called: Emit reports that no particle was made.
  EXPECT_EQ(missing.Emit(at, C3DVector(), 1.0f, nullptr, CColor(0xFFFFFFFFu)), -1);
}

TEST_F(ParticleSystemTest, WritingDerivesTheReciprocalsWithTheirFallbacks) {
  CParamDef* type = m_Types.Params()->Find("ParticleSystem");
  // In the first case the delta is 1 / (4 - 1) = 1/3 and the other reciprocal 1 / 2 = 0.5. In the
  // second, both divisors are 0, and the expected fallbacks differ: 1000000 for the pixel range, 0
  // for the emit reference.
  struct Case {
    float zero, full, reference, delta, oneOver;
  } cases[] = {
      {1.0f, 4.0f, 2.0f, 1.0f / 3.0f, 0.5f},
      {3.0f, 3.0f, 0.0f, 1000000.0f, 0.0f},
  };
  for (const Case& c : cases) {
    void* value = type->NewParamValue();
    // The record is copied out, changed and stored back, so changes to r reach the value only
    // through StoreBlock.
    auto r = LoadBlock<ParticleSystemRecord>(value);
    r.SpawnSettings.ZeroGenerateRatePixelSize = c.zero;
    r.SpawnSettings.FullGenerateRatePixelSize = c.full;
    r.EmitterReference.EmitScalarReference = c.reference;
    StoreBlock(value, r);
    std::string text;
    type->WriteText(value, text, 0);
    // WriteText puts the reciprocals into the value itself, not only into the text, so the copy in
    // r is stale until it is loaded again.
    r = LoadBlock<ParticleSystemRecord>(value);
    EXPECT_FLOAT_EQ(r.SpawnSettings.OneOverDeltaPixels, c.delta);
    EXPECT_FLOAT_EQ(r.EmitterReference.OneOverEmitScalarReference, c.oneOver);
    // A new definition draws what its generator makes.
    ASSERT_EQ(r.Modules.m_Count, 2u);
    EXPECT_NE(text.find("type = \"StandardRenderer\""), std::string::npos);
    EXPECT_NE(text.find("type = \"VolumeGenerator\""), std::string::npos);
    type->ReleaseParamValue(&value);
  }
}

TEST_F(ParticleSystemTest, RatesAndCountsComeFromTheSpawnSettingsWithinCaps) {
  // Detail blends from the low count to the high one: 100 + (200 - 100) x 0.5 = 150. With 10 over
  // 100 the difference is taken unsigned, 4294967206, and even half of that is far past the cap.
  struct Case {
    const char* what;
    int32_t high, low;
    float lifeSpan, lifeVariance, detail;
    uint32_t maxCount;
    bool capped;
  } cases[] = {
      {"variance -1 halves the mean life", 40, 40, 2.0f, -1.0f, 0.0f, 40, false},
      {"medium detail halfway", 200, 100, 1.0f, 0.0f, 0.5f, 150, false},
      {"high under low: the unsigned difference", 10, 100, 1.0f, 0.0f, 0.5f, kMostParticlesPerSystem, true},
      {"a huge count", 2000000000, 2000000000, 1.0f, 0.0f, 0.0f, kMostParticlesPerSystem, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string spawn = "SpawnSettings = { LifeVariance = " + std::to_string(c.lifeVariance) + " }";
    CParticleSystem system;
    // The helper takes a single count, so the text is built with the low one and the high-detail
    // number is then replaced in place. The offset 25 is the length of the key with its " = ".
    std::string text = vntest::ParticleSystemText(c.low, c.lifeSpan, 1.0f);
    // The high-detail count differs from the low one here.
    text.replace(text.find("MaxParticlesHighDetail = ") + 25, std::to_string(c.low).size(),
                 std::to_string(c.high));
    // Replacing zero characters inserts, so this adds a line in front of the LifeSpan key.
    text.replace(text.find("LifeSpan"), 0, "LifeVariance = " + std::to_string(c.lifeVariance) + "\r\n");
    ASSERT_TRUE(CreateFrom(system, text, (std::to_string(c.high) + std::to_string(c.low) + ".psys").c_str()));
    vntest::LogCapture log;
    // The slots are allocated again with the detail under test. The log capture starts just
    // before, so a "capped" message found in it comes from this call and not from creation.
    system.AllocateSlots(c.detail);
    EXPECT_EQ(system.GetMaxCount(), c.maxCount);
    EXPECT_EQ(log.Contains("capped"), c.capped);
    if (!c.capped) {
      // The variance shifts the mean by half its value: with -1 a life of 2 becomes 2 x (1 - 0.5)
      // = 1 second, and 40 particles then need a rate of 40 a second to stay full.
      float meanLife = c.lifeSpan * (1.0f + 0.5f * c.lifeVariance);
      EXPECT_FLOAT_EQ(system.GetEmissionRate(), float(c.maxCount) / meanLife);
    }
  }
}

TEST_F(ParticleSystemTest, EmitBelowTheMinimumScalarDrawsNothing) {
  CParticleSystem system;
  ASSERT_TRUE(CreateFrom(system, vntest::ParticleSystemText(5, 2.0f, 1.0f, "", "", "MinEmitScalar = 0.5")));
  COrientation at;
  // Seeding before the refused Emit and again after it makes the two draws comparable. Had Emit
  // drawn a number, next would be the second of the sequence and differ from the first.
  plat::rand::Srand(7);
  EXPECT_EQ(system.Emit(at, C3DVector(), 0.25f, nullptr, CColor(0xFFFFFFFFu)), -1);
  const int next = plat::rand::Rand();
  plat::rand::Srand(7);
  EXPECT_EQ(plat::rand::Rand(), next) << "no draw";
  // A full system refuses; a dead particle's record is taken again.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(system.Emit(at, C3DVector(), 1.0f, nullptr, CColor(0xFFFFFFFFu)), i);
  // The five records are in use, so the sixth particle is refused even at full scalar.
  EXPECT_EQ(system.Emit(at, C3DVector(), 1.0f, nullptr, CColor(0xFFFFFFFFu)), -1);
  system.KillParticle(system.GetRecord(2));
  system.Tick(0.01f);
  EXPECT_EQ(system.GetLiveCount(), 4u);
  // The index returned is 2, the record of the killed particle, which shows that the freed record
  // is reused.
  EXPECT_EQ(system.Emit(at, C3DVector(), 1.0f, nullptr, CColor(0xFFFFFFFFu)), 2);
}

TEST_F(ParticleSystemTest, ParticlesWithoutAgeLeaveOnlyPastTheRangeBox) {
  CParticleSystem system;
  // A life span of 0 turns ageing off, so the range box of 10 each way is the only thing here that
  // can remove a particle.
  ASSERT_TRUE(CreateFrom(
      system, vntest::ParticleSystemText(10, 0.0f, 1.0f,
                                         "RangeSettings = { Range = 10 ClipParticlesWithinRange = TRUE }",
                                         "NumElements = 1\r\nElem0 = { type = \"LinearDrag\" }")));
  // Positions exactly on a face or an edge count as inside. The fourth particle starts inside at 9
  // and is past the box after one second, at 9 + 2 = 11; the fifth starts outside at -10.5.
  struct Case {
    C3DVector position, velocity;
    bool kept;
  } cases[] = {
      {{0, 0, 0}, {0, 0, 0}, true},       {{10, 0, 0}, {0, 0, 0}, true},  // on the box's face
      {{0, -10, 10}, {0, 0, 0}, true},                                    // on an edge
      {{9, 0, 0}, {2, 0, 0}, false},                                      // moves out
      {{0, 0, -10.5f}, {0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    COrientation at;
    at.position = c.position;
    ASSERT_GE(system.Emit(at, c.velocity, 1.0f, nullptr, CColor(0xFFFFFFFFu)), 0);
  }
  for (int tick = 0; tick < 3; ++tick) system.Tick(1.0f);
  EXPECT_EQ(system.GetLiveCount(), 3u) << "never aged; only those outside died";
  // The live particles form a list linked by record index, ending in -1. Each record is copied out
  // first, and next is read from the copy.
  for (int32_t i = system.GetLiveHead(); i != -1;) {
    ParticleStateRecord head = LoadBlock<ParticleStateRecord>(system.GetRecord(i));
    EXPECT_EQ(head.life, 1.0f);
    i = head.next;
  }
}

TEST_F(ParticleSystemTest, WrappingBringsParticlesBackIntoTheBox) {
  CParticleSystem system;
  ASSERT_TRUE(CreateFrom(
      system, vntest::ParticleSystemText(10, 0.0f, 1.0f,
                                         "RangeSettings = { Range = 5 WrapParticlesWithinRange = TRUE }",
                                         "NumElements = 1\r\nElem0 = { type = \"LinearDrag\" }")));
  COrientation at;
  // The box runs from -5 to 5. After one second x is 4 + 23 = 27, and taking off a single width
  // would leave 17, still outside; 27 - 30 = -3 is inside. On the other side y goes from -6 to 4.
  at.position = C3DVector(4, -4, 0);
  ASSERT_GE(system.Emit(at, C3DVector(23, -2, 0), 1.0f, nullptr, CColor(0xFFFFFFFFu)), 0);
  system.Tick(1.0f);  // x 27: falls by 3 widths of 10; y -6: rises by one
  ParticleStateRecord head = LoadBlock<ParticleStateRecord>(system.GetRecord(system.GetLiveHead()));
  EXPECT_FLOAT_EQ(head.position[0], -3.0f);
  EXPECT_FLOAT_EQ(head.position[1], 4.0f);
  EXPECT_EQ(system.GetLiveCount(), 1u);
}

// Every definition the game ships loads, names only known modules, and
// makes particles.
TEST(ShippedParticleSystems, EveryDefinitionLoadsWithKnownModules) {
  // This test does not use the fixture, so it sets up the parameter types itself before a
  // definition can be read.
  vntest::ParticleTypesScope types;
  const std::filesystem::path folder =
      std::filesystem::path(VN_BUILD_DIR) / "data" / "textures" / "particles";
  size_t checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".psys") continue;
    SCOPED_TRACE(entry.path().string());
    ++checked;
    vntest::LogCapture log;
    CParticleSystem system;
    COrientation at;
    ASSERT_TRUE(system.CreateByName(entry.path().string().c_str(), nullptr, at, 1.0f, false)) << log.Text();
    const ParticleSystemRecord* definition = system.GetDefinition();
    // Kinds are checked by number: 0 is VolumeGenerator in the module table. A definition without
    // a generator or without a renderer would load and yet show nothing.
    bool generator = false;
    bool renderer = false;
    for (uint32_t i = 0; i < definition->Modules.m_Count; ++i) {
      int32_t kind =
          LoadBlock<ParamReferenceValue>(definition->Modules.m_Elements + i * sizeof(ParamReferenceValue))
              .m_Kind;
      EXPECT_GE(kind, 0) << "module " << i << " is unknown";
      generator = generator || kind == 0;
      renderer = renderer || (kind >= 15 && kind <= 18);  // any of the four renderers
    }
    EXPECT_TRUE(generator && renderer);
    EXPECT_GT(system.GetMaxCount(), 0u);
    EXPECT_GE(system.Emit(at, C3DVector(), 1.0f, nullptr, CColor(0xFFFFFFFFu)), 0);
  }
  // An empty folder would pass the loop without checking anything, so the count is fixed here.
  // Adding or removing a shipped definition means changing this number.
  EXPECT_EQ(checked, 9u);
}

// A definition's frame sequence: the frames beside it, ping-ponged, looped,
// with a huge loop count capped.
TEST_F(ParticleSystemTest, TextureFramesAnimateAndAHugeLoopCountIsCapped) {
  RegisterTextureResources();
  std::filesystem::create_directories("fx");
  for (const char* name : {"fx/f0.tga", "fx/f1.tga", "fx/f2.tga"}) {
    // The smallest useful TGA: an 18-byte header with image type 2 (uncompressed true colour),
    // width 1, height 1, 32 bits a pixel and 8 alpha bits, followed by one pixel in blue, green,
    // red, alpha order.
    std::string tga(18, '\0');
    tga[2] = 2, tga[12] = 1, tga[14] = 1, tga[16] = 32, tga[17] = 8;
    tga += std::string("\x10\x20\x30\xFF", 4);
    vntest::WriteText(name, tga);
  }
  // Three frames ping-ponged make a pass of four steps, since the end frames are not repeated: one
  // loop gives 4 entries and three give 12. The cap is rounded down to a multiple of 4, so the
  // sequence still ends on a whole pass.
  struct Case {
    const char* loops;
    size_t frames;
    bool capped;
  } cases[] = {{"1", 4, false}, {"3", 12, false}, {"1000000000", kMostTextureFrames / 4 * 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loops);
    CParticleSystem system;
    std::string text = vntest::ParticleSystemText(
        10, 1.0f, 1.0f,
        std::string("MaterialSettings = {\r\nSourceBitmap = \"f*.tga\"\r\nAnimateTextures = TRUE\r\n"
                    "AnimateTexturesPingPong = TRUE\r\nNumTextureAnimationLoops = ") +
            c.loops + "\r\n}");
    vntest::LogCapture log;
    ASSERT_TRUE(CreateFrom(system, text, (std::string("fx/anim") + c.loops + ".psys").c_str()));
    const std::vector<CTexture*>& frames = system.GetFrames();
    ASSERT_EQ(frames.size(), c.frames);
    ASSERT_NE(frames[0], nullptr) << "found beside the definition";
    // 0, 1, 2, 1, then again.
    EXPECT_EQ(frames[3], frames[1]);
    EXPECT_NE(frames[2], frames[1]);
    // This is the start of the last pass, which must be frame 0 again. It would fail if the cap
    // cut a pass in the middle.
    EXPECT_EQ(frames[c.frames - 4], frames[0]);
    EXPECT_EQ(log.Contains("NumTextureAnimationLoops 1000000000 capped"), c.capped);
  }
}

// Without AnimateTextures each particle keeps the frame of its record index:
// of four frames, particles 0, 4 and 8 draw with the first.
TEST_F(ParticleSystemTest, WithoutAnimationAParticleDrawsTheFrameOfItsRecordIndex) {
  RegisterTextureResources();
  std::filesystem::create_directories("fx");
  for (const char* name : {"fx/g0.tga", "fx/g1.tga", "fx/g2.tga", "fx/g3.tga"}) {
    std::string tga(18, '\0');
    tga[2] = 2, tga[12] = 1, tga[14] = 1, tga[16] = 32, tga[17] = 8;
    tga += std::string("\x10\x20\x30\xFF", 4);
    vntest::WriteText(name, tga);
  }
  CParticleSystem system;
  // Room for 12 particles and a life of 100 seconds leave the nine emitted below alive and in
  // records 0 to 8.
  ASSERT_TRUE(CreateFrom(system,
                         vntest::ParticleSystemText(
                             12, 100.0f, 1.0f, "MaterialSettings = {\r\nSourceBitmap = \"g*.tga\"\r\n}"),
                         "fx/still.psys"));
  const std::vector<CTexture*>& frames = system.GetFrames();
  ASSERT_EQ(frames.size(), 4u);
  // Particle i stands at y = 3 i, so a drawn quad tells whose it is.
  constexpr int kParticles = 9;
  for (int i = 0; i < kParticles; ++i) {
    COrientation at;
    at.position = C3DVector(0.0f, 3.0f * float(i), 0.0f);
    ASSERT_EQ(system.Emit(at, C3DVector(), 1.0f, nullptr, CColor(0xFFFFFFFFu)), i);
  }
  CRecordingScene scene;
  system.Render(&scene.context);
  scene.context.Flush();
  // Null means that no triangle of the particle has been seen yet.
  std::vector<CTexture*> drawnWith(kParticles, nullptr);
  for (const CRecordingRasterizer::Batch& batch : scene.rasterizer.m_Batches) {
    for (uint32_t t = 0; t < batch.triangles; ++t) {
      float y = 0.0f;
      // The world y of the three corners is summed; dividing by 3 gives the triangle's middle, and
      // dividing by the spacing of 3 gives the particle. Corners at 12.5, 12.5 and 11.5 sum to
      // 36.5, giving about 4.06, so particle 4. Rounding absorbs the triangle's middle lying off
      // the quad's centre.
      for (int corner = 0; corner < 3; ++corner) y += UnprojectToWorld(scene.context, batch.Corner(t, corner)).y;
      const int particle = int(std::lround(y / 3.0f / 3.0f));
      ASSERT_TRUE(particle >= 0 && particle < kParticles) << y;
      // The first triangle of a particle sets its texture and the later ones must agree, so a quad
      // split between two frames is caught.
      if (drawnWith[size_t(particle)] == nullptr) drawnWith[size_t(particle)] = batch.texture;
      EXPECT_EQ(batch.texture, drawnWith[size_t(particle)]) << "particle " << particle << " in one frame";
    }
  }
  for (int i = 0; i < kParticles; ++i) EXPECT_EQ(drawnWith[size_t(i)], frames[size_t(i % 4)]) << "particle " << i;
  EXPECT_EQ(drawnWith[0], drawnWith[4]);
  EXPECT_EQ(drawnWith[0], drawnWith[8]);
  // If the four files had come out as one shared texture, the checks above would still hold; this
  // one would not.
  EXPECT_NE(drawnWith[0], drawnWith[1]);
}


// A damaged particle system file is named with what is wrong; what it does
// not give keeps its default.
TEST_F(ParticleSystemTest, ADamagedDefinitionIsNamedWithWhatIsWrong) {
  const std::string good = vntest::ParticleSystemText(10, 2.0f, 1.0f, "", "NumElements = 0");
  // Two neighbouring bytes in the middle become 0 and 1, control values that do not belong in
  // text. std::string keeps its own length, so the zero byte does not end the contents early.
  std::string binary = good;
  binary[binary.size() / 2] = '\0';
  binary[binary.size() / 2 + 1] = '\x01';
  const struct {
    const char* name;
    std::string text;
    const char* what;
  } cases[] = {
      {"cut short", good.substr(0, good.size() * 2 / 3), "ends inside a block: it is cut short"},
      {"empty", "", "is empty"},
      {"bytes that are not text", binary, "holds bytes that are not text"},
      {"no key at all", "just some words\r\n", "holds no key = value line"},
      // The reader takes nothing from it: the system would load as nothing.
      {"a damaged first word", "ParticleSystxm" + good.substr(std::string("ParticleSystem").size()),
       "is damaged or of another kind (it does not start with 'ParticleSystem'); it does not load."},
  };
  // Numbering the files gives each damaged text a name of its own, and the message must quote
  // exactly that name.
  int file = 0;
  for (const auto& c : cases) {
    const std::string name = "bad" + std::to_string(file++) + ".psys";
    vntest::LogCapture log;
    CParticleSystem system;
    // The result is ignored on purpose: what is tested is the message, whether or not a system
    // comes out of the damaged text.
    CreateFrom(system, c.text, name.c_str());
    EXPECT_TRUE(log.Contains("CParamManager: '" + name + "' " + c.what)) << c.name << ": " << log.Text();
  }
  // The counter-check: the undamaged text that most cases are cut from must bring no CParamManager
  // message, or finding one above would prove little.
  vntest::LogCapture log;
  CParticleSystem system;
  CreateFrom(system, good, "good.psys");
  EXPECT_FALSE(log.Contains("CParamManager:")) << log.Text();
}
