#include "tools/dv/dv_frame_format.h"

namespace {
constexpr int64_t kUnitsPerSecond = 10000000;
}

REFERENCE_TIME DvFrameFormat::StartTime(int64_t index) const {
  return index * kUnitsPerSecond * RateDenominator() / RateNumerator();
}

REFERENCE_TIME DvFrameFormat::AverageFrameTime() const {
  const int64_t numerator = kUnitsPerSecond * RateDenominator();
  return (numerator + RateNumerator() / 2) / RateNumerator();
}

DWORD DvFrameFormat::BitRate() const {
  const uint64_t numerator = uint64_t(FrameBytes()) * 8 * RateNumerator();
  return static_cast<DWORD>((numerator + RateDenominator() / 2) / RateDenominator());
}
