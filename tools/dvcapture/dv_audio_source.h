#pragma once

#include <cstdint>
#include <vector>

#include "framework/critical_section.h"
#include "tools/dv/dv_audio_format.h"
#include "tools/dv/dv_frame_audio.h"
#include "tools/dv/dv_frame_format.h"
#include "tools/dvcapture/frame_queue.h"
#include "tools/dvcapture/frame_source.h"

// The tape's own audio, decoded from the frames as the video's push thread reads them (the
// input is read once, and may be a pipe) and handed to the audio's push thread: for every frame,
// the PCM samples it carries (its own count, which varies from frame to frame) as one chunk of
// 16-bit samples of all channels. Chunk i is the audio of frame i.
//
// The tape may change its audio format (a tape recorded on two camcorders: 48 kHz, then 32 kHz).
// The stream is then cut into segments, one per format: the first chunk of a new segment is held
// back in ReadFrame until the capture has given the audio branch the new PCM type and calls
// ReleaseSegment, so that no chunk ever travels under a type that is not its own. Chunk times
// are the samples' times within their segment, floor(sample * 10^7 / rate), counted on from the
// segment's start, so that chunks meet exactly and stay in step with the frames however long
// the tape.
//
// A frame whose audio cannot be read gives silence in its place (DvFrameAudio's rule).
//
// Threads: Take and Close on the video's push thread (Close also on the capture's main thread
// once the push threads are told to stop); ReadFrame on the audio's push thread; SegmentCount,
// SegmentAt and ReleaseSegment on the capture's main thread; the counts once both push threads
// have ended.
class DvAudioSource final : public FrameSource {
 public:
  // Where a segment of one audio format begins.
  struct Segment {
    int64_t firstFrame;
    DvAudioFormat format;
  };

  // `format` is the audio of the input's first frame; `frames` the most frames to come (0 when
  // not known ahead: a stream).
  DvAudioSource(const DvFrameFormat& video, const DvAudioFormat& format, int64_t frames);

  // Decodes the audio of the next frame (FrameBytes() bytes) and queues it.
  void Take(const BYTE* frame);
  // No more frames will come: ReadFrame ends once the queue is empty.
  void Close();
  // The capture is stopping: no more frames, and a segment's first chunk held back is given up
  // (ReadFrame ends at once there).
  void Cancel();

  // Large enough for a chunk of any format, so that the push thread's sample fits every segment.
  uint32_t MaxFrameBytes() const override;
  int64_t FrameCount() const override { return frames; }
  // Waits for the next frame's chunk; S_FALSE once closed and empty.
  HRESULT ReadFrame(BYTE* buffer, uint32_t* bytes, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                    CaptureStatus* status) override;

  // The segments found so far (the first is the input's first frame's format). Segment k is
  // published before the frame that begins it is pushed, so before that frame can be delivered.
  size_t SegmentCount() const;
  Segment SegmentAt(size_t k) const;
  // Lets the chunks of segment `k` (and of those before it) flow.
  void ReleaseSegment(size_t k);

  // Frames whose audio could not be read and were given silence.
  int64_t SilencedFrames() const { return silencedFrames; }
  // Chunks and samples (per channel) decoded from the frames.
  int64_t ChunksTaken() const { return framesTaken; }
  int64_t SamplesTaken() const { return samplesTaken; }

 private:
  const DvFrameFormat video;
  const int64_t frames;
  FrameQueue queue;

  // The video's push thread only:
  DvFrameAudio frameAudio;
  int64_t framesTaken = 0;
  int64_t silencedFrames = 0;
  int64_t samplesTaken = 0;

  mutable CriticalSection lock;
  CONDITION_VARIABLE released;    // a segment released or the source cancelled
  std::vector<Segment> segments;  // guarded by lock; appended by the video's push thread
  size_t releasedSegments = 1;    // guarded by lock: segments whose chunks may flow
  bool cancelled = false;         // guarded by lock

  // The audio's push thread only:
  std::vector<BYTE> chunk;
  int64_t chunksRead = 0;
  size_t readSegment = 0;
  DvAudioFormat readFormat;
  REFERENCE_TIME segmentStart = 0;  // the stream time the current segment begins at
  int64_t segmentSamples = 0;       // samples read in the current segment
};
