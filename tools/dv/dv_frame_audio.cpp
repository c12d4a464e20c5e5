/*
 * Decodes each frame's audio into one reused buffer, or fills it with silence that continues the
 * previous frame's format and length.
 */
#include "tools/dv/dv_frame_audio.h"

#include <cstring>

#include "tools/dv/dv_audio_decoder.h"

DvFrameAudio::DvFrameAudio(const DvFrameFormat& video, const DvAudioFormat& first)
    : video(video),
      format(first),
      decoded(size_t(DvAudioFormat::kMaxSamplesPerFrame) * DvAudioFormat::kMaxChannels) {}

bool DvFrameAudio::Take(const BYTE* frame) {
  DvAudioFormat found;
  uint32_t count = 0;
  bool changed = false;
  if (DvAudioFormat::FromFrame(frame, video, &found, &count)) {
    // Compared before `format` is overwritten; for the first frame the comparison is with the
    // constructor's `first`.
    changed = found != format;
    format = found;
    samples = count;
    silenced = false;
    DvAudioDecoder::Decode(frame, video, format, samples, decoded.data());
  } else {
    // With no earlier frame to copy the length from, the rate's minimum is used, such as 1580 for
    // NTSC at 48 kHz.
    if (!seenFrame || samples == 0) samples = format.MinSamplesPerFrame(video);
    silenced = true;
    std::memset(decoded.data(), 0, size_t(samples) * format.Channels() * sizeof(int16_t));
  }
  seenFrame = true;
  return changed;
}
