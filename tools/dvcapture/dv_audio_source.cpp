#include "tools/dvcapture/dv_audio_source.h"

#include <cstring>

#include "tools/dv/dv_audio_decoder.h"
#include "tools/dv/stream_time.h"
#include "tools/dvcapture/timed_wait.h"

namespace {
// How long ReadFrame waits at a time; it waits again until a chunk comes or the source closes.
constexpr DWORD kWaitMs = 50;
}  // namespace

DvAudioSource::DvAudioSource(const DvFrameFormat& video, const DvAudioFormat& format,
                             int64_t frames)
    : video(video),
      format(format),
      frames(frames),
      decoded(size_t(format.MaxSamplesPerFrame(video)) * format.Channels()) {
  InitializeConditionVariable(&changed);
}

uint32_t DvAudioSource::MaxFrameBytes() const {
  return format.MaxSamplesPerFrame(video) * format.Channels() * sizeof(int16_t);
}

REFERENCE_TIME DvAudioSource::SampleTime(int64_t sample) const {
  return stream_time::OfSample(sample, format.SamplesPerSecond());
}

void DvAudioSource::Take(const BYTE* frame) {
  if (formatChangeFrame >= 0 || (frames > 0 && framesTaken >= frames)) return;
  const int64_t index = framesTaken++;
  DvAudioFormat found;
  uint32_t samples = 0;
  if (DvAudioFormat::FromFrame(frame, video, &found, &samples)) {
    if (found != format) {
      formatChangeFrame = index;
      changedFormat = found;
      Close();
      return;
    }
    DvAudioDecoder::Decode(frame, video, format, samples, decoded.data());
  } else {
    samples = lastSamples != 0 ? lastSamples : format.MinSamplesPerFrame(video);
    std::memset(decoded.data(), 0, samples * format.Channels() * sizeof(int16_t));
    ++silencedFrames;
  }
  lastSamples = samples;
  const size_t bytes = samples * format.Channels() * sizeof(int16_t);
  std::vector<BYTE> buffer;
  {
    auto held = lock.Lock();
    if (!spare.empty()) {
      buffer.swap(spare.back());
      spare.pop_back();
    }
  }
  buffer.assign(reinterpret_cast<const BYTE*>(decoded.data()),
                reinterpret_cast<const BYTE*>(decoded.data()) + bytes);
  {
    auto held = lock.Lock();
    ready.push_back(std::move(buffer));
  }
  WakeAllConditionVariable(&changed);
}

void DvAudioSource::Close() {
  {
    auto held = lock.Lock();
    closed = true;
  }
  WakeAllConditionVariable(&changed);
}

HRESULT DvAudioSource::ReadFrame(BYTE* buffer, uint32_t* bytes, REFERENCE_TIME* start,
                                 REFERENCE_TIME* stop, CaptureStatus*) {
  {
    auto held = lock.Lock();
    while (!WaitFor(lock, changed, kWaitMs, [this] { return !ready.empty() || closed; })) {
    }
    if (ready.empty()) return S_FALSE;
    if (chunk.capacity() != 0) spare.push_back(std::move(chunk));
    chunk = std::move(ready.front());
    ready.pop_front();
  }
  std::memcpy(buffer, chunk.data(), chunk.size());
  *bytes = static_cast<uint32_t>(chunk.size());
  const int64_t samples = int64_t(chunk.size()) / (format.Channels() * sizeof(int16_t));
  *start = SampleTime(samplesRead);
  samplesRead += samples;
  *stop = SampleTime(samplesRead);
  return S_OK;
}
