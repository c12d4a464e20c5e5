/*
 * Checks the DirectShow media types built for DV video, PCM audio and interleaved DV. Each
 * constructor takes a description of the stream, and Get exposes the AM_MEDIA_TYPE with its format
 * block. The tests compare the GUIDs first, then the sample size, then the block itself, whose
 * size is asserted before it is read through a cast pointer.
 */
#include "tools/dvcapture/stream_media_type.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The fixture holds no state; it only passes the video standard, so each test runs once for NTSC
// and once for PAL.
class StreamMediaTypeVideo : public testing::TestWithParam<DvVideoStandard> {};

TEST_P(StreamMediaTypeVideo, IsDvsdVideoWithAVideoInfoHeader) {
  const DvFrameFormat format = DvFrameFormat::ForStandard(GetParam());
  const StreamMediaType type(format);
  const AM_MEDIA_TYPE* media = type.Get();
  EXPECT_TRUE(IsEqualGUID(media->majortype, MEDIATYPE_Video));
  EXPECT_TRUE(IsEqualGUID(media->subtype, MEDIASUBTYPE_dvsd));
  EXPECT_TRUE(IsEqualGUID(media->formattype, FORMAT_VideoInfo));
  EXPECT_EQ(media->bFixedSizeSamples, TRUE);
  // Every DV frame is coded on its own, so no sample depends on an earlier one.
  EXPECT_EQ(media->bTemporalCompression, FALSE);
  EXPECT_EQ(media->lSampleSize, format.FrameBytes());
  EXPECT_EQ(media->pUnk, nullptr);
  ASSERT_EQ(media->cbFormat, sizeof(VIDEOINFOHEADER));
  ASSERT_NE(media->pbFormat, nullptr);
}

TEST_P(StreamMediaTypeVideo, HeaderDescribesTheStandard) {
  const DvFrameFormat format = DvFrameFormat::ForStandard(GetParam());
  const StreamMediaType type(format);
  const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.Get()->pbFormat);
  // VideoInfo returns the very block that pbFormat points to, not a copy, so the two cannot
  // disagree.
  EXPECT_EQ(info, &type.VideoInfo());
  EXPECT_EQ(info->AvgTimePerFrame, format.AverageFrameTime());
  EXPECT_EQ(info->dwBitRate, format.BitRate());
  // The width is 720 in both standards; only the height comes from the format.
  EXPECT_EQ(info->rcSource.right, 720);
  EXPECT_EQ(info->rcSource.bottom, format.Height());
  const BITMAPINFOHEADER& bitmap = info->bmiHeader;
  EXPECT_EQ(bitmap.biSize, sizeof(BITMAPINFOHEADER));
  EXPECT_EQ(bitmap.biWidth, 720);
  EXPECT_EQ(bitmap.biHeight, format.Height());
  EXPECT_EQ(bitmap.biPlanes, 1);
  EXPECT_EQ(bitmap.biCompression, MAKEFOURCC('d', 'v', 's', 'd'));
  EXPECT_EQ(bitmap.biSizeImage, format.FrameBytes());
}

// The empty prefix keeps the test names short, and the lambda ends them in PAL or NTSC instead of
// an index.
INSTANTIATE_TEST_SUITE_P(, StreamMediaTypeVideo,
                         testing::Values(DvVideoStandardNtsc, DvVideoStandardPal),
                         [](const testing::TestParamInfo<DvVideoStandard>& info) {
                           return std::string(info.param == DvVideoStandardPal ? "PAL" : "NTSC");
                         });

TEST(StreamMediaType, PcmIsAudioWithTheWaveFormat) {
  WAVEFORMATEX wave = {};
  wave.wFormatTag = WAVE_FORMAT_PCM;
  wave.nChannels = 2;
  wave.nSamplesPerSec = 48000;
  // Two channels of 16 bits make a block of 4 bytes, and 48000 of those make 192000 bytes a
  // second.
  wave.nAvgBytesPerSec = 192000;
  wave.nBlockAlign = 4;
  wave.wBitsPerSample = 16;
  wave.cbSize = 99;  // not carried over: a PCM header has no extra bytes
  const StreamMediaType type(wave);
  const AM_MEDIA_TYPE* media = type.Get();
  EXPECT_TRUE(IsEqualGUID(media->majortype, MEDIATYPE_Audio));
  EXPECT_TRUE(IsEqualGUID(media->subtype, MEDIASUBTYPE_PCM));
  EXPECT_TRUE(IsEqualGUID(media->formattype, FORMAT_WaveFormatEx));
  EXPECT_EQ(media->bFixedSizeSamples, TRUE);
  // For PCM the sample size is one block, not the size of a whole chunk.
  EXPECT_EQ(media->lSampleSize, 4u);
  ASSERT_EQ(media->cbFormat, sizeof(WAVEFORMATEX));
  const auto* format = reinterpret_cast<const WAVEFORMATEX*>(media->pbFormat);
  EXPECT_EQ(format, &type.Wave());
  EXPECT_EQ(format->nSamplesPerSec, 48000u);
  EXPECT_EQ(format->nChannels, 2);
  EXPECT_EQ(format->nBlockAlign, 4);
  // The block ends right after the header, so a cbSize of 99 would announce bytes that are not
  // there.
  EXPECT_EQ(format->cbSize, 0);
}

TEST(StreamMediaType, InterleavedDvCarriesTheStreamsBlock) {
  const DvFrameFormat format = DvFrameFormat::ForStandard(DvVideoStandardPal);
  DVINFO info = {};
  info.dwDVAAuxSrc = 0xD1C0C0C0;
  info.dwDVVAuxCtl = 0xFFFF3F00;
  const StreamMediaType type(format, info);
  const AM_MEDIA_TYPE* media = type.Get();
  EXPECT_TRUE(IsEqualGUID(media->majortype, MEDIATYPE_Interleaved));
  EXPECT_TRUE(IsEqualGUID(media->subtype, MEDIASUBTYPE_dvsd));
  EXPECT_TRUE(IsEqualGUID(media->formattype, FORMAT_DvInfo));
  EXPECT_EQ(media->lSampleSize, format.FrameBytes());
  ASSERT_EQ(media->cbFormat, sizeof(DVINFO));
  // DVINFO consists of DWORDs without padding, so a bytewise comparison also covers the fields
  // left at zero.
  EXPECT_EQ(std::memcmp(media->pbFormat, &info, sizeof info), 0);
}

}  // namespace
