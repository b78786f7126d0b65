// The reused queue of navigation's route points: both ends, wrap-around and
// growth keep the items in order.

#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "units/RingQueue.h"

namespace {

// Random operations against a standard deque: the same items in the same
// order after every step, through wrap-around at either end and growth with
// the head anywhere in the block.
TEST(RingQueue, BehavesAsADequeThroughWrapAndGrowth) {
  std::mt19937 random(11);
  CRingQueue<int> ring;
  std::deque<int> reference;
  for (int step = 0; step < 5000; ++step) {
    const uint32_t op = random() % 6;
    if (op <= 1) {
      ring.push_back(step);
      reference.push_back(step);
    } else if (op == 2) {
      ring.push_front(step);
      reference.push_front(step);
    } else if (op == 3 && !reference.empty()) {
      ring.pop_front();
      reference.pop_front();
    } else if (op == 4 && !reference.empty()) {
      ring.pop_back();
      reference.pop_back();
    } else if (op == 5 && step % 97 == 0) {
      ring.clear();
      reference.clear();
    }
    ASSERT_EQ(ring.size(), reference.size()) << "step " << step;
    for (size_t i = 0; i < reference.size(); ++i) ASSERT_EQ(ring[i], reference[i]) << "step " << step;
    if (!reference.empty()) {
      ASSERT_EQ(ring.front(), reference.front());
      ASSERT_EQ(ring.back(), reference.back());
    }
  }
}

// A queue that moves through its storage (one in, one out) never grows past
// the longest it has been: the storage is reused.
TEST(RingQueue, StorageGrowsOnlyToTheLongestQueue) {
  CRingQueue<int> ring;
  for (int i = 0; i < 5; ++i) ring.push_back(i);
  const size_t capacity = ring.capacity();
  for (int i = 5; i < 10000; ++i) {
    ring.push_back(i);
    ring.pop_front();
    ring.push_front(-i);
    ring.pop_back();
  }
  EXPECT_EQ(ring.capacity(), capacity);
  EXPECT_EQ(ring.size(), 5u);
}

}  // namespace
