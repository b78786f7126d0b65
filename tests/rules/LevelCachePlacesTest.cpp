// Where a level keeps its caches: only in its own folder. A level without a
// folder writes none into the current one, and a refused level writes none
// over the caches of the folder it names.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "rules/VarnholtLevel.h"
#include "rules/VarnholtWorld.h"

using namespace vntest;

namespace {

TEST(LevelCachePlaces, OnlyALoadedLevelWithAFolderWritesCaches) {
  ScopedTempDir dir;
  std::filesystem::copy(std::string(VN_BUILD_DIR) + "/data", "data", std::filesystem::copy_options::recursive);
  std::filesystem::create_directories("level");
  const std::vector<unsigned char> kept = {'k', 'e', 'p', 't'};
  for (const char* cache : {"level/FuelCoverage.dat", "level/CollisionData.dat"}) WriteBytes(cache, kept);
  WriteText("refused.ini",
            "AuxillaryFolder = level/\r\nProceduralTerrain = height.tga\r\nPatchSize = 256, 256\r\n");
  WriteText("nofolder.ini", "PatchDimensions = 64, 64, 20\r\n");

  auto world = std::make_unique<CVarnholtWorld>(nullptr, nullptr, nullptr);
  for (const char* level : {"refused.ini", "nofolder.ini"}) {
    LogCapture log;
    world->LoadLevel(level, nullptr);
    ASSERT_NE(world->GetLevel(), nullptr) << level;
    EXPECT_EQ(world->GetLevel()->GetLevelFolder(), "") << level;
    for (const char* cache : {"level/FuelCoverage.dat", "level/CollisionData.dat"})
      EXPECT_EQ(ReadBytes(cache), kept) << level << ": " << cache;
    for (const char* stray : {"FuelCoverage.dat", "CollisionData.dat"})
      EXPECT_FALSE(std::filesystem::exists(stray)) << level << ": " << stray;
    EXPECT_TRUE(log.Contains("CFireMatrix: the level has no folder; the fuel coverage is not cached."))
        << level << log.Text();
    world->CloseLevel(true);
  }
}

}  // namespace
