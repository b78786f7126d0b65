// The fire step against the plain step of FireTickOracle: one step from
// identical fires must make the same decisions and near-identical heats; two
// hundred steps must burn nearly the same ground; with particles on both must
// draw the same random numbers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "FireTestFixture.h"
#include "FireTickOracle.h"
#include "ParticleFixture.h"
#include "platform/rand/Rand.h"

using namespace firetest;

namespace {

// A node named independently of where it lives in memory: its container, its
// place in the container, and its layer.
using NodeKey = std::tuple<uint32_t, uint32_t, int>;

struct NodeState {
  float m_Heat, m_Retardant, m_Intensity, m_RemainingFuel;
  bool m_Listed;
};

std::map<NodeKey, FireNode*> NodesByKey(CFireMatrix& fire) {
  std::map<NodeKey, FireNode*> nodes;
  const uint32_t count =
      uint32_t(fire.GetConstants()->Node.ContainerDims * fire.GetConstants()->Node.ContainerDims);
  for (uint32_t index : fire.GetAllocatedContainers()) {
    FireNode* block = fire.GetContainer(index)->GetNodes();
    if (block == nullptr) continue;
    for (uint32_t n = 0; n < count; ++n) {
      nodes[{index, n, 0}] = &block[n];
      if (block[n].m_Canopy) nodes[{index, n, 1}] = block[n].m_Canopy;
    }
  }
  return nodes;
}

std::map<const FireNode*, NodeKey> KeysByNode(CFireMatrix& fire) {
  std::map<const FireNode*, NodeKey> keys;
  for (auto& [key, node] : NodesByKey(fire)) keys[node] = key;
  return keys;
}

std::vector<NodeKey> ActiveOrder(CFireMatrix& fire) {
  auto keys = KeysByNode(fire);
  std::vector<NodeKey> order;
  for (FireNode* n = fire.GetActiveHead(); n != nullptr; n = n->m_Next) order.push_back(keys.at(n));
  return order;
}

// Closeness within relative of the larger value or of scale, whichever is
// larger. Heat is held to its fuel's heat limit: a share near the edge of the
// spread circle, or of a thin height overlap, is a small difference of large
// numbers, so its own relative error is large while the heat it carries is
// tiny against the scale of the fire.
bool Close(float a, float b, float relative, float scale) {
  return std::fabs(a - b) <= relative * std::max({std::fabs(a), std::fabs(b), scale});
}

float BurntOf(CFireMatrix& fire, const FireNode* n) {
  return fire.GetNodeCold(n)->m_InitialFuel - n->m_RemainingFuel - fire.GetNodeCold(n)->m_ClearedFuel;
}

// A world for the comparisons: 128 x 96 m, grass everywhere, a belt of trees
// over part of it, optionally a slope rising northward.
class FireOracleTest : public SpreadPathTest {
 protected:
  void Build(bool slope) {
    m_A.reset();
    m_B.reset();
    ASSERT_TRUE(BuildBeltedGrassland(m_World, slope ? 9.0f : 0.0f));
    m_A = std::make_unique<CFireMatrix>(&m_World.Terrain(), &m_World.K(), "");
    m_B = std::make_unique<CFireMatrix>(&m_World.Terrain(), &m_World.K(), "");
  }

  // The same fire lit in both.
  void Light(const C3DVector& at, float radius, bool canopy) {
    m_A->IgniteRadius(at, radius, -1.0f, canopy);
    m_B->IgniteRadius(at, radius, -1.0f, canopy);
  }

