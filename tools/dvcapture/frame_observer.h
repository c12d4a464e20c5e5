#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "tools/dv/dv_tape_monitor.h"

// What is shown every frame the capture writes, once it is in its file: the tape analysis, the
// tape map and the subtitles follow the frames so.
class FrameObserver {
 public:
  // Called on the capture's main thread after frame `index` (0-based, as read) went into file
  // `file` (0-based, as the output sequence lists them); `monitor` has looked at it and found
  // `events`. It must not block: the output waits.
  virtual void FrameWritten(const BYTE* frame, int64_t index, const DvTapeMonitor& monitor,
                            const std::vector<DvTapeEvent>& events, size_t file) = 0;

 protected:
  ~FrameObserver() = default;
};
