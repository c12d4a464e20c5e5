/*
 * Writes frames through a DvFrameWriter and looks at what is left in the directory afterwards. The
 * frames collect under a temporary name ending in .part, and only Finish(true) gives the file its
 * real name. Finish(false), or destruction without Finish, keeps the .part file if it holds a
 * frame and leaves nothing otherwise.
 */
#include "tools/dvcapture/dv_frame_writer.h"

#include <gtest/gtest.h>

#include "tests/tools/support/scratch_directory.h"
#include "tests/tools/support/synthetic_dv_clip.h"

namespace {

TEST(DvFrameWriter, WritesTheFramesBackToBack) {
  ScratchDirectory scratch;
  DvFrameWriter writer(scratch.File(L"out.dv"));
  ASSERT_TRUE(writer.Open().IsOk());
  std::vector<BYTE> expected;
  for (int i = 0; i < 3; ++i) {
    const std::vector<BYTE> frame = SyntheticDvClip::Frame(DvVideoStandardPal, i);
    ASSERT_TRUE(writer.WriteFrame(frame.data(), uint32_t(frame.size())).IsOk());
    expected.insert(expected.end(), frame.begin(), frame.end());
  }
  EXPECT_EQ(writer.FramesWritten(), 3);
  ASSERT_TRUE(writer.Finish(true).IsOk());
  EXPECT_EQ(SyntheticDvClip::ReadBytes(scratch.File(L"out.dv")), expected);
  // One entry means the temporary name is gone, not left beside the finished file.
  EXPECT_EQ(scratch.EntryCount(), 1);
}

// Destroyed before Finish (an exception on its way to main): nothing is named, the frames
// written are kept under the temporary name; without a frame, nothing is left.
TEST(DvFrameWriter, DestroyedUnfinishedItKeepsItsFramesUnderTheTemporaryName) {
  for (const int frames : {0, 2}) {
    ScratchDirectory scratch;
    {
      DvFrameWriter writer(scratch.File(L"out.dv"));
      ASSERT_TRUE(writer.Open().IsOk());
      // The writer takes the bytes as they come, so three of them do for a frame here.
      const BYTE bytes[] = {1, 2, 3};
      for (int k = 0; k < frames; ++k) ASSERT_TRUE(writer.WriteFrame(bytes, 3).IsOk());
      // The real name must not appear while the writer is still at work.
      EXPECT_FALSE(scratch.Exists(L"out.dv"));
    }
    EXPECT_FALSE(scratch.Exists(L"out.dv"));
    EXPECT_EQ(scratch.EntryCount(), frames == 0 ? 0 : 1);
    if (frames != 0) {
      EXPECT_EQ(SyntheticDvClip::ReadBytes(scratch.File(L"out.dv.part")),
                std::vector<BYTE>({1, 2, 3, 1, 2, 3}));
    }
  }
}

TEST(DvFrameWriter, OpenFailsForAPathThatCannotBeWritten) {
  ScratchDirectory scratch;
  // The directory `missing` does not exist, and the writer must fail rather than create it.
  DvFrameWriter writer(scratch.File(L"missing\\out.dv"));
  EXPECT_EQ(writer.Open().Code(), ExitCode::kOutputFailed);
  // Finishing after a failed Open must report the failure again and not pass for a finished
  // capture.
  EXPECT_EQ(writer.Finish(true).Code(), ExitCode::kOutputFailed);
  EXPECT_EQ(scratch.EntryCount(), 0);
}

TEST(DvFrameWriter, AnIncompleteCaptureIsKeptUnderItsTemporaryName) {
  ScratchDirectory scratch;
  DvFrameWriter writer(scratch.File(L"out.dv"));
  ASSERT_TRUE(writer.Open().IsOk());
  const std::vector<BYTE> frame = SyntheticDvClip::Frame(DvVideoStandardNtsc, 0);
  ASSERT_TRUE(writer.WriteFrame(frame.data(), uint32_t(frame.size())).IsOk());
  // Keeping the partial file is a success, so the status is Ok although out.dv never appears.
  ASSERT_TRUE(writer.Finish(false).IsOk());
  EXPECT_FALSE(scratch.Exists(L"out.dv"));
  EXPECT_EQ(SyntheticDvClip::ReadBytes(scratch.File(L"out.dv.part")), frame);
}

TEST(DvFrameWriter, AnIncompleteCaptureWithoutAFrameLeavesNothing) {
  ScratchDirectory scratch;
  DvFrameWriter writer(scratch.File(L"out.dv"));
  ASSERT_TRUE(writer.Open().IsOk());
  ASSERT_TRUE(writer.Finish(false).IsOk());
  EXPECT_EQ(scratch.EntryCount(), 0);
}

}  // namespace
