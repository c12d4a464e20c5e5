#pragma once

#include "framework/unique_resource.h"
#include "tools/dvcapture/frame_writer.h"

// Writes the frames back to back as a raw DV stream, the form the input came in. A frame that
// reaches the file only in part (a full disk) is cut off again, so the file always ends with a
// whole frame.
class DvFrameWriter final : public FrameWriter {
 public:
  explicit DvFrameWriter(std::wstring path) : FrameWriter(std::move(path)) {}
  ~DvFrameWriter() override { FinishAbandoned(); }

  CaptureStatus Open() override;
  CaptureStatus WriteFrame(const BYTE* frame, uint32_t bytes) override;
  CaptureStatus Finish(bool complete) override;
  int64_t FramesWritten() const override { return framesWritten; }
  uint64_t FileBytes() const override { return bytesWritten; }

 private:
  UniqueFileHandle file;
  int64_t framesWritten = 0;
  uint64_t bytesWritten = 0;                    // of whole frames
  CaptureStatus failure = CaptureStatus::Ok();  // the first failed write; no write after it
};
