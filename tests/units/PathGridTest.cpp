/*
 * Tests how a path grid sizes itself, turns marker boxes and tree trunks into bit masks, keeps
 * those masks in CollisionData.dat, and saves and reads its own record. A case usually builds a
 * fixture, changes its level objects or terrain, then makes a grid and initializes it, which
 * either loads the cache or computes the masks and writes the file. The fixture's folder is the
 * state that grids of one case share, so the order in which they are initialized decides who
 * computes and who loads. The last parts cover blocks at a mask's edge and where the cache may be
 * written.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "PathGridFixture.h"
#include "TestSupport.h"
#include "core/files/Crc32.h"
#include "units/PseudoPath.h"

namespace {

using vntest::PathGridFixture;

// Whole cache file as bytes. A grid made by f must have been initialized first, since that is what
// writes the file.
std::vector<unsigned char> CollisionFile(const PathGridFixture& f) {
  return vntest::ReadBytes(f.dir.Path() + "/CollisionData.dat");
}

TEST(PathGrid, SizesFollowTheTerrainOrTheDefaultGrid) {
  PathGridFixture f(64, 32);  // 1024 x 512
  auto grid = f.MakeGrid();
  // The second argument is the one that skips obstacles, so the tests that need trees in the masks
  // pass false here.
  grid->Initialize(16, true, false);
  EXPECT_EQ(grid->m_Columns, 64);
  EXPECT_EQ(grid->m_Rows, 32);
  for (const PathBitMask* mask :
       {&grid->m_Unwalkable, &grid->m_Unbuildable, &grid->m_CameraBounds, &grid->m_Obstacles}) {
    EXPECT_EQ(mask->width, 1024);
    EXPECT_EQ(mask->height, 512);
    // One bit per cell: 1024 cells / 8 = 128 bytes.
    EXPECT_EQ(mask->bytesPerRow, 128);
  }
  EXPECT_EQ(grid->m_Squares.size(), 64u * 32u);
  // A square's position is its low corner: 63 * 16 = 1008 and 31 * 16 = 496.
  EXPECT_EQ(grid->GetSquare(63, 31)->m_Position, C3DVector(1008, 496, 0));

  // The origin is in square (0, 0); just below it there is none.
  EXPECT_EQ(grid->GetSquareAtPoint(C3DVector(0, 0, 0)), grid->GetSquare(0, 0));
  EXPECT_EQ(grid->GetSquareAtPoint(C3DVector(-0.001f, 5, 0)), nullptr);
  // The far edge is exclusive: 64 columns * 16 = 1024 already belongs to no square.
  EXPECT_EQ(grid->GetSquareAtPoint(C3DVector(1024, 5, 0)), nullptr);
  std::vector<CPathGridSquare*> squares;
  // The box reaches below the origin, and that part is cut off instead of failing the query. In x,
  // -5 becomes column 0 and 40 / 16 = 2.5 gives column 2; in y, 20 / 16 = 1.25 gives row 1. That
  // is 3 * 2 = 6 squares.
  grid->GetSquaresInBox(CBox(C3DVector(40, 20, 0), C3DVector(-5, 0, 0)), squares);
  ASSERT_EQ(squares.size(), 6u);  // columns 0..2, rows 0..1, column by column
  EXPECT_EQ(squares[1], grid->GetSquare(0, 1));
  // Indices out of range are clamped: column 99 becomes 63 and row -3 becomes 0, so the centre is
  // 63 * 16 + 8 = 1016 and 0 * 16 + 8 = 8.
  EXPECT_EQ(grid->GetSquareCenter(99, -3), C3DVector(1016, 8, 0));

  CGameGrid bare;  // no terrain
  bare.m_LevelFolder = f.dir.Path();
  // Without a terrain the requested size of 16 is not used: the grid falls back to squares of 1
  // unit, 201 columns, and a mask as wide as the column count.
  bare.Initialize(16, true, false);
  EXPECT_EQ(bare.GetMetersPerGrid(), 1);
  EXPECT_EQ(bare.m_Columns, 201);
  EXPECT_EQ(bare.m_Origin, C3DVector(0, 0, 0.1f));
  EXPECT_EQ(bare.m_Unwalkable.width, 201);
}

// Unwalkable markers also block building, while footprint and unbuildable markers leave the ground
// walkable. Names match regardless of case and may carry a suffix; other names set nothing.
TEST(PathGrid, MarkerBoxesSetTheirMasks) {
  struct Case {
    const char* name;
    bool unbuildable, unwalkable;
  } cases[] = {
      {"Unwalkable_01", true, true},
      {"FootPrint", true, false},
      {"unbuildableZone", true, false},
      {"Rock", false, false},
  };
  for (const Case& c : cases) {
    // A new fixture for each case brings its own folder and level mesh, so neither a cache file
    // nor a marker carries over.
    PathGridFixture f(4, 4);
    f.AddMarkerBox("Unwalkable_other", C3DVector(60, 60, 0), C3DVector(60, 60, 0));  // any marker
    f.AddMarkerBox(c.name, C3DVector(10, 20, 0), C3DVector(11, 21, 0));
    auto grid = f.MakeGrid();
    grid->Initialize(16, true, false);
    // Both corners are tested because the high corner is inclusive: a box from 10 to 11 covers
    // cells 10 and 11, and cell 12 stays clear.
    for (auto [x, y] : {std::pair{10, 20}, {11, 21}}) {
      EXPECT_EQ(PathBitMaskTestBit(grid->m_Unbuildable, x, y, false), c.unbuildable) << c.name;
      EXPECT_EQ(PathBitMaskTestBit(grid->m_Unwalkable, x, y, false), c.unwalkable) << c.name;
    }
    EXPECT_FALSE(PathBitMaskTestBit(grid->m_Unbuildable, 12, 20, false)) << c.name;
    EXPECT_FALSE(PathBitMaskTestBit(grid->m_Unwalkable, 10, 22, false)) << c.name;
  }

  // Markers come from the first object that has any; later objects are not
  // applied.
  PathGridFixture f(4, 4);
  CShadedMesh second, third;
  CMeshInstance secondObject, thirdObject;
  secondObject.m_pSourceMesh = &second;
  thirdObject.m_pSourceMesh = &third;
  MeshJointRecord joint;
  joint.m_Type = 50003;
  joint.m_Name = "Unwalkable";
  // Six floats, lo then hi. With both corners equal the box still covers one cell, (5, 5).
  for (float v : {5.0f, 5.0f, 0.0f, 5.0f, 5.0f, 0.0f}) bytefields::PutF32(joint.m_Data, v);
  second.m_JointRecords.push_back(joint);
  // PutF32 appends, so without this the third object's record would still begin with the second
  // one's box.
  joint.m_Data.clear();
  for (float v : {9.0f, 9.0f, 0.0f, 9.0f, 9.0f, 0.0f}) bytefields::PutF32(joint.m_Data, v);
  third.m_JointRecords.push_back(joint);
  auto grid = f.MakeGrid();
  // The fixture's own level has no joint records here, so it is passed over and the second object
  // becomes the first with markers.
  grid->m_LevelObjects = {&f.level, &secondObject, &thirdObject};
  grid->Initialize(16, true, false);
  EXPECT_TRUE(PathBitMaskTestBit(grid->m_Unwalkable, 5, 5, false));
  EXPECT_FALSE(PathBitMaskTestBit(grid->m_Unwalkable, 9, 9, false));
}

TEST(PathGrid, TreesMarkTheCellsStrictlyInsideTheirTrunks) {
  PathGridFixture f(4, 4);
  f.AddTree(20.0f, 20.0f, 1.5f);  // radius 1.5
  f.AddTree(40.0f, 40.0f, 0.0f);  // radius 0 marks nothing
  auto grid = f.MakeGrid();
  grid->Initialize(16, false, false);
  // Sample points 18.5, 19.5, 20.5, 21.5 on each axis; strictly inside the
  // circle of 1.5: the points within 1.5 of the centre.
  int marked = 0;
  // Each cell is sampled at its centre. Offsets of (0.5, 0.5) lie 0.71 from the trunk's centre and
  // count, while (0.5, 1.5) lies 1.58 away and does not, which leaves the four cells 19 and 20 on
  // both axes.
  for (int y = 15; y < 26; ++y)
    for (int x = 15; x < 26; ++x) marked += PathBitMaskTestBit(grid->m_Obstacles, x, y, false);
  // The call returns the number of cells it marks, including those already set. A box without area
  // is enough to find the tree standing at that point.
  EXPECT_EQ(marked, grid->MarkObstaclesInBox(CBox(C3DVector(20, 20, 0), C3DVector(20, 20, 0)), false));
  EXPECT_GT(marked, 0);
  EXPECT_TRUE(PathBitMaskTestBit(grid->m_Obstacles, 19, 19, false));
  EXPECT_FALSE(PathBitMaskTestBit(grid->m_Obstacles, 18, 18, false));  // (18.5, 18.5) is 2.1 away
  EXPECT_FALSE(PathBitMaskTestBit(grid->m_Obstacles, 40, 40, false));
  // Cutting the tree: the cells clear when it is marked again as removed.
  f.terrain->GetPatch(1, 1)->GetDecorations()[0].SetRemoved(true);
  // The tree at 20 stands in patch (1, 1), as 20 / 16 = 1.25. The second argument selects the pass
  // for removed trees, the opposite of the first call above.
  grid->MarkObstaclesInBox(CBox(C3DVector(20, 20, 0), C3DVector(20, 20, 0)), true);
  EXPECT_FALSE(PathBitMaskTestBit(grid->m_Obstacles, 19, 19, false));
}

TEST(PathGrid, DeletedCollisionDataIsRecreatedByteForByte) {
  PathGridFixture f(4, 4);
  f.AddMarkerBox("Unwalkable", C3DVector(3, 3, 0), C3DVector(9, 4, 0));
  f.AddMarkerBox("Footprint", C3DVector(30, 3, 0), C3DVector(31, 40, 0));
  f.AddTree(50, 50);
  auto grid = f.MakeGrid();
  grid->InitializeGame(16);
  EXPECT_FALSE(grid->m_LoadedFromCache);
  const std::vector<unsigned char> first = CollisionFile(f);
  // version, key and checksum, then four records of 14 bytes and 64 x 8 bytes
  ASSERT_EQ(first.size(), 12u + 4u * (14u + 512u));

  auto again = f.MakeGrid();
  again->InitializeGame(16);
  EXPECT_TRUE(again->m_LoadedFromCache);
  EXPECT_EQ(again->m_Unwalkable.bytes, grid->m_Unwalkable.bytes);
  EXPECT_EQ(again->m_Obstacles.bytes, grid->m_Obstacles.bytes);

  std::filesystem::remove(f.dir.Path() + "/CollisionData.dat");
  auto fresh = f.MakeGrid();
  fresh->InitializeGame(16);
  EXPECT_FALSE(fresh->m_LoadedFromCache);
  // Comparing whole files means that nothing which differs from run to run, such as a time or
  // unset padding, may go into the format.
  EXPECT_EQ(CollisionFile(f), first);
}

// Puts the records' checksum right after a change, so that the record rules
// themselves are what refuses the file.
void Reseal(std::vector<unsigned char>& bytes) {
  // The sum covers all that follows the 12-byte header and is stored in the header's last 4 bytes.
  // The buffer must hold at least 12 bytes, or the unsigned subtraction wraps; at exactly 12 the
  // sum is taken over no bytes.
  const uint32_t sum = Crc32Update(0, bytes.data() + 12, int32_t(bytes.size() - 12));
  std::memcpy(bytes.data() + 8, &sum, 4);
}

TEST(PathGrid, CollisionDataThatDoesNotFitIsComputedAndRewritten) {
  PathGridFixture f(4, 4);
  f.AddMarkerBox("Unwalkable", C3DVector(3, 3, 0), C3DVector(9, 4, 0));
  auto grid = f.MakeGrid();
  grid->Initialize(16, true, false);
  const std::vector<unsigned char> good = CollisionFile(f);
  // Offsets into the file: version at 0, key at 4, checksum at 8, and the first record at 12,
  // whose 14-byte head is followed by its mask bits.
  struct Case {
    const char* name;
    size_t offset;  // byte to change; SIZE_MAX cuts the file by value bytes
    // XORed into the byte, so a value other than 0 is sure to change it: width 64 ^ 32 gives 96.
    // For a cut it is the number of bytes dropped, and 0 keeps just the header.
    unsigned char value;
    bool reseal;  // the checksum made to fit the change
  } cases[] = {
      {"version 6, before the key and checksum", 0, 6, false},
      {"another key", 4, 0x5A, false},
      {"width of another grid", 12 + 4, 32, true},
      {"height of another grid", 12 + 6, 80, true},
      {"byte size disagrees", 12 + 8, 0xFF, true},
      {"bytes per row disagree", 12 + 12, 9, true},
      {"last record cut short", SIZE_MAX, 1, true},
      {"only the header", SIZE_MAX, 0, true},
      // Damage the records' own rules cannot see.
      {"a flipped bit in a mask", 12 + 14 + 40, 0x21, false},
      {"a flipped bit in the checksum", 9, 0x77, false},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> bytes = good;
    if (c.offset != SIZE_MAX)
      bytes[c.offset] ^= c.value;
    else
      bytes.resize(c.value == 0 ? 12 : bytes.size() - c.value);
    // Has to come after the damage, as the sum is taken over the changed records. The cases that
    // are not resealed keep the old sum or key and must be refused by those.
    if (c.reseal) Reseal(bytes);
    vntest::WriteBytes(f.dir.Path() + "/CollisionData.dat", bytes);
    auto loaded = f.MakeGrid();
    loaded->Initialize(16, true, false);
    EXPECT_FALSE(loaded->m_LoadedFromCache) << c.name;
    EXPECT_TRUE(PathBitMaskTestBit(loaded->m_Unwalkable, 5, 3, false)) << c.name;
    // A refused file must also be replaced, or each later start would compute the masks again.
    EXPECT_EQ(CollisionFile(f), good) << c.name;
  }
}

// The cache is only as good as its key: each input that shapes the masks,
// changed after the cache was written, makes the next grid compute them.
TEST(PathGrid, CollisionDataIsComputedAgainWhenWhatItCameFromChanges) {
  // One input changed between two grids. The last two fields are the arguments of the second grid;
  // the first is always built with 16 and false, so a row can also vary the arguments alone.
  struct Change {
    const char* name;
    std::function<void(PathGridFixture&)> change;
    int32_t squareSize;
    bool skipObstacles;
  };
  const Change changes[] = {
      {"nothing", [](PathGridFixture&) {}, 16, false},
      {"a marker box moved",
       [](PathGridFixture& f) {
         // The first float of the joint's data is lo.x, so the box now starts at 4 instead of 3.
         const float x = 4.0f;
         std::memcpy(f.levelMesh.m_JointRecords[0].m_Data.data(), &x, 4);
       },
       16, false},
      {"a marker box renamed", [](PathGridFixture& f) { f.levelMesh.m_JointRecords[0].m_Name = "Footprint"; }, 16,
       false},
      {"a marker box added",
       [](PathGridFixture& f) { f.AddMarkerBox("Unbuildable", C3DVector(40, 40, 0), C3DVector(44, 44, 0)); }, 16,
       false},
      {"a tree planted", [](PathGridFixture& f) { f.AddTree(20, 40); }, 16, false},
      {"a patch's ground type", [](PathGridFixture& f) { f.terrain->GetPatchList()[6]->SetGroundType(1, false); },
       16, false},
      {"a ground type's flags", [](PathGridFixture& f) { f.terrain->SetGroundTypeFlags(1, false, true); }, 16,
       false},
      {"the square size", [](PathGridFixture&) {}, 8, false},
      {"obstacles skipped", [](PathGridFixture&) {}, 16, true},
  };
  for (const Change& c : changes) {
    PathGridFixture f(4, 4);
    f.AddMarkerBox("Unwalkable", C3DVector(3, 3, 0), C3DVector(9, 4, 0));
    f.AddTree(50, 50);
    // Two table entries make ground type 1 a valid index, and the patch set to it below means that
    // a change to that type's flags concerns a patch in use.
    f.terrain->GetGroundTypeTable().assign(2, 1);
    f.terrain->GetPatchList()[5]->SetGroundType(1, false);
    // Writes the cache for the unchanged level. The grid itself is gone at the end of the
    // statement; the file is what the next grid meets.
    f.MakeGrid()->Initialize(16, false, false);
    c.change(f);
    auto computed = f.MakeGrid();
    computed->Initialize(c.squareSize, c.skipObstacles, false);
    // The "nothing" row is the control: it must load, which shows that the other rows recompute
    // because of their change and not because the cache never matches.
    EXPECT_EQ(computed->m_LoadedFromCache, std::string(c.name) == "nothing") << c.name;
    // What the new cache holds is what the next grid takes.
    auto next = f.MakeGrid();
    next->Initialize(c.squareSize, c.skipObstacles, false);
    EXPECT_TRUE(next->m_LoadedFromCache) << c.name;
    EXPECT_EQ(next->m_Unbuildable.bytes, computed->m_Unbuildable.bytes) << c.name;
    EXPECT_EQ(next->m_Obstacles.bytes, computed->m_Obstacles.bytes) << c.name;
  }
}

TEST(PathGrid, SavedRecordIsReadWithinItsBytesAndMustFitTheGrid) {
  PathGridFixture f(4, 4);
  auto grid = f.MakeGrid();
  grid->Initialize(16, true, false);
  grid->m_SpawnTransform.position.Set(7, 8, 9);
  std::vector<unsigned char> record;
  {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(grid->Serialize(file, true));
    // The position after writing is the record's length, which is why it is read before the
    // rewind.
    record.resize(size_t(std::ftell(file)));
    std::rewind(file);
    ASSERT_EQ(std::fread(record.data(), 1, record.size(), file), record.size());
    std::fclose(file);
  }
  ASSERT_EQ(record.size(), 12u + 1 + 1 + 4 + 4 + 12 + 48 + 4 + 1);
  // Puts the bytes in a temporary file and returns what Serialize says of them. A missing
  // temporary file also returns false, so it reports a failure of its own; otherwise the cases
  // that expect a refusal would pass without testing anything. ASSERT macros cannot be used here,
  // because they return no value.
  auto read = [&](const std::vector<unsigned char>& bytes, CGameGrid& target) {
    std::FILE* file = std::tmpfile();
    if (file == nullptr) {
      ADD_FAILURE() << "no temporary file";
      return false;
    }
    // An empty record has no data pointer, which fwrite may not be given.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::rewind(file);
    const bool ok = target.Serialize(file, false);
    std::fclose(file);
    return ok;
  };
  auto other = f.MakeGrid();
  // The reading grid needs its size and origin first, since the record is checked against them.
  other->Initialize(16, true, false);
  EXPECT_TRUE(read(record, *other));
  EXPECT_EQ(other->m_SpawnTransform.position, C3DVector(7, 8, 9));

  // The 4-byte square size is followed by one last byte, so in the 87-byte record it starts at 82.
  const size_t squareSizeAt = record.size() - 5;
  struct Case {
    const char* name;
    size_t offset;
    unsigned char value;
  } cases[] = {
      {"square size 0", squareSizeAt, 0},
      {"another origin", 12 + 1 + 1 + 8, 0x41},
      {"another section", 1, 'Q'},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> bytes = record;
    bytes[c.offset] = c.value;
    // The table changes one byte; the size is 0 only when all four are cleared.
    if (c.offset == squareSizeAt) std::memset(&bytes[c.offset], 0, 4);
    auto target = f.MakeGrid();
    target->Initialize(16, true, false);
    vntest::LogCapture log;
    EXPECT_FALSE(read(bytes, *target)) << c.name;
    // A refused record must leave the grid's square size as it was.
    EXPECT_EQ(target->GetMetersPerGrid(), 16) << c.name;
  }
  // Lengths 0, 7, 14 and so on up to 84, all short of the full 87 bytes, so the cuts fall in
  // different fields and the empty record is included.
  for (size_t cut = 0; cut < record.size(); cut += 7) {
    auto target = f.MakeGrid();
    target->Initialize(16, true, false);
    EXPECT_FALSE(
        read(std::vector<unsigned char>(record.begin(), record.begin() + std::ptrdiff_t(cut)), *target))
        << cut;
  }
}

TEST(PathGrid, SquaresAtTheEdgeOfTheDefaultGridReadOnlyInsideTheMask) {
  // 201 cells wide: a square from column 186 on reaches past the mask; those
  // cells count as blocked.
  PathBitMask mask;
  mask.Create(201, 201);
  PathBlock block;
  // The block is 16 cells wide, so it spans 190 to 205: local cells 0 to 10 lie in the mask and 11
  // to 15 lie past it.
  ExtractBlock(block, mask, 190, 190);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(block.Test(x, y), 190 + x >= 201 || 190 + y >= 201) << x << "," << y;
  }
  std::vector<RegionRecord> regions;
  SplitBlockIntoRegions(block, regions, true, true);
  // The free cells form one connected 11 by 11 corner, hence a single region. In a region's mask a
  // set bit means that the cell is outside the region.
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_TRUE(regions[0].mask.Test(12, 3)) << "a cell past the mask is no part of the region";
}

}  // namespace

namespace {

// Regular files under a folder, as paths relative to it.
std::vector<std::string> FilesUnder(const std::string& folder) {
  std::vector<std::string> files;
  // The iteration order is unspecified, so comparing the result with a list is reliable only while
  // at most one file is expected.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), folder).string());
  }
  return files;
}

}  // namespace

// A level without a folder has no collision cache: its name would otherwise
// land at the root of the file system, shared by every such level.
TEST(PathGrid, TheCollisionCacheIsWrittenOnlyInTheLevelsFolder) {
  // Taken before any grid runs, so that a file already present on the machine is not blamed on
  // this test.
  const bool rootHadOne = std::filesystem::exists("/CollisionData.dat");
  struct Case {
    const char* name;
    const char* folder;  // relative to the scratch folder; null for none
    std::vector<std::string> written;
  } cases[] = {
      {"no level folder", nullptr, {}},
      {"a level folder", "level", {"level/CollisionData.dat"}},
  };
  for (const Case& c : cases) {
    PathGridFixture f(2, 2);
    if (c.folder != nullptr) std::filesystem::create_directory(c.folder);
    auto grid = f.MakeGrid();
    grid->m_LevelFolder = c.folder != nullptr ? f.dir.Path() + "/" + c.folder : "";
    grid->Initialize(16, true, false);
    EXPECT_EQ(FilesUnder(f.dir.Path()), c.written) << c.name;
    if (!rootHadOne) {
      EXPECT_FALSE(std::filesystem::exists("/CollisionData.dat")) << c.name;
    }
    auto again = f.MakeGrid();
    again->m_LevelFolder = grid->m_LevelFolder;
    again->Initialize(16, true, false);
    // The second grid can load only what the first one wrote, so without a folder it has to
    // compute its masks again.
    EXPECT_EQ(again->m_LoadedFromCache, c.folder != nullptr) << c.name;
  }
}
