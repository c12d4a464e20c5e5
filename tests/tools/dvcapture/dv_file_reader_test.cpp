#include "tools/dvcapture/dv_file_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "framework/unique_resource.h"
#include "tests/tools/support/fed_pipe.h"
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

// Tape damage is kept as it came as long as the frames can still be told apart; where the
// next frame does not start with a header block either, the stream's boundaries are lost.
struct MidStreamCase {
  const char* name;
  std::vector<std::vector<BYTE>> frames;
  int readable;  // frames read before the reader stops
};

std::vector<BYTE> OtherStandard(int index) {
  std::vector<BYTE> frame = SyntheticDvClip::Frame(DvVideoStandardNtsc, index);
  frame[3] = 0xBF;  // DSF: 625/50 in a stream that began as 525/60
  return frame;
}

std::vector<BYTE> Good(int index) { return SyntheticDvClip::Frame(DvVideoStandardNtsc, index); }

std::vector<BYTE> WithVideoBlocksOverwritten(int index) {
  std::vector<BYTE> frame = Good(index);
  std::fill(frame.begin() + 30000, frame.begin() + 34000, BYTE(0xFF));
  return frame;
}

class DvFileReaderMidStream : public testing::TestWithParam<MidStreamCase> {};

TEST_P(DvFileReaderMidStream, KeepsDamageAndStopsWhereFramesAreLost) {
  ScratchDirectory scratch;
  std::vector<BYTE> bytes;
  for (const std::vector<BYTE>& frame : GetParam().frames) {
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
  ASSERT_TRUE(SyntheticDvClip::WriteBytes(scratch.File(L"clip.dv"), bytes));
  DvFileReader reader;
  ASSERT_TRUE(reader.Open(scratch.File(L"clip.dv")).IsOk());
  std::vector<BYTE> frame(reader.Format().FrameBytes());
  CaptureStatus status = CaptureStatus::Ok();
  int read = 0;
  HRESULT result = S_OK;
  while ((result = reader.ReadFrame(frame.data(), &status)) == S_OK) {
    EXPECT_EQ(frame, GetParam().frames[size_t(read)]) << "frame " << read;
    ++read;
  }
  EXPECT_EQ(read, GetParam().readable);
  if (read == int(GetParam().frames.size())) {
    EXPECT_EQ(result, S_FALSE);
    EXPECT_TRUE(status.IsOk()) << status.Message();
  } else {
    EXPECT_TRUE(FAILED(result));
    EXPECT_EQ(status.Code(), ExitCode::kBadInput);
    EXPECT_NE(
        status.Message().find("frame " + std::to_string(read + 1) + " has no NTSC DIF header"),
        std::string::npos)
        << status.Message();
  }
}

INSTANTIATE_TEST_SUITE_P(
    , DvFileReaderMidStream,
    testing::Values(
        MidStreamCase{"Clean", {Good(0), Good(1), Good(2)}, 3},
        MidStreamCase{
            "VideoBlocksOverwritten", {Good(0), WithVideoBlocksOverwritten(1), Good(2)}, 3},
        MidStreamCase{"HeaderOverwrittenNextInPlace", {Good(0), Noise(120000), Good(2)}, 3},
        MidStreamCase{"LastFrameWithoutHeader", {Good(0), Good(1), Noise(120000)}, 3},
        MidStreamCase{"TwoFramesWithoutHeader", {Good(0), Noise(120000), Noise(120000)}, 1},
        MidStreamCase{"OtherStandardFromHereOn", {Good(0), OtherStandard(1), OtherStandard(2)}, 1}),
    [](const testing::TestParamInfo<MidStreamCase>& info) { return std::string(info.param.name); });

TEST(DvFileReader, AnInputThatShrinksWhileReadIsAFailureNotAnEnd) {
  ScratchDirectory scratch;
  ASSERT_TRUE(SyntheticDvClip::Write(scratch.File(L"clip.dv"), DvVideoStandardPal, 3));
  DvFileReader reader;
  ASSERT_TRUE(reader.Open(scratch.File(L"clip.dv")).IsOk());
  {
    UniqueFileHandle file(CreateFileW(scratch.File(L"clip.dv").c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
    ASSERT_TRUE(file);
    LARGE_INTEGER size;
    size.QuadPart = 144000 + 1000;
    ASSERT_TRUE(SetFilePointerEx(file.Get(), size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file.Get()));
  }
  std::vector<BYTE> frame(reader.Format().FrameBytes());
  CaptureStatus status = CaptureStatus::Ok();
  EXPECT_EQ(reader.ReadFrame(frame.data(), &status), S_OK);
  EXPECT_TRUE(FAILED(reader.ReadFrame(frame.data(), &status)));
  EXPECT_EQ(status.Code(), ExitCode::kBadInput);
  EXPECT_NE(status.Message().find("frame 2 cannot be read: the file ended after 1000 of its "
                                  "144000 bytes (it shrank)"),
            std::string::npos)
      << status.Message();
}

// Standard input as the input ("-"), a pipe fed in pieces of any size by another thread, as
// `ffmpeg ... -f dv - | dvcapture - out.avi` feeds it.
TEST(DvFileReader, ReadsAStreamFromStandardInputToItsEnd) {
  std::vector<BYTE> bytes;
  for (int i = 0; i < 3; ++i) {
    const std::vector<BYTE> frame = SyntheticDvClip::Frame(DvVideoStandardNtsc, i);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
  bytes.resize(bytes.size() + 5000, 0x1F);  // a frame cut short
  FedPipe pipe(bytes);
  ASSERT_NE(pipe.ReadEnd(), nullptr);
  const HANDLE standardInput = GetStdHandle(STD_INPUT_HANDLE);
  SetStdHandle(STD_INPUT_HANDLE, pipe.ReadEnd());
  DvFileReader reader;
  const CaptureStatus opened = reader.Open(L"-");
  SetStdHandle(STD_INPUT_HANDLE, standardInput);
  ASSERT_TRUE(opened.IsOk()) << opened.Message();
  EXPECT_TRUE(reader.IsStream());
  ASSERT_NE(reader.PeekFrame(), nullptr);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 120000, reader.PeekFrame()));
  std::vector<BYTE> frame(reader.Format().FrameBytes());
  CaptureStatus status = CaptureStatus::Ok();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(reader.ReadFrame(frame.data(), &status), S_OK) << i << status.Message();
    EXPECT_EQ(frame, SyntheticDvClip::Frame(DvVideoStandardNtsc, i)) << i;
  }
  EXPECT_EQ(reader.ReadFrame(frame.data(), &status), S_FALSE);
  EXPECT_TRUE(status.IsOk());
  EXPECT_EQ(reader.WholeFrameCount(), 3);
  EXPECT_EQ(reader.TailBytes(), 5000u);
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
