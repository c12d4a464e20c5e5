#include "tools/dvcapture/dv_file_reader.h"

#include <gtest/gtest.h>

#include "tests/tools/support/scratch_directory.h"
#include "tests/tools/support/synthetic_dv_clip.h"

namespace {

class DvFileReaderStandards : public testing::TestWithParam<DvVideoStandard> {};

TEST_P(DvFileReaderStandards, TellsTheStandardFromTheHeaderBlock) {
  ScratchDirectory scratch;
  ASSERT_TRUE(SyntheticDvClip::Write(scratch.File(L"clip.dv"), GetParam(), 3));
  DvFileReader reader;
  ASSERT_TRUE(reader.Open(scratch.File(L"clip.dv")).IsOk());
  EXPECT_EQ(reader.Format().Standard(), GetParam());
  EXPECT_EQ(reader.WholeFrameCount(), 3);
  EXPECT_FALSE(reader.HasTruncatedTail());
}

TEST_P(DvFileReaderStandards, ReadsEveryWholeFrameInOrder) {
  ScratchDirectory scratch;
  ASSERT_TRUE(SyntheticDvClip::Write(scratch.File(L"clip.dv"), GetParam(), 3));
  DvFileReader reader;
  ASSERT_TRUE(reader.Open(scratch.File(L"clip.dv")).IsOk());
  std::vector<BYTE> frame(reader.Format().FrameBytes());
  CaptureStatus status = CaptureStatus::Ok();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(reader.ReadFrame(frame.data(), &status), S_OK) << "frame " << i;
    EXPECT_EQ(frame, SyntheticDvClip::Frame(GetParam(), i)) << "frame " << i;
  }
  EXPECT_EQ(reader.ReadFrame(frame.data(), &status), S_FALSE);
  EXPECT_EQ(reader.FramesRead(), 3);
  EXPECT_TRUE(status.IsOk());
}

TEST_P(DvFileReaderStandards, ReportsATruncatedLastFrameAndReadsTheWholeOnes) {
  ScratchDirectory scratch;
  ASSERT_TRUE(SyntheticDvClip::Write(scratch.File(L"clip.dv"), GetParam(), 2, 1000));
  DvFileReader reader;
  ASSERT_TRUE(reader.Open(scratch.File(L"clip.dv")).IsOk());
  EXPECT_EQ(reader.WholeFrameCount(), 2);
  EXPECT_TRUE(reader.HasTruncatedTail());
  EXPECT_EQ(reader.TailBytes(), 1000u);
  std::vector<BYTE> frame(reader.Format().FrameBytes());
  CaptureStatus status = CaptureStatus::Ok();
  EXPECT_EQ(reader.ReadFrame(frame.data(), &status), S_OK);
  EXPECT_EQ(reader.ReadFrame(frame.data(), &status), S_OK);
  EXPECT_EQ(frame, SyntheticDvClip::Frame(GetParam(), 1));
  EXPECT_EQ(reader.ReadFrame(frame.data(), &status), S_FALSE);
}

INSTANTIATE_TEST_SUITE_P(, DvFileReaderStandards,
                         testing::Values(DvVideoStandardNtsc, DvVideoStandardPal),
                         [](const testing::TestParamInfo<DvVideoStandard>& info) {
                           return std::string(info.param == DvVideoStandardPal ? "PAL" : "NTSC");
                         });

TEST(DvFileReader, ShortFileWithAHeaderHasNoWholeFrame) {
  ScratchDirectory scratch;
  ASSERT_TRUE(SyntheticDvClip::Write(scratch.File(L"clip.dv"), DvVideoStandardNtsc, 0, 5000));
  DvFileReader reader;
  ASSERT_TRUE(reader.Open(scratch.File(L"clip.dv")).IsOk());
  EXPECT_EQ(reader.WholeFrameCount(), 0);
  EXPECT_EQ(reader.TailBytes(), 5000u);
}

struct BadInput {
  const char* name;
  std::vector<BYTE> bytes;  // written to the file; `missing` leaves no file at all
  bool missing;
  const char* message;
};

class DvFileReaderBadInputs : public testing::TestWithParam<BadInput> {};

TEST_P(DvFileReaderBadInputs, FailsWithBadInputAndSaysWhy) {
  ScratchDirectory scratch;
  const std::wstring path = scratch.File(L"input.dv");
  if (!GetParam().missing) {
    ASSERT_TRUE(SyntheticDvClip::WriteBytes(path, GetParam().bytes));
  }
  DvFileReader reader;
  const CaptureStatus status = reader.Open(path);
  EXPECT_EQ(status.Code(), ExitCode::kBadInput);
  EXPECT_NE(status.Message().find(GetParam().message), std::string::npos) << status.Message();
}

