#pragma once

#include "tools/dvcapture/dv_file_reader.h"
#include "tools/dvcapture/frame_source.h"

// The frames of a DV file, stamped with their stream times from the standard's frame rate.
class DvFrameSource final : public FrameSource {
 public:
  // The reader must be open and outlive the source.
  explicit DvFrameSource(DvFileReader* reader) : reader(reader) {}

  uint32_t MaxFrameBytes() const override { return reader->Format().FrameBytes(); }
  int64_t FrameCount() const override { return reader->WholeFrameCount(); }
  HRESULT ReadFrame(BYTE* buffer, uint32_t* bytes, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                    CaptureStatus* status) override;

 private:
  DvFileReader* const reader;
};
