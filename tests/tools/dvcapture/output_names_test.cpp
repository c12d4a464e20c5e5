#include "tools/dvcapture/output_names.h"

#include <gtest/gtest.h>

#include "tests/tools/support/scratch_directory.h"
#include "tests/tools/support/synthetic_dv_clip.h"

namespace {

// Metadata of a frame: a synthetic frame carries none, which is the fallback case; the named
// cases go through the text parts directly.
DvFrameMetadata NoMetadata() {
  const std::vector<BYTE> frame(DvFrameFormat::kPalFrameBytes, 0xFF);
  return DvFrameMetadata::FromFrame(frame.data(), DvFrameFormat::ForStandard(DvVideoStandardPal));
}

TEST(OutputNames, OneFileIsTheOutputAsGiven) {
  OutputNames names(L"C:\\t\\tape.avi", false, FileNaming::kTimestamp, false);
  EXPECT_EQ(names.Next(NoMetadata()), L"C:\\t\\tape.avi");
}

TEST(OutputNames, SplitFilesAreNumberedAndNeverTakeAnExistingName) {
  ScratchDirectory scratch;
  ASSERT_TRUE(SyntheticDvClip::WriteBytes(scratch.File(L"tape-002.avi"), {1}));
  OutputNames names(scratch.File(L"tape.avi"), true, FileNaming::kSequence, false);
  EXPECT_EQ(names.Next(NoMetadata()), scratch.File(L"tape-001.avi"));
  EXPECT_EQ(names.Next(NoMetadata()), scratch.File(L"tape-002-2.avi"));
  EXPECT_EQ(names.Next(NoMetadata()), scratch.File(L"tape-003.avi"));
  OutputNames overwriting(scratch.File(L"tape.avi"), true, FileNaming::kSequence, true);
  overwriting.Next(NoMetadata());
  EXPECT_EQ(overwriting.Next(NoMetadata()), scratch.File(L"tape-002.avi"));
}

TEST(OutputNames, AFrameWithoutMetadataFallsBackToTheNumber) {
  OutputNames byTime(L"tape.dv", true, FileNaming::kTimestamp, true);
  EXPECT_EQ(byTime.Next(NoMetadata()), L"tape-001.dv");
  OutputNames byTimecode(L"tape", true, FileNaming::kTimecode, true);
  EXPECT_EQ(byTimecode.Next(NoMetadata()), L"tape-001");
  EXPECT_TRUE(OutputNames::TimestampPart(NoMetadata()).empty());
  EXPECT_TRUE(OutputNames::TimecodePart(NoMetadata()).empty());
}

}  // namespace
