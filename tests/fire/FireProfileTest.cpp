// The fire's particle profiles and its drawing: smoke is known by the
// particle file's path, the fire's total intensity runs on a 32-step history,
// and the debug display draws the node view instead of the particles.

#include <gtest/gtest.h>

#include "FireTestFixture.h"
#include "core/resources/ResourceTable.h"
#include "render/scene/RenderContext.h"

using namespace firetest;

namespace {

class FireProfileTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the world goes before the log capture and the
  // directory.
  vntest::ScopedTempDir m_Dir;
  vntest::LogCapture m_Log;
  FireWorld m_World;
};

}  // namespace

TEST_F(FireProfileTest, SmokeIsKnownByTheParticleFilesPath) {
  const struct {
    const char* file;
    bool smoke;
  } cases[] = {{"FireSMOKE.psys", true}, {"smoke_low.psys", true}, {"flames.psys", false}};
  for (const auto& c : cases) {
    vntest::WriteText(c.file, "psys");
    m_World.AddParticleProfile(GetResourceTable()->Register(c.file), 0.0f, 1.0f);
  }
  m_World.BuildGrassland(32, 32);
  CFireMatrix& fire = m_World.MakeFire();
  // The three added profiles follow the default one at index 0, so case i is profile i + 1.
  ASSERT_EQ(fire.GetProfiles().size(), 4u);
  EXPECT_FALSE(fire.GetProfiles()[0]->m_Smoke) << "the default profile";
  for (size_t i = 0; i < 3; ++i)
    EXPECT_EQ(fire.GetProfiles()[i + 1]->m_Smoke, cases[i].smoke) << cases[i].file;
}

TEST_F(FireProfileTest, TheTotalIntensityFadesOverThirtyTwoStepsAfterAReset) {
  m_World.BuildGrassland(64, 32);
  CFireMatrix& fire = m_World.MakeFire();
  FireNode* node = m_World.Node(fire, 10, 10);
  // At 1e30 a float cannot register the small amount a step burns, so the fuel never runs down.
  node->m_RemainingFuel = fire.GetNodeCold(node)->m_InitialFuel = 1e30f;  // it burns all along
  fire.IgniteNode(node, 700.0f);
  // Forty steps exceed the 32 of the history, so no entry from before the ignition remains.
  for (int i = 0; i < 40; ++i) fire.Tick(0.1f, false);
  ASSERT_GT(fire.GetTotalFireIntensity(), 0.0f);

  fire.Reset(false);
  EXPECT_GT(fire.GetTotalFireIntensity(), 0.0f) << "not at once";
  // After 31 steps one entry of the 32 still dates from the burning; the steps after these push it
  // out.
  for (int i = 0; i < 31; ++i) fire.Tick(0.1f, false);
  EXPECT_GT(fire.GetTotalFireIntensity(), 0.0f);
  fire.Tick(0.1f, false);
  fire.Tick(0.1f, false);
  EXPECT_EQ(fire.GetTotalFireIntensity(), 0.0f);
}

TEST_F(FireProfileTest, TheDebugDisplayDrawsTheNodesInsteadOfTheParticles) {
  m_World.BuildGrassland(64, 32);
  CFireMatrix& fire = m_World.MakeFire();
  fire.IgniteNode(m_World.Node(fire, 10, 10), 700.0f);
  // Heated by 5 but not lit, this node counts as active and not as burning, which gives the 2 and
  // the 1 expected below.
  fire.HeatNode(m_World.Node(fire, 20, 10), 5.0f, 1e9f);
  CRenderContext context;

  fire.Render(&context);
  EXPECT_FALSE(m_Log.Contains("NumActiveNodes"));

  fire.SetDebugDisplay(true);
  fire.Render(&context);
  EXPECT_TRUE(m_Log.Contains("NumActiveNodes: 2(2), NumBurning: 1\n")) << m_Log.Text();
}
