#pragma once

#include <cstdint>

#include "tools/dv/dv_frame_format.h"

// Where each audio sample of a frame sits. The samples of one half of the DIF sequences (the
// first half carries the left channel of 16-bit audio or the first pair of 12-bit audio, the
// second half the right channel or the second pair) are spread over the nine audio blocks of
// each of its sequences: with H = sequences / 2 and P = 45 (NTSC) or 54 (PAL), sample n of the
// frame lies in sequence ((n / 3) + 2 (n % 3)) % H of the half, audio block 3 (n % 3) +
// (n % P) / (P / 3), at byte 8 + (n / P) times the bytes of one sample (2 for a 16-bit sample,
// 3 for a pair of 12-bit samples). This is how ffmpeg reads and writes DV audio (measured).
class DvAudioShuffle {
 public:
  // Offset in the frame of the first byte of sample `sample` of half `half` (0 or 1).
  static uint32_t SampleOffset(const DvFrameFormat& video, uint32_t half, uint32_t sample,
                               uint32_t sampleBytes);
  // Samples a half holds at `sampleBytes` per sample: 1620 (NTSC) or 1944 (PAL) of 16 bits,
  // 1080 or 1296 pairs of 12 bits.
  static uint32_t Capacity(const DvFrameFormat& video, uint32_t sampleBytes);
};
