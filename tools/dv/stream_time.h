#pragma once

#include <cstdint>

#include "platform/platform.h"

// Stream time and the performance counter, for the partner programs: DirectShow's unit of 100 ns,
// the counter's reading and rate, and the conversions between them.
namespace stream_time {

// REFERENCE_TIME units in a second.
inline constexpr int64_t kUnitsPerSecond = 10000000;

// The stream time of sample `sample` at `samplesPerSecond`, rounded down, so that consecutive
// chunks of samples meet exactly.
inline constexpr REFERENCE_TIME OfSample(int64_t sample, uint32_t samplesPerSecond) {
  return sample * kUnitsPerSecond / int64_t(samplesPerSecond);
}

// The performance counter now, and its ticks per second.
inline LONGLONG Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}
inline LONGLONG TicksPerSecond() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}
// Counter ticks in milliseconds and seconds, and a stream time in ticks.
inline double TicksToMs(LONGLONG ticks, LONGLONG ticksPerSecond) {
  return double(ticks) * 1000.0 / double(ticksPerSecond);
}
inline double TicksToSeconds(LONGLONG ticks, LONGLONG ticksPerSecond) {
  return double(ticks) / double(ticksPerSecond);
}
inline LONGLONG TicksOf(REFERENCE_TIME streamTime, LONGLONG ticksPerSecond) {
  return static_cast<LONGLONG>(double(streamTime) * double(ticksPerSecond) / kUnitsPerSecond);
}

}  // namespace stream_time
