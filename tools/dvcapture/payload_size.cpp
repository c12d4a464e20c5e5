#include "tools/dvcapture/payload_size.h"

#include "tools/dv/stream_time.h"

bool PayloadSize::Measure(IMediaSample* sample, uint32_t available, uint32_t* bytes) const {
  uint32_t wanted = fixedBytes;
  if (samplesPerSecond != 0) {
    REFERENCE_TIME start = 0, stop = 0;
    if (FAILED(sample->GetTime(&start, &stop)) || stop < start) {
      *bytes = 0;
      return false;
    }
    // The chunk's times are its first samples' times rounded down, so the duration is within
    // one 100-ns unit of the exact one: rounding gives the sample count.
    const int64_t samples =
        ((stop - start) * int64_t(samplesPerSecond) + stream_time::kUnitsPerSecond / 2) /
        stream_time::kUnitsPerSecond;
    wanted = uint32_t(samples * blockAlign);
  }
  *bytes = wanted <= available ? wanted : available;
  return wanted <= available;
}
