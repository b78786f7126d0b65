// The level's weather: events and their blend, the parameter types read from
// the wind mesh, the forecast queue, the fades, the wind from the mesh's wave
// layers, and the precipitation systems.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "AnimationFixtures.h"
#include "MeshFiles.h"
#include "ParticleFixture.h"
#include "TestSupport.h"
#include "core/params/EnumParamTypes.h"
#include "core/params/ParamManager.h"
#include "core/resources/ResourceTable.h"
#include "fire/WeatherEvent.h"
#include "fire/WindController.h"
#include "framework/world/GameWorld.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/scene/MeshInstance.h"

namespace {

// Fields other than these three keep their WeatherEvent defaults, so a test can tell events apart
// by temperature alone.
WeatherEvent Event(float forecast, float transition, float temperature) {
  WeatherEvent e;
  e.ForecastTime = forecast;
  e.TransitionTime = transition;
  e.Temperature = temperature;
  return e;
}

// A wind along the direction in the XY plane.
COrientation Facing(float x, float y) {
  COrientation o;
  o.SetIdentity();
  // The direction ends up in row 0 of the orientation: Facing(1, 0) gives rows[0].x = 1, which is
  // what the blend test reads back.
  o.LookAt(C3DVector(x, y, 0.0f), true);
  return o;
}

// Lists the queue front to back by temperature, which serves as a tag for each event, so one
// comparison checks both order and content.
std::vector<float> QueuedTemperatures(const CWindController& weather) {
  std::vector<float> out;
  for (const WeatherEvent& e : weather.GetForecastQueue()) out.push_back(e.Temperature);
  return out;
}

// A headless world (its resource table loads meshes) with a wind mesh file
// whose records each test fills before making a controller.
class WindControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The paths are relative, so they land in the temporary directory that m_Dir set up before
    // this runs.
    std::filesystem::create_directories("data/objects/wind");
    vntest::WriteEmptyMeshFile(kWindMeshPath);
    m_Mesh = LoadWindMesh(kWindMeshPath);
    // A fatal failure here keeps the test body from running, so the tests use m_Mesh without
    // checking it again.
    ASSERT_NE(m_Mesh, nullptr);
  }
  // The reference points into the mesh's record vector, and the next AddJoint may move the
  // records. Use it at once, as AddPrecipMarker does, and don't keep it.
  MeshJointRecord& AddJoint(const char* name, float opacity) {
    MeshJointRecord joint;
    joint.m_Name = name;
    joint.m_Transform.SetIdentity();
    joint.m_Opacity = opacity;
    m_Mesh->m_JointRecords.push_back(joint);
    return m_Mesh->m_JointRecords.back();
  }
  // The marker naming the precipitation files; files listed in `present`
  // are written.
  void AddPrecipMarker(const std::string& text, const std::vector<std::string>& present) {
    // The text may name more files than `present` holds; that is how a test sets up a missing
    // file.
    for (const std::string& file : present) {
      const std::filesystem::path folder = std::filesystem::path(file).parent_path();
      // A bare name such as "rain.psys" has an empty parent path and needs no folder, while
      // "fx/snow.psys" needs "fx" made first.
      if (!folder.empty()) std::filesystem::create_directories(folder);
      vntest::WriteText(file, vntest::ParticleSystemText(100, 2.0f, 1.0f));
    }
    AddJoint("Marker NumPrecipTypes", 1.0f).m_Text = text;
  }
  std::vector<std::string> PrecipItems() {
    // Registration reads the wind mesh, so the marker has to be in place before this call. Tests
    // that look up other weather types afterwards rely on it having run.
    RegisterWeatherTypes();
    // An unknown name or a type of another class gives null here. The list then stays empty and
    // the caller's comparison fails instead of the test crashing.
    auto* type = dynamic_cast<CEnumParamDef*>(FindParamType("PrecipTypes"));
    std::vector<std::string> items;
    for (uint32_t i = 0; type != nullptr && i < type->GetNumItems(); ++i)
      items.push_back(type->GetItemName(int32_t(i)));
    return items;
  }

  // Members are destroyed in reverse order, so the world goes before the log capture and the
  // temporary directory. Controllers are locals of the test bodies and go before all of these.
  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  CGameWorld m_World{nullptr, nullptr, nullptr, true};
  // Not owned: the fixture never deletes it.
  CShadedMesh* m_Mesh = nullptr;
};

}  // namespace

