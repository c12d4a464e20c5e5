/*
 * Fills a DirectShow media type for PCM audio around a wave format held in the same object, and
 * builds such 16-bit formats.
 */
#include "tools/dvcapture/audio_media_type.h"

AudioMediaType::AudioMediaType(const WAVEFORMATEX& wave) : format(wave), type() {
  // Plain PCM has no extra bytes after the structure, which matches the cbFormat set below.
  format.cbSize = 0;
  type.majortype = MEDIATYPE_Audio;
  type.subtype = MEDIASUBTYPE_PCM;
  type.bFixedSizeSamples = TRUE;
  type.bTemporalCompression = FALSE;
  type.lSampleSize = format.nBlockAlign;
  type.formattype = FORMAT_WaveFormatEx;
  type.pUnk = nullptr;
  type.cbFormat = sizeof(WAVEFORMATEX);
  type.pbFormat = reinterpret_cast<BYTE*>(&format);
}

WAVEFORMATEX AudioMediaType::PcmFormat(uint32_t samplesPerSecond, uint32_t channels) {
  WAVEFORMATEX wave = {};
  wave.wFormatTag = WAVE_FORMAT_PCM;
  wave.nChannels = static_cast<WORD>(channels);
  wave.nSamplesPerSec = samplesPerSecond;
  wave.wBitsPerSample = 16;
  wave.nBlockAlign = static_cast<WORD>(channels * 2);
  // Needs nBlockAlign set first: 48000 Hz stereo has 4-byte blocks, so 192000 bytes a second.
  wave.nAvgBytesPerSec = samplesPerSecond * wave.nBlockAlign;
  return wave;
}
