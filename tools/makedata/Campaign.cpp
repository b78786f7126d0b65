// The campaign's challenge files and the instant-action scenarios, written
// as challenge text from the tables below. Every one plays on the demo
// level, on the base of the default savegame (its Command Center): its
// weather comes first, then its crews on the ground west of the base, its
// money and unit pools, its fire, and an order whose stage ends by the
// rules: held long enough wins; too much ground scorched, too many units
// lost or the base burnt loses.
// The fire sites are found on the demo terrain itself, by the fuel that
// grows there (grass on the valley floor, brush at the forest's edge), so
// they follow the terrain if it changes. The bounds are tuned against an
// idle player, who must lose, and a player who sends crews, engines and
// aircraft at the flames, who must win (the tests in
// tests/screens/ChallengePlayTest.cpp play both). Creek Crossing's and Air
// Support's grass runs leave room for a player who first acts twenty
// seconds in, as one who buys and aims by hand does.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/makedata/DemoWorld.h"

namespace vnmake {

namespace {

// Where on the hillside a fire starts, by the fuel that grows there: the
// valley's grass, the brush at the forest's edge, or the trees' crowns just
// inside it.
enum class Fuel { kGrass, kBrush, kCrowns };

struct Weather {
  float temperature;
  float precipitation;  // 0 to 1
  float volatility;     // 0 to 1
  float windDegrees;    // the direction the wind blows toward, from +x
};

struct Fire {
  float x;   // along the valley
  int side;  // +1 north of the valley's middle line, -1 south
  Fuel fuel;
  int strikes;
  float radius;
  float heat;  // 0 to 1
  bool canopy;
};

struct Crew {
  const char* type;
  int count;
  const char* alias;
};

struct Pool {
  const char* type;
  int total;
  int atOnce;
};

struct Rules {
  float holdSeconds;  // the order holds this long: won
  float maxScorched;  // scorched area x 0.01 beyond which it is lost
  int maxUnitsLost;   // more lost than this: lost
  bool protectBase;   // burnt ground at the base loses
};

struct ChallengeSpec {
  std::string file;      // below data/
  std::string key;       // string-table keys <key>_NAME and <key>_DESCRIPTION
  std::string messages;  // string-table keys <messages>_ORDERS, _WIN and _LOSE
  Weather weather;
  std::vector<Crew> crews;
  int cash, cashPerSecond, cashSeconds;
  std::vector<Pool> pools;
  Fire fire;
  Rules rules;
};

constexpr const char* kBaseSavegame = "data/terrain/demo/scenario.vns";
constexpr const char* kDemoScenario = "data/levels/demo/demo.ini";

const std::vector<Pool> kHandCrews = {
    {"crew", 4, 2}, {"hotshot", 2, 1}, {"backburner", 2, 1}, {"helicopter", 1, 1}};
const std::vector<Pool> kGroundUnits = {{"crew", 4, 2},      {"hotshot", 3, 2},   {"backburner", 2, 1},
                                        {"bulldozer", 1, 1}, {"pumptruck", 2, 1}, {"carrier", 1, 1},
                                        {"helicopter", 1, 1}};
const std::vector<Pool> kEveryUnit = {{"crew", 6, 3},      {"hotshot", 4, 2},    {"backburner", 3, 2},
                                      {"bulldozer", 2, 1}, {"carrier", 1, 1},    {"pumptruck", 2, 1},
                                      {"Chinook", 1, 1},   {"superscoop", 1, 1}, {"helicopter", 2, 1}};
const std::vector<Pool> kAircraft = {{"crew", 4, 2},    {"hotshot", 2, 1},    {"helicopter", 2, 1},
                                     {"Chinook", 1, 1}, {"superscoop", 1, 1}, {"pumptruck", 1, 1}};

// The campaign after the first tutorial and the first Easy challenge (which
// are written by hand): a second tutorial, and enough challenges in each
// tier for the next one to open and every promotion to be earned.
std::vector<ChallengeSpec> CampaignChallenges() {
  return {
      {"terrain/demo/campaign/tutorial2.ini",
       "CHALLENGE_TUTORIAL2",
       "CHALLENGE_TUTORIAL2",
       {20.0f, 0.1f, 0.05f, 0.0f},
       {{"crew", 3, "Crew"}, {"hotshot", 2, "Hotshots"}},
       2000,
       10,
       40,
       kHandCrews,
       {520.0f, 1, Fuel::kGrass, 1, 3.0f, 0.6f, false},
       {90.0f, 110.0f, 4, false}},
      {"terrain/demo/campaign/easy2.ini",
       "CHALLENGE_EASY2",
       "CHALLENGE_EASY2",
       {24.0f, 0.0f, 0.1f, 30.0f},
       {{"crew", 2, "Crew"}},
       4000,
       15,
       60,
       kGroundUnits,
       {560.0f, -1, Fuel::kGrass, 1, 3.0f, 0.65f, false},
       {120.0f, 150.0f, 5, true}},
      {"terrain/demo/campaign/easy3.ini",
       "CHALLENGE_EASY3",
       "CHALLENGE_EASY3",
       {27.0f, 0.0f, 0.15f, 200.0f},
       {{"hotshot", 2, "Hotshots"}},
       4500,
       15,
       60,
       kEveryUnit,
       {800.0f, 1, Fuel::kBrush, 1, 3.0f, 0.7f, false},
       {120.0f, 50.0f, 5, true}},
      {"terrain/demo/campaign/medium1.ini",
       "CHALLENGE_MEDIUM1",
       "CHALLENGE_MEDIUM1",
       {30.0f, 0.0f, 0.2f, 90.0f},
       {{"crew", 2, "Crew"}},
       5000,
       20,
       80,
       kGroundUnits,
       {480.0f, 1, Fuel::kBrush, 2, 3.5f, 0.75f, false},
       {150.0f, 110.0f, 3, true}},
      {"terrain/demo/campaign/medium2.ini",
       "CHALLENGE_MEDIUM2",
       "CHALLENGE_MEDIUM2",
       {31.0f, 0.0f, 0.25f, 270.0f},
       {{"hotshot", 3, "Hotshots"}},
       5500,
       20,
       80,
       kAircraft,
       {850.0f, -1, Fuel::kBrush, 2, 3.5f, 0.75f, false},
       {150.0f, 180.0f, 3, true}},
      {"terrain/demo/campaign/medium3.ini",
       "CHALLENGE_MEDIUM3",
       "CHALLENGE_MEDIUM3",
       {29.0f, 0.0f, 0.3f, 150.0f},
       {{"crew", 3, "Crew"}},
       5500,
       20,
       80,
       kEveryUnit,
       {400.0f, -1, Fuel::kBrush, 1, 4.0f, 0.8f, false},
       {150.0f, 40.0f, 3, true}},
      {"terrain/demo/campaign/medium4.ini",
       "CHALLENGE_MEDIUM4",
       "CHALLENGE_MEDIUM4",
       {33.0f, 0.0f, 0.3f, 340.0f},
       {{"crew", 2, "Crew"}, {"bulldozer", 1, "Dozer"}},
       6000,
       20,
       80,
       kGroundUnits,
       {900.0f, 1, Fuel::kBrush, 2, 4.0f, 0.8f, false},
       {150.0f, 100.0f, 3, true}},
      {"terrain/demo/campaign/hard1.ini",
       "CHALLENGE_HARD1",
       "CHALLENGE_HARD1",
       {35.0f, 0.0f, 0.35f, 45.0f},
       {{"hotshot", 2, "Hotshots"}},
       6000,
       25,
       100,
       kEveryUnit,
       {350.0f, 1, Fuel::kBrush, 2, 4.0f, 0.85f, false},
       {180.0f, 90.0f, 3, true}},
      {"terrain/demo/campaign/hard2.ini",
       "CHALLENGE_HARD2",
       "CHALLENGE_HARD2",
       {36.0f, 0.0f, 0.4f, 225.0f},
       {{"crew", 2, "Crew"}},
       6000,
       25,
       100,
       kAircraft,
       {780.0f, -1, Fuel::kBrush, 3, 4.0f, 0.85f, false},
       {180.0f, 240.0f, 3, true}},
      {"terrain/demo/campaign/hard3.ini",
       "CHALLENGE_HARD3",
       "CHALLENGE_HARD3",
       {34.0f, 0.0f, 0.45f, 120.0f},
       {{"crew", 3, "Crew"}, {"pumptruck", 1, "Engine"}},
       6500,
       25,
       100,
       kEveryUnit,
       {300.0f, -1, Fuel::kBrush, 3, 4.0f, 0.85f, false},
       {180.0f, 190.0f, 5, true}},
      {"terrain/demo/campaign/hard4.ini",
       "CHALLENGE_HARD4",
       "CHALLENGE_HARD4",
       {37.0f, 0.0f, 0.5f, 300.0f},
       {{"hotshot", 3, "Hotshots"}},
       6500,
       25,
       100,
       kEveryUnit,
       {880.0f, 1, Fuel::kBrush, 3, 4.5f, 0.9f, false},
       {180.0f, 40.0f, 5, true}},
      {"terrain/demo/campaign/hard5.ini",
       "CHALLENGE_HARD5",
       "CHALLENGE_HARD5",
       {38.0f, 0.0f, 0.5f, 180.0f},
       {{"crew", 3, "Crew"}, {"hotshot", 2, "Hotshots"}},
       7000,
       30,
       100,
       kEveryUnit,
       {450.0f, 1, Fuel::kBrush, 4, 4.5f, 0.9f, false},
       {180.0f, 60.0f, 3, true}},
  };
}

// The four seasons of instant action: each with its weather and the fuel
// its fires start in.
struct Season {
  Weather weather;
  float holdSeconds;
  float maxScorched;  // acres
  Fuel fuel;
  float heat;
  bool canopy;
  const std::vector<Pool>* pools;
};

const Season kSeasons[4] = {
    // Spring: mild and damp, fires in the valley's grass.
    {{18.0f, 0.15f, 0.1f, 0.0f}, 120.0f, 100.0f, Fuel::kGrass, 0.6f, false, &kEveryUnit},
    // Summer: hot and dry, fires in the brush at the forest's edge.
    {{34.0f, 0.0f, 0.2f, 0.0f}, 120.0f, 60.0f, Fuel::kBrush, 0.8f, false, &kEveryUnit},
    // Fall: dry fuel and shifting wind, fires struck into the crowns at the
    // forest's edge. A crown fire spreads slower than one in the grass and
    // scorches less ground at first, but burns on: held longer, and lost
    // when the unfought crowns have spread it wide. Only water from the air
    // reaches the crowns.
    {{25.0f, 0.0f, 0.4f, 0.0f}, 240.0f, 50.0f, Fuel::kCrowns, 0.85f, true, &kEveryUnit},
    // Winter: cold, windy, cured grass and brush.
    {{9.0f, 0.05f, 0.5f, 0.0f}, 120.0f, 50.0f, Fuel::kBrush, 0.7f, false, &kAircraft},
};

// Nine places along the valley, away from the clearing.
constexpr float kSiteX[9] = {250.0f, 330.0f, 410.0f, 490.0f, 560.0f, 800.0f, 860.0f, 920.0f, 290.0f};

std::vector<ChallengeSpec> InstantActionScenarios() {
  std::vector<ChallengeSpec> out;
  for (int s = 0; s < 4; ++s) {
    const Season& season = kSeasons[s];
    for (int i = 0; i < 9; ++i) {
      char file[64], key[32], messages[32];
      std::snprintf(file, sizeof(file), "terrain/demo/instant/season%d_%d.ini", s + 1, i + 1);
      std::snprintf(key, sizeof(key), "RANDOM_S%d_%d", s + 1, i + 1);
      std::snprintf(messages, sizeof(messages), "RANDOM_S%d", s + 1);
      Weather weather = season.weather;
      weather.windDegrees = float((i * 80 + s * 35) % 360);
      const int strikes = 1 + (i % 3);
      const bool protect = i % 2 == 0;
      out.push_back({file,
                     key,
                     messages,
                     weather,
                     {{i % 3 == 0 ? "hotshot" : "crew", 2 + i % 2, "Crew"}},
                     5000 + 500 * (i % 4),
                     15,
                     60,
                     *season.pools,
                     {kSiteX[i], i % 2 == 0 ? 1 : -1, season.fuel, strikes, 3.0f + 0.5f * float(i % 2),
                      season.heat, season.canopy},
                     {season.holdSeconds, season.maxScorched, 3, protect}});
    }
  }
  return out;
}

// How far from the valley's middle line (on the given side) the fuel of a
// kind first grows at x: the demo foliage paints grass below about 40 m,
// brush up to about 50 m and trees above, by the ground's height.
float SiteY(float x, int side, Fuel fuel) {
  const float centre = ValleyCentreY(x);
  if (fuel == Fuel::kGrass) return centre + float(side) * 20.0f;  // clear of the track on the middle line
  if (fuel == Fuel::kCrowns) {
    // The forest's edge up the hillside: the first stand of trees (not a
    // stray one in the brush); the strike's box reaches back over the brush
    // below it.
    const auto trees = [&](float d) {
      const DemoPlant plant = DemoPlantAt(x, centre + float(side) * d);
      return plant == DemoPlant::kYoungTrees || plant == DemoPlant::kMatureTrees;
    };
    for (float d = 0.0f; d < 400.0f; d += 2.0f) {
      if (trees(d) && trees(d + 4.0f) && trees(d + 8.0f) && trees(d + 12.0f))
        return centre + float(side) * (d - 2.0f);
    }
  }
  const float wanted = 44.0f;
  for (float d = 0.0f; d < 400.0f; d += 2.0f) {
    if (DemoHeight(x, centre + float(side) * d) >= wanted) return centre + float(side) * d;
  }
  return centre + float(side) * 100.0f;
}

std::string Number(float value) {
  char text[32];
  // Whole numbers in full: a bound such as 1000000 reads the same anywhere.
  if (value == std::floor(value) && std::fabs(value) < 1.0e12f)
    std::snprintf(text, sizeof(text), "%.0f", double(value));
  else
    std::snprintf(text, sizeof(text), "%g", double(value));
  return text;
}

std::string Vector(float x, float y, float z) {
  return "(" + Number(x) + "," + Number(y) + "," + Number(z) + ")";
}

// One stage: its name, its action (a script type and its data), and its
// transitions (a condition text and a target stage each).
struct Transition {
  std::string condition;
  int target;
};

// Every value on a line of its own: a value that is neither a number, a
// quoted text nor a block (a unit type, a flag, a region) runs to the end of
// its line, so two keys on one line would read as one value.
std::string Indented(const std::string& lines, const std::string& indent) {
  std::string out;
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    out += indent + lines.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return out;
}

void WriteStage(std::ostringstream& out, int index, const std::string& name, const std::string& type,
                const std::string& data, const std::vector<Transition>& transitions) {
  out << "\t\tElem" << index << " = {\n\t\t\tName = \"" << name << "\"\n";
  out << "\t\t\tAction = {\n\t\t\t\ttype = \"" << type << "\"\n\t\t\t\tdata = {\n"
      << Indented(data, "\t\t\t\t\t") << "\t\t\t\t}\n\t\t\t}\n";
  out << "\t\t\tTranstions = {\n\t\t\t\tNumElements = " << transitions.size() << "\n";
  for (size_t t = 0; t < transitions.size(); ++t) {
    out << "\t\t\t\tElem" << t << " = {\n\t\t\t\t\tTargetStage = " << transitions[t].target
        << "\n\t\t\t\t\tCondition = {\n"
        << Indented(transitions[t].condition, "\t\t\t\t\t\t") << "\t\t\t\t\t}\n\t\t\t\t}\n";
  }
  out << "\t\t\t}\n\t\t}\n";
}

// A condition block's inside: its type and its data, one value a line.
std::string Condition(const std::string& type, const std::string& data) {
  return "type = \"" + type + "\"\ndata = {\n" + Indented(data, "\t") + "}";
}

std::string Range(float lower, float upper) {
  return "LowerRange = " + Number(lower) + "\nUpperRange = " + Number(upper);
}

std::string After(float seconds) {
  return Condition("StageTimer", Range(seconds, 1000000.0f));
}

std::string ResultsData(const std::string& message, float baseScore, float simulationTime) {
  // Held: a pass, less one point for each building burnt and half a point
  // for each life lost. Lost: no score at all.
  const bool held = baseScore > 0.0f;
  std::ostringstream d;
  d << "EndMessage = " << message << "\nBaseScore = " << Number(baseScore)
    << "\nSimulateMaxPercentBurned = false\nSimulationTime = " << Number(simulationTime)
    << "\nWeighPercentBurned = true\nJunkFuelsWeight = 0\nSmallTreesWeight = 0"
    << "\nLargeTreesWeight = 0\nStructuresWeight = " << (held ? "-1" : "0")
    << "\nUnitsLostWeight = " << (held ? "-0.25" : "0") << "\nResourcesWeight = " << (held ? "0.5" : "0")
    << "\nAcresScorchedWeight = 0\n";
  return d.str();
}

std::string ChallengeText(const ChallengeSpec& c) {
  std::ostringstream out;
  out << "// Written by vn-makedata from its campaign tables.\n";
  out << "ChallengeLogic = {\n\tChallengeName = " << c.key << "_NAME\n\tDescription = " << c.key
      << "_DESCRIPTION\n\tScenarioFile = \"" << kDemoScenario << "\"\n\tDefaultSavegame = \""
      << kBaseSavegame << "\"\n\tSimVersion = 1\n";

  std::ostringstream stages;
  int index = 0;
  // Each end has its own stage and text, so the closing words say which
  // rule ended the challenge: held to the end of its time, too much ground
  // scorched, too many people lost, the fire at the base.
  const int stageCount = 3 + int(c.crews.size()) + 1 + 4;
  const int won = stageCount - 4, lost = stageCount - 3, livesLost = stageCount - 2,
            baseLost = stageCount - 1;
  const float step = 1.5f;

  // The weather, at once.
  const float a = c.weather.windDegrees * 3.14159265f / 180.0f;
  const float cx = std::cos(a), cy = std::sin(a);
  {
    std::ostringstream d;
    d << "ForecastTime = 0\nTransitionTime = 2\nWindOrientation = " << Vector(cx, cy, 0.0f) << ", "
      << Vector(-cy, cx, 0.0f) << ", (0,0,1), (0,0,0)\n"
      << "DirectionVolatility = " << Number(c.weather.volatility)
      << "\nPrecipStrength = " << Number(c.weather.precipitation)
      << "\nTemperature = " << Number(c.weather.temperature) << "\n";
    WriteStage(stages, index, "Weather", "SetWindProfile", d.str(), {{After(step), index + 1}});
    ++index;
  }
  // The crews on the ground in a row west of the Command Center's yard (a
  // right click in the yard is an order to the Command Center), toward the
  // valley.
  for (size_t k = 0; k < c.crews.size(); ++k) {
    const float x = kCommandCenterX - 65.0f - 10.0f * float(k), y = kCommandCenterY - 10.0f;
    std::ostringstream d;
    d << "UnitType = " << c.crews[k].type << "\nLocation = " << Vector(x, y, 0.0f) << "\nAlias = \""
      << c.crews[k].alias << "\"\nCount = " << c.crews[k].count
      << "\nRandomInBox = false\nRegion = (0,0,0), (0,0,0)\nAvoidFireDistance = 0"
      << "\nMinStructureRange = 0\nMaxStructureRange = 0\nSpawnStranded = false"
      << "\nSpawnWounded = false\n";
    WriteStage(stages, index, "Crews", "CreateUnits", d.str(), {{After(step), index + 1}});
    ++index;
  }
  // Money and the unit pools.
  {
    std::ostringstream d;
    d << "InstantCash = " << c.cash << "\nCashPerSecond = " << c.cashPerSecond
      << "\nNumSeconds = " << c.cashSeconds << "\nUnitAvailability = {\n\tNumElements = " << c.pools.size()
      << "\n";
    for (size_t p = 0; p < c.pools.size(); ++p) {
      d << "\tElem" << p << " = {\n\t\tUnitType = " << c.pools[p].type
        << "\n\t\tTotalCount = " << c.pools[p].total << "\n\t\tNumAtOnce = " << c.pools[p].atOnce
        << "\n\t}\n";
    }
    d << "}\n";
    WriteStage(stages, index, "Resources", "AllocateResources", d.str(), {{After(step), index + 1}});
    ++index;
  }
  // The fire, in a box round its site.
  {
    const float x = c.fire.x, y = SiteY(c.fire.x, c.fire.side, c.fire.fuel);
    std::ostringstream d;
    d << "Region = " << Vector(x - 15.0f, y - 15.0f, 0.0f) << ", " << Vector(x + 15.0f, y + 15.0f, 0.0f)
      << "\nStrikeRadius = " << Number(c.fire.radius) << "\nHeatIntensity = " << Number(c.fire.heat)
      << "\nNumStrikes = " << c.fire.strikes
      << "\nSpreadTime = 5\nbAffectCanopy = " << (c.fire.canopy ? "true" : "false")
      << "\nAvoidBuildingDistance = 30\n";
    WriteStage(stages, index, "Fire", "FireStrike", d.str(), {{After(step), index + 1}});
    ++index;
  }
  // The order: the last transition that passes decides, so the losses
  // come after the hold.
  {
    std::ostringstream d;
    // The goals panel opens with the orders and what wins and loses; the
    // display's Goals button shows them again.
    d << "MessageText = " << c.key << "_GOALS\nPersistentWindow = true\n";
    std::vector<Transition> transitions = {{After(c.rules.holdSeconds), won}};
    if (c.rules.maxScorched < 1.0e8f) {
      transitions.push_back({Condition("TotalAreaScorched", Range(c.rules.maxScorched, 1.0e9f)), lost});
    }
    transitions.push_back(
        {Condition("UnitsLost", Range(float(c.rules.maxUnitsLost + 1), 1000000.0f)), livesLost});
    if (c.rules.protectBase) {
      // Fire reaching the base's Command Center.
      const float x = kCommandCenterX, y = kCommandCenterY;
      transitions.push_back(
          {Condition("RegionAmountBurnt", "Region = " + Vector(x - 25.0f, y - 25.0f, -50.0f) + ", " +
                                              Vector(x + 25.0f, y + 25.0f, 200.0f) + "\nTestRange = {\n" +
                                              Indented(Range(0.5f, 1.0e9f), "\t") +
                                              "}\nUseFuelTypeFilter = false"),
           baseLost});
    }
    WriteStage(stages, index, "Orders", "TextMessage", d.str(), transitions);
    ++index;
  }
  const float simulationTime = c.rules.holdSeconds + 30.0f;
  WriteStage(stages, won, "Held", "Results", ResultsData(c.messages + "_WIN", 9.0f, simulationTime), {});
  WriteStage(stages, lost, "Lost", "Results", ResultsData(c.messages + "_LOSE", 0.0f, simulationTime), {});
  WriteStage(stages, livesLost, "Lives lost", "Results",
             ResultsData("CHALLENGE_LIVES_LOST", 0.0f, simulationTime), {});
  WriteStage(stages, baseLost, "Base lost", "Results",
             ResultsData("CHALLENGE_BASE_LOST", 0.0f, simulationTime), {});

  out << "\tStages = {\n\t\tNumElements = " << stageCount << "\n" << stages.str() << "\t}\n}\n";
  return out.str();
}

// A number of seconds or acres in words a player reads quickly.
std::string Whole(float value) {
  return std::to_string(int(std::lround(value)));
}

// What wins and what loses the challenge, from its rules.
std::string GoalsText(const ChallengeSpec& c) {
  std::string text =
      "<BR><BR>Goal: hold the fire for " + Whole(c.rules.holdSeconds) + " seconds.<BR>You lose if ";
  std::vector<std::string> losses;
  if (c.rules.maxScorched < 1.0e8f) losses.push_back("it scorches " + Whole(c.rules.maxScorched) + " acres");
  losses.push_back(c.rules.maxUnitsLost == 0
                       ? std::string("anyone is lost")
                       : "more than " + std::to_string(c.rules.maxUnitsLost) +
                             (c.rules.maxUnitsLost == 1 ? " person is lost" : " people are lost"));
  if (c.rules.protectBase) losses.push_back("it reaches the Command Center");
  for (size_t i = 0; i < losses.size(); ++i)
    text += (i == 0 ? "" : i + 1 == losses.size() ? " or " : ", ") + losses[i];
  return text + ".";
}

// The text of a key in a hand-written language file (UTF-8, one
// FIELD_ID="KEY" line and later its TEXT="..." line), empty when absent.
std::string KeyText(const std::string& file, const std::string& key) {
  const size_t at = file.find("FIELD_ID=\"" + key + "\"");
  if (at == std::string::npos) return {};
  const size_t text = file.find("TEXT=\"", at);
  if (text == std::string::npos) return {};
  const size_t end = file.find('\n', text);
  std::string line = file.substr(text + 6, end == std::string::npos ? std::string::npos : end - text - 6);
  while (!line.empty() && (line.back() == '\r' || line.back() == '"')) line.pop_back();
  return line;
}

// Adds each challenge's goals ("<key>_GOALS": its orders and its rules) to
// the language file that holds its orders. The file is the copy of the
// hand-written one, still UTF-8 here; one already converted is left.
bool AppendGoals(const std::filesystem::path& path, const std::vector<ChallengeSpec>& challenges) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.is_open() || (file.size() >= 2 && uint8_t(file[0]) == 0xFF && uint8_t(file[1]) == 0xFE))
    return true;
  std::string added = file.empty() || file.back() == '\n' ? "" : "\n";
  for (const ChallengeSpec& c : challenges) {
    if (file.find("FIELD_ID=\"" + c.key + "_GOALS\"") != std::string::npos) continue;
    added += "FIELD_ID=\"" + c.key + "_GOALS\"\nTEXT=\"" + KeyText(file, c.messages + "_ORDERS") +
             GoalsText(c) + "\"\n";
  }
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << added;
  return static_cast<bool>(out);
}

bool WriteText(const std::filesystem::path& path, const std::string& text) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

bool WriteCampaign(const std::string& dataFolder) {
  const std::filesystem::path data(dataFolder);
  bool ok = true;
  for (const ChallengeSpec& c : CampaignChallenges()) ok = WriteText(data / c.file, ChallengeText(c)) && ok;
  for (const ChallengeSpec& c : InstantActionScenarios())
    ok = WriteText(data / c.file, ChallengeText(c)) && ok;
  ok = AppendGoals(data / "ui" / "Challenge_Ingame_Desc.eng", CampaignChallenges()) && ok;
  ok = AppendGoals(data / "ui" / "Random_IngameDesc.eng", InstantActionScenarios()) && ok;
  return ok;
}

}  // namespace vnmake
