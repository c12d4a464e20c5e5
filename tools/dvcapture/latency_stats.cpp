/*
 * Sorts the values once, so that each percentile is a single lookup by rank.
 */
#include "tools/dvcapture/latency_stats.h"

#include <algorithm>
#include <cmath>

LatencyStats::LatencyStats(std::vector<double> values) : sorted(std::move(values)) {
  std::sort(sorted.begin(), sorted.end());
}

double LatencyStats::Percentile(double percent) const {
  if (sorted.empty()) return 0.0;
  const double rank = std::ceil(percent / 100.0 * double(sorted.size()));
  // For 10 values, percent 99 gives ceil(9.9) = 10 and so index 9.
  const size_t index = rank < 1.0 ? 0 : std::min(sorted.size(), size_t(rank)) - 1;
  return sorted[index];
}
