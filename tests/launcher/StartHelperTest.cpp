// The start helper, run as the program it is: it swaps the new launcher in
// with one rename and becomes the launcher.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport.h"

using namespace vntest;
namespace fs = std::filesystem;

namespace {

// A launcher stand-in that records which copy ran, with its arguments.
void WriteScript(const std::string& path, const std::string& tag) {
  WriteText(path, "#!/bin/sh\necho \"" + tag + " $*\" > ran.txt\n");
  chmod(path.c_str(), 0755);
}

int RunStartHelper(const std::string& folder) {
  const std::string command = "cd '" + folder + "' && '" VN_BUILD_DIR "/VNStart'";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(StartHelper, SwapsInTheNewLauncherAndStartsIt) {
  ScopedTempDir dir;
  WriteScript("VNUpdater", "old");
  WriteScript("NewVNUpdater", "new");
  EXPECT_EQ(RunStartHelper(dir.Path()), 0);
  EXPECT_FALSE(fs::exists("NewVNUpdater"));
  EXPECT_NE(ReadBytes("VNUpdater").size(), 0u);
  const std::vector<unsigned char> ran = ReadBytes("ran.txt");
  EXPECT_EQ(std::string(ran.begin(), ran.end()), "new _execl two\n");
}

TEST(StartHelper, WithoutANewLauncherTheOldOneStarts) {
  ScopedTempDir dir;
  WriteScript("VNUpdater", "old");
  EXPECT_EQ(RunStartHelper(dir.Path()), 0);
  const std::vector<unsigned char> ran = ReadBytes("ran.txt");
  EXPECT_EQ(std::string(ran.begin(), ran.end()), "old _execl two\n");
}

TEST(StartHelper, WithNoLauncherItEndsQuietlyAndChangesNothing) {
  ScopedTempDir dir;
  EXPECT_EQ(RunStartHelper(dir.Path()), 0);
  EXPECT_TRUE(fs::is_empty(dir.Path()));
}