  // Compares every node of the two fires after one step of each; near holds
  // the oracle's near misses (nodes of B).
  void ExpectSameStep(const OracleNearMisses& near) {
    EXPECT_EQ(m_A->GetAllocatedContainers(), m_B->GetAllocatedContainers()) << "containers allocated alike";
    auto keysB = KeysByNode(*m_B);
    std::set<NodeKey> excused;
    for (const FireNode* n : near.m_Nodes) excused.insert(keysB.at(n));
    auto a = NodesByKey(*m_A), b = NodesByKey(*m_B);
    ASSERT_EQ(a.size(), b.size());
    int differing = 0, excusedDiffering = 0;
    for (auto& [key, na] : a) {
      const FireNode* nb = b.at(key);
      const float limit = m_A->GetFuelHeatLimit(na);
      const bool same =
          Close(na->m_Heat, nb->m_Heat, 1e-5f, limit) &&
          Close(na->m_Retardant, nb->m_Retardant, 1e-5f, limit) &&
          Close(na->m_Intensity, nb->m_Intensity, 1e-5f, 1.0f) &&
          Close(na->m_RemainingFuel, nb->m_RemainingFuel, 1e-5f, m_A->GetNodeCold(na)->m_InitialFuel) &&
          na->IsListed() == nb->IsListed();
      if (same) continue;
      if (excused.count(key)) {
        ++excusedDiffering;
      } else if (++differing <= 5) {
        ADD_FAILURE() << "node " << std::get<0>(key) << "/" << std::get<1>(key) << "/" << std::get<2>(key)
                      << " heat " << na->m_Heat << " vs " << nb->m_Heat << ", retardant " << na->m_Retardant
                      << " vs " << nb->m_Retardant << ", intensity " << na->m_Intensity << " vs "
                      << nb->m_Intensity << ", listed " << na->IsListed() << " vs " << nb->IsListed();
      }
    }
    EXPECT_EQ(differing, 0);
    EXPECT_LE(excusedDiffering, int(a.size() / 100)) << "near misses that went the other way are rare";
    auto drop = [&](std::vector<NodeKey> order) {
      order.erase(
          std::remove_if(order.begin(), order.end(), [&](const NodeKey& k) { return excused.count(k) > 0; }),
          order.end());
      return order;
    };
    EXPECT_TRUE(drop(ActiveOrder(*m_A)) == drop(ActiveOrder(*m_B))) << "the same active-list order";
    auto cursorKey = [](CFireMatrix& fire) {
      FireNode* c = fire.GetTickCursor();
      return c != nullptr ? KeysByNode(fire).at(c) : NodeKey{~0u, ~0u, -1};
    };
    EXPECT_TRUE(cursorKey(*m_A) == cursorKey(*m_B)) << "the walk stops at the same node";
  }

  // Waters a few spots of both fires alike, so that retardant takes part.
  void WaterSomeSpots(uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> x(10.0f, 118.0f), y(10.0f, 86.0f);
    for (int i = 0; i < 6; ++i) {
      C3DVector at(x(random), y(random), 0.0f);
      m_A->ApplyWaterRadius(at, 3.0f, 40.0f, true, false);
      m_B->ApplyWaterRadius(at, 3.0f, 40.0f, true, false);
    }
  }

  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  FireWorld m_World;
  std::unique_ptr<CFireMatrix> m_A, m_B;
};

}  // namespace

// From the same fire after 5, 25 and 60 steps (with the same water spots),
// one step of each: with the budget above the active count and below it.
TEST_P(FireOracleTest, OneStepMakesTheSameDecisions) {
  struct Case {
    bool slope;
    float windStrength;
    int steps;
    bool smallBudget;
  } cases[] =
      {
          {false, 0.0f, 25, false}, {false, 0.6f, 5, false}, {false, 0.6f, 25, true},
          {true, 0.3f, 60, false},  {true, 1.0f, 25, true},  {false, 1.0f, 60, true},
          {false, 60.0f, 4, false},  // a 150 m wind: wider than any table of offsets
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "slope " << c.slope << " wind " << c.windStrength << " steps "
                                    << c.steps << " small budget " << c.smallBudget);
    m_World.K().Node.MaxNumberToTick = 100000;
    Build(c.slope);
    m_World.Weather().SetWind(C3DVector(0.8f, 0.6f, 0.0f), c.windStrength);
    Light(C3DVector(40.0f, 40.0f, 0.0f), 5.0f, true);
    for (int i = 0; i < c.steps; ++i) {
      m_A->Tick(0.2f, false);
      m_B->Tick(0.2f, false);
    }
    WaterSomeSpots(uint32_t(c.steps));
    const uint32_t active = m_A->GetActiveCount();
    ASSERT_GT(active, 20u);
    m_World.K().Node.MaxNumberToTick = c.smallBudget ? int32_t(active / 3) : int32_t(active + 10);
    for (int step = 0; step < 3; ++step) {
      SCOPED_TRACE(step);
      OracleNearMisses near;
      m_A->Tick(0.2f, false);
      OracleTick(*m_B, 0.2f, false, &near);
      ExpectSameStep(near);
      if (HasFailure()) return;
    }
  }
}

