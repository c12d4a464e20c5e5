#pragma once

#include <cstdint>

#include "tools/dvcapture/capture_platform.h"

// How many bytes of a delivered sample are payload, checked against what the stream says it
// must be: a DV frame has a fixed size; a chunk of PCM audio lasts as long as the sample's
// times say, which gives its sample count. The filter delivers each frame at the start of a
// 256-KiB buffer with the frame's length as actual data length; a sample that carries less
// than its payload shows a fault upstream and is counted as short.
class PayloadSize {
 public:
  static PayloadSize Fixed(uint32_t bytes) { return PayloadSize(bytes, 0, 0); }
  static PayloadSize FromDuration(uint32_t samplesPerSecond, uint32_t blockAlign) {
    return PayloadSize(0, samplesPerSecond, blockAlign);
  }

  // The payload of `sample`, never more than `available` (its actual data length); false
  // when the sample carries less than its payload or has no times for a duration.
  bool Measure(IMediaSample* sample, uint32_t available, uint32_t* bytes) const;
  // The largest payload: the fixed size, or 0 when it is measured from the times.
  uint32_t FixedBytes() const { return fixedBytes; }

 private:
  PayloadSize(uint32_t fixedBytes, uint32_t samplesPerSecond, uint32_t blockAlign)
      : fixedBytes(fixedBytes), samplesPerSecond(samplesPerSecond), blockAlign(blockAlign) {}

  uint32_t fixedBytes;
  uint32_t samplesPerSecond;
  uint32_t blockAlign;
};
