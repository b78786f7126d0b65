// Scenario statistics: the early point of an unfought run, the file of
// records ("data/simstats.dat") as it grows and is replaced, the whole run
// over a challenge list with challenges faked, and what the game-rules
// layer reads from it.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "rules/GameLogic.h"
#include "rules/LevelSimulation.h"
#include "rules/SimStats.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"

using namespace vntest;

namespace {

std::vector<uint8_t> ReadFile(const char* name) {
  std::ifstream in(name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t CountOf(const std::vector<uint8_t>& file) {
  return SimStatsRecordCount(file.data(), file.size());
}

SimStatsRecord Record(uint32_t key, float maximum, uint32_t version = 1) {
  SimStatsRecord r;
  r.Key = key;
  r.MaxFireStrength = maximum;
  r.SimVersion = version;
  return r;
}

// Intensity grows by one each step; measuring notes when it happened.
class CountingStepper : public CSimulationStepper {
 public:
  explicit CountingStepper(float strength = 1.0f) : m_Strength(strength) {}
  void Step(float seconds) override {
    m_Started = m_Elapsed;
    m_Elapsed += seconds;
    ++m_Steps;
  }
  float TotalIntensity() override { return m_Strength * float(m_Steps); }
  void Measure(float& fuelBurnt, float& areaScorched, float* perFuel) override {
    m_MeasuredAt.push_back(m_Started);
    fuelBurnt = float(m_Steps);
    areaScorched = 0.5f * float(m_Steps);
    perFuel[19] = 3.0f;
  }
  float m_Strength;
  float m_Started = 0.0f;
  float m_Elapsed = 0.0f;
  int m_Steps = 0;
  std::vector<float> m_MeasuredAt;
};

TEST(SimStats, EarlyValuesComeFromTheFirstStepStartingBeyondATenth) {
  for (float simulationTime : {100.0f, 50.0f, 1.0f}) {
    CountingStepper stepper;
    SimStatsRecord record;
    const float maximum = RunLevelSimulation(stepper, simulationTime, record);
    const float early = simulationTime * 0.1f;
    EXPECT_EQ(record.EarlyTime, early) << simulationTime;
    ASSERT_EQ(stepper.m_MeasuredAt.size(), 2u) << "early point, then the end";
    // Taken after the ticks of the first step whose start lies beyond the
    // early time, never one step sooner or later.
    EXPECT_GT(stepper.m_MeasuredAt[0], early);
    EXPECT_LE(stepper.m_MeasuredAt[0] - kSimStep, early * 1.0001f);
    const int earlySteps = int(stepper.m_MeasuredAt[0] / kSimStep + 0.5f) + 1;
    EXPECT_FLOAT_EQ(record.EarlyMaxFireStrength, float(earlySteps));
    EXPECT_FLOAT_EQ(record.EarlyFuelBurnt, float(earlySteps));
    EXPECT_FLOAT_EQ(record.EarlyAreaScorched, 0.5f * earlySteps);
    EXPECT_EQ(record.EarlyFuelTypeBurnt[19], 3.0f);
    // The end: every step run while the time was below the simulation time.
    EXPECT_LT(stepper.m_Elapsed - kSimStep, simulationTime);
    EXPECT_GE(stepper.m_Elapsed, simulationTime * 0.9999f);
    EXPECT_FLOAT_EQ(maximum, float(stepper.m_Steps));
    EXPECT_EQ(record.MaxFireStrength, maximum);
    EXPECT_EQ(record.SimulatedTime, simulationTime);
    EXPECT_EQ(record.TimeStep, kSimStep);
  }
}

TEST(SimStats, RecordsAreStoredByKeyAndBadFilesAreNeverReadPastTheirEnd) {
  SimStatsRecord full = Record(77, 12.5f, 4);
  for (int i = 0; i < 20; ++i) full.FuelTypeBurnt[i] = full.EarlyFuelTypeBurnt[i] = float(i);
  full.EarlyTime = 10.0f;
  std::vector<uint8_t> file;
  StoreSimStatsRecord(nullptr, 0, full, file);
  ASSERT_EQ(file.size(), 8u + 204u);
  EXPECT_EQ(file[0], 1) << "version 1";
  SimStatsRecord back;
  ASSERT_TRUE(FindSimStatsRecord(file.data(), file.size(), 77, &back));
  EXPECT_EQ(std::memcmp(&back, &full, sizeof back), 0) << "every field survives the round trip";

  // n records grow to n + 1 with a new key; an existing key keeps n.
  for (uint32_t n : {1u, 3u}) {
    std::vector<uint8_t> image;
    for (uint32_t k = 0; k < n; ++k) {
      std::vector<uint8_t> next;
      StoreSimStatsRecord(image.data(), image.size(), Record(k + 1, float(k)), next);
      image.swap(next);
    }
    std::vector<uint8_t> grown, kept;
    StoreSimStatsRecord(image.data(), image.size(), Record(100, 1.0f), grown);
    StoreSimStatsRecord(image.data(), image.size(), Record(n, 99.0f), kept);
    EXPECT_EQ(CountOf(grown), n + 1);
    EXPECT_EQ(CountOf(kept), n);
    ASSERT_TRUE(FindSimStatsRecord(kept.data(), kept.size(), n, &back));
    EXPECT_EQ(back.MaxFireStrength, 99.0f) << "replaced in place";
  }

  // Short and foreign images: the count is clamped to the records present,
  // and a record saved after trailing bytes still lands on its slot.
  std::vector<uint8_t> lying = file;
  lying[4] = 0xFF;  // claims 255 records
  std::vector<uint8_t> trailing = file;
  trailing.insert(trailing.end(), {1, 2, 3});
  const struct {
    const char* what;
    std::vector<uint8_t> image;
    uint32_t records;
  } cases[] = {
      {"empty", {}, 0},
      {"under the header", {1, 0, 0, 0, 5, 0, 0}, 0},
      {"header claiming one", {1, 0, 0, 0, 1, 0, 0, 0}, 0},
      {"count beyond the data", lying, 1},
      {"trailing bytes", trailing, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountOf(c.image), c.records) << c.what;
    EXPECT_EQ(FindSimStatsRecord(c.image.data(), c.image.size(), 77, &back), c.records > 0) << c.what;
    std::vector<uint8_t> saved;
    StoreSimStatsRecord(c.image.data(), c.image.size(), Record(5, 2.0f), saved);
    EXPECT_EQ(CountOf(saved), c.records + 1) << c.what;
    EXPECT_EQ(saved.size(), 8u + 204u * (c.records + 1)) << c.what;
    ASSERT_TRUE(FindSimStatsRecord(saved.data(), saved.size(), 5, &back)) << c.what;
    EXPECT_EQ(back.MaxFireStrength, 2.0f) << c.what;
  }
}

// A world whose challenges are described in the test: a SimVersion and a
// fire strength per file (0: the fire never burns), run for 20 s.
class FakeChallengeWorld : public CVarnholtWorld {
 public:
  FakeChallengeWorld() : CVarnholtWorld(nullptr, nullptr, nullptr) {}
  struct Challenge {
    uint32_t version;
    float strength;
  };
  std::map<std::string, Challenge> m_Challenges;
  std::string m_Open;
  std::vector<std::string> m_Runs;

 protected:
  bool ReadChallengeSimVersion(const char* file, uint32_t* version) override {
    auto it = m_Challenges.find(file);
    if (it == m_Challenges.end()) return false;
    *version = it->second.version;
    return true;
  }
  bool OpenChallengeLevel(const char* file, uint32_t gameNumber) override {
    SetGameNumber(gameNumber, file);
    m_Open = file;
    return true;
  }
  bool GetChallengeSimulation(float* time, uint32_t* version) override {
    *time = 20.0f;
    *version = m_Challenges.at(m_Open).version;
    return true;
  }
  std::unique_ptr<CSimulationStepper> MakeSimulationStepper() override {
    m_Runs.push_back(m_Open + "/" + std::to_string(GetGameNumber()));
    return std::make_unique<CountingStepper>(m_Challenges.at(m_Open).strength);
  }
};

void WriteScenarioList(const std::vector<std::string>& names) {
  std::string text = "StringVector = {\n\tNumElements = " + std::to_string(names.size()) + "\n";
  for (size_t i = 0; i < names.size(); ++i)
    text += "\tElem" + std::to_string(i) + " = \"" + names[i] + "\"\n";
  text += "}\n";
  std::filesystem::create_directories("data");
  std::ofstream("data/RandomScenarios.ini") << text;
}

TEST(SimStats, TheRunRecordsEveryGameNumberAndSkipsOnlyCurrentRecords) {
  ScopedTempDir dir;
  LogCapture log;
  FakeChallengeWorld world;
  world.m_Challenges = {{"a.ini", {2, 5.0f}}, {"b.ini", {1, 1.0f}}, {"calm.ini", {1, 0.0f}}};
  WriteScenarioList({"a.ini", "missing.ini", "b.ini", "calm.ini"});

  world.SimulateAllLevels(false);
  EXPECT_EQ(CountOf(ReadFile(kSimStatsFile)), 20u) << "ten game numbers each of a and b";
  EXPECT_EQ(world.m_Runs.size(), 30u) << "the unparsed name is skipped";
  EXPECT_TRUE(log.Contains("No Fire!\n"));
  SimStatsRecord r;
  for (uint32_t g : {0u, 9u}) {
    ASSERT_TRUE(world.LoadSimStats("a.ini", g, r));
    EXPECT_EQ(r.Key, CVarnholtWorld::MakeRandomSeed("a.ini", g));
    EXPECT_EQ(r.SimVersion, 2u);
    EXPECT_GT(r.MaxFireStrength, 0.0f);
    EXPECT_FALSE(world.LoadSimStats("calm.ini", g, r)) << "no fire, no record";
  }

  // With skip existing: a record of strength 0.0 is run again, one of
  // another SimVersion is run and replaced, current ones are skipped.
  SimStatsRecord zero = Record(CVarnholtWorld::MakeRandomSeed("a.ini", 3), 0.0f, 2);
  SimStatsRecord old = Record(CVarnholtWorld::MakeRandomSeed("b.ini", 4), 7.0f, 0);
  ASSERT_TRUE(world.SaveSimStats(zero));
  ASSERT_TRUE(world.SaveSimStats(old));
  const std::vector<uint8_t> before = ReadFile(kSimStatsFile);
  world.m_Runs.clear();
  world.m_Challenges.erase("calm.ini");
  world.SimulateAllLevels(true);
  EXPECT_EQ(world.m_Runs, (std::vector<std::string>{"a.ini/3", "b.ini/4"}));
  const std::vector<uint8_t> after = ReadFile(kSimStatsFile);
  EXPECT_EQ(CountOf(after), 20u);
  ASSERT_TRUE(world.LoadSimStats("b.ini", 4, r));
  EXPECT_EQ(r.SimVersion, 1u);
  EXPECT_GT(r.MaxFireStrength, 7.0f) << "the new run's figures";
  ASSERT_TRUE(world.LoadSimStats("a.ini", 3, r));
  EXPECT_GT(r.MaxFireStrength, 0.0f);

  // A run where the fire never burns leaves the file as it was.
  world.m_Challenges = {{"calm.ini", {1, 0.0f}}};
  WriteScenarioList({"calm.ini"});
  world.SimulateAllLevels(false);
  EXPECT_EQ(ReadFile(kSimStatsFile), after);
}

TEST(SimStats, TheRulesLayerReadsItsChallengesRecordOrTypicalFigures) {
  ScopedTempDir dir;
  LogCapture log;
  CVarnholtWorld world(nullptr, nullptr, nullptr);
  CVarnholtLevel level;
  level.SetChallengeFile("data/challenges/ridge.ini");
  world.SetGameNumber(4, "data/challenges/ridge.ini");
  CGameLogic logic(&level);

  // No file before the level simulation stored a record: a first play,
  // loaded again and again without a line in the log.
  for (int load = 0; load < 2; ++load) {
    logic.LoadScenarioStats();
    EXPECT_EQ(logic.GetSimStats().MaxFireStrength, 2000.0f) << "no file";
    EXPECT_EQ(logic.GetSimStats().EarlyMaxFireStrength, 100.0f);
  }
  EXPECT_FALSE(log.Contains("simstats.dat")) << log.Text();
  // A file there that cannot be read is reported.
  std::filesystem::create_directories(kSimStatsFile);
  logic.LoadScenarioStats();
  EXPECT_EQ(logic.GetSimStats().MaxFireStrength, 2000.0f) << "unreadable file";
  EXPECT_TRUE(log.Contains("Error Loading File: 'data/simstats.dat'")) << log.Text();
  std::filesystem::remove(kSimStatsFile);

  SimStatsRecord other = Record(CVarnholtWorld::MakeRandomSeed("data/challenges/ridge.ini", 5), 3.0f);
  ASSERT_TRUE(world.SaveSimStats(other));
  logic.LoadScenarioStats();
  EXPECT_EQ(logic.GetSimStats().MaxFireStrength, 2000.0f) << "another game number's record";

  SimStatsRecord mine = Record(CVarnholtWorld::MakeRandomSeed("data/challenges/ridge.ini", 4), 640.0f);
  mine.EarlyMaxFireStrength = 64.0f;
  ASSERT_TRUE(world.SaveSimStats(mine));
  logic.LoadScenarioStats();
  EXPECT_EQ(logic.GetSimStats().MaxFireStrength, 640.0f);
  EXPECT_EQ(logic.GetSimStats().EarlyMaxFireStrength, 64.0f);
}

}  // namespace
