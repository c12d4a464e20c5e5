#pragma once

#include <vector>

#include "tools/dv/dv_audio_format.h"
#include "tools/dvcapture/dv_file_reader.h"
#include "tools/dvcapture/frame_source.h"

// The tape's own audio: for every frame of the DV file, the PCM samples the frame carries (its
// own count, which varies from frame to frame), as one chunk of 16-bit samples of all channels.
// Chunk times are the samples' times, floor(sample * 10^7 / rate), so that chunks meet exactly
// and stay in step with the frames however long the tape.
//
// It reads the file through a reader of its own, beside the video's. The audio stream ends
// cleanly where the tape's audio format changes (see FormatChangeFrame); a frame whose audio
// cannot be read (no source pack: damage, or nothing recorded) gives as many samples of silence
// as the frame before it, so the audio keeps its place beside the video. Used by one thread at a
// time (the audio push thread once capture runs).
class DvAudioSource final : public FrameSource {
 public:
  // `format` is the audio of the file's first frame; `frames` the whole frames to read.
  DvAudioSource(const DvFrameFormat& video, const DvAudioFormat& format, int64_t frames);

  CaptureStatus Open(const std::wstring& path);

  uint32_t MaxFrameBytes() const override;
  int64_t FrameCount() const override { return frames; }
  HRESULT ReadFrame(BYTE* buffer, uint32_t* bytes, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                    CaptureStatus* status) override;

  const DvAudioFormat& Format() const { return format; }
  // The frame (0-based) at which the audio format changed and the stream ended; -1 if none.
  int64_t FormatChangeFrame() const { return formatChangeFrame; }
  // The format found there (meaningful when FormatChangeFrame() >= 0).
  const DvAudioFormat& ChangedFormat() const { return changedFormat; }
  // Frames whose audio could not be read and were given silence.
  int64_t SilencedFrames() const { return silencedFrames; }
  int64_t SamplesRead() const { return samplesRead; }

 private:
  REFERENCE_TIME SampleTime(int64_t sample) const;

  const DvFrameFormat video;
  const DvAudioFormat format;
  const int64_t frames;
  DvFileReader reader;
  std::vector<BYTE> frame;  // one DV frame, read into before decoding
  uint32_t lastSamples = 0;
  int64_t samplesRead = 0;
  int64_t formatChangeFrame = -1;
  DvAudioFormat changedFormat;
  int64_t silencedFrames = 0;
};
