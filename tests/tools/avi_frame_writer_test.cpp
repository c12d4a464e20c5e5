/*
 * Writes synthetic DV frames through AviFrameWriter into a scratch directory, then judges the
 * outcome by the directory's entries and by what the Windows AVIFile API reads back. Reading with
 * a separate implementation means that an error in the writer's idea of the format is not repeated
 * by the check. The tests cover a finished file, a writer destroyed before Finish and a path that
 * cannot be opened.
 */
#include "tools/dvcapture/avi_frame_writer.h"

#include <gtest/gtest.h>

#include "tests/tools/scratch_directory.h"
#include "tests/tools/synthetic_dv_clip.h"
#include "tools/dvcapture/video_media_type.h"

namespace {

// What the platform's AVIFile API reads back from a file.
struct AviContents {
  // Stays false when the file or its first video stream cannot be opened; the other members then
  // keep their zero or empty defaults.
  bool opened = false;
  AVISTREAMINFOW info = {};
  BITMAPINFOHEADER format = {};
  std::vector<std::vector<BYTE>> frames;
};

AviContents ReadAvi(const std::wstring& path) {
  AviContents contents;
  AVIFileInit();
  {
    // The inner scope makes both pointers release their objects before AVIFileExit shuts the
    // library down.
    ComPtr<IAVIFile> file;
    ComPtr<IAVIStream> stream;
    if (SUCCEEDED(AVIFileOpenW(file.Put(), path.c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr)) &&
        SUCCEEDED(AVIFileGetStream(file.Get(), stream.Put(), streamtypeVIDEO, 0))) {
      contents.opened = true;
      AVIStreamInfoW(stream.Get(), &contents.info, sizeof contents.info);
      // Passes the buffer's size in and receives the byte count back, so a longer format is cut to
      // the header.
      LONG formatBytes = sizeof contents.format;
      AVIStreamReadFormat(stream.Get(), 0, &contents.format, &formatBytes);
      for (LONG i = 0; i < LONG(contents.info.dwLength); ++i) {
        LONG bytes = 0;
        // With a null buffer the call reports the sample's size, which the second read then uses.
        AVIStreamRead(stream.Get(), i, 1, nullptr, 0, &bytes, nullptr);
        // A size of zero or less still adds an empty frame, so that frame i stays at index i and a
        // failed read shows up in the comparison.
        std::vector<BYTE> frame(size_t(bytes > 0 ? bytes : 0));
        AVIStreamRead(stream.Get(), i, 1, frame.data(), bytes, nullptr, nullptr);
        contents.frames.push_back(std::move(frame));
      }
    }
  }
  AVIFileExit();
  return contents;
}

class AviFrameWriterStandards : public testing::TestWithParam<DvVideoStandard> {};

TEST_P(AviFrameWriterStandards, WritesADvsdStreamThatReadsBackFrameForFrame) {
  ScratchDirectory scratch;
  const DvFrameFormat format = DvFrameFormat::ForStandard(GetParam());
  AviFrameWriter writer(scratch.File(L"out.avi"), format);
  ASSERT_TRUE(writer.Open().IsOk());
  for (int i = 0; i < 3; ++i) {
    const std::vector<BYTE> frame = SyntheticDvClip::Frame(GetParam(), i);
    ASSERT_TRUE(writer.WriteFrame(frame.data(), uint32_t(frame.size())).IsOk());
  }
  EXPECT_EQ(writer.FramesWritten(), 3);
  // Finish has to come before the read, since the file does not have its final name until then.
  ASSERT_TRUE(writer.Finish().IsOk());

  const AviContents avi = ReadAvi(scratch.File(L"out.avi"));
  ASSERT_TRUE(avi.opened);
  EXPECT_EQ(avi.info.fccType, streamtypeVIDEO);
  EXPECT_EQ(avi.info.fccHandler, VideoMediaType::kDvsdFourCc);
  EXPECT_EQ(avi.info.dwRate, format.RateNumerator());
  EXPECT_EQ(avi.info.dwScale, format.RateDenominator());
  EXPECT_EQ(avi.info.dwLength, 3u);
  EXPECT_EQ(avi.format.biCompression, VideoMediaType::kDvsdFourCc);
  EXPECT_EQ(avi.format.biWidth, 720);
  EXPECT_EQ(avi.format.biHeight, format.Height());
  // Stops the test on a short list, because the loop below indexes three frames.
  ASSERT_EQ(avi.frames.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(avi.frames[size_t(i)], SyntheticDvClip::Frame(GetParam(), i)) << "frame " << i;
  }
  EXPECT_EQ(scratch.EntryCount(), 1);  // no temporary file left beside it
}

INSTANTIATE_TEST_SUITE_P(, AviFrameWriterStandards,
                         testing::Values(DvVideoStandardNtsc, DvVideoStandardPal),
                         [](const testing::TestParamInfo<DvVideoStandard>& info) {
                           // Becomes the suffix of the test's name, so a failure shows the
                           // standard instead of an index.
                           return std::string(info.param == DvVideoStandardPal ? "PAL" : "NTSC");
                         });

TEST(AviFrameWriter, NothingIsNamedUntilFinish) {
  ScratchDirectory scratch;
  const DvFrameFormat format = DvFrameFormat::ForStandard(DvVideoStandardNtsc);
  {
    // The block destroys the writer without Finish, and the check after it expects the .part file
    // to be gone as well.
    AviFrameWriter writer(scratch.File(L"out.avi"), format);
    ASSERT_TRUE(writer.Open().IsOk());
    const std::vector<BYTE> frame = SyntheticDvClip::Frame(DvVideoStandardNtsc, 0);
    ASSERT_TRUE(writer.WriteFrame(frame.data(), uint32_t(frame.size())).IsOk());
    EXPECT_FALSE(scratch.Exists(L"out.avi"));
    EXPECT_TRUE(scratch.Exists(L"out.avi.part"));
  }
  EXPECT_EQ(scratch.EntryCount(), 0);
}

TEST(AviFrameWriter, OpenFailsForAPathThatCannotBeWritten) {
  ScratchDirectory scratch;
  AviFrameWriter writer(scratch.File(L"missing\\out.avi"),
                        DvFrameFormat::ForStandard(DvVideoStandardNtsc));
  EXPECT_EQ(writer.Open().Code(), ExitCode::kOutputFailed);
  const BYTE byte = 0;
  // The failed Open carries over: a write after it must report the same exit code.
  EXPECT_EQ(writer.WriteFrame(&byte, 1).Code(), ExitCode::kOutputFailed);
  // Neither a partial file nor the missing directory may have been created.
  EXPECT_EQ(scratch.EntryCount(), 0);
}

}  // namespace
