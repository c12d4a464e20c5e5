#include "tools/dvcapture/dv_audio_source.h"

#include "tools/dv/stream_time.h"

#include <cstring>

#include "tools/dv/dv_audio_decoder.h"

DvAudioSource::DvAudioSource(const DvFrameFormat& video, const DvAudioFormat& format,
                             int64_t frames)
    : video(video), format(format), frames(frames), frame(video.FrameBytes()) {}

CaptureStatus DvAudioSource::Open(const std::wstring& path) { return reader.Open(path); }

uint32_t DvAudioSource::MaxFrameBytes() const {
  return format.MaxSamplesPerFrame(video) * format.Channels() * sizeof(int16_t);
}

REFERENCE_TIME DvAudioSource::SampleTime(int64_t sample) const {
  return stream_time::OfSample(sample, format.SamplesPerSecond());
}

HRESULT DvAudioSource::ReadFrame(BYTE* buffer, uint32_t* bytes, REFERENCE_TIME* start,
                                 REFERENCE_TIME* stop, CaptureStatus* status) {
  if (formatChangeFrame >= 0 || reader.FramesRead() >= frames) return S_FALSE;
  const int64_t index = reader.FramesRead();
  const HRESULT read = reader.ReadFrame(frame.data(), status);
  if (read != S_OK) return read;

  DvAudioFormat found;
  uint32_t samples = 0;
  if (DvAudioFormat::FromFrame(frame.data(), video, &found, &samples)) {
    if (found != format) {
      formatChangeFrame = index;
      changedFormat = found;
      return S_FALSE;
    }
    DvAudioDecoder::Decode(frame.data(), video, format, samples,
                           reinterpret_cast<int16_t*>(buffer));
  } else {
    samples = lastSamples != 0 ? lastSamples : format.MaxSamplesPerFrame(video);
    std::memset(buffer, 0, samples * format.Channels() * sizeof(int16_t));
    ++silencedFrames;
  }
  lastSamples = samples;
  *bytes = samples * format.Channels() * sizeof(int16_t);
  *start = SampleTime(samplesRead);
  samplesRead += samples;
  *stop = SampleTime(samplesRead);
  return S_OK;
}
