// Animation sequence tables: searches over sorted and unsorted tables, the
// sub-sequences of composites, the play modes' time mapping and event ranges.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "TestSupport.h"
#include "render/scene/AnimSequenceTable.h"

namespace {

// Builds small tables in memory and checks what the searches, time mapping and storage return for
// them. A composite's m_Extra holds how many of the records right after it belong to it, while an
// event range's m_Extra is the event's number, so a record's place in m_Records is part of its
// meaning. SortedTable puts its five composites at indices 0, 2, 3, 6 and 8, and most tests name
// records by these indices. Inserting or moving a record there shifts the expected results.
AnimSequenceRecord Record(const char* name, int32_t kind, uint32_t extra = 0) {
  AnimSequenceRecord r;
  std::strcpy(r.m_Name, name);
  r.m_Kind = kind;
  r.m_Extra = extra;
  return r;
}

AnimSequenceRecord Timed(uint32_t mode, float length, float fps, uint32_t start = 0) {
  AnimSequenceRecord r = Record("", kSequenceClip);
  r.m_PlayMode = mode;
  r.m_Length = length;
  // The reciprocal is stored beside the length and must agree with it, so 2.0 gives 0.5. A length
  // of zero would make it infinite.
  r.m_InverseLength = 1.0f / length;
  r.m_FramesPerSecond = fps;
  r.m_StartFrame = start;
  return r;
}

// Composites in name order, each followed by sub-sequences.
CAnimSequenceTable SortedTable() {
  CAnimSequenceTable table;
  table.m_Sorted = 1;
  table.m_Records = {
      Record("Idle", kSequenceComposite, 1),
      Record("", kSequenceClip),
      Record("Run", kSequenceComposite, 0),
      Record("Spray_High", kSequenceComposite, 2),
      Record("", kSequenceClip),
      Record("", kSequenceEventRange, 5),
      Record("Spray_Low", kSequenceComposite, 1),
      Record("nozzle", kSequenceClip),
      Record("Walk", kSequenceComposite, 3),
      Record("", kSequenceClip),
      Record("", kSequenceTextureFlip),
      Record("", kSequenceTextureFlip),
  };
  return table;
}

TEST(AnimSequenceTable, NamesAreFoundInAnyLetterCaseOverSortedAndUnsortedTables) {
  CAnimSequenceTable table = SortedTable();
  // The flag alone changes between the rounds while the records stay in name order, so both ways
  // of searching must give the same answers.
  for (uint16_t sorted : {uint16_t(1), uint16_t(0)}) {
    table.m_Sorted = sorted;
    struct Case {
      const char* query;
      bool prefix;
      int expected;  // record index, -1 none
    } cases[] = {
        {"idle", false, 0},    {"RUN", false, 2},       {"spray_low", false, 6}, {"WALK", false, 8},
        {"Spray", false, -1},  {"spray_h", true, 3},    {"WA", true, 8},         {"Zebra", false, -1},
        {"Walking", true, -1}, {"Aardvark", false, -1},
    };
    // The query must be the start of the name, not the reverse: "spray_h" finds Spray_High, but
    // "Walking" does not find Walk. Without the prefix flag "Spray" matches nothing, because the
    // whole name is compared.
    for (const Case& c : cases) {
      const AnimSequenceRecord* found = FindAnimSequence(&table, c.query, c.prefix);
      const int index = found ? int(found - table.m_Records.data()) : -1;
      EXPECT_EQ(index, c.expected) << c.query << " sorted " << sorted;
    }
    EXPECT_EQ(FindAnimSequence(&table, nullptr, false), nullptr);
  }
  // The unsorted search compares every record, sub-sequences too.
  table.m_Sorted = 0;
  EXPECT_EQ(FindAnimSequence(&table, "NOZZLE", false), &table.m_Records[7]);
}

TEST(AnimSequenceTable, AllMatchesOfAPrefixComeFoundFirstThenOutwards) {
  CAnimSequenceTable table = SortedTable();
  // Index 8 lies after Spray_Low's one clip and before Walk. That keeps the composites in name
  // order and leaves the clip next to its owner.
  table.m_Records.insert(table.m_Records.begin() + 8, Record("Spray_Mid", kSequenceComposite, 0));
  std::vector<const AnimSequenceRecord*> found;
  FindAllAnimSequences(&table, "SPRAY", found);
  ASSERT_EQ(found.size(), 3u);
  // The search lands on one of the three; the others follow, nearest first.
  std::vector<std::string> names;
  for (const AnimSequenceRecord* r : found) names.push_back(r->m_Name);
  // The order found depends on where the search lands, so the names are sorted and the test fixes
  // the set alone.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Spray_High", "Spray_Low", "Spray_Mid"}));
  // The search begins after the record given: from Idle at 0 it passes the clip at 1 and stops at
  // Run.
  EXPECT_EQ(FindNextAnimSequenceOfType4(&table, &table.m_Records[0]), &table.m_Records[2]);
  EXPECT_EQ(FindNextAnimSequenceOfType4(&table, &table.m_Records.back()), nullptr);
}

TEST(AnimSequenceTable, SubSequencesAreCountedByKindWithinTheComposite) {
  CAnimSequenceTable table = SortedTable();
  const AnimSequenceRecord* walk = &table.m_Records[8];
  EXPECT_EQ(FindSubSequence(&table, walk, kSequenceClip, 0), &table.m_Records[9]);
  // The number counts records of the wanted kind, not positions. Walk's flips are at 10 and 11, so
  // number 1 is record 11 and number 2 does not exist.
  EXPECT_EQ(FindSubSequence(&table, walk, kSequenceTextureFlip, 1), &table.m_Records[11]);
  EXPECT_EQ(FindSubSequence(&table, walk, kSequenceTextureFlip, 2), nullptr);
  EXPECT_EQ(FindSubSequence(&table, walk, kSequenceComposite, 0), walk);
  // Run has no sub-sequences, so the clip after it belongs to Spray_High.
  EXPECT_EQ(FindSubSequence(&table, &table.m_Records[2], kSequenceClip, 0), nullptr);
  // A start record that is not a composite can itself be the match.
  EXPECT_EQ(FindSubSequence(&table, &table.m_Records[1], kSequenceClip, 0), &table.m_Records[1]);
}

TEST(AnimSequenceTable, DamagedSubSequencesAreReportedAndNeverReadPastTheTable) {
  CAnimSequenceTable table = SortedTable();
  vntest::LogCapture log;
  table.m_Records[10].m_Kind = 9;
  EXPECT_EQ(FindSubSequence(&table, &table.m_Records[8], kSequenceTextureFlip, 1), nullptr);
  EXPECT_TRUE(log.Contains("Num subsequences to high.  Reading into unknown memory.  Very bad.\n"));
  log.Clear();
  // A fresh table undoes the first damage, and the log was cleared so that the earlier message
  // cannot satisfy the second check.
  table = SortedTable();
  // Walk now claims 1000 records where three follow, none of them an event range, so the search
  // would run off the end if it trusted the count.
  table.m_Records[8].m_Extra = 1000;
  EXPECT_EQ(FindSubSequence(&table, &table.m_Records[8], kSequenceEventRange, 0), nullptr);
  EXPECT_TRUE(log.Contains("Num subsequences to high."));
}

TEST(AnimSequenceTable, PlayModesMapTimeIntoTheRecord) {
  // Mode 0 stops one frame short of the end, 2 - 1/30 = 1.9667, or at the full length when the
  // rate is 0. Mode 1 wraps, 5 - 2 x 2 = 1. Mode 2 runs back and forth over 4 seconds, so 2.5
  // gives 4 - 2.5 = 1.5 and 4.5 gives 0.5.
  struct Case {
    uint32_t mode;
    float length, fps, time, expected;
  } cases[] = {
      {0, 2.0f, 30.0f, 5.0f, 1.9667f},  // clamped to the last frame
      {0, 2.0f, 0.0f, 5.0f, 2.0f},     {0, 2.0f, 30.0f, -1.0f, 0.0f}, {1, 2.0f, 30.0f, 5.0f, 1.0f},
      {2, 2.0f, 30.0f, 2.5f, 1.5f},    {2, 2.0f, 30.0f, 4.5f, 0.5f},  {3, 2.0f, 30.0f, 4.5f, 1.5f},
      {4, 2.0f, 30.0f, 0.5f, 1.5f},    {4, 2.0f, 30.0f, 5.0f, 0.0f},  {7, 2.0f, 30.0f, 5.0f, 2.0f},
  };
  // Modes 3 and 4 run backwards: mode 3 wraps first, so 4.5 becomes 0.5 and then 2 - 0.5 = 1.5,
  // while mode 4 stops at 0 once the length has passed.
  for (const Case& c : cases) {
    EXPECT_NEAR(MapSequenceTime(Timed(c.mode, c.length, c.fps), c.time), c.expected, 1e-4f)
        << "mode " << c.mode << " at " << c.time;
  }
  // An explicit mode overrides the record's own.
  EXPECT_NEAR(MapSequenceTime(Timed(0, 2.0f, 30.0f), 5.0f, 1), 1.0f, 1e-4f);
}

TEST(AnimSequenceTable, EventRangesAreActiveOverTheirFramesOfTheClip) {
  CAnimSequenceTable table;
  AnimSequenceRecord event = Record("", kSequenceEventRange, 5);
  event.m_StartFrame = 14;
  event.m_FrameCount = 4;
  event.m_PlayMode = 1;
  AnimSequenceRecord other = event;
  // A range for another event stands first, so the lookup has to compare the event's number and
  // not take the first range.
  other.m_Extra = 6;
  other.m_StartFrame = 0;
  table.m_Records = {Record("Spray", kSequenceComposite, 3), Timed(0, 1.0f, 10.0f, 10), other, event};
  const AnimSequenceRecord* spray = &table.m_Records[0];
  struct Case {
    float time;
    float weight;
  } cases[] = {{0.35f, 0.0f}, {0.45f, 1.0f}, {0.75f, 1.0f}, {0.85f, 0.0f}, {1.45f, 1.0f}};
  // The clip starts at frame 10 and runs at 10 frames a second. Frames 14 to 17 therefore cover
  // 0.4 up to 0.8 seconds: 0.35 is frame 13.5 and outside, 0.75 is frame 17.5 and inside. The
  // event's own mode 1 wraps 1.45 to 0.45; the clip's mode 0 would have held it near the end.
  for (const Case& c : cases) EXPECT_EQ(GetSequenceEventWeight(&table, spray, 5, c.time), c.weight) << c.time;
  EXPECT_EQ(GetSequenceEventWeight(&table, spray, 7, 0.45f), 0.0f);
}

TEST(AnimSequenceTable, StoredTableReadsBackAndRefusesCountsBeyondItsBytes) {
  const CAnimSequenceTable table = SortedTable();
  std::vector<uint8_t> bytes;
  table.Write(bytes);
  // A 4-byte head and 100 bytes for each of the 12 records, 1204 in all.
  ASSERT_EQ(bytes.size(), 4u + 100u * 12u);
  CAnimSequenceTable back;
  ASSERT_EQ(back.Read(bytes.data(), bytes.size()), bytes.size());
  EXPECT_EQ(back.m_Sorted, 1u);
  EXPECT_STREQ(back.m_Records[7].m_Name, "nozzle");
  EXPECT_EQ(back.m_Records[8].m_Extra, 3u);
  // One byte short, the stored count no longer fits. The read returns 0 and also drops the twelve
  // records from the read before.
  EXPECT_EQ(back.Read(bytes.data(), bytes.size() - 1), 0u);
  EXPECT_TRUE(back.m_Records.empty());
}

}  // namespace