std::vector<BYTE> Noise(size_t bytes) {
  std::vector<BYTE> noise(bytes);
  uint32_t state = 12345;
  for (BYTE& b : noise) b = BYTE((state = state * 1103515245 + 12345) >> 24);
  return noise;
}

std::vector<BYTE> FrameWithBlock(int block, BYTE firstByte) {
  std::vector<BYTE> frame = SyntheticDvClip::Frame(DvVideoStandardNtsc, 0);
  frame[size_t(block) * 80] = firstByte;
  return frame;
}

INSTANTIATE_TEST_SUITE_P(
    , DvFileReaderBadInputs,
    testing::Values(
        BadInput{"Missing", {}, true, "no such file"}, BadInput{"Empty", {}, false, "empty"},
        BadInput{"Noise", Noise(300000), false, "not a DV stream"},
        BadInput{"ShorterThanASequenceStart", std::vector<BYTE>(100, 0x1F), false,
                 "not a DV stream"},
        BadInput{"NoHeaderBlockFirst", FrameWithBlock(0, 0x9F), false, "not a DV stream"},
        BadInput{"VideoWhereSubcodeBelongs", FrameWithBlock(1, 0x9F), false, "not a DV stream"}),
    [](const testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

TEST(DvFileReader, FrameWithoutHeaderBlockMidStreamFails) {
  ScratchDirectory scratch;
  std::vector<BYTE> bytes = SyntheticDvClip::Frame(DvVideoStandardNtsc, 0);
  const std::vector<BYTE> second = Noise(DvFrameFormat::kNtscFrameBytes);
  bytes.insert(bytes.end(), second.begin(), second.end());
  ASSERT_TRUE(SyntheticDvClip::WriteBytes(scratch.File(L"clip.dv"), bytes));
  DvFileReader reader;
  ASSERT_TRUE(reader.Open(scratch.File(L"clip.dv")).IsOk());
  std::vector<BYTE> frame(reader.Format().FrameBytes());
  CaptureStatus status = CaptureStatus::Ok();
  EXPECT_EQ(reader.ReadFrame(frame.data(), &status), S_OK);
  EXPECT_TRUE(FAILED(reader.ReadFrame(frame.data(), &status)));
  EXPECT_EQ(status.Code(), ExitCode::kBadInput);
  EXPECT_NE(status.Message().find("frame 2"), std::string::npos) << status.Message();
}

TEST(DvFileReader, FrameOfTheOtherStandardMidStreamFails) {
  ScratchDirectory scratch;
  // The second frame's header says 625/50 while the stream began as 525/60.
  std::vector<BYTE> bytes = SyntheticDvClip::Frame(DvVideoStandardNtsc, 0);
  std::vector<BYTE> second = SyntheticDvClip::Frame(DvVideoStandardNtsc, 1);
  second[3] = 0xBF;  // DSF: 625/50
  bytes.insert(bytes.end(), second.begin(), second.end());
  ASSERT_TRUE(SyntheticDvClip::WriteBytes(scratch.File(L"clip.dv"), bytes));
  DvFileReader reader;
  ASSERT_TRUE(reader.Open(scratch.File(L"clip.dv")).IsOk());
  std::vector<BYTE> frame(reader.Format().FrameBytes());
  CaptureStatus status = CaptureStatus::Ok();
  EXPECT_EQ(reader.ReadFrame(frame.data(), &status), S_OK);
  EXPECT_EQ(reader.ReadFrame(frame.data(), &status), E_FAIL);
  EXPECT_NE(status.Message().find("NTSC"), std::string::npos) << status.Message();
}

TEST(DvFileReader, HeaderBlockRecognition) {
  const BYTE header[4] = {0x1F, 0x07, 0x00, 0x3F};
  const BYTE secondSequence[4] = {0x1F, 0x17, 0x00, 0x3F};
  const BYTE subcode[4] = {0x3F, 0x07, 0x00, 0x8F};
  EXPECT_TRUE(DvFileReader::IsHeaderBlock(header));
  EXPECT_FALSE(DvFileReader::IsHeaderBlock(secondSequence));
  EXPECT_FALSE(DvFileReader::IsHeaderBlock(subcode));
  EXPECT_EQ(DvFileReader::StandardOfHeader(header), DvVideoStandardNtsc);
  const BYTE pal[4] = {0x1F, 0x07, 0x00, 0xBF};
  EXPECT_EQ(DvFileReader::StandardOfHeader(pal), DvVideoStandardPal);
}

}  // namespace
