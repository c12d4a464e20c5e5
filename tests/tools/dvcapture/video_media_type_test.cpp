/*
 * Checks the DirectShow media type that VideoMediaType builds from a DvFrameFormat, once for NTSC
 * and once for PAL. One test covers the outer AM_MEDIA_TYPE and its format block, the other the
 * VIDEOINFOHEADER inside that block. Expected sizes, rates and times come from the same
 * DvFrameFormat the type was built from, so only the 720 pixel width is a literal.
 */
#include "tools/dvcapture/video_media_type.h"

#include <gtest/gtest.h>

namespace {

class VideoMediaTypeStandards : public testing::TestWithParam<DvVideoStandard> {};

TEST_P(VideoMediaTypeStandards, IsDvsdVideoWithAVideoInfoHeader) {
  const DvFrameFormat format = DvFrameFormat::ForStandard(GetParam());
  const VideoMediaType type(format);
  const AM_MEDIA_TYPE* media = type.Get();
  EXPECT_TRUE(IsEqualGUID(media->majortype, MEDIATYPE_Video));
  EXPECT_TRUE(IsEqualGUID(media->subtype, MEDIASUBTYPE_dvsd));
  EXPECT_TRUE(IsEqualGUID(media->formattype, FORMAT_VideoInfo));
  EXPECT_EQ(media->bFixedSizeSamples, TRUE);
  EXPECT_EQ(media->bTemporalCompression, FALSE);
  EXPECT_EQ(media->lSampleSize, format.FrameBytes());
  EXPECT_EQ(media->pUnk, nullptr);
  ASSERT_EQ(media->cbFormat, sizeof(VIDEOINFOHEADER));
  ASSERT_NE(media->pbFormat, nullptr);
}

TEST_P(VideoMediaTypeStandards, HeaderDescribesTheStandard) {
  const DvFrameFormat format = DvFrameFormat::ForStandard(GetParam());
  const VideoMediaType type(format);
  // The cast relies on FORMAT_VideoInfo and on cbFormat being the size of this struct, which the
  // test above checks.
  const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type.Get()->pbFormat);
  // Compares addresses, not contents: Info() must refer to the very block that pbFormat points at,
  // not to a copy.
  EXPECT_EQ(info, &type.Info());
  EXPECT_EQ(info->AvgTimePerFrame, format.AverageFrameTime());
  EXPECT_EQ(info->dwBitRate, format.BitRate());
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

// The empty first argument leaves the suite name without a prefix.
INSTANTIATE_TEST_SUITE_P(, VideoMediaTypeStandards,
                         testing::Values(DvVideoStandardNtsc, DvVideoStandardPal),
                         [](const testing::TestParamInfo<DvVideoStandard>& info) {
                           return std::string(info.param == DvVideoStandardPal ? "PAL" : "NTSC");
                         });

}  // namespace
