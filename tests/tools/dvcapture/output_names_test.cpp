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

// One file is treated as split files are: an existing file of its name is kept, and the capture
// gets a suffix unless overwriting was asked for.
TEST(OutputNames, OneFileIsTheOutputUnlessAFileOfThatNameExists) {
  const struct {
    std::vector<std::wstring> existing;
    bool overwrite;
    std::wstring expected;
  } cases[] = {
      {{}, false, L"tape.avi"},
      {{L"tape.avi"}, false, L"tape-2.avi"},
      {{L"tape.avi", L"tape-2.avi"}, false, L"tape-3.avi"},
      {{L"tape-2.avi"}, false, L"tape.avi"},
      {{L"tape.avi"}, true, L"tape.avi"},
      // An earlier run's partial file does not take the final name: its temporary one differs.
      {{L"tape.avi.part"}, false, L"tape.avi"},
  };
  for (const auto& c : cases) {
    ScratchDirectory scratch;
    for (const std::wstring& name : c.existing) {
      ASSERT_TRUE(SyntheticDvClip::WriteBytes(scratch.File(name), {1}));
    }
    OutputNames names(scratch.File(L"tape.avi"), false, FileNaming::kTimestamp, c.overwrite);
    const std::wstring name = names.Next(NoMetadata());
    EXPECT_EQ(name, scratch.File(c.expected)) << c.expected;
    EXPECT_EQ(names.Wanted(name), scratch.File(L"tape.avi")) << c.expected;
  }
  // A directory of the name is not stepped over: creating the file there fails, as it should.
  ScratchDirectory scratch;
  ASSERT_TRUE(CreateDirectoryW(scratch.File(L"tape.avi").c_str(), nullptr));
  OutputNames names(scratch.File(L"tape.avi"), false, FileNaming::kSequence, false);
  EXPECT_EQ(names.Next(NoMetadata()), scratch.File(L"tape.avi"));
}

// A name taken by another program after it was given: the next free one of the same stem.
TEST(OutputNames, AnotherNameForANameTakenMeanwhile) {
  ScratchDirectory scratch;
  OutputNames one(scratch.File(L"tape.dv"), false, FileNaming::kSequence, false);
  const std::wstring first = one.Next(NoMetadata());
  ASSERT_TRUE(SyntheticDvClip::WriteBytes(first, {1}));
  const std::wstring second = one.Another(first);
  EXPECT_EQ(second, scratch.File(L"tape-2.dv"));
  EXPECT_EQ(one.Another(second), scratch.File(L"tape-3.dv"));
  EXPECT_EQ(one.Wanted(second), scratch.File(L"tape.dv"));

  OutputNames split(scratch.File(L"tape.dv"), true, FileNaming::kSequence, true);
  split.Next(NoMetadata());
  const std::wstring taken = split.Next(NoMetadata());
  EXPECT_EQ(taken, scratch.File(L"tape-002.dv"));
  EXPECT_EQ(split.Another(taken), scratch.File(L"tape-002-2.dv"));
  EXPECT_EQ(split.Wanted(taken), taken);
}

// What a capture to C:\t\tape.avi may write or leave, whatever its split rules: a report of
// any of these names would overwrite a capture.
TEST(OutputNames, CouldWriteKnowsEveryNameOfTheCaptureAndNoOther) {
  const struct {
    const wchar_t* path;
    bool could;
  } cases[] = {
      {L"C:\\t\\tape.avi", true},
      {L"c:\\T\\TAPE.AVI", true},
      {L"C:\\t\\tape.avi.part", true},
      {L"C:\\t\\tape.avi.2.part", true},
      {L"C:\\t\\tape-2.avi", true},
      {L"C:\\t\\tape-002.avi", true},
      {L"C:\\t\\tape-002-3.avi.part", true},
      {L"C:\\t\\tape-2005.08.01_09-05-00.avi", true},
      {L"C:\\t\\tape-2005.08.01_09-05-00-2.avi.4.part", true},
      {L"C:\\t\\tape-01-02-03-04.avi", true},
      {L"C:\\t\\tape.json", false},
      {L"C:\\t\\tape.avi.json", false},
      {L"C:\\t\\tape-notes.avi", false},
      {L"C:\\t\\tapes.avi", false},
      {L"C:\\t\\tape.avi.partial", false},
      {L"C:\\t\\tape.avi.x.part", false},
      {L"C:\\u\\tape.avi", false},
      {L"C:\\t\\tape-.avi", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OutputNames::CouldWrite(L"C:\\t\\tape.avi", c.path), c.could) << Utf8(c.path);
  }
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
