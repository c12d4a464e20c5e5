/*
 * Derives times and bit rate from the exact frame rate fraction in integer arithmetic.
 */
#include "tools/dv/dv_frame_format.h"

#include "tools/dv/stream_time.h"

REFERENCE_TIME DvFrameFormat::StartTime(int64_t index) const {
  // Multiplying before dividing keeps rounding from adding up: NTSC frames 1, 2 and 3 start at
  // 333666, 667333 and 1001000.
  return index * stream_time::kUnitsPerSecond * RateDenominator() / RateNumerator();
}

REFERENCE_TIME DvFrameFormat::AverageFrameTime() const {
  const int64_t numerator = stream_time::kUnitsPerSecond * RateDenominator();
  return (numerator + RateNumerator() / 2) / RateNumerator();
}

DWORD DvFrameFormat::BitRate() const {
  // Widened first, as 120000 * 8 * 30000 overflows 32 bits.
  const uint64_t numerator = uint64_t(FrameBytes()) * 8 * RateNumerator();
  return static_cast<DWORD>((numerator + RateDenominator() / 2) / RateDenominator());
}
