#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ParticleFixture.h"
#include "TestSupport.h"
#include "core/params/ParamManager.h"
#include "platform/rand/Rand.h"
#include "render/effects/particles/ParticleModule.h"
#include "render/effects/particles/ParticleRecords.h"
#include "render/effects/particles/ParticleSystem.h"
#include "render/effects/particles/ParticleSystemManager.h"

namespace {

class ParticleSystemTest : public ::testing::Test {
 protected:
  // A system created from the text, not registered.
  bool CreateFrom(CParticleSystem& system, const std::string& text, const char* name = "fx.psys") {
    vntest::WriteText(name, text);
    COrientation at;
    return system.CreateByName(name, nullptr, at, 1.0f, false);
  }

  vntest::ScopedTempDir m_Dir;
  vntest::ParticleTypesScope m_Types;
};

}  // namespace

TEST_F(ParticleSystemTest, LoadsADefinition) {
  CParticleSystem system;
  vntest::LogCapture log;
  ASSERT_TRUE(CreateFrom(system, vntest::ParticleSystemText(10, 2.0f, 1.0f))) << log.Text();
}
