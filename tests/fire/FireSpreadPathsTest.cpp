// Every path of the spread (the scalar walk and the vector lanes this
// processor has) makes the same fire to the last bit: the same heats,
// retardant, intensities and fuel, the same nodes listed in the same order.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "FireTestFixture.h"

using namespace firetest;

namespace {

// The nodes of every allocated block in block order, ground then canopy.
std::vector<const FireNode*> AllNodes(CFireMatrix& fire) {
  std::vector<const FireNode*> nodes;
  const uint32_t count =
      uint32_t(fire.GetConstants()->Node.ContainerDims * fire.GetConstants()->Node.ContainerDims);
  for (uint32_t index : fire.GetAllocatedContainers()) {
    const FireNode* block = fire.GetContainer(index)->GetNodes();
    for (uint32_t n = 0; block != nullptr && n < count; ++n) {
      nodes.push_back(&block[n]);
      if (block[n].m_Canopy) nodes.push_back(block[n].m_Canopy);
    }
  }
  return nodes;
}

bool SameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof(float)) == 0;
}

class FireSpreadPathsTest : public SpreadPathTest {
 protected:
  void TearDown() override {
    m_A.reset();
    m_B.reset();
    SpreadPathTest::TearDown();
  }

  // 128 x 96 m of grass with a belt of trees and a bare strip, on a slope
  // rising northward with a ripple along x.
  void Build() {
    m_A.reset();
    m_B.reset();
    ASSERT_TRUE(BuildBeltedGrassland(m_World, 6.0f));
    m_A = std::make_unique<CFireMatrix>(&m_World.Terrain(), &m_World.K(), "");
    m_B = std::make_unique<CFireMatrix>(&m_World.Terrain(), &m_World.K(), "");
  }

  // One step of A on the scalar path and of B on the path under test.
  void Step(float dt) {
    SetFireSpreadPath(FireSpreadPath::Scalar);
    m_A->Tick(dt, false);
    SetFireSpreadPath(GetParam());
    m_B->Tick(dt, false);
  }

  void ExpectSameFire() {
    EXPECT_EQ(m_A->GetAllocatedContainers(), m_B->GetAllocatedContainers());
    const std::vector<const FireNode*> a = AllNodes(*m_A), b = AllNodes(*m_B);
    ASSERT_EQ(a.size(), b.size());
    int differing = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      const FireNode& na = *a[i];
      const FireNode& nb = *b[i];
      const bool same = SameBits(na.m_Heat, nb.m_Heat) && SameBits(na.m_Retardant, nb.m_Retardant) &&
                        SameBits(na.m_Intensity, nb.m_Intensity) &&
                        SameBits(na.m_RemainingFuel, nb.m_RemainingFuel) && na.IsListed() == nb.IsListed();
      if (!same && ++differing <= 3) {
        ADD_FAILURE() << "node " << i << " heat " << na.m_Heat << " vs " << nb.m_Heat << ", retardant "
                      << na.m_Retardant << " vs " << nb.m_Retardant << ", intensity " << na.m_Intensity
                      << " vs " << nb.m_Intensity << ", listed " << na.IsListed() << " vs " << nb.IsListed();
      }
    }
    EXPECT_EQ(differing, 0);
    // The active lists name the same places in the same order.
    std::vector<size_t> orderA, orderB;
    auto order = [](const std::vector<const FireNode*>& nodes, const FireNode* head,
                    std::vector<size_t>& out) {
      std::unordered_map<const FireNode*, size_t> place;
      for (size_t i = 0; i < nodes.size(); ++i) place.emplace(nodes[i], i);
      for (const FireNode* n = head; n != nullptr; n = n->m_Next) {
        const auto it = place.find(n);
        out.push_back(it != place.end() ? it->second : nodes.size());
      }
    };
    order(a, m_A->GetActiveHead(), orderA);
    order(b, m_B->GetActiveHead(), orderB);
    EXPECT_EQ(orderA, orderB);
  }

  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  FireWorld m_World;
  std::unique_ptr<CFireMatrix> m_A, m_B;
};

}  // namespace

