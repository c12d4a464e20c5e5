#pragma once

#include "framework/unique_handle.h"
#include "tools/dvcapture/frame_writer.h"
#include "tools/dvcapture/pending_output.h"

// Writes the frames back to back as a raw DV stream, the form the input came in.
class DvFrameWriter final : public FrameWriter {
 public:
  explicit DvFrameWriter(std::wstring path) : pending(std::move(path)) {}
  ~DvFrameWriter() override = default;

  CaptureStatus Open() override;
  CaptureStatus WriteFrame(const BYTE* frame, uint32_t bytes) override;
  CaptureStatus Finish() override;
  int64_t FramesWritten() const override { return framesWritten; }

 private:
  PendingOutput pending;  // declared first: the file is closed before it is removed
  UniqueFileHandle file;
  int64_t framesWritten = 0;
};
