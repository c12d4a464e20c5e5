#include "tools/dvcapture/pending_output.h"

#include <gtest/gtest.h>

#include "tests/tools/support/scratch_directory.h"
#include "tests/tools/support/synthetic_dv_clip.h"

namespace {

TEST(PendingOutput, WritesBesideTheFinalNameUntilCommitted) {
  ScratchDirectory scratch;
  PendingOutput output(scratch.File(L"out.avi"));
  EXPECT_EQ(output.TemporaryPath(), scratch.File(L"out.avi.part"));
  ASSERT_TRUE(SyntheticDvClip::WriteBytes(output.TemporaryPath(), {1, 2, 3}));
  EXPECT_FALSE(scratch.Exists(L"out.avi"));
  ASSERT_TRUE(output.Commit().IsOk());
  EXPECT_FALSE(scratch.Exists(L"out.avi.part"));
  EXPECT_EQ(SyntheticDvClip::ReadBytes(scratch.File(L"out.avi")), std::vector<BYTE>({1, 2, 3}));
}

TEST(PendingOutput, CommitReplacesAnOlderFile) {
  ScratchDirectory scratch;
  ASSERT_TRUE(SyntheticDvClip::WriteBytes(scratch.File(L"out.dv"), {9, 9, 9, 9}));
  PendingOutput output(scratch.File(L"out.dv"));
  ASSERT_TRUE(SyntheticDvClip::WriteBytes(output.TemporaryPath(), {1}));
  ASSERT_TRUE(output.Commit().IsOk());
  EXPECT_EQ(SyntheticDvClip::ReadBytes(scratch.File(L"out.dv")), std::vector<BYTE>({1}));
}

TEST(PendingOutput, AnUncommittedFileIsRemoved) {
  ScratchDirectory scratch;
  {
    PendingOutput output(scratch.File(L"out.avi"));
    ASSERT_TRUE(SyntheticDvClip::WriteBytes(output.TemporaryPath(), {1, 2, 3}));
  }
  EXPECT_EQ(scratch.EntryCount(), 0);
}

TEST(PendingOutput, AnUncommittedFileLeavesAnOlderOneAlone) {
  ScratchDirectory scratch;
  ASSERT_TRUE(SyntheticDvClip::WriteBytes(scratch.File(L"out.avi"), {7}));
  {
    PendingOutput output(scratch.File(L"out.avi"));
    ASSERT_TRUE(SyntheticDvClip::WriteBytes(output.TemporaryPath(), {1, 2, 3}));
  }
  EXPECT_EQ(SyntheticDvClip::ReadBytes(scratch.File(L"out.avi")), std::vector<BYTE>({7}));
  EXPECT_EQ(scratch.EntryCount(), 1);
}

TEST(PendingOutput, CheckWritableAcceptsANewFileAndLeavesNothing) {
  ScratchDirectory scratch;
  PendingOutput output(scratch.File(L"out.avi"));
  EXPECT_TRUE(output.CheckWritable().IsOk());
  EXPECT_EQ(scratch.EntryCount(), 0);
}

TEST(PendingOutput, CheckWritableRefusesPathsThatCannotBeWritten) {
  ScratchDirectory scratch;
  ASSERT_TRUE(CreateDirectoryW(scratch.File(L"folder.avi").c_str(), nullptr));
  ASSERT_TRUE(SyntheticDvClip::WriteBytes(scratch.File(L"locked.avi"), {1}));
  ASSERT_TRUE(SetFileAttributesW(scratch.File(L"locked.avi").c_str(), FILE_ATTRIBUTE_READONLY));
  const struct {
    std::wstring path;
    const char* message;
  } cases[] = {
      {scratch.File(L"folder.avi"), "is a directory"},
      {scratch.File(L"missing\\out.avi"), "cannot be written"},
      {scratch.File(L"locked.avi"), "read-only"},
  };
  for (const auto& c : cases) {
    PendingOutput output(c.path);
    const CaptureStatus status = output.CheckWritable();
    EXPECT_EQ(status.Code(), ExitCode::kOutputFailed) << c.message;
    EXPECT_NE(status.Message().find(c.message), std::string::npos) << status.Message();
  }
  EXPECT_EQ(scratch.EntryCount(), 2);
}

}  // namespace
