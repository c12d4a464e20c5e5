#pragma once

#include <cstddef>
#include <cstdint>

#include "tools/dv/dv_audio_format.h"
#include "tools/dvcapture/capture_status.h"

// The audio side of a type-2 capture of the tape's own audio, whose format may change along the
// tape. A type-2 file's audio stream has one format, so the output starts a new file at each
// change; before the first chunk of the new format travels, the audio branch must carry the new
// PCM type. Segment 0 is the format the capture began with.
//
// Threads: the capture's main thread.
class AudioSegmentSwitch {
 public:
  virtual ~AudioSegmentSwitch() = default;

  // Segments known so far; segment k (k > 0) is known before its first frame can be delivered.
  virtual size_t SegmentCount() const = 0;
  virtual int64_t SegmentFirstFrame(size_t k) const = 0;
  virtual DvAudioFormat SegmentFormat(size_t k) const = 0;
  // Gives the audio branch segment k's PCM type and lets the segment's chunks flow. Called once
  // every chunk before the segment has been placed.
  virtual CaptureStatus SwitchTo(size_t k) = 0;
};
