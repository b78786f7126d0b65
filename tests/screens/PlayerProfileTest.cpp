/*
 * Checks how a player's record is saved, loaded from several file versions, promoted, ranked and
 * deleted. The completed mask is the source of truth: 32 bits, eight to a tier, from which a load
 * or Recount derives the tier counts and the total. Tests that need counts either set the mask and
 * call Recount or fill the counters directly through WithCounts. Profile paths are relative to the
 * working folder, so the tests that touch files first enter a temporary folder. Expected files are
 * built byte by byte, so a change to the saved layout fails here.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "UnopenableFiles.h"
#include "screens/PlayerProfile.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Writes the low byte first whatever the machine's own byte order: 1u << 9, which is 512, becomes
// 00 02 00 00.
void AppendU32(Bytes& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

// Plants a profile file for the name, as an older or damaged program left it.
void PlantProfile(const std::string& name, const Bytes& bytes) {
  std::filesystem::create_directories("profiles/" + name);
  vntest::WriteBytes("profiles/" + name + "/" + name + ".prf", bytes);
}

// Sets only the counters and leaves the mask empty, so a Recount on such a profile would wipe
// them. That is enough for the rank and promotion rules, which read the counters.
CPlayerProfile WithCounts(int32_t tutorial, int32_t easy, int32_t medium, int32_t hard) {
  CPlayerProfile profile("p");
  const int32_t counts[4] = {tutorial, easy, medium, hard};
  for (int tier = 0; tier < 4; ++tier) profile.m_TierCompleted[tier] = counts[tier];
  return profile;
}

}  // namespace

// The name ends at the first line break, both in the constructor and in Load, so "Ann\nignored"
// and "Ann\n" mean the same folder.
TEST(PlayerProfile, MarkingSavesTheVersion2RecordWithCountsFromTheMask) {
  vntest::ScopedTempDir dir;
  CPlayerProfile profile("Ann\nignored");
  EXPECT_EQ(profile.m_Name, "Ann");
  // An index below zero must neither set a bit nor write a file; shifting by it would be
  // undefined.
  profile.MarkChallengeDone(-1);
  EXPECT_FALSE(std::filesystem::exists("profiles"));  // nothing to save
  EXPECT_EQ(profile.m_CompletedMask, 0u);

  // Set by hand before the save, to show that the promotion flags travel with the record.
  profile.m_Promoted[1] = 1;
  profile.MarkChallengeDone(9);
  EXPECT_TRUE(profile.IsChallengeDone(9));
  EXPECT_FALSE(profile.IsChallengeDone(8));
  EXPECT_EQ(profile.m_CompletedMask, 1u << 9);
  // Challenge 9 is bit 9, and 9 / 8 gives tier 1, so only that counter rises.
  EXPECT_EQ(profile.m_TierCompleted[1], 1);
  EXPECT_EQ(profile.m_TotalCompleted, 1);

  // The version 2 layout is the version, four promotion bytes, the mask, four tier counts and the
  // total: 4 + 4 + 4 + 16 + 4 = 32 bytes.
  Bytes expected;
  AppendU32(expected, 2);
  expected.insert(expected.end(), {0, 1, 0, 0});
  AppendU32(expected, 1u << 9);
  for (uint32_t count : {0u, 1u, 0u, 0u}) AppendU32(expected, count);
  AppendU32(expected, 1);
  EXPECT_EQ(vntest::ReadBytes("profiles/Ann/Ann.prf"), expected);

  CPlayerProfile back;
  ASSERT_TRUE(back.Load("Ann\n"));
  EXPECT_EQ(back.m_Name, "Ann");
  EXPECT_EQ(back.m_CompletedMask, 1u << 9);
  EXPECT_EQ(back.m_Promoted[1], 1);
  EXPECT_EQ(back.m_TierCompleted[1], 1);
}

TEST(PlayerProfile, LoadingEachVersionAndDamagedFiles) {
  Bytes v2;
  AppendU32(v2, 2);
  v2.insert(v2.end(), {1, 0, 1, 0});
  // Bits 0, 8, 24 and 25 are set: one challenge each in tiers 0 and 1, none in tier 2 and two in
  // tier 3, four in all.
  AppendU32(v2, 0x0300'0101u);
  // The stored counts disagree with the mask on purpose. A load has to recount from the mask, so
  // none of these numbers may reach the record.
  for (uint32_t wrong : {9u, 9u, 9u, 9u, 99u}) AppendU32(v2, wrong);
  Bytes v1;
  AppendU32(v1, 1);
  // Version 1 has no promotion bytes, so the mask follows the version directly. Bits 0, 1 and 16
  // give the counts 2, 0, 1, 0 and the total 3.
  AppendU32(v1, 0x0001'0003u);
  for (uint32_t wrong : {7u, 7u, 7u, 7u, 70u}) AppendU32(v1, wrong);
  Bytes v0;
  AppendU32(v0, 0);
  // The one value after a version 0 header is not taken as a mask: the case expects an empty
  // record, not bits 2 and 3.
  AppendU32(v0, 12);
  Bytes v7;
  AppendU32(v7, 7);

  struct Case {
    const char* what;
    Bytes bytes;
    EProfileLoad result;
    uint32_t mask;
    std::vector<int32_t> tiers;  // then the total
    std::vector<uint8_t> promoted;
  } cases[] = {
      {"version 2", v2, EProfileLoad::kLoaded, 0x0300'0101u, {1, 1, 0, 2, 4}, {1, 0, 1, 0}},
      {"version 1 with wrong counts", v1, EProfileLoad::kLoaded, 0x0001'0003u, {2, 0, 1, 0, 3}, {0, 0, 0, 0}},
      {"version 0", v0, EProfileLoad::kLoaded, 0, {0, 0, 0, 0, 0}, {0, 0, 0, 0}},
      // A newer program's file is refused and left as it is.
      {"version above 2", v7, EProfileLoad::kNewer, 0, {}, {}},
      // A damaged one is moved aside, so a fresh file writes over nothing.
      {"version 2 cut short", Bytes(v2.begin(), v2.begin() + 31), EProfileLoad::kDamagedKept, 0, {}, {}},
      {"version 1 cut short", Bytes(v1.begin(), v1.begin() + 12), EProfileLoad::kDamagedKept, 0, {}, {}},
      {"version 0 cut short", Bytes(v0.begin(), v0.begin() + 6), EProfileLoad::kDamagedKept, 0, {}, {}},
      {"no version", {2, 0}, EProfileLoad::kDamagedKept, 0, {}, {}},
      {"empty", {}, EProfileLoad::kDamagedKept, 0, {}, {}},
  };
  for (const Case& c : cases) {
    vntest::ScopedTempDir dir;
    PlantProfile("Bo", c.bytes);
    // The record held another player before: nothing of that may survive a
    // load, and a failed load keeps all of it.
    CPlayerProfile profile("Old");
    // All 32 bits are set, so after Recount the total is 32. A leftover from this player differs
    // from what every good case expects.
    profile.m_CompletedMask = 0xFFFF'FFFFu;
    profile.m_Promoted[3] = 1;
    profile.Recount();
    const CPlayerProfile before = profile;
    vntest::LogCapture log;
    // No case expects kMissing, so a Load that forgets to fill in the result fails the comparison
    // below.
    EProfileLoad result = EProfileLoad::kMissing;
    EXPECT_EQ(profile.Load("Bo", &result), c.result == EProfileLoad::kLoaded) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
    const std::string path = "profiles/Bo/Bo.prf";
    if (c.result == EProfileLoad::kNewer) {
      EXPECT_EQ(vntest::ReadBytes(path), c.bytes) << c.what;
      // The log is matched against GetProfileFolder, so the test follows whatever form of the path
      // the program prints.
      EXPECT_TRUE(log.Contains(GetProfileFolder("Bo") + "Bo.prf' is of version 7, newer")) << log.Text();
    } else if (c.result == EProfileLoad::kDamagedKept) {
      EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
      EXPECT_EQ(vntest::ReadBytes(path + ".bad"), c.bytes) << c.what;
      EXPECT_TRUE(log.Contains("kept as '" + GetProfileFolder("Bo") + "Bo.prf.bad'")) << log.Text();
    } else {
      EXPECT_EQ(vntest::ReadBytes(path), c.bytes) << c.what;
    }
    if (c.result != EProfileLoad::kLoaded) {
      EXPECT_EQ(profile.m_Name, "Old") << c.what;
      EXPECT_EQ(profile.m_CompletedMask, before.m_CompletedMask) << c.what;
      // Still the 32 from the full mask: a failed load must not clear or recount the record
      // halfway.
      EXPECT_EQ(profile.m_TotalCompleted, 32) << c.what;
      EXPECT_EQ(profile.m_Promoted[3], 1) << c.what;
      continue;
    }
    EXPECT_EQ(profile.m_Name, "Bo") << c.what;
    EXPECT_EQ(profile.m_CompletedMask, c.mask) << c.what;
    EXPECT_EQ(std::vector<int32_t>({profile.m_TierCompleted[0], profile.m_TierCompleted[1],
                                    profile.m_TierCompleted[2], profile.m_TierCompleted[3],
                                    profile.m_TotalCompleted}),
              c.tiers)
        << c.what;
    // The old record had flag 3 set. Versions 0 and 1 carry no flags, so a load has to clear them
    // itself rather than only overwrite what the file holds.
    EXPECT_EQ(std::vector<uint8_t>(profile.m_Promoted, profile.m_Promoted + 4), c.promoted) << c.what;
  }
}

TEST(PlayerProfile, MissingFileOrUnusableNameLeavesTheRecord) {
  vntest::ScopedTempDir dir;
  CPlayerProfile profile("Old");
  profile.m_CompletedMask = 5;
  vntest::LogCapture log;
  EXPECT_FALSE(profile.Load("Nobody"));
  EXPECT_TRUE(log.Contains("Error Loading File: '"));
  EXPECT_TRUE(log.Contains("Current Working Directory: "));
  // A typed name never reaches outside the profiles folder.
  std::filesystem::create_directories("profiles");
  // Eight zero bytes are a complete version 0 record, so a name that slipped through to such a
  // file would load and be noticed.
  PlantProfile("x", {0, 0, 0, 0, 0, 0, 0, 0});
  vntest::WriteBytes("profiles/x.prf", {0, 0, 0, 0, 0, 0, 0, 0});
  // The backslash is refused along with the slash, even where the system does not treat it as a
  // separator.
  for (const char* name : {"", ".", "..", "../x", "a/b", "a\\b"}) {
    EXPECT_FALSE(profile.Load(name)) << name;
    CPlayerProfile other(name);
    EXPECT_FALSE(other.Save()) << name;
    EXPECT_FALSE(DeleteProfile(name)) << name;
  }
  EXPECT_EQ(profile.m_Name, "Old");
  EXPECT_EQ(profile.m_CompletedMask, 5u);
  EXPECT_TRUE(std::filesystem::exists("profiles/x.prf"));
}

// A profile file that is there but cannot be opened leaves the record as it
// was and the line names what is in the way; only a missing one keeps the
// advice to check the path.
TEST(PlayerProfile, AFileThatCannotBeOpenedNamesTheCause) {
  vntest::ScopedTempDir dir;
  std::filesystem::create_directories("profiles/Bo");
  const std::string path = GetProfileFolder("Bo") + "Bo.prf";
  for (const vntest::UnopenableFile& c : vntest::MissingOrUnopenableFiles("Check Path and File Exists")) {
    SCOPED_TRACE(c.what);
    // The case before may have left a folder at this path, and remove_all clears that as well as a
    // plain file.
    std::filesystem::remove_all(path);
    c.plant(path);
    CPlayerProfile profile("Old");
    profile.m_CompletedMask = 5;
    vntest::LogCapture log;
    EProfileLoad result = EProfileLoad::kLoaded;
    EXPECT_FALSE(profile.Load("Bo", &result));
    // Whether anything stands at the path decides the expected result, so the same loop covers the
    // missing file and the blocked ones.
    EXPECT_EQ(result, std::filesystem::exists(path) ? EProfileLoad::kUnreadable : EProfileLoad::kMissing);
    EXPECT_TRUE(log.Contains("Error Loading File: '" + path + "' - " + c.cause + "!\n")) << log.Text();
    EXPECT_EQ(profile.m_Name, "Old");
    EXPECT_EQ(profile.m_CompletedMask, 5u);
    if (std::filesystem::is_directory(path)) {
      // Nor is a save sent checking attributes: the folder is in the way.
      EXPECT_FALSE(CPlayerProfile("Bo").Save());
      EXPECT_TRUE(log.Contains("Error Creating File: '" + path + "' - Is a directory!\n")) << log.Text();
    }
  }
}

TEST(PlayerProfile, PromotionsComeHighestFirstOncePerCall) {
  vntest::ScopedTempDir dir;
  CPlayerProfile profile("Cy");
  // Byte 2 is 0F, four bits, and byte 3 is 1F, five bits. Both tiers just reach their thresholds,
  // so two promotions are due at once.
  profile.m_CompletedMask = 0x1F0F'0000u;  // 4 Medium, 5 Hard
  profile.Recount();
  // The return value is the tier plus one, with 0 for none. Each grant sets its flag, which is why
  // the next call moves on to the lower tier.
  EXPECT_EQ(profile.CheckPromotion(), 4);
  EXPECT_EQ(profile.CheckPromotion(), 3);
  EXPECT_EQ(profile.CheckPromotion(), 0);
  CPlayerProfile saved;
  ASSERT_TRUE(saved.Load("Cy"));  // each grant was saved
  EXPECT_EQ(std::vector<uint8_t>(saved.m_Promoted, saved.m_Promoted + 4), std::vector<uint8_t>({0, 0, 1, 1}));

  struct Case {
    CPlayerProfile profile;
    // The thresholds are 2, 3, 4 and 5 from the lowest tier up. The case 0, 2, 3, 4 has each of
    // the upper three one short and earns nothing.
    int32_t promotion;
  } thresholds[] = {
      {WithCounts(2, 0, 0, 0), 1}, {WithCounts(1, 0, 0, 0), 0}, {WithCounts(0, 3, 0, 0), 2},
      {WithCounts(0, 2, 3, 4), 0}, {WithCounts(0, 0, 4, 0), 3}, {WithCounts(0, 0, 0, 5), 4},
  };
  // The cases are not const because a grant changes the profile, and saves it under the name "p"
  // in the temporary folder.
  for (Case& c : thresholds) EXPECT_EQ(c.profile.CheckPromotion(), c.promotion) << c.promotion;
}

// The highest tier that reaches its threshold names the rank, and lower tiers need not be
// complete: 1, 9, 9, 4 misses Hard by one and falls to the Medium title.
TEST(PlayerProfile, RankFromTheTierCounters) {
  struct Case {
    CPlayerProfile profile;
    const char* rank;
  } cases[] = {
      {WithCounts(2, 3, 4, 5), "Incident Commander"}, {WithCounts(3, 0, 0, 0), "Crew"},
      {WithCounts(1, 9, 9, 4), "Crew Boss"},          {WithCounts(1, 2, 0, 0), "Rookie"},
      {WithCounts(0, 3, 0, 0), "Firefighter"},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.profile.GetRankKey(), c.rank);
}

TEST(PlayerProfile, DeleteRemovesTheProfileFilesAndKeepsForeignOnes) {
  vntest::ScopedTempDir dir;
  CPlayerProfile("Dee").Save();
  CPlayerProfile("Eve").Save();
  EXPECT_TRUE(DeleteProfile("Dee\n"));
  EXPECT_FALSE(std::filesystem::exists("profiles/Dee"));

  vntest::WriteText("profiles/Eve/notes.txt", "mine");
  vntest::WriteBytes("profiles/Eve/old.prf", {0, 0, 0, 0, 0, 0, 0, 0});
  // False tells that the folder could not be removed, not that nothing was deleted: the .prf files
  // are gone and only the player's own notes hold it.
  EXPECT_FALSE(DeleteProfile("Eve"));
  EXPECT_FALSE(std::filesystem::exists("profiles/Eve/Eve.prf"));
  EXPECT_FALSE(std::filesystem::exists("profiles/Eve/old.prf"));
  EXPECT_TRUE(std::filesystem::exists("profiles/Eve/notes.txt"));
  EXPECT_FALSE(DeleteProfile("Nobody"));

  // A damaged file kept beside goes with its profile.
  PlantProfile("Fay", {1, 2});
  // Two bytes are too few even for the version, so this load moves the file to Fay.prf.bad, which
  // the delete then has to find.
  EXPECT_FALSE(CPlayerProfile().Load("Fay"));
  ASSERT_TRUE(std::filesystem::exists("profiles/Fay/Fay.prf.bad"));
  EXPECT_TRUE(DeleteProfile("Fay"));
  EXPECT_FALSE(std::filesystem::exists("profiles/Fay"));
}
