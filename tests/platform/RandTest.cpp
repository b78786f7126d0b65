#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "platform/rand/Rand.h"

extern char** environ;

TEST(Rand, SequenceFromSeedOneMatchesTheGeneratorTheGameExpects) {
  plat::rand::Srand(1);
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
  for (int value : expected) EXPECT_EQ(plat::rand::Rand(), value);
}

TEST(Rand, StaysWithinRandMax) {
  plat::rand::Srand(12345);
  for (int i = 0; i < 10000; ++i) {
    int v = plat::rand::Rand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, plat::rand::RandMax);
  }
}

// Run only by the test below, in a process of its own: nothing has seeded the
// generator there.
TEST(Rand, DISABLED_FirstValueOfAnUnseededProcess) {
  EXPECT_EQ(plat::rand::Rand(), 41);
}

TEST(Rand, AnUnseededProcessStartsAsAfterSeedOne) {
  // Other tests seed the generator of this process, so a new one runs the check.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=Rand.DISABLED_FirstValueOfAnUnseededProcess";
  std::string disabled = "--gtest_also_run_disabled_tests";
  char* argv[] = {const_cast<char*>(self.c_str()), filter.data(), disabled.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the first value of an unseeded process is not 41";
}
