// The game-rules layer: game speed, money over time, purchase pools, unit
// lookup by alias, work records and order records.

#include <gtest/gtest.h>

#include <memory>

#include "framework/world/GameWorld.h"
#include "rules/GameLogic.h"
#include "rules/VarnholtLevel.h"
#include "units/MoveToAction.h"
#include "units/SplineManager.h"
#include "units/VNUnit.h"

namespace {

TEST(GameLogic, GameSpeedSetsTheWorldsTimeScale) {
  CGameWorld world(nullptr, nullptr, nullptr, true);
  CGameLogic logic(nullptr);
  const struct {
    int32_t speed;
    float scale;
  } cases[] = {{2, 8.0f}, {1, 2.5f}, {3, 2.5f}, {0, 1.0f}, {-1, 1.0f}};
  for (const auto& c : cases) {
    logic.SetGameSpeed(c.speed);
    EXPECT_EQ(logic.GetGameSpeed(), c.speed);
    EXPECT_FLOAT_EQ(world.GetTimeScale(), c.scale) << c.speed;
  }
}

TEST(GameLogic, CashOverTimeIsPaidForItsSecondsOnly) {
  CGameLogic logic(nullptr);
  logic.AddMoney(100.0f, 10.0f, 2.5f, true);
  EXPECT_FLOAT_EQ(logic.GetMoney(), 100.0f);
  for (int i = 0; i < 3; ++i) logic.Tick(1.0f);
  EXPECT_FLOAT_EQ(logic.GetMoney(), 125.0f) << "10 a second for 2.5 s";
  EXPECT_FLOAT_EQ(logic.GetTotalGranted(), 125.0f);
  logic.SetHalted(true);
  logic.AddMoney(0.0f, 10.0f, 5.0f, false);
  logic.Tick(1.0f);
  EXPECT_FLOAT_EQ(logic.GetMoney(), 125.0f) << "nothing while halted";
}

TEST(GameLogic, PoolsCountAndRestock) {
  CGameLogic logic(nullptr);
  logic.ResizePools({10.0f, 10.0f});
  logic.SetPool(0, -1, 2, false);
  EXPECT_EQ(logic.GetAvailableUnitCount(0), 9999u) << "queued 9997 plus 2";
  EXPECT_EQ(logic.TakeUnitFromPool(0, 3), 0u);
  EXPECT_EQ(logic.GetPool(0)->available, 2u);

  // More at once than allocated queues nothing.
  logic.SetPool(1, 1, 3, false);
  EXPECT_EQ(logic.GetPool(1)->queued, 0u);
  // Type indexes outside the pools do nothing.
  EXPECT_EQ(logic.TakeUnitFromPool(7, 1), 0u);
  EXPECT_EQ(logic.GetAvailableUnitCount(7), 0u);
  logic.SetPool(7, 5, 1, false);
  logic.RestockPool(7, 1);

  // At once 2, none available, 5 queued, the timer at 10 as after a
  // purchase: one unit after 10 s, two after 20 s, then the timer stops.
  CGameLogic restock(nullptr);
  restock.ResizePools({10.0f});
  restock.SetPool(0, 7, 2, false);
  ASSERT_EQ(restock.TakeUnitFromPool(0, 2), 2u);
  EXPECT_FLOAT_EQ(restock.GetPool(0)->restockTimer, 10.0f);
  for (int i = 0; i < 10; ++i) restock.Tick(1.0f);
  EXPECT_EQ(restock.GetPool(0)->available, 1u);
  EXPECT_FLOAT_EQ(restock.GetPool(0)->restockTimer, 10.0f);
  for (int i = 0; i < 10; ++i) restock.Tick(1.0f);
  EXPECT_EQ(restock.GetPool(0)->available, 2u);
  EXPECT_EQ(restock.GetPool(0)->queued, 3u);
  EXPECT_FLOAT_EQ(restock.GetPool(0)->restockTimer, 0.0f);
  restock.Tick(30.0f);
  EXPECT_EQ(restock.GetPool(0)->available, 2u);

  // With the timer at 0 the first tick makes one unit available at once.
  CGameLogic instant(nullptr);
  instant.ResizePools({10.0f});
  instant.SetPool(0, 5, 2, false);
  instant.TakeUnitFromPool(0, 2);
  instant.RestockPool(0, 0);
  const_cast<UnitPool*>(instant.GetPool(0))->restockTimer = 0.0f;
  instant.Tick(0.01f);
  EXPECT_EQ(instant.GetPool(0)->available, 1u);
}

class LevelTest : public ::testing::Test {
 protected:
  CVNUnit* AddUnit(const char* alias) {
    auto* unit = new CVNUnit();
    unit->SetAIName(alias);
    m_World.NotifyNewObject(unit, ++m_LastId);
    return unit;
  }
  CGameWorld m_World{nullptr, nullptr, nullptr, true};
  CVarnholtLevel m_Level;
  uint32_t m_LastId = 50;
};

TEST_F(LevelTest, FindUnitByAliasComparesWithoutCase) {
  AddUnit("");
  CVNUnit* three = AddUnit("Crew 3");
  CVNUnit* man = AddUnit("crewman");
  CVNUnit* crew = AddUnit("CREW");
  const struct {
    const char* text;
    bool exact;
    CVNUnit* found;
  } cases[] = {{"Crew", false, three},  {"crewm", false, man},  {"crew", true, crew},
               {"Crew 3", true, three}, {"Cre", true, nullptr}, {nullptr, false, nullptr}};
  for (const auto& c : cases) {
    EXPECT_EQ(m_Level.FindUnitByAlias(c.text, c.exact), c.found) << (c.text ? c.text : "null") << c.exact;
  }
  three->MarkDead();
  EXPECT_EQ(m_Level.FindUnitByAlias("Crew", false), man) << "dead units are skipped";
}

TEST_F(LevelTest, WorkRecordsNeedALineWithLength) {
  CGameLogic logic(&m_Level);
  CSplineManager* splines = m_Level.GetSplineManager();
  const int32_t flat = splines->AddLine({C3DVector(5, 5, 0), C3DVector(5, 5, 0)}, 4.0f);
  const int32_t single = splines->AddLine({C3DVector(5, 5, 0)}, 4.0f);
  const int32_t line =
      splines->AddLine({C3DVector(0, 0, 0), C3DVector(30, 40, 0), C3DVector(30, 60, 0)}, 4.0f);
  EXPECT_EQ(logic.CreateWorkRecord(flat, 0), nullptr);
  EXPECT_EQ(logic.CreateWorkRecord(single, 0), nullptr);
  EXPECT_EQ(logic.CreateWorkRecord(12345, 0), nullptr);
  WorkRecord* record = logic.CreateWorkRecord(line, 0);
  ASSERT_NE(record, nullptr);
  EXPECT_FLOAT_EQ(record->lineLength, 70.0f);
  EXPECT_FLOAT_EQ(record->progressStep, 4.0f / 70.0f);
  EXPECT_NE(splines->FindLine(record->trailLine), nullptr);
  EXPECT_EQ(logic.FindWorkRecord(line), record);
  EXPECT_EQ(logic.FindWorkRecord(flat), nullptr);

  // With no unit assigned the record ends at the next scan; its line stays.
  logic.Tick(0.6f);
  EXPECT_TRUE(logic.GetWorkRecords().empty());
  EXPECT_EQ(logic.GetEndedLines(), std::vector<int32_t>{line});
  logic.ClearPlannedLines();
  EXPECT_EQ(splines->FindLine(line), nullptr);
}

TEST_F(LevelTest, OrdersLastWhileOneUnitRunsItsAction) {
  CGameLogic logic(&m_Level);
  std::vector<uint32_t> ids;
  std::vector<CVNUnit*> units;
  for (const char* name : {"a", "b", "c"}) {
    CVNUnit* unit = AddUnit(name);
    unit->SetActionScript(std::make_unique<CMoveToAction>(C3DVector(1, 1, 0)), true);
    ids.push_back(unit->GetId());
    units.push_back(unit);
  }
  CVNUnit* idle = AddUnit("no order");
  logic.RecordOrder(C3DVector(), C3DVector(), 1, 2, {idle->GetId()}, 8);
  EXPECT_EQ(logic.GetOrderIdAt(0), -1) << "an order without actions is not kept";
  logic.RecordOrder(C3DVector(), C3DVector(), 1, 2, ids, 9);
  EXPECT_EQ(logic.GetOrderIdAt(0), 9);
  EXPECT_EQ(logic.GetOrderIdAt(1), -1);
  for (size_t i = 0; i < units.size(); ++i) {
    logic.PruneOrders();
    ASSERT_EQ(logic.GetOrders().size(), 1u) << i;
    EXPECT_EQ(logic.GetOrders().front().actions.size(), 3 - i);
    EXPECT_FLOAT_EQ(logic.GetOrders().front().averageProgress, 0.0f);
    units[i]->SetActionScript(std::make_unique<CMoveToAction>(C3DVector(2, 2, 0)), true);
  }
  logic.PruneOrders();
  EXPECT_TRUE(logic.GetOrders().empty());
  EXPECT_EQ(logic.GetOrderIdAt(0), -1);
}

}  // namespace
