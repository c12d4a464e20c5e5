/*
 * Reads a three-frame NTSC clip through a DvFrameSource on top of an open reader, and checks the
 * size, bytes and times of each frame and the S_FALSE after the last.
 */
#include "tools/dvcapture/dv_frame_source.h"

#include <gtest/gtest.h>

#include "tests/tools/support/scratch_directory.h"
#include "tests/tools/support/synthetic_dv_clip.h"

namespace {

TEST(DvFrameSource, YieldsTheFramesWithTimesFromTheFrameRate) {
  ScratchDirectory scratch;
  ASSERT_TRUE(SyntheticDvClip::Write(scratch.File(L"clip.dv"), DvVideoStandardNtsc, 3));
  DvFileReader reader;
  ASSERT_TRUE(reader.Open(scratch.File(L"clip.dv")).IsOk());
  DvFrameSource source(&reader);
  EXPECT_EQ(source.MaxFrameBytes(), 120000u);
  EXPECT_EQ(source.FrameCount(), 3);
  std::vector<BYTE> buffer(source.MaxFrameBytes());
  CaptureStatus status = CaptureStatus::Ok();
  // In units of 100 ns a frame lasts 333666.67. Each time is worked out from the frame number and
  // cut to a whole unit: frame 2 starts at 667333, where adding up 333666 twice would give 667332.
  const REFERENCE_TIME expectedStarts[] = {0, 333666, 667333, 1001000};
  for (int i = 0; i < 3; ++i) {
    uint32_t bytes = 0;
    REFERENCE_TIME start = -1, stop = -1;
    ASSERT_EQ(source.ReadFrame(buffer.data(), &bytes, &start, &stop, &status), S_OK);
    EXPECT_EQ(bytes, 120000u);
    EXPECT_EQ(start, expectedStarts[i]);
    EXPECT_EQ(stop, expectedStarts[i + 1]);
    EXPECT_EQ(buffer, SyntheticDvClip::Frame(DvVideoStandardNtsc, i));
  }
  uint32_t bytes = 0;
  REFERENCE_TIME start = 0, stop = 0;
  EXPECT_EQ(source.ReadFrame(buffer.data(), &bytes, &start, &stop, &status), S_FALSE);
}

}  // namespace
