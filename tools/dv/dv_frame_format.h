#pragma once

#include <cstdint>

#include "dv_source/dv_push_source_control.h"
#include "platform/platform.h"

// What a DV video standard means for the frames of a stream: their size in bytes, the picture
// size, the frame rate and the stream time of every frame. NTSC runs at 30000/1001 frames per
// second, PAL at 25.
class DvFrameFormat {
 public:
  static constexpr uint32_t kNtscFrameBytes = 120000;  // 10 DIF sequences of 150 blocks of 80 bytes
  static constexpr uint32_t kPalFrameBytes = 144000;   // 12 DIF sequences
  static constexpr LONG kWidth = 720;
  static constexpr uint32_t kDifBlockBytes = 80;
  static constexpr uint32_t kBlocksPerSequence = 150;

  static DvFrameFormat ForStandard(DvVideoStandard standard) { return DvFrameFormat(standard); }

  DvVideoStandard Standard() const { return standard; }
  const char* Name() const { return IsPal() ? "PAL" : "NTSC"; }
  uint32_t FrameBytes() const { return IsPal() ? kPalFrameBytes : kNtscFrameBytes; }
  // DIF sequences of 150 blocks in a frame: 10 for NTSC (525/60), 12 for PAL (625/50).
  uint32_t Sequences() const { return IsPal() ? 12 : 10; }
  LONG Width() const { return kWidth; }
  LONG Height() const { return IsPal() ? 576 : 480; }
  uint32_t RateNumerator() const { return IsPal() ? 25 : 30000; }
  uint32_t RateDenominator() const { return IsPal() ? 1 : 1001; }
  double FramesPerSecond() const { return double(RateNumerator()) / RateDenominator(); }

  // Start of frame `index` in 100-ns units, exact to the unit below: frame times never drift
  // from the rate however long the stream, and frame i ends where frame i+1 starts.
  REFERENCE_TIME StartTime(int64_t index) const;
  // The frame time rounded to the nearest unit (333667 for NTSC, 400000 for PAL).
  REFERENCE_TIME AverageFrameTime() const;
  // Bits per second of the DV stream (28771229 for NTSC, 28800000 for PAL).
  DWORD BitRate() const;

 private:
  explicit DvFrameFormat(DvVideoStandard standard) : standard(standard) {}
  bool IsPal() const { return standard == DvVideoStandardPal; }

  DvVideoStandard standard;
};