// Two hundred steps of each, from the same start: the burnt ground agrees on
// at least 99 % of its nodes and the fuel burnt within 1 %.
TEST_P(FireOracleTest, TwoHundredStepsBurnTheSameGround) {
  struct Case {
    const char* name;
    bool slope;
    float windStrength;
    bool canopy;
    bool retardant;
    float rain;
  } cases[] = {
      {"flat", false, 0.0f, false, false, 0.0f},        {"slope", true, 0.2f, false, false, 0.0f},
      {"strong wind", false, 1.0f, false, false, 0.0f}, {"canopy", false, 0.4f, true, false, 0.0f},
      {"retardant", false, 0.4f, false, true, 0.0f},    {"rain", false, 0.4f, false, false, 0.3f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(c.slope);
    m_World.Weather().SetWind(C3DVector(1.0f, 0.2f, 0.0f), c.windStrength);
    m_World.Weather().SetPrecipitation(c.rain > 0.0f ? 1 : 0, c.rain);
    Light(C3DVector(c.canopy ? 44.0f : 30.0f, 48.0f, 0.0f), 4.0f, c.canopy);
    if (c.retardant) {
      for (float x = 50.0f; x < 70.0f; x += 4.0f) {
        m_A->ApplyWaterRadius(C3DVector(x, 48.0f, 0.0f), 10.0f, 60.0f, true, false);
        m_B->ApplyWaterRadius(C3DVector(x, 48.0f, 0.0f), 10.0f, 60.0f, true, false);
      }
    }
    for (int i = 0; i < 200; ++i) {
      m_A->Tick(0.2f, false);
      OracleTick(*m_B, 0.2f, false);
    }
    auto a = NodesByKey(*m_A), b = NodesByKey(*m_B);
    std::set<NodeKey> burntA, burntB;
    float totalA = 0.0f, totalB = 0.0f;
    for (auto& [key, n] : a) {
      if (BurntOf(*m_A, n) > 0.0f) burntA.insert(key);
      totalA += BurntOf(*m_A, n);
    }
    for (auto& [key, n] : b) {
      if (BurntOf(*m_B, n) > 0.0f) burntB.insert(key);
      totalB += BurntOf(*m_B, n);
    }
    std::vector<NodeKey> both, either;
    std::set_intersection(burntA.begin(), burntA.end(), burntB.begin(), burntB.end(),
                          std::back_inserter(both));
    std::set_union(burntA.begin(), burntA.end(), burntB.begin(), burntB.end(), std::back_inserter(either));
    ASSERT_GT(burntB.size(), 60u) << "the fixture burns";
    if (c.canopy) {
      int crowns = 0;
      for (const NodeKey& k : burntB) crowns += std::get<2>(k) == 1;
      EXPECT_GT(crowns, 10) << "the crowns take part";
    }
    EXPECT_GE(double(both.size()), 0.99 * double(either.size())) << both.size() << " of " << either.size();
    EXPECT_NEAR(totalA, totalB, 0.01f * totalB);
    m_World.Weather().SetPrecipitation(0, 0.0f);
  }
}

// With particles on, each step draws as many random numbers as the plain
// step and emits as many particles.
TEST_P(FireOracleTest, ParticlesDrawTheSameRandomNumbers) {
  vntest::WriteText("low.psys", vntest::ParticleSystemText(60000, 1000.0f, 3.0f));
  vntest::WriteText("high.psys", vntest::ParticleSystemText(60000, 1000.0f, 3.0f));
  m_World.AddParticleProfile(m_World.GameWorld().GetResourceTable()->Register("low.psys"), 0.0f, 0.6f);
  m_World.AddParticleProfile(m_World.GameWorld().GetResourceTable()->Register("high.psys"), 0.4f, 1.0f);
  Build(false);
  m_World.Weather().SetWind(C3DVector(1.0f, 0.0f, 0.0f), 0.5f);
  Light(C3DVector(40.0f, 40.0f, 0.0f), 5.0f, true);
  uint64_t emitted = 0;
  for (uint32_t step = 0; step < 40; ++step) {
    SCOPED_TRACE(step);
    plat::rand::Srand(1000 + step);
    m_A->Tick(0.1f, true);
    const int nextA = plat::rand::Rand();
    plat::rand::Srand(1000 + step);
    OracleTick(*m_B, 0.1f, true);
    const int nextB = plat::rand::Rand();
    ASSERT_EQ(nextA, nextB) << "as many draws";
    for (size_t p = 1; p < 3; ++p) {
      ASSERT_EQ(m_A->GetProfiles()[p]->m_ParticleSystem->GetLiveCount(),
                m_B->GetProfiles()[p]->m_ParticleSystem->GetLiveCount());
    }
    emitted = m_A->GetProfiles()[1]->m_ParticleSystem->GetLiveCount();
  }
  EXPECT_GT(emitted, 100u) << "the fixture emits";
}

VN_FIRE_EVERY_SPREAD_PATH(FireOracleTest);
