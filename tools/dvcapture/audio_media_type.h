#pragma once

#include <cstdint>

#include "tools/dvcapture/stream_media_type.h"

// The PCM audio type the capture offers through a second filter's pin and asks of the second
// Sample Grabber: MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx with the WAV file's
// format. The object owns its format block, so it is neither copied nor moved.
class AudioMediaType final : public StreamMediaType {
 public:
  explicit AudioMediaType(const WAVEFORMATEX& format);
  // 16-bit PCM of `channels` channels at `samplesPerSecond`.
  static WAVEFORMATEX PcmFormat(uint32_t samplesPerSecond, uint32_t channels);

  const AM_MEDIA_TYPE* Get() const override { return &type; }
  const WAVEFORMATEX& Format() const { return format; }

 private:
  WAVEFORMATEX format;
  AM_MEDIA_TYPE type;
};
