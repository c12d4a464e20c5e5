#include "tools/dvcapture/audio_media_type.h"

AudioMediaType::AudioMediaType(const WAVEFORMATEX& wave) : format(wave), type() {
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
