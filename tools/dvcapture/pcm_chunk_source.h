#pragma once

#include "tools/dv/dv_frame_format.h"
#include "tools/dvcapture/frame_source.h"
#include "tools/dvcapture/wav_file_reader.h"

// The samples of a WAV file cut into chunks that each last as long as one video frame (1601 or
// 1602 samples at 48 kHz beside NTSC, 1920 beside PAL), so that audio is pushed at the video's
// cadence. Chunk i covers the samples from floor(i * rate / fps) up to the next chunk's first,
// and its times are those samples' times, floor(sample * 10^7 / rate): the chunks meet exactly
// and never drift. At most `maxChunks` chunks (the video's frame count) are yielded; audio
// beyond the video's end is left out.
class PcmChunkSource final : public FrameSource {
 public:
  // The reader must be open and outlive the source.
  PcmChunkSource(WavFileReader* reader, const DvFrameFormat& video, int64_t maxChunks);

  uint32_t MaxFrameBytes() const override;
  int64_t FrameCount() const override { return chunks; }
  HRESULT ReadFrame(BYTE* buffer, uint32_t* bytes, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                    CaptureStatus* status) override;

  // First sample of chunk `index`.
  int64_t ChunkStart(int64_t index) const;
  // Stream time of sample `sample`.
  REFERENCE_TIME SampleTime(int64_t sample) const;

 private:
  WavFileReader* const reader;
  const DvFrameFormat video;
  int64_t chunks = 0;
  int64_t next = 0;
};
