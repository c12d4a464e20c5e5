/*
 * Checks a counter that one thread increments while others wait, with a timeout, for it to reach a
 * number.
 */
#include "tools/dvcapture/delivery_counter.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(DeliveryCounter, CountsIncrements) {
  DeliveryCounter counter;
  EXPECT_EQ(counter.Count(), 0);
  counter.Increment();
  counter.Increment();
  EXPECT_EQ(counter.Count(), 2);
  // A timeout of 0 still succeeds, because the count is already there.
  EXPECT_TRUE(counter.WaitUntilAtLeast(2, 0));
}

TEST(DeliveryCounter, WaitEndsWhenAnotherThreadReachesTheCount) {
  DeliveryCounter counter;
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) {
      Sleep(5);
      counter.Increment();
    }
  });
  EXPECT_TRUE(counter.WaitUntilAtLeast(3, 5000));
  EXPECT_GE(counter.Count(), 3);
  worker.join();
}

TEST(DeliveryCounter, WaitTimesOutWhenTheCountIsNotReached) {
  DeliveryCounter counter;
  counter.Increment();
  const ULONGLONG before = GetTickCount64();
  EXPECT_FALSE(counter.WaitUntilAtLeast(2, 50));
  // 45 and not 50, because GetTickCount64 advances in coarse steps and can show a little less than
  // the time waited.
  EXPECT_GE(GetTickCount64() - before, 45u);
}

// One increment has to release both waiters. Their results are read after the joins, so the plain
// bools are not shared while being written.
TEST(DeliveryCounter, EveryWaiterWakes) {
  DeliveryCounter counter;
  bool first = false, second = false;
  std::thread a([&] { first = counter.WaitUntilAtLeast(1, 5000); });
  std::thread b([&] { second = counter.WaitUntilAtLeast(1, 5000); });
  Sleep(20);
  counter.Increment();
  a.join();
  b.join();
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
}

}  // namespace
