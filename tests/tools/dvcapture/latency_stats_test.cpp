/*
 * Checks the latency figures for an empty set, for 100 values given in falling order and for sets
 * of one to four, where each expected figure is zero or one of the values put in.
 */
#include "tools/dvcapture/latency_stats.h"

#include <gtest/gtest.h>

namespace {

TEST(LatencyStats, NoValuesGiveZeros) {
  const LatencyStats stats({});
  EXPECT_EQ(stats.Count(), 0u);
  EXPECT_EQ(stats.Median(), 0.0);
  EXPECT_EQ(stats.Percentile99(), 0.0);
  EXPECT_EQ(stats.Maximum(), 0.0);
}

TEST(LatencyStats, NearestRankOfUnsortedValues) {
  std::vector<double> values;
  for (int i = 100; i >= 1; --i) values.push_back(i);  // 100 down to 1
  const LatencyStats stats(values);
  EXPECT_EQ(stats.Count(), 100u);
  EXPECT_EQ(stats.Median(), 50.0);
  EXPECT_EQ(stats.Percentile99(), 99.0);
  EXPECT_EQ(stats.Maximum(), 100.0);
  EXPECT_EQ(stats.Percentile(1), 1.0);
}

TEST(LatencyStats, SmallSetsUseTheirOwnValues) {
  // For {3, 1}, sorted to 1 and 3, the median's rank is 0.5 * 2 = 1, giving 1 and not the average
  // 2.
  const struct {
    std::vector<double> values;
    double median, p99, maximum;
  } cases[] = {
      {{7.5}, 7.5, 7.5, 7.5},
      {{3, 1}, 1, 3, 3},
      {{5, 1, 9}, 5, 9, 9},
      {{2, 2, 2, 40}, 2, 40, 40},
  };
  for (const auto& c : cases) {
    const LatencyStats stats(c.values);
    EXPECT_EQ(stats.Median(), c.median);
    EXPECT_EQ(stats.Percentile99(), c.p99);
    EXPECT_EQ(stats.Maximum(), c.maximum);
  }
}

}  // namespace