TEST(WeatherEvent, BlendFadesNumbersAndTakesTheTargetsKindsAtOnce) {
  WeatherEvent a = Event(3, 4, 20);
  a.PrecipType = 1;
  a.PrecipStrength = 0.8f;
  a.WindOrientation = Facing(1, 0);
  WeatherEvent b = Event(5, 6, 40);
  b.PrecipType = 2;
  b.PrecipStrength = 1.0f;
  b.WindType = 3;
  b.AffectFog = true;
  b.FogDistance = 300;
  b.WindOrientation = Facing(0, 1);

  WeatherEvent e;
  // At weight 0.25 the temperature is 20 + (40 - 20) x 0.25 = 25. The strength starts from 0
  // because the types differ (1 and 2), giving 1.0 x 0.25. Both times come out 0 although neither
  // input has them so.
  e.Blend(a, b, 0.25f);
  EXPECT_EQ(e.PrecipType, 2);
  EXPECT_FLOAT_EQ(e.PrecipStrength, 0.25f) << "a new precipitation fades in from nothing";
  EXPECT_FLOAT_EQ(e.Temperature, 25.0f);
  EXPECT_EQ(e.ForecastTime, 0.0f);
  EXPECT_EQ(e.TransitionTime, 0.0f);

  // With equal types the strength starts from a's value: 0.8 + (1.0 - 0.8) x 0.25 = 0.85.
  b.PrecipType = 1;
  e.Blend(a, b, 0.25f);
  EXPECT_FLOAT_EQ(e.PrecipStrength, 0.85f) << "the same precipitation fades between strengths";

  // At weight 0 the numbers and the direction are still a's, yet the wind type and the fog
  // settings are already b's.
  e.Blend(a, b, 0.0f);
  EXPECT_FLOAT_EQ(e.Temperature, 20.0f);
  EXPECT_NEAR(e.WindOrientation.rows[0].x, 1.0f, 1e-5f);
  EXPECT_EQ(e.WindType, 3);
  EXPECT_TRUE(e.AffectFog);
  EXPECT_EQ(e.FogDistance, 300.0f);

  // Half way the wind blows between the two directions, level.
  e.Blend(a, b, 0.5f);
  EXPECT_NEAR(e.WindOrientation.rows[0].x, std::sqrt(0.5f), 1e-4f);
  EXPECT_NEAR(e.WindOrientation.rows[0].y, std::sqrt(0.5f), 1e-4f);
  EXPECT_NEAR(e.WindOrientation.rows[0].z, 0.0f, 1e-6f);
}

TEST_F(WindControllerTest, TheParameterTypesComeFromTheWindMesh) {
  // As the mesh load takes it from the joint of type 63.
  m_Mesh->m_HasSequenceTable = true;
  // Only the composite sequences, Breeze and Gale, become wind types. With the item in front of
  // them that makes three; the frame range and the clip are left out.
  m_Mesh->m_SequenceTable.m_Records = {
      vntest::MakeSequenceRecord("Calm", kSequenceFrameRange, 0, 0, 1, 30.0f, 1.0f, 0),
      vntest::MakeSequenceRecord("Breeze", kSequenceComposite, 1, 0, 30, 30.0f, 1.0f, 1),
      vntest::MakeSequenceRecord("Track", kSequenceClip, 1, 0, 30, 30.0f, 1.0f, 0),
      vntest::MakeSequenceRecord("Gale", kSequenceComposite, 1, 0, 30, 30.0f, 1.0f, 0)};
  AddPrecipMarker(
      "NumPrecipTypes = 3\nPrecip0 = \"rain.psys\"\nPrecip1 = \"gone.psys\"\nPrecip2 = \"fx/snow.psys\"\n",
      {"rain.psys", "fx/snow.psys"});
  EXPECT_EQ(PrecipItems(), (std::vector<std::string>{"None", "rain.psys", "snow.psys"}))
      << "a missing file is skipped, the next takes its item";
  // The type can be found because PrecipItems has just registered it.
  auto* windTypes = dynamic_cast<CEnumParamDef*>(FindParamType("WindTypes"));
  ASSERT_NE(windTypes, nullptr);
  ASSERT_EQ(windTypes->GetNumItems(), 3u);
  EXPECT_STREQ(windTypes->GetItemName(1), "Breeze");
  EXPECT_STREQ(windTypes->GetItemName(2), "Gale");

  // The controller makes the same systems, so items and systems stay aligned.
  CWindController weather;
  // Item n belongs to system n - 1, since "None" has no system: snow.psys is item 2 and system 1.
  ASSERT_EQ(weather.GetPrecipitationSystems().size(), 2u);
  EXPECT_STREQ(GetResourceTable()->GetPath(weather.GetPrecipitationSystems()[1]->GetDefinitionIndex()),
               "fx/snow.psys");

  auto* group = dynamic_cast<CWeatherEventDef*>(FindParamType("WeatherEvent"));
  ASSERT_NE(group, nullptr);
  std::vector<uint8_t> value(group->GetValueSize());
  // Fills the raw buffer with the group's defaults, which Read then turns into an event.
  group->InitValue(value.data());
  const WeatherEvent read = group->Read(value.data());
  EXPECT_EQ(read.TransitionTime, 10.0f);
  EXPECT_EQ(read.Temperature, 25.0f);
  EXPECT_EQ(read.FogColor, 0xFFFFFFFFu);
  EXPECT_EQ(read.FogDistance, 1000.0f);
}

