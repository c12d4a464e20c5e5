#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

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

// A stream time on a clock: hours (at least `hourDigits` digits), minutes, seconds, and
// `decimals` (0 to 3) digits of the second after `separator`, rounded down: "01:02:03,456" as
// SRT writes it, "1:02:03.4".
inline std::string ClockText(REFERENCE_TIME time, int hourDigits, char separator, int decimals) {
  const int64_t ms = time / 10000;
  char text[48];
  std::snprintf(text, sizeof text, "%0*lld:%02lld:%02lld", hourDigits,
                static_cast<long long>(ms / 3600000), static_cast<long long>(ms / 60000 % 60),
                static_cast<long long>(ms / 1000 % 60));
  std::string clock = text;
  if (decimals > 0) {
    std::snprintf(text, sizeof text, "%c%03lld", separator, static_cast<long long>(ms % 1000));
    clock.append(text, size_t(1 + (decimals < 3 ? decimals : 3)));
  }
  return clock;
}

}  // namespace stream_time