// Fires in calm and in wind, through the trees (crowns and fallout), over
// retardant, with the whole fire walked and with a small budget; with more
// fuel types than the lanes hold in one vector (they then look each fuel's
// record up apart); and fires changed halfway by the weather (a cooler
// evening, then a warmer day) and by crews (water, dug fuel, nodes put out
// and lit): each change may make a node the spread passed by count again.
TEST_P(FireSpreadPathsTest, EveryPathMakesTheSameFire) {
  struct Case {
    const char* name;
    float windStrength;
    bool canopy;
    bool retardant;
    int32_t budget;
    int32_t moreFuels;
    float temperatureHalfway;  // degrees added halfway
    bool crewsHalfway;
    float island = 0.0f;  // the radius of a disc of grass on bare ground, lit whole
  } cases[] = {
      {"calm", 0.0f, false, false, 100000, 0, 0.0f, false},
      {"wind", 0.8f, false, false, 100000, 0, 0.0f, false},
      {"crowns", 0.4f, true, false, 100000, 0, 0.0f, false},
      {"retardant", 0.4f, false, true, 100000, 0, 0.0f, false},
      {"small budget", 0.6f, true, true, 40, 0, 0.0f, false},
      {"many fuels", 0.6f, true, true, 100000, 14, 0.0f, false},
      {"cooler evening", 0.4f, true, false, 100000, 0, -20.0f, false},
      {"warmer day", 0.4f, false, false, 100000, 0, 15.0f, false},
      {"crews", 0.4f, true, false, 100000, 0, 0.0f, true},
      {"crews, small budget", 0.4f, false, false, 40, 0, 0.0f, true},
      {"island", 0.0f, false, false, 100000, 0, 0.0f, false, 14.0f},
      {"island, small budget", 0.0f, false, false, 40, 0, 0.0f, false, 14.0f},
      {"island in wind, small budget", 0.3f, false, false, 60, 0, 0.0f, false, 14.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_World.K().Node.MaxNumberToTick = c.budget;
    for (int32_t i = 0; i < c.moreFuels; ++i) m_World.AddFuel("Unused", [](FuelRecord&) {});
    Build();
    m_World.Weather().SetWind(C3DVector(0.8f, 0.6f, 0.0f), c.windStrength);
    const C3DVector at =
        c.island > 0.0f ? C3DVector(25.0f, 57.0f, 0.0f) : C3DVector(c.canopy ? 50.0f : 30.0f, 40.0f, 0.0f);
    const float lit = c.island > 0.0f ? c.island : 4.0f;
    for (CFireMatrix* fire : {m_A.get(), m_B.get()}) {
      if (c.island > 0.0f) {
        std::vector<FireNode*> nodes;
        const CBox around(at - C3DVector(22.0f, 22.0f, 1e4f), at + C3DVector(22.0f, 22.0f, 1e4f));
        fire->GetNodesInBox(around, nodes, false, true, true);
        for (FireNode* n : nodes) {
          const float dx = n->m_Position.x - at.x, dy = n->m_Position.y - at.y;
          if (dx * dx + dy * dy > lit * lit) fire->ClearNodeFuel(n, 0.0f);
        }
      }
      fire->IgniteRadius(at, lit, -1.0f, c.canopy);
    }
    if (c.retardant) {
      for (float x = 36.0f; x < 60.0f; x += 4.0f) {
        m_A->ApplyWaterRadius(C3DVector(x, 44.0f, 0.0f), 6.0f, 30.0f, true, false);
        m_B->ApplyWaterRadius(C3DVector(x, 44.0f, 0.0f), 6.0f, 30.0f, true, false);
      }
    }
    const float temperature = m_World.Weather().GetTemperature();
    for (int step = 0; step < 60; ++step) {
      if (step == 30) m_World.Weather().SetTemperature(temperature + c.temperatureHalfway);
      if (step == 30 && c.crewsHalfway) {
        for (CFireMatrix* fire : {m_A.get(), m_B.get()}) {
          fire->ApplyWaterRadius(C3DVector(34.0f, 44.0f, 0.0f), 5.0f, 40.0f, true, true);
          fire->ClearFuelRadius(C3DVector(26.0f, 36.0f, 0.0f), 3.0f, true, true, -1, 20.0f);
          fire->ExtinguishRadius(C3DVector(30.0f, 32.0f, 0.0f), 3.0f);
          fire->IgniteRadius(C3DVector(30.0f, 32.0f, 0.0f), 1.0f, 300.0f, true);
        }
      }
      Step(0.2f);
      // Compared along the way too: a difference may heal before the end.
      if (step % 10 == 9) {
        SCOPED_TRACE(step);
        ExpectSameFire();
        if (HasFailure()) return;
      }
    }
    m_World.Weather().SetTemperature(temperature);
    ASSERT_GT(m_A->GetActiveCount(), 50u) << "the fixture burns";
    ExpectSameFire();
    if (HasFailure()) return;
  }
}

VN_FIRE_EVERY_SPREAD_PATH(FireSpreadPathsTest);