TEST_F(WindControllerTest, ThePrecipitationCountIsHeldToAHundred) {
  const struct {
    const char* count;
    size_t items;
  } cases[] = {{"150", 101}, {"-4", 1}, {"many", 1}, {"2.9", 3}};
  std::string names;
  std::vector<std::string> files;
  // All 150 files are written, so it is the limit and not a missing file that ends the list.
  for (int i = 0; i < 150; ++i) {
    names += "Precip" + std::to_string(i) + " = p" + std::to_string(i) + ".psys\n";
    files.push_back("p" + std::to_string(i) + ".psys");
  }
  for (const auto& c : cases) {
    // Drops the previous case's marker, so that the mesh holds just the one under test.
    m_Mesh->m_JointRecords.clear();
    AddPrecipMarker(std::string("NumPrecipTypes = ") + c.count + "\n" + names, files);
    std::vector<int32_t> found;
    GetPrecipFiles(m_Mesh, found);
    EXPECT_EQ(found.size() + 1, c.items) << c.count;
    CWindController weather;
    EXPECT_EQ(weather.GetPrecipitationSystems().size(), c.items - 1) << c.count;
  }
  // The enumeration holds "None" and the first hundred.
  m_Mesh->m_JointRecords.clear();
  AddPrecipMarker("NumPrecipTypes = 150\n" + names, files);
  const std::vector<std::string> items = PrecipItems();
  ASSERT_EQ(items.size(), 101u);
  EXPECT_EQ(items.front(), "None");
  EXPECT_EQ(items.back(), "p99.psys");
}

TEST_F(WindControllerTest, TheQueueKeepsForecastOrder) {
  CWindController weather;
  // Events are sorted by forecast time, and equal times keep the order they were added in: 1 stays
  // ahead of 3, while 2 with its time of 10 moves to the front.
  weather.AddForecastEvent(Event(30, 0, 1), false);
  weather.AddForecastEvent(Event(10, 0, 2), false);
  weather.AddForecastEvent(Event(30, 0, 3), false);
  EXPECT_EQ(QueuedTemperatures(weather), (std::vector<float>{2, 1, 3}));

  CWindController scripted;
  for (float t : {10.0f, 30.0f, 40.0f}) scripted.AddForecastEvent(Event(t, 0, t), false);
  // With the flag set, the new event also discards those due after it: 30 and 40 go, 10 stays.
  scripted.AddForecastEvent(Event(20, 0, 20), true);
  EXPECT_EQ(QueuedTemperatures(scripted), (std::vector<float>{10, 20}));
}

TEST_F(WindControllerTest, AnEventBecomesTheWeatherWhenItsTimeComes) {
  CWindController weather;
  weather.AddForecastEvent(Event(5, 0, 40), false);
  // Four of the five seconds pass, so the event is still waiting and the starting temperature of
  // 25 holds.
  for (int i = 0; i < 4; ++i) weather.Update(1.0f);
  EXPECT_EQ(weather.GetTemperature(), 25.0f);
  EXPECT_FALSE(weather.m_WeatherChanged);
  weather.Update(1.0f);
  EXPECT_EQ(weather.GetTemperature(), 40.0f) << "at once with no transition time";
  EXPECT_TRUE(weather.m_WeatherChanged);
  EXPECT_TRUE(weather.GetForecastQueue().empty());

  // A fade of 4 s runs on plain time, also with the forecast clock stopped.
  weather.AddForecastEvent(Event(0, 4, 20), false);
  weather.AddForecastEvent(Event(2, 0, 60), false);
  // This one update starts the fade and runs its first second: 40 + (20 - 40) x 1/4 = 35. The
  // second event is still queued when the clock stops.
  weather.Update(1.0f);
  weather.SetForecastRate(0.0f);
  EXPECT_NEAR(weather.GetTemperature(), 35.0f, 1e-4f);
  for (int i = 0; i < 10; ++i) weather.Update(1.0f);
  EXPECT_EQ(weather.GetTemperature(), 20.0f);
  EXPECT_EQ(weather.GetForecastQueue().size(), 1u) << "a stopped clock starts nothing";

  weather.Reset();
  EXPECT_EQ(weather.GetTemperature(), 25.0f);
  EXPECT_TRUE(weather.GetForecastQueue().empty());
}

