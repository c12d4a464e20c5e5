#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/dvcapture/capture_status.h"
#include "tools/dv/dv_frame_format.h"

// Where the captured frames go. A writer writes to a temporary file and gives it the output's
// name only in Finish, once every frame is in; a writer destroyed before that leaves nothing.
// Used by one thread (the capture's main thread).
class FrameWriter {
 public:
  virtual ~FrameWriter() = default;

  // The writer for `path` by its extension (.avi: AVI file, .dv: raw DV stream, any case);
  // null for another extension, or for audio (`audio` not null) in a raw DV stream. Nothing is
  // created until Open.
  static std::unique_ptr<FrameWriter> ForPath(const std::wstring& path, const DvFrameFormat& format,
                                              const WAVEFORMATEX* audio = nullptr);
  // Whether `path` names an AVI file (the one output that takes an audio stream).
  static bool IsAviPath(const std::wstring& path);
  // Whether `path` ends in an extension that ForPath knows.
  static bool IsKnownExtension(const std::wstring& path);

  // Creates the temporary file. kOutputFailed when it cannot be written.
  virtual CaptureStatus Open() = 0;
  virtual CaptureStatus WriteFrame(const BYTE* frame, uint32_t bytes) = 0;
  // Appends PCM audio (whole sample blocks) to the audio stream, when the writer has one.
  virtual CaptureStatus WriteAudio(const BYTE* samples, uint32_t bytes);
  // Closes the file and renames it to the output's name.
  virtual CaptureStatus Finish() = 0;
  virtual int64_t FramesWritten() const = 0;
  // Audio chunks written.
  virtual int64_t AudioChunksWritten() const { return 0; }
};
