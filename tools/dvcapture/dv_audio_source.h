#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "framework/critical_section.h"
#include "tools/dv/dv_audio_format.h"
#include "tools/dv/dv_frame_format.h"
#include "tools/dvcapture/frame_source.h"

// The tape's own audio, decoded from the frames as the video's push thread reads them (the
// input is read once, and may be a pipe) and handed to the audio's push thread: for every frame,
// the PCM samples it carries (its own count, which varies from frame to frame) as one chunk of
// 16-bit samples of all channels. Chunk times are the samples' times, floor(sample * 10^7 /
// rate), so that chunks meet exactly and stay in step with the frames however long the tape.
//
// The audio stream ends cleanly where the tape's audio format changes (see FormatChangeFrame);
// a frame whose audio cannot be read (no source pack: damage, or nothing recorded) gives as many
// samples of silence as the frame before it, so the audio keeps its place beside the video.
//
// Threads: Take and Close on the video's push thread (Close also on the capture's main thread
// once the push threads are told to stop); ReadFrame on the audio's push thread; the rest once
// both have ended. The queue between them has its own lock.
class DvAudioSource final : public FrameSource {
 public:
  // `format` is the audio of the input's first frame; `frames` the most frames to come (0 when
  // not known ahead: a stream).
  DvAudioSource(const DvFrameFormat& video, const DvAudioFormat& format, int64_t frames);

  // Decodes the audio of the next frame (FrameBytes() bytes) and queues it.
  void Take(const BYTE* frame);
  // No more frames will come: ReadFrame ends once the queue is empty.
  void Close();

  uint32_t MaxFrameBytes() const override;
  int64_t FrameCount() const override { return frames; }
  // Waits for the next frame's chunk; S_FALSE once closed and empty, or after a format change.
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

  // The video's push thread only:
  int64_t framesTaken = 0;
  uint32_t lastSamples = 0;
  int64_t formatChangeFrame = -1;
  DvAudioFormat changedFormat;
  int64_t silencedFrames = 0;
  std::vector<int16_t> decoded;  // one frame's samples, reused

  CriticalSection lock;
  CONDITION_VARIABLE changed;            // a chunk queued or the source closed
  std::deque<std::vector<BYTE>> ready;   // guarded by lock
  std::vector<std::vector<BYTE>> spare;  // guarded by lock: buffers for reuse
  bool closed = false;                   // guarded by lock

  // The audio's push thread only:
  std::vector<BYTE> chunk;
  int64_t samplesRead = 0;
};
