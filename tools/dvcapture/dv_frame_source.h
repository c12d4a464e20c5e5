#pragma once

#include "tools/dvcapture/dv_audio_source.h"
#include "tools/dvcapture/dv_file_reader.h"
#include "tools/dvcapture/frame_source.h"

// The frames of a DV file, stamped with their stream times from the standard's frame rate.
// With a tape audio source, every frame read is handed to it too, and the source is closed
// when the frames end.
class DvFrameSource final : public FrameSource {
 public:
  // The reader must be open and outlive the source, and so must `audio` (null for none).
  explicit DvFrameSource(DvFileReader* reader, DvAudioSource* audio = nullptr)
      : reader(reader), audio(audio) {}

  uint32_t MaxFrameBytes() const override { return reader->Format().FrameBytes(); }
  int64_t FrameCount() const override { return reader->WholeFrameCount(); }
  HRESULT ReadFrame(BYTE* buffer, uint32_t* bytes, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                    CaptureStatus* status) override;

 private:
  DvFileReader* const reader;
  DvAudioSource* const audio;
};
