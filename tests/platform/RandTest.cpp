#include <gtest/gtest.h>

#include "platform/rand/Rand.h"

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