TEST_F(WindControllerTest, TheForecastBlendsTowardTheEventDueInTime) {
  CWindController weather;
  EXPECT_EQ(weather.GetForecast(90, 0.5f).Temperature, 25.0f) << "nothing queued";
  weather.AddForecastEvent(Event(30, 0, 45), false);
  weather.AddForecastEvent(Event(70, 0, 85), false);
  // The answer is the first event whose running sum of times passes the
  // horizon.
  EXPECT_EQ(weather.GetForecast(20, 0.5f).Temperature, 35.0f);
  EXPECT_EQ(weather.GetForecast(50, 0.5f).Temperature, 55.0f);
  EXPECT_EQ(weather.GetForecast(200, 0.5f).Temperature, 55.0f);
  // A horizon of 0 doesn't pick the first event, though its sum of 30 passes it: 25 + (85 - 25) x
  // 0.25 = 40.
  EXPECT_EQ(weather.GetForecast(0, 0.25f).Temperature, 40.0f) << "toward the last queued";
}

TEST_F(WindControllerTest, TheWindFollowsTheWaveLayersAndTheEventsDirection) {
  AddJoint("wave0", 0.75f);
  // A wave joint with no opacity still counts as a layer, so layer 1 exists.
  AddJoint("wave1", 0.0f);
  CWindController weather;
  ASSERT_NE(weather.GetWindLayer(1), nullptr);
  EXPECT_EQ(weather.GetWindLayer(2), nullptr);
  weather.Update(0.1f);
  EXPECT_FLOAT_EQ(weather.GetWindStrength(), 0.5f);  // 0.75 / 1.5
  EXPECT_FLOAT_EQ(weather.GetWindSpeed(), 6.0f);
  // Before any event the wind blows along +X at full speed; the event below turns it without
  // changing its speed.
  EXPECT_NEAR(weather.GetWindVector().x, 6.0f, 1e-4f);

  WeatherEvent north = Event(1, 0, 25);
  north.WindOrientation = Facing(0, 1);
  weather.AddForecastEvent(north, false);
  weather.Update(1.0f);  // the event starts
  weather.Update(0.1f);  // the mesh turns with the weather
  EXPECT_NEAR(weather.GetWindVector().x, 0.0f, 1e-4f);
  EXPECT_NEAR(weather.GetWindVector().y, 6.0f, 1e-4f);
}

TEST_F(WindControllerTest, WithoutWaveLayersThereIsNoWind) {
  CWindController weather;
  weather.Update(1.0f);
  EXPECT_EQ(weather.GetWindStrength(), 0.0f);
  EXPECT_EQ(weather.GetWindVector().Length(), 0.0f);
}

TEST_F(WindControllerTest, OnlyTheCurrentPrecipitationSystemHasStrength) {
  // The names stand without quotes here and are read just like the quoted ones above.
  AddPrecipMarker("NumPrecipTypes = 2\nPrecip0 = rain.psys\nPrecip1 = snow.psys\n",
                  {"rain.psys", "snow.psys"});
  CWindController weather;
  ASSERT_EQ(weather.GetPrecipitationSystems().size(), 2u);
  WeatherEvent snow = Event(0, 0, 5);
  // Type 2 is the second file, system 1, because 0 means no precipitation.
  snow.PrecipType = 2;
  snow.PrecipStrength = 0.6f;
  weather.AddForecastEvent(snow, false);
  weather.Update(0.5f);
  EXPECT_EQ(weather.GetPrecipitationSystems()[0]->emissionScale, 0.0f);
  EXPECT_FLOAT_EQ(weather.GetPrecipitationSystems()[1]->emissionScale, 0.6f);
  // Both loaded their files and ticked.
  for (const auto& system : weather.GetPrecipitationSystems()) {
    ASSERT_NE(system->GetDefinition(), nullptr);
    // The system with zero emission is ticked as well, so its time advances like the current
    // one's.
    EXPECT_FLOAT_EQ(system->elapsedTime, 0.5f);
  }

  // Without a transition the change to no precipitation is complete in the next update, and both
  // scales drop to 0 at once.
  weather.AddForecastEvent(Event(0, 0, 25), false);  // PrecipType 0
  weather.Update(0.5f);
  for (const auto& system : weather.GetPrecipitationSystems()) EXPECT_EQ(system->emissionScale, 0.0f);
}
