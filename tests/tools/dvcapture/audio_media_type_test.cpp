/*
 * Checks that AudioMediaType wraps a WAVEFORMATEX as a DirectShow PCM audio type, from its GUIDs
 * and sample size to the format block attached to it.
 */
#include "tools/dvcapture/audio_media_type.h"

#include <gtest/gtest.h>

namespace {

TEST(AudioMediaType, IsPcmAudioWithTheWaveFormat) {
  WAVEFORMATEX wave = {};
  wave.wFormatTag = WAVE_FORMAT_PCM;
  wave.nChannels = 2;
  wave.nSamplesPerSec = 48000;
  wave.nAvgBytesPerSec = 192000;
  wave.nBlockAlign = 4;
  wave.wBitsPerSample = 16;
  wave.cbSize = 99;  // not carried over: a PCM header has no extra bytes
  const AudioMediaType type(wave);
  const AM_MEDIA_TYPE* media = type.Get();
  EXPECT_TRUE(IsEqualGUID(media->majortype, MEDIATYPE_Audio));
  EXPECT_TRUE(IsEqualGUID(media->subtype, MEDIASUBTYPE_PCM));
  EXPECT_TRUE(IsEqualGUID(media->formattype, FORMAT_WaveFormatEx));
  EXPECT_EQ(media->bFixedSizeSamples, TRUE);
  EXPECT_EQ(media->lSampleSize, 4u);
  // Stops here on a wrong size, since the block is read as a WAVEFORMATEX next.
  ASSERT_EQ(media->cbFormat, sizeof(WAVEFORMATEX));
  const auto* format = reinterpret_cast<const WAVEFORMATEX*>(media->pbFormat);
  // Format() has to refer to the very block that pbFormat points at, not to a second copy.
  EXPECT_EQ(format, &type.Format());
  EXPECT_EQ(format->nSamplesPerSec, 48000u);
  EXPECT_EQ(format->nChannels, 2);
  EXPECT_EQ(format->nBlockAlign, 4);
  EXPECT_EQ(format->cbSize, 0);
}

}  // namespace
