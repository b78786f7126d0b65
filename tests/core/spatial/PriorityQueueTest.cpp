#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "TestSupport.h"
#include "core/spatial/PriorityQueue.h"

namespace {

struct Item : CQueueableObject {
  explicit Item(int k = 0, int t = 0) : key(k), tag(t) {}
  bool Compare(const CQueueableObject& other) const override {
    return key < static_cast<const Item&>(other).key;
  }
  int key;
  int tag;
};

// Every entry knows its place and no child ranks strictly before its parent.
::testing::AssertionResult HeapValid(const CPriorityQueue& q) {
  for (size_t i = 0; i < q.Size(); ++i) {
    if (q.At(i)->m_HeapIndex != int32_t(i)) return ::testing::AssertionFailure() << "index of entry " << i;
    if (i > 0 && q.At(i)->Compare(*q.At((i - 1) / 2)))
      return ::testing::AssertionFailure() << "order at " << i;
  }
  return ::testing::AssertionSuccess();
}

TEST(PriorityQueue, PopsInKeyOrderAndReusesItsStorage) {
  const int keys[] = {42, 7, 19, 7, 3, 88, 15, 0, 23, 61, 5, 12};
  std::vector<Item> items;
  for (int k : keys) items.emplace_back(k);
  CPriorityQueue q;
  EXPECT_EQ(q.Pop(), nullptr);
  EXPECT_EQ(q.Top(), nullptr);
  for (int round = 0; round < 2; ++round) {
    for (Item& it : items) q.Push(&it);
    EXPECT_TRUE(HeapValid(q));
    EXPECT_EQ(static_cast<Item*>(q.Top())->key, 0);
    std::vector<int> popped;
    while (CQueueableObject* e = q.Pop()) {
      EXPECT_EQ(e->m_HeapIndex, -1);
      EXPECT_TRUE(HeapValid(q));
      popped.push_back(static_cast<Item*>(e)->key);
    }
    std::vector<int> sorted(std::begin(keys), std::end(keys));
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(popped, sorted);
    EXPECT_GE(q.Capacity(), items.size()) << "storage is kept between searches";
  }
}

TEST(PriorityQueue, SiftingDownBetweenEqualChildrenTakesTheRightOne) {
  Item top(1, 0), left(5, 1), right(5, 2), last(9, 3);
  CPriorityQueue q;
  for (Item* it : {&top, &left, &right, &last}) q.Push(it);
  ASSERT_EQ(q.At(1), &left);
  ASSERT_EQ(q.At(2), &right);
  // The last entry moves to the top and sinks past two equal children.
  EXPECT_EQ(q.Pop(), &top);
  EXPECT_EQ(q.At(0), &right);
  EXPECT_EQ(q.At(1), &left);
  EXPECT_EQ(q.At(2), &last);
  EXPECT_TRUE(HeapValid(q));
  // The same through a key change of the top entry.
  right.key = 7;
  q.Reposition(&right);
  EXPECT_EQ(q.At(0), &left);
  EXPECT_TRUE(HeapValid(q));
}

TEST(PriorityQueue, EqualRanksComeOutLastInFirst) {
  Item first(5, 1), second(5, 2), third(5, 3);
  CPriorityQueue q;
  q.Push(&first);
  q.Push(&second);
  EXPECT_EQ(static_cast<Item*>(q.Pop())->tag, 2);
  EXPECT_EQ(static_cast<Item*>(q.Pop())->tag, 1);
  EXPECT_TRUE(q.Empty());
  EXPECT_EQ(first.m_HeapIndex, -1);
  // Between two equal children the right one is taken.
  Item top(1, 0);
  q.Push(&top);
  q.Push(&first);
  q.Push(&third);
  q.Pop();
  EXPECT_EQ(static_cast<Item*>(q.Top())->tag, 1)
      << "the last entry moved to the top sinks below an equal child";
}

TEST(PriorityQueue, RepositionFollowsKeyChanges) {
  std::vector<Item> items;
  for (int k = 0; k < 15; ++k) items.emplace_back(k * 10);
  CPriorityQueue q;
  for (Item& it : items) q.Push(&it);
  Item& leaf = items[14];
  leaf.key = -1;  // lowered: rises to the top
  q.Reposition(&leaf);
  EXPECT_EQ(q.Top(), &leaf);
  EXPECT_TRUE(HeapValid(q));
  leaf.key = 75;  // raised: sinks until it ranks before both children
  q.Reposition(&leaf);
  EXPECT_TRUE(HeapValid(q));
  EXPECT_NE(q.Top(), &leaf);
  // An element that is not queued here is left alone.
  Item stranger(-100);
  {
    vntest::LogCapture log;
    q.Reposition(&stranger);
    stranger.m_HeapIndex = 3;  // claims a place that another element holds
    q.Reposition(&stranger);
  }
  stranger.m_HeapIndex = -1;
  EXPECT_TRUE(HeapValid(q));
  EXPECT_NE(q.Top(), &stranger);
  // Pushing a queued element again repositions it instead of doubling it.
  q.Push(&leaf);
  EXPECT_EQ(q.Size(), 15u);

  q.Clear();
  EXPECT_TRUE(q.Empty());
  for (const Item& it : items) EXPECT_EQ(it.m_HeapIndex, -1);
}

}  // namespace
