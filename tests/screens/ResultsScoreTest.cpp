// The score of a finished scenario from its measures, and the best score of
// an instant-action scenario kept in its file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "rules/StageScripts.h"
#include "screens/BestScores.h"
#include "screens/ResultsScore.h"

namespace {

// The weights start at zero, so a case scores only the measures it sets. With WeighPercentBurned
// at 1 a ratio counts what burnt; at 0 it is turned into what was saved.
ResultsParams Params(float base) {
  ResultsParams p{};
  p.BaseScore = base;
  p.WeighPercentBurned = 1;
  return p;
}

// Fuel types 0 to 14: the light fuels hold 0 and 9, the young trees 4, the
// mature trees 7, type 11 is not scored.
ScoreInputs Fuels(float light, float lightTotal, float young, float youngTotal) {
  ScoreInputs in;
  in.burnt.assign(15, 0.0f);
  in.fuelAmount.assign(15, 0.0f);
  // The burnt amount is split over types 0 and 9 while the fuel lies in type 0 alone. Only a ratio
  // of the class sums comes out right; one taken type by type would divide by zero for type 9.
  in.burnt[0] = light / 2, in.burnt[9] = light / 2, in.fuelAmount[0] = lightTotal;
  in.burnt[4] = young, in.fuelAmount[4] = youngTotal;
  return in;
}

// The pass mark is 8 and is inclusive: the 8.0 case passes and 7.99 fails.
TEST(ResultsScore, EachMeasureAddsItsWeightTimesItsRatio) {
  const struct {
    const char* what;
    ResultsParams params;
    ScoreInputs inputs;
    float score;
    bool passed;
  } cases[] = {
      {"base score alone", Params(10), {}, 10.0f, true},
      {"three quarters of the money unspent",
       [] {
         auto p = Params(5);
         p.ResourcesWeight = 4;
         return p;
       }(),
       [] {
         ScoreInputs in;
         // 750 of 1000 is unspent, so the score is 5 + 4 * 0.75 = 8.
         in.moneyGiven = 1000, in.moneyLeft = 750;
         return in;
       }(),
       8.0f, true},
      {"no money given: nothing unspent",
       [] {
         auto p = Params(5);
         p.ResourcesWeight = 4;
         return p;
       }(),
       [] {
         ScoreInputs in;
         // Money is left but none was given, so the ratio is 0 instead of a division by zero.
         in.moneyLeft = 750;
         return in;
       }(),
       5.0f, false},
      {"more money left than given counts whole",
       [] {
         auto p = Params(5);
         p.ResourcesWeight = 2;
         return p;
       }(),
       [] {
         ScoreInputs in;
         // 300 of 100 would be a ratio of 3; it is capped at 1, giving 5 + 2 = 7.
         in.moneyGiven = 100, in.moneyLeft = 300;
         return in;
       }(),
       7.0f, false},
      {"seven structures at -0.5, uncapped",
       [] {
         auto p = Params(10);
         p.StructuresWeight = -0.5f;
         return p;
       }(),
       [] {
         ScoreInputs in;
         // Structures count by number and not as a share: 10 - 0.5 * 7 = 6.5.
         in.structuresBurnt = 7;
         return in;
       }(),
       6.5f, false},
      {"three lives at -1",
       [] {
         auto p = Params(9);
         p.UnitsLostWeight = -1;
         return p;
       }(),
       [] {
         ScoreInputs in;
         in.livesLost = 3;
         return in;
       }(),
       6.0f, false},
      {"light fuels half burnt, weighed burnt",
       [] {
         auto p = Params(10);
         // Half of the light fuel burnt gives 10 - 2 * 0.5 = 9.
         p.JunkFuelsWeight = -2;
         return p;
       }(),
       Fuels(50, 100, 0, 0), 9.0f, true},
      {"young trees a third burnt, weighed saved",
       [] {
         auto p = Params(6);
         // A third burnt turns into two thirds saved, so 6 + 3 * 2/3 reaches 8 and just passes.
         p.WeighPercentBurned = 0;
         p.SmallTreesWeight = 3;
         return p;
       }(),
       Fuels(0, 0, 10, 30), 6.0f + 3.0f * (1 - 1.0f / 3) + 0.0f, true},
      {"area scorched a quarter of the bounds, weighed saved",
       [] {
         auto p = Params(3);
         p.WeighPercentBurned = 0;
         p.AcresScorchedWeight = 4;
         return p;
       }(),
       [] {
         ScoreInputs in;
         // The expected value divides by 100.0001 because the area's divisor carries a small
         // addition that keeps it from being zero. The score is about 3 + 4 * 0.75 = 6.
         in.areaScorched = 25, in.boundsArea = 100;
         return in;
       }(),
       3.0f + 4.0f * (1.0f - 25.0f / 100.0001f), false},
      {"just under 8 fails", Params(7.99f), {}, 7.99f, false},
  };
  for (const auto& c : cases) {
    CResultsScore score;
    score.Compute(c.params, c.inputs);
    EXPECT_FLOAT_EQ(score.m_Score, c.score) << c.what;
    EXPECT_EQ(score.m_Passed != 0, c.passed) << c.what;
  }
}

TEST(ResultsScore, FuelClassesSumTheirTypesAndAnEmptyClassCountsZeroBeforeTheFlip) {
  ScoreInputs in = Fuels(60, 100, 0, 0);
  // Were type 11 counted among the light fuels, their ratio would be 1060 / 1100 instead of 0.6.
  in.burnt[11] = 1000;  // not scored
  in.fuelAmount[11] = 1000;
  // Burnt and fuel sit in different types of one class, so 5 / 20 = 0.25 appears only when both
  // are summed first.
  in.burnt[7] = 5, in.fuelAmount[8] = 20;  // mature trees: types 7 and 8
  ResultsParams params = Params(0);
  CResultsScore burnt;
  burnt.Compute(params, in);
  EXPECT_FLOAT_EQ(burnt.m_Classes[kLightFuels].burnt, 60.0f);
  EXPECT_FLOAT_EQ(burnt.m_Classes[kLightFuels].ratio, 0.6f);
  EXPECT_FLOAT_EQ(burnt.m_Classes[kMatureTrees].ratio, 0.25f);
  EXPECT_FLOAT_EQ(burnt.m_Classes[kYoungTrees].ratio, 0.0f);

  // The flip is one minus the ratio and comes last, so 0.6 becomes 0.4 and a class without fuel
  // goes from 0 to 1.
  params.WeighPercentBurned = 0;
  CResultsScore saved;
  saved.Compute(params, in);
  EXPECT_FLOAT_EQ(saved.m_Classes[kLightFuels].ratio, 0.4f);
  EXPECT_FLOAT_EQ(saved.m_Classes[kYoungTrees].ratio, 1.0f) << "no fuel: ratio 0, then saved";

  // Type 20 lies past the 15 types used here and must give -1 like the unscored ones, so a caller
  // has to check before using the class as an index.
  for (int type : {11, 12, 14, 20}) EXPECT_EQ(CResultsScore::ClassOfFuelType(type), -1) << type;
  // Indexed by fuel type: 0 is light fuels, 1 young trees, 2 mature trees and -1 not scored.
  const int classes[] = {0, 0, 0, 0, 1, 0, 1, 2, 2, 0, 0, -1, -1, 1};
  for (int type = 0; type < 14; ++type)
    EXPECT_EQ(CResultsScore::ClassOfFuelType(type), classes[type]) << type;
}

TEST(ResultsScore, TheSimulatedMaximumJudgesFromTheStartOfTheScenario) {
  ResultsParams params = Params(0);
  params.SimulateMaxPercentBurned = 1;
  params.JunkFuelsWeight = 1;
  params.AcresScorchedWeight = 1;
  // The fuel amount is 0 here, so the ratio can only come from the simulated maximum.
  ScoreInputs in = Fuels(30, 0, 0, 0);
  // These arrays hold 20 types and the burnt amounts 15, so Compute cannot assume that they are
  // equally long.
  in.simulatedBurnt.assign(20, 0.0f);
  in.startBurnt.assign(20, 0.0f);
  in.simulatedBurnt[0] = 90, in.startBurnt[0] = 10;  // burnt 30 - 10 of 90 - 10
  // The start is taken off both sides: the total is 50 - 10 = 40 and the scorched area 30 - 10 =
  // 20.
  in.simulatedArea = 50, in.startArea = 10, in.areaScorched = 30;
  CResultsScore score;
  score.Compute(params, in);
  EXPECT_FLOAT_EQ(score.m_Classes[kLightFuels].ratio, 0.25f);
  EXPECT_FLOAT_EQ(score.m_AreaTotal, 40.0f);
  EXPECT_FLOAT_EQ(score.m_AreaScorched, 20.0f);

  // Less area than at the start: none scorched (saved: all of it).
  in.areaScorched = 5;
  // The same object is computed again, so Compute has to replace its earlier results and not add
  // to them. Here 5 - 10 is held at 0.
  score.Compute(params, in);
  EXPECT_FLOAT_EQ(score.m_AreaRatio, 0.0f);
  params.WeighPercentBurned = 0;
  score.Compute(params, in);
  EXPECT_FLOAT_EQ(score.m_AreaRatio, 1.0f);
  // A maximum below the start: no area to judge, and no division by zero.
  in.simulatedArea = 5;
  // 5 - 10 leaves a total held at 0. The ratio is then 0 before the flip and 1 after it.
  score.Compute(params, in);
  EXPECT_FLOAT_EQ(score.m_AreaTotal, 0.0f);
  EXPECT_FLOAT_EQ(score.m_AreaRatio, 1.0f);
}

// Goes through the raw bytes, so the line endings of the score file are compared too.
std::string ReadAll(const char* path) {
  const std::vector<unsigned char> bytes = vntest::ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Short numbers are padded with a blank and long ones are not cut. Past two digits the names can
// run together: 123 with 4567 reads the same as 1234 with 567.
TEST(BestScores, TheSectionNamesScenarioAndGameTwoCharactersWide) {
  EXPECT_EQ(CBestScores::SectionName(3, 12), "Level 312");
  EXPECT_EQ(CBestScores::SectionName(12, 3), "Level12 3");
  EXPECT_EQ(CBestScores::SectionName(0, 0), "Level 0 0");
  EXPECT_EQ(CBestScores::SectionName(123, 4567), "Level1234567");
}

TEST(BestScores, OnlyAStrictlyBetterScoreIsWrittenUnderTheKeyTime) {
  vntest::ScopedTempDir dir;
  std::filesystem::create_directories("Data");
  float previous = 0;
  EXPECT_FLOAT_EQ(CBestScores::Read(kBestScoresFile, "Level 312"), kNoBestScore) << "no file";
  ASSERT_TRUE(CBestScores::Record(kBestScoresFile, "Level 312", 7.5f, &previous));
  EXPECT_FLOAT_EQ(previous, kNoBestScore);
  // Replaces the file just recorded with one whose section and key are in lower case, which the
  // cases below must still find.
  vntest::WriteText("Data/BestTimes.his", "[Level 0 1]\r\nTime=9.00\r\n[level 312]\r\ntime=7.50\r\n");

  // The cases run in order on one file: the last expects 7.51 as the previous best because the one
  // before wrote it. That write renews the key line as "Time" but keeps the section's spelling,
  // the other section and the line endings.
  const struct {
    float score;
    bool written;
    float previous;
    const char* file;
  } cases[] = {
      {7.5f, false, 7.5f, "[Level 0 1]\r\nTime=9.00\r\n[level 312]\r\ntime=7.50\r\n"},
      {7.0f, false, 7.5f, "[Level 0 1]\r\nTime=9.00\r\n[level 312]\r\ntime=7.50\r\n"},
      {7.51f, true, 7.5f, "[Level 0 1]\r\nTime=9.00\r\n[level 312]\r\nTime=7.51\r\n"},
      {-3.0f, false, 7.51f, "[Level 0 1]\r\nTime=9.00\r\n[level 312]\r\nTime=7.51\r\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CBestScores::Record(kBestScoresFile, "Level 312", c.score, &previous), c.written) << c.score;
    // The previous best is reported even when nothing is written.
    EXPECT_FLOAT_EQ(previous, c.previous) << c.score;
    EXPECT_EQ(ReadAll("Data/BestTimes.his"), c.file) << c.score;
  }
  EXPECT_FLOAT_EQ(CBestScores::Read(kBestScoresFile, "LEVEL 312"), 7.51f);
  EXPECT_FLOAT_EQ(CBestScores::Read(kBestScoresFile, "Level 3 1"), kNoBestScore) << "another section";
}

// Leading blanks are skipped, reading stops at the first character that does not fit, and text
// without a number gives 0. A stored "nan" counts as no score, since no comparison with it could
// ever be true.
TEST(BestScores, AStoredValueIsReadAsTheCLibraryReadsANumber) {
  vntest::ScopedTempDir dir;
  std::filesystem::create_directories("Data");
  const struct {
    std::string value;
    float read;
  } cases[] = {
      {"6.25", 6.25f},
      {"  -2.5junk", -2.5f},
      {"fast", 0.0f},
      {"", 0.0f},
      {"1e2", 100.0f},
      {"nan", kNoBestScore},
      // Read into 128 characters: the digits past the 127th are lost.
      {std::string(126, '0') + "12", 1.0f},
  };
  for (const auto& c : cases) {
    // The file is rewritten for each case, so no value carries over. Its lines end in a bare line
    // feed, unlike those of the test above.
    vntest::WriteText("Data/BestTimes.his", "[Level 1 1]\nTime=" + c.value + "\n");
    EXPECT_FLOAT_EQ(CBestScores::Read(kBestScoresFile, "Level 1 1"), c.read) << c.value;
  }
}

}  // namespace
