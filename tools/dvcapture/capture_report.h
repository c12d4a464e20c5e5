#pragma once

#include <cstdint>
#include <string>

#include "tools/dvcapture/latency_stats.h"
#include "tools/dvcapture/partner_pusher.h"

// The summary printed at the end of a capture. Lines are "  name: value" so that scripts can
// pick them out.
class CaptureReport {
 public:
  std::string input;     // the input path as given
  std::string output;    // the output path as given
  std::string format;    // "raw", "dv1" or "dv2"
  std::string standard;  // "NTSC" or "PAL"
  std::string mode;      // e.g. "real time, no clock"
  int64_t framesInFile = 0;
  int64_t damagedFrames = 0;  // kept as they came
  PushCounts pushes;
  int64_t delivered = 0;
  int64_t written = 0;
  // With audio: the audio chunks' counts.
  bool hasAudio = false;
  std::string audioFormat;  // e.g. "48000 Hz, 2 channels"
  PushCounts audioPushes;
  int64_t audioDelivered = 0;
  int64_t audioWritten = 0;
  int64_t audioSamples = 0;  // per channel, in the file
  std::string audioNote;     // a format change, frames given silence, no audio on the tape
  // What the capture left: the file under its name when complete, else OUTPUT.part.
  bool complete = true;
  std::string kept;
  int exitCode = 0;
  double elapsedSeconds = 0.0;
  LatencyStats latencyMs{{}};

  std::string Format() const;
  // pushed = taken + dropped + refused, and every taken frame delivered and written; the same for
  // the audio chunks.
  bool CountsAddUp() const;
};
