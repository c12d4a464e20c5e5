#include "tools/dvcapture/dv_audio_source.h"

#include <cstring>

#include "tools/dv/stream_time.h"
#include "tools/dvcapture/timed_wait.h"

namespace {
// How long ReadFrame waits at a time; it waits again until a chunk comes or the source closes.
constexpr DWORD kWaitMs = 50;
}  // namespace

DvAudioSource::DvAudioSource(const DvFrameFormat& video, const DvAudioFormat& format,
                             int64_t frames)
    : video(video),
      frames(frames),
      frameAudio(video, format),
      segments{Segment{0, format}},
      readFormat(format) {
  InitializeConditionVariable(&released);
}

uint32_t DvAudioSource::MaxFrameBytes() const {
  return DvAudioFormat::kMaxSamplesPerFrame * DvAudioFormat::kMaxChannels * sizeof(int16_t);
}

void DvAudioSource::Take(const BYTE* frame) {
  if (frames > 0 && framesTaken >= frames) return;
  const int64_t index = framesTaken++;
  if (frameAudio.Take(frame)) {
    // Published before this frame is pushed: the capture learns of the change before the
    // frame that carries it can reach the end of the graph.
    auto held = lock.Lock();
    segments.push_back(Segment{index, frameAudio.Format()});
  }
  if (frameAudio.Silenced()) ++silencedFrames;
  samplesTaken += frameAudio.SampleCount();
  queue.Push(reinterpret_cast<const BYTE*>(frameAudio.Samples()), frameAudio.Bytes());
}

void DvAudioSource::Close() { queue.Close(); }

void DvAudioSource::Cancel() {
  {
    auto held = lock.Lock();
    cancelled = true;
  }
  WakeAllConditionVariable(&released);
  queue.Close();
}

size_t DvAudioSource::SegmentCount() const {
  auto held = lock.Lock();
  return segments.size();
}

DvAudioSource::Segment DvAudioSource::SegmentAt(size_t k) const {
  auto held = lock.Lock();
  return segments.at(k);
}

void DvAudioSource::ReleaseSegment(size_t k) {
  {
    auto held = lock.Lock();
    if (k + 1 > releasedSegments) releasedSegments = k + 1;
  }
  WakeAllConditionVariable(&released);
}

HRESULT DvAudioSource::ReadFrame(BYTE* buffer, uint32_t* bytes, REFERENCE_TIME* start,
                                 REFERENCE_TIME* stop, CaptureStatus*) {
  while (!queue.Pop(&chunk, kWaitMs)) {
    if (queue.Closed() && queue.Size() == 0) return S_FALSE;
  }
  {
    // The first chunk of a new segment waits until the branch carries the segment's type.
    auto held = lock.Lock();
    const size_t next = readSegment + 1;
    if (next < segments.size() && segments[next].firstFrame == chunksRead) {
      while (!WaitFor(lock, released, kWaitMs,
                      [this, next] { return releasedSegments > next || cancelled; })) {
      }
      if (releasedSegments <= next) return S_FALSE;  // cancelled while held back
      // The new segment's times go on from where the last one ended.
      segmentStart += stream_time::OfSample(segmentSamples, readFormat.SamplesPerSecond());
      segmentSamples = 0;
      readSegment = next;
      readFormat = segments[next].format;
    }
  }
  std::memcpy(buffer, chunk.data(), chunk.size());
  *bytes = static_cast<uint32_t>(chunk.size());
  const uint32_t rate = readFormat.SamplesPerSecond();
  *start = segmentStart + stream_time::OfSample(segmentSamples, rate);
  segmentSamples += int64_t(chunk.size()) / readFormat.BlockAlign();
  *stop = segmentStart + stream_time::OfSample(segmentSamples, rate);
  ++chunksRead;
  return S_OK;
}
