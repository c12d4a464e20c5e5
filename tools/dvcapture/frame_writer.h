#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/dvcapture/capture_status.h"
#include "tools/dvcapture/dv_frame_format.h"

// Where the captured frames go. A writer writes to a temporary file and gives it the output's
// name only in Finish, once every frame is in; a writer destroyed before that leaves nothing.
// Used by one thread (the capture's main thread).
class FrameWriter {
 public:
  virtual ~FrameWriter() = default;

  // The writer for `path` by its extension (.avi: AVI file, .dv: raw DV stream, any case);
  // null for another extension. Nothing is created until Open.
  static std::unique_ptr<FrameWriter> ForPath(const std::wstring& path, const DvFrameFormat& format);
  // Whether `path` ends in an extension that ForPath knows.
  static bool IsKnownExtension(const std::wstring& path);

  // Creates the temporary file. kOutputFailed when it cannot be written.
  virtual CaptureStatus Open() = 0;
  virtual CaptureStatus WriteFrame(const BYTE* frame, uint32_t bytes) = 0;
  // Closes the file and renames it to the output's name.
  virtual CaptureStatus Finish() = 0;
  virtual int64_t FramesWritten() const = 0;
};
