// The contact-effect table: its file's entries, the cells they fill, the
// systems they share, and the entries it drops.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ParticleFixture.h"
#include "TestSupport.h"
#include "core/materials/MaterialType.h"
#include "render/effects/ContactParticles.h"
#include "render/effects/particles/ParticleSystem.h"

namespace {

// Members are constructed before the constructor body runs, so the temporary directory and the
// particle type scope are both in place when the two shared definitions are written. Each test
// then adds its own contacts.ini, and both members are torn down with the fixture.
class ContactParticlesTest : public ::testing::Test {
 protected:
  ContactParticlesTest() {
    vntest::WriteText("dust.psys", vntest::ParticleSystemText(10, 1.0f, 1.0f));
    vntest::WriteText("sparks.psys", vntest::ParticleSystemText(10, 1.0f, 1.0f));
  }
  // Entries are built from the names in the material table, so the tests depend on indices and not
  // on particular names.
  static std::string Material(uint32_t index) { return GetMaterialTypeName(index); }

  vntest::ScopedTempDir m_Dir;
  vntest::ParticleTypesScope m_Types;
};

TEST_F(ContactParticlesTest, EntriesFillBothCellsOfTheirMaterialsAndShareSystemsByPath) {
  ASSERT_GE(GetMaterialTypeCount(), 3u);
  std::string upper = Material(1);
  // The cast matters because toupper is undefined for a negative char other than EOF.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  // The entries vary the case of the key, of the contact type and of a material name, as well as
  // the spacing, and all of them must still parse. Three entries name two paths, so two systems
  // are expected.
  vntest::WriteText("contacts.ini",
                    "// dust where wheels meet the ground\r\n"
                    "ContactParticles = (rolling, " + Material(0) + ", " + upper + ", dust.psys)\r\n"
                    "contactparticles = ( SLIDING , " + Material(2) + " , " + Material(2) + " , dust.psys )\r\n"
                    "contactparticles = (impact, " + Material(0) + ", " + Material(2) + ", sparks.psys)\r\n");
  CContactParticles contacts("contacts.ini");
  ASSERT_EQ(contacts.GetNumSystems(), 2u) << "one system per distinct path";
  CParticleSystem* dust = contacts.GetSystem(0);

  // When count is 0 the loop stops before it reads type and system, so their values in the last
  // row are only fillers.
  struct Cell {
    uint32_t a, b;
    size_t count;
    int32_t type;
    CParticleSystem* system;
  } cells[] = {
      {0, 1, 1, kContactRolling, dust},
      {1, 0, 1, kContactRolling, dust},  // the mirror cell
      {2, 2, 1, kContactSliding, dust},  // one material named twice: one entry
      {0, 2, 1, kContactImpact, contacts.GetSystem(1)},
      {1, 1, 0, 0, nullptr},
  };
  for (const Cell& c : cells) {
    SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b));
    const auto& effects = contacts.GetEffects(c.a, c.b);
    // This has to be an ASSERT, since effects[0] is read below and must exist.
    ASSERT_EQ(effects.size(), c.count);
    if (c.count == 0) continue;
    EXPECT_EQ(effects[0].contactType, c.type);
    EXPECT_EQ(effects[0].system, c.system);
  }
  // The material count is one past the last valid index, and such a lookup must give an empty
  // list.
  EXPECT_TRUE(contacts.GetEffects(GetMaterialTypeCount(), 0).empty());
  // The systems run and emit nothing by themselves here.
  contacts.Tick(0.1f);
  contacts.Render(nullptr);
}

