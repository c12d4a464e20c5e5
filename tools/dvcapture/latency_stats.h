#pragma once

#include <cstddef>
#include <vector>

// Summary of a set of latencies: median, 99th percentile and maximum, by the nearest-rank
// method (the value at rank ceil(p * n) of the sorted values). All zero for no values.
class LatencyStats {
 public:
  explicit LatencyStats(std::vector<double> values);

  size_t Count() const { return sorted.size(); }
  double Median() const { return Percentile(50); }
  double Percentile99() const { return Percentile(99); }
  double Maximum() const { return sorted.empty() ? 0.0 : sorted.back(); }
  // `percent` in (0, 100].
  double Percentile(double percent) const;

 private:
  std::vector<double> sorted;
};
