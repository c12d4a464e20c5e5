#pragma once

#include <cstdint>

#include "tools/dvcapture/capture_status.h"

// What the push thread pushes: a sequence of frames (DV frames, or chunks of PCM audio), each
// with its bytes and its stream times. Used by one thread at a time (the push thread).
class FrameSource {
 public:
  virtual ~FrameSource() = default;

  // The largest frame the source yields: the size of the push thread's sample.
  virtual uint32_t MaxFrameBytes() const = 0;
  // How many frames the source will yield.
  virtual int64_t FrameCount() const = 0;
  // Reads the next frame into `buffer` (MaxFrameBytes bytes) with its size and times. S_OK with
  // a frame, S_FALSE at the end, a failure when the input cannot be read (`status` says why).
  virtual HRESULT ReadFrame(BYTE* buffer, uint32_t* bytes, REFERENCE_TIME* start,
                            REFERENCE_TIME* stop, CaptureStatus* status) = 0;
};