TEST_F(ContactParticlesTest, BadEntriesAreDroppedWithTheirMessageAndTheRestLoad) {
  struct Case {
    const char* what;
    // M0 stands for the name of material 0 and is filled in by the loop below.
    std::string entry;
    const char* message;
  } cases[] = {
      {"no equals sign", "contactparticles (rolling, M0, M0, dust.psys)", "ContactParticles Parse Error!\n"},
      {"a bad contact type", "contactparticles = (bouncing, M0, M0, dust.psys)",
       "ContactParticles Parse Error - Bad Contact Type!\n"},
      {"a bad material", "contactparticles = (rolling, M0, Marzipan, dust.psys)",
       "ContactParticles Parse Error! Bad Material Type 'Marzipan'\n"},
      {"a missing definition", "contactparticles = (rolling, M0, M0, gone.psys)",
       "ContactParticles Parse Error - Bad Particle Reference 'gone.psys'!\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string entry = c.entry;
    // Each pass replaces the first M0 left, so an entry with two takes two passes. The loop ends
    // only if the material's own name does not contain M0.
    for (size_t at; (at = entry.find("M0")) != std::string::npos;) entry.replace(at, 2, Material(0));
    // The good entry uses material 1 and the bad one material 0, so cells (1,1) and (0,0) show
    // separately what was loaded and what was dropped.
    vntest::WriteText("contacts.ini", entry + "\r\ncontactparticles = (static, " + Material(1) + ", " +
                                          Material(1) + ", sparks.psys)\r\n");
    // The capture must exist before the table is constructed, because loading happens in the
    // constructor.
    vntest::LogCapture log;
    CContactParticles contacts("contacts.ini");
    EXPECT_TRUE(log.Contains(c.message)) << log.Text();
    // Only sparks.psys counts: a dropped entry adds no system, even where it names the existing
    // dust.psys.
    EXPECT_EQ(contacts.GetNumSystems(), 1u);
    EXPECT_TRUE(contacts.GetEffects(0, 0).empty());
    EXPECT_EQ(contacts.GetEffects(1, 1).size(), 1u) << "the next entry still loads";
  }
}

TEST_F(ContactParticlesTest, AMissingFileMakesNoSystemsAndSaysNothing) {
  vntest::LogCapture log;
  CContactParticles contacts("absent.ini");
  EXPECT_EQ(contacts.GetNumSystems(), 0u);
  for (uint32_t a = 0; a < GetMaterialTypeCount(); ++a)
    for (uint32_t b = 0; b < GetMaterialTypeCount(); ++b) EXPECT_TRUE(contacts.GetEffects(a, b).empty());
  EXPECT_EQ(log.Text(), "");
}

// A contact owes particles at its system's rate and strength; what is
// emitted is taken off what it owes, so a steady contact emits at that rate
// and never more, however many calls it takes.
TEST_F(ContactParticlesTest, ASteadyContactEmitsAtItsRateAndKeepsOnlyTheFractionOwed) {
  // 64 particles living one second: 64 a second, 1.5 in each 1/32 s call at
  // three quarters of the strength.
  vntest::WriteText("steady.psys", vntest::ParticleSystemText(64, 1.0f, 1.0f));
  vntest::WriteText("contacts.ini", "contactparticles = (rolling, " + Material(0) + ", " + Material(0) +
                                        ", steady.psys)\r\n");
  CContactParticles contacts("contacts.ini");
  ASSERT_EQ(contacts.GetNumSystems(), 1u);
  ASSERT_FLOAT_EQ(contacts.GetSystem(0)->GetEmissionRate(), 64.0f);
  // The caller keeps this remainder and hands it back on every call, so fractions carry over from
  // one call to the next.
  float owed = 0.0f;
  std::vector<uint32_t> counts;
  for (int call = 0; call < 8; ++call) {
    counts.push_back(contacts.EmitAtContact(kContactRolling, 0, 0, C3DVector(), 0.75f, 1.0f / 32.0f, owed));
    EXPECT_GE(owed, 0.0f) << call;
    EXPECT_LT(owed, 1.0f) << call;
  }
  // Each call adds 64 x 0.75 / 32 = 1.5. The first emits 1 and leaves 0.5, the second reaches 2.0,
  // emits 2 and leaves 0, and the pattern repeats. These values are exact in binary, so the counts
  // can be compared exactly.
  EXPECT_EQ(counts, (std::vector<uint32_t>{1, 2, 1, 2, 1, 2, 1, 2}));
  EXPECT_EQ(contacts.EmitAtContact(kContactImpact, 0, 0, C3DVector(), 1.0f, 1.0f, owed), 0u)
      << "no effect of that kind";
}

}  // namespace
