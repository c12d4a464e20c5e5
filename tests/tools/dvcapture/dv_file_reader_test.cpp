/*
 * Runs a DvFileReader over clips built in a scratch directory or fed through a pipe, and checks
 * the frames, counts, skipped bytes and messages that come out. The reading tests open the input
 * first, size their buffer from the format found there, then call ReadFrame until S_FALSE or a
 * failure code. The resync cases pair an input pieced together from good frames, noise and cut
 * frames with the frames and skips it must give, and run it both as a file and as standard input.
 * Header recognition is checked on bare four-byte IDs, without opening anything.
 */
#include "tools/dvcapture/dv_file_reader.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "framework/unique_resource.h"
#include "tests/tools/support/fed_pipe.h"
#include "tests/tools/support/scratch_directory.h"
#include "tests/tools/support/synthetic_dv_clip.h"
#include "tools/dvcapture/skipped_bytes.h"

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
  // ReadFrame is given no buffer size, so the buffer must hold a whole frame of the standard just
  // found: 120000 bytes for NTSC, 144000 for PAL.
  std::vector<BYTE> frame(reader.Format().FrameBytes());
  CaptureStatus status = CaptureStatus::Ok();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(reader.ReadFrame(frame.data(), &status), S_OK) << "frame " << i;
    EXPECT_EQ(frame, SyntheticDvClip::Frame(GetParam(), i)) << "frame " << i;
  }
  // The end is S_FALSE, which is a success code: SUCCEEDED would take it for another frame. The
  // status stays Ok and the frame count stays at 3.
  EXPECT_EQ(reader.ReadFrame(frame.data(), &status), S_FALSE);
  EXPECT_EQ(reader.FramesRead(), 3);
  EXPECT_TRUE(status.IsOk());
}

TEST_P(DvFileReaderStandards, ReportsATruncatedLastFrameAndReadsTheWholeOnes) {
  ScratchDirectory scratch;
  // Two whole frames and 1000 more bytes, which is less than a frame in either standard, so the
  // same expectations hold for both parameters.
  ASSERT_TRUE(SyntheticDvClip::Write(scratch.File(L"clip.dv"), GetParam(), 2, 1000));
  DvFileReader reader;
  ASSERT_TRUE(reader.Open(scratch.File(L"clip.dv")).IsOk());
  EXPECT_EQ(reader.WholeFrameCount(), 2);
  std::vector<BYTE> frame(reader.Format().FrameBytes());
  CaptureStatus status = CaptureStatus::Ok();
  EXPECT_EQ(reader.ReadFrame(frame.data(), &status), S_OK);
  EXPECT_EQ(reader.ReadFrame(frame.data(), &status), S_OK);
  EXPECT_EQ(frame, SyntheticDvClip::Frame(GetParam(), 1));
  // Both whole frames have been read, but the 1000 bytes behind them have not, so this is not yet
  // the end. The next ReadFrame returns S_FALSE and leaves the reader there.
  EXPECT_FALSE(reader.AtEnd());
  EXPECT_EQ(reader.ReadFrame(frame.data(), &status), S_FALSE);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.WholeFrameCount(), 2);
  EXPECT_TRUE(reader.HasTruncatedTail());
  EXPECT_EQ(reader.TailBytes(), 1000u);
  // A frame cut short counts as the tail and must not be listed as skipped bytes as well.
  EXPECT_TRUE(reader.Skips().empty());
}

// The empty first argument leaves the test names without an instance prefix, and the lambda names
// the standard instead of an index.
INSTANTIATE_TEST_SUITE_P(, DvFileReaderStandards,
                         testing::Values(DvVideoStandardNtsc, DvVideoStandardPal),
                         [](const testing::TestParamInfo<DvVideoStandard>& info) {
                           return std::string(info.param == DvVideoStandardPal ? "PAL" : "NTSC");
                         });

TEST(DvFileReader, ShortFileWithAHeaderHasNoWholeFrame) {
  ScratchDirectory scratch;
  // No whole frame and 5000 bytes that start with a header: enough to tell the standard, so Open
  // succeeds with a count of 0 instead of calling the input bad.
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
  // Searched for inside the status message, so it needs to be only the telling part of it.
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

// The same bytes on every call: the seed is fixed and the 32-bit state wraps, so a shorter run is
// the beginning of a longer one. The top byte is taken because the low bits of such a generator
// repeat after short periods.
std::vector<BYTE> Noise(size_t bytes) {
  std::vector<BYTE> noise(bytes);
  uint32_t state = 12345;
  for (BYTE& b : noise) b = BYTE((state = state * 1103515245 + 12345) >> 24);
  return noise;
}

// A good NTSC frame with the first byte of one 80-byte block changed. The top three bits of that
// byte are the section type, so 0x9F turns a header block (0x1F) into a video block. Block 150 is
// at byte 12000, where the second sequence opens, so damage there leaves the frame's very first
// header intact.
std::vector<BYTE> FrameWithBlock(int block, BYTE firstByte) {
  std::vector<BYTE> frame = SyntheticDvClip::Frame(DvVideoStandardNtsc, 0);
  frame[size_t(block) * 80] = firstByte;
  return frame;
}

INSTANTIATE_TEST_SUITE_P(
    , DvFileReaderBadInputs,
    testing::Values(BadInput{"Missing", {}, true, "no such file"},
                    BadInput{"Empty", {}, false, "empty"},
                    BadInput{"Noise", Noise(300000), false, "not a DV stream"},
                    BadInput{"ShorterThanASequenceStart", std::vector<BYTE>(100, 0x1F), false,
                             "not a DV stream"},
                    BadInput{"NoHeaderBlockFirst", FrameWithBlock(0, 0x9F), false,
                             "not a DV stream"},
                    BadInput{"ASequenceOpeningOutOfPlace", FrameWithBlock(150, 0x9F), false,
                             "not a DV stream"}),
    [](const testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

// Reads `bytes` as a file and as standard input (a pipe fed in pieces by another thread):
// what came out either way.
struct Reading {
  std::vector<std::vector<BYTE>> frames;
  std::vector<SkippedBytes> skips;
  uint32_t tailBytes = 0;
  int64_t wholeFrames = 0;
  // The result that ended the loop: S_FALSE at the end of the input, a failure code when the
  // reading stopped early.
  HRESULT end = S_OK;
  std::string message;
};

// Needs an opened reader, whose format gives the buffer size. The skips, tail and frame count are
// taken after the loop, when the reader has gone through the whole input; before that they would
// cover only the part read so far.
Reading ReadEverything(DvFileReader* reader) {
  Reading reading;
  std::vector<BYTE> frame(reader->Format().FrameBytes());
  CaptureStatus status = CaptureStatus::Ok();
  while ((reading.end = reader->ReadFrame(frame.data(), &status)) == S_OK) {
    reading.frames.push_back(frame);
    // Keeps a reader that never reports an end from filling memory. `end` is then still S_OK,
    // which passes for neither an end nor a failure.
    if (reading.frames.size() > 100) break;
  }
  reading.message = status.Message();
  reading.skips = reader->Skips();
  reading.tailBytes = reader->TailBytes();
  reading.wholeFrames = reader->WholeFrameCount();
  return reading;
}

struct ResyncCase {
  const char* name;
  std::vector<BYTE> input;
  std::vector<std::vector<BYTE>> frames;  // what the reader yields, in order
  std::vector<SkippedBytes> skips;        // {offset, bytes, frame before which}
  uint32_t tailBytes;                     // a frame cut short at the end
  const char* failure;                    // the reading stops with this message; null: at the end
};

std::vector<BYTE> Good(int index) { return SyntheticDvClip::Frame(DvVideoStandardNtsc, index); }

std::vector<BYTE> Cat(const std::vector<std::vector<BYTE>>& pieces) {
  std::vector<BYTE> bytes;
  for (const std::vector<BYTE>& piece : pieces)
    bytes.insert(bytes.end(), piece.begin(), piece.end());
  return bytes;
}

std::vector<BYTE> Part(const std::vector<BYTE>& bytes, size_t from, size_t to) {
  return std::vector<BYTE>(bytes.begin() + from, bytes.begin() + to);
}

// Takes the frame by value, so the caller's copy stays whole. The result is shorter by `bytes`,
// which moves everything behind the cut out of its place.
std::vector<BYTE> WithoutPiece(std::vector<BYTE> frame, size_t from, size_t bytes) {
  frame.erase(frame.begin() + from, frame.begin() + from + bytes);
  return frame;
}

std::vector<BYTE> WithVideoBlocksOverwritten(int index) {
  std::vector<BYTE> frame = Good(index);
  // Bytes 30000 to 33999 are blocks 375 to 424, all inside the third sequence. The frame keeps its
  // length and its sequence starts, so it must be kept as it is.
  std::fill(frame.begin() + 30000, frame.begin() + 34000, BYTE(0xFF));  // 50 blocks, IDs too
  return frame;
}

// Every video block's status says the deck found an error (concealed or not).
std::vector<BYTE> WithConcealedVideo(int index) {
  std::vector<BYTE> frame = Good(index);
  for (size_t block = 0; block < frame.size() / 80; ++block) {
    // Section type 4 is video. Only the upper half of the fourth byte, the status, is replaced,
    // here by 0xB; the lower half keeps its value.
    if ((frame[block * 80] >> 5) == 4)
      frame[block * 80 + 3] = BYTE(0xB0 | (frame[block * 80 + 3] & 0x0F));
  }
  return frame;
}

std::vector<BYTE> OtherStandard(int index) {
  return SyntheticDvClip::Frame(DvVideoStandardPal, index);
}

// Bytes in an NTSC frame: 10 sequences of 150 blocks of 80 bytes. Offsets and lengths in the cases
// are written in terms of it.
constexpr uint64_t F = 120000;

// Builds each input together with what must come out of it. Skip offsets count from the start of
// the input, stray bytes included: in the last case 7 bytes, g0 and 79 bytes come before g1, which
// starts at F + 86, so after g1 and g2 the 1000 stray bytes lie at 3F + 86. A skip's frame is the
// number of frames kept before it, counted from zero.
std::vector<ResyncCase> ResyncCases() {
  const std::vector<BYTE> g0 = Good(0), g1 = Good(1), g2 = Good(2), g3 = Good(3);
  // A frame whose length changed is lost whole: with 1000 bytes cut out, all F - 1000 that remain
  // are skipped. A cut across a boundary loses both neighbours, (F - 3000) + (F - 500) = 2F - 3500
  // bytes in a single skip. At the end, 5000 bytes of a real frame are a tail, while 5000 bytes of
  // 0x1F are a skip. The failure message counts frames from one, so "frame 2" there is the frame
  // after g0.
  std::vector<ResyncCase> cases = {
      {"Clean", Cat({g0, g1, g2}), {g0, g1, g2}, {}, 0, nullptr},
      {"DamagedButInPlaceKept",
       Cat({g0, WithVideoBlocksOverwritten(1), WithConcealedVideo(2)}),
       {g0, WithVideoBlocksOverwritten(1), WithConcealedVideo(2)},
       {},
       0,
       nullptr},
      {"GarbageBeforeTheFirstFrame",
       Cat({Noise(1000), g0, g1}),
       {g0, g1},
       {{0, 1000, 0}},
       0,
       nullptr},
      {"ZerosBeforeTheFirstFrame",
       Cat({std::vector<BYTE>(F + 7), g0, g1}),
       {g0, g1},
       {{0, F + 7, 0}},
       0,
       nullptr},
      {"AHeaderBlockAloneBeforeTheFirstFrame",
       Cat({Part(g3, 0, 80), g0}),
       {g0},
       {{0, 80, 0}},
       0,
       nullptr},
      {"AFrameOfNoiseInPlaceOfOne", Cat({g0, Noise(F), g2}), {g0, g2}, {{F, F, 1}}, 0, nullptr},
      {"AFrameLostAPiece",
       Cat({g0, WithoutPiece(g1, 5000, 1000), g2}),
       {g0, g2},
       {{F, F - 1000, 1}},
       0,
       nullptr},
      {"APieceLostAcrossAFrameBoundary",
       Cat({g0, Part(g1, 0, F - 3000), Part(g2, 500, F), g3}),
       {g0, g3},
       {{F, 2 * F - 3500, 1}},
       0,
       nullptr},
      {"BytesInsertedInsideAFrame",
       Cat({g0, Part(g1, 0, 5000), Noise(333), Part(g1, 5000, F), g2}),
       {g0, g2},
       {{F, F + 333, 1}},
       0,
       nullptr},
      {"ZerosAppended", Cat({g0, g1, std::vector<BYTE>(F)}), {g0, g1}, {{2 * F, F, 2}}, 0, nullptr},
      {"MoreZerosAppended",
       Cat({g0, g1, std::vector<BYTE>(3 * F + 4321)}),
       {g0, g1},
       {{2 * F, 3 * F + 4321, 2}},
       0,
       nullptr},
      {"NoiseAppended", Cat({g0, g1, Noise(F)}), {g0, g1}, {{2 * F, F, 2}}, 0, nullptr},
      {"ATailThatIsNoFrame",
       Cat({g0, g1, std::vector<BYTE>(5000, 0x1F)}),
       {g0, g1},
       {{2 * F, 5000, 2}},
       0,
       nullptr},
      {"AFrameCutShortStaysATruncatedTail",
       Cat({g0, g1, Part(g2, 0, 5000)}),
       {g0, g1},
       {},
       5000,
       nullptr},
      {"GarbageThenAFrameCutShort",
       Cat({g0, Noise(999), Part(g1, 0, 5000)}),
       {g0},
       {{F, 999, 1}},
       5000,
       nullptr},
      {"TheOtherStandardFromHereOn",
       Cat({g0, OtherStandard(1), OtherStandard(2)}),
       {g0},
       {},
       0,
       "frame 2: the stream goes on in PAL at byte 120000"},
  };
  // Inserted bytes of any length between frames, not only whole blocks, and a frame's worth.
  const struct {
    const char* name;
    size_t bytes;
  } inserted[] = {{"1ByteInserted", 1},
                  {"79BytesInserted", 79},
                  {"80BytesInserted", 80},
                  {"1000BytesInserted", 1000},
                  {"AFrameOfNoiseInserted", F}};
  // The stray bytes always lie between g0 and g1, so the skip starts at F and comes before frame 1
  // whatever its length. Even a full frame of noise must cost none of the real frames.
  for (const auto& insert : inserted) {
    cases.push_back({insert.name,
                     Cat({g0, Noise(insert.bytes), g1, g2}),
                     {g0, g1, g2},
                     {{F, insert.bytes, 1}},
                     0,
                     nullptr});
  }
  // Bytes inserted at several places of one input: every frame after each is kept.
  cases.push_back({"InsertedAtSeveralPlaces",
                   Cat({Noise(7), g0, Noise(79), g1, g2, Noise(1000), g3, Noise(80)}),
                   {g0, g1, g2, g3},
                   {{0, 7, 0}, {F + 7, 79, 1}, {3 * F + 86, 1000, 3}, {4 * F + 1086, 80, 4}},
                   0,
                   nullptr});
  return cases;
}

class DvFileReaderResync : public testing::TestWithParam<ResyncCase> {};

// Both ways of reading must give the same result, although a pipe cannot be sized beforehand or
// read again from an earlier position.
TEST_P(DvFileReaderResync, KeepsEveryFrameAndReportsWhatItSteppedOver) {
  const ResyncCase& c = GetParam();
  ScratchDirectory scratch;
  ASSERT_TRUE(SyntheticDvClip::WriteBytes(scratch.File(L"clip.dv"), c.input));
  DvFileReader fromFile;
  ASSERT_TRUE(fromFile.Open(scratch.File(L"clip.dv")).IsOk());
  const Reading file = ReadEverything(&fromFile);

  FedPipe pipe(c.input);
  ASSERT_NE(pipe.ReadEnd(), nullptr);
  const HANDLE standardInput = GetStdHandle(STD_INPUT_HANDLE);
  // Standard input belongs to the whole process, so it is replaced only for the Open call. It is
  // put back before the assertion below, which would otherwise leave the test with the pipe still
  // in place. The frames are read after that, so the reader has to go on with the handle it took
  // in Open.
  SetStdHandle(STD_INPUT_HANDLE, pipe.ReadEnd());
  DvFileReader fromPipe;
  const CaptureStatus opened = fromPipe.Open(L"-");
  SetStdHandle(STD_INPUT_HANDLE, standardInput);
  ASSERT_TRUE(opened.IsOk()) << opened.Message();
  const Reading stream = ReadEverything(&fromPipe);

  for (const Reading* reading : {&file, &stream}) {
    SCOPED_TRACE(reading == &file ? "file" : "pipe");
    // The counts are asserted, not just expected, because the loops below index both lists by the
    // expected size.
    ASSERT_EQ(reading->frames.size(), c.frames.size()) << reading->message;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      EXPECT_TRUE(reading->frames[i] == c.frames[i]) << "frame " << i;
    }
    ASSERT_EQ(reading->skips.size(), c.skips.size());
    for (size_t k = 0; k < c.skips.size(); ++k) {
      EXPECT_EQ(reading->skips[k].offset, c.skips[k].offset) << "skip " << k;
      EXPECT_EQ(reading->skips[k].bytes, c.skips[k].bytes) << "skip " << k;
      EXPECT_EQ(reading->skips[k].frame, c.skips[k].frame) << "skip " << k;
    }
    // A null `failure` means the input must be read to its end. Otherwise only the failure and its
    // message are checked, after the frames and skips that came before it.
    if (c.failure == nullptr) {
      EXPECT_EQ(reading->end, S_FALSE) << reading->message;
      EXPECT_EQ(reading->tailBytes, c.tailBytes);
      EXPECT_EQ(reading->wholeFrames, int64_t(c.frames.size()));
    } else {
      EXPECT_TRUE(FAILED(reading->end));
      EXPECT_NE(reading->message.find(c.failure), std::string::npos) << reading->message;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, DvFileReaderResync, testing::ValuesIn(ResyncCases()),
                         [](const testing::TestParamInfo<ResyncCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(DvFileReader, AnInputThatShrinksWhileReadIsAFailureNotAnEnd) {
  ScratchDirectory scratch;
  ASSERT_TRUE(SyntheticDvClip::Write(scratch.File(L"clip.dv"), DvVideoStandardPal, 3));
  DvFileReader reader;
  ASSERT_TRUE(reader.Open(scratch.File(L"clip.dv")).IsOk());
  {
    // Opened while the reader still holds the file, so reading must be shared or the call would
    // fail. Write access is what SetEndOfFile needs, and it cuts the file at the pointer set just
    // before.
    UniqueFileHandle file(CreateFileW(scratch.File(L"clip.dv").c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                      nullptr));
    ASSERT_TRUE(file);
    LARGE_INTEGER size;
    // One whole PAL frame and 1000 bytes of the second. Open saw three frames, so what is left
    // must not pass for a truncated tail.
    size.QuadPart = 144000 + 1000;
    ASSERT_TRUE(SetFilePointerEx(file.Get(), size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(file.Get()));
  }
  std::vector<BYTE> frame(reader.Format().FrameBytes());
  CaptureStatus status = CaptureStatus::Ok();
  EXPECT_EQ(reader.ReadFrame(frame.data(), &status), S_OK);
  // The first frame is still complete and reads normally; the failure comes only with the second,
  // which the message calls frame 2 because it counts from one.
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
  const std::vector<BYTE> cut = SyntheticDvClip::Frame(DvVideoStandardNtsc, 3);
  bytes.insert(bytes.end(), cut.begin(), cut.begin() + 5000);  // a frame cut short
  FedPipe pipe(bytes);
  ASSERT_NE(pipe.ReadEnd(), nullptr);
  const HANDLE standardInput = GetStdHandle(STD_INPUT_HANDLE);
  SetStdHandle(STD_INPUT_HANDLE, pipe.ReadEnd());
  DvFileReader reader;
  const CaptureStatus opened = reader.Open(L"-");
  SetStdHandle(STD_INPUT_HANDLE, standardInput);
  ASSERT_TRUE(opened.IsOk()) << opened.Message();
  EXPECT_TRUE(reader.IsStream());
  // Peeking must not use the frame up: the loop below still gets frame 0 from its first ReadFrame.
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
  // Checked after S_FALSE, when the pipe has been read to its end and both the frame count and the
  // tail are settled.
  EXPECT_EQ(reader.WholeFrameCount(), 3);
  EXPECT_EQ(reader.TailBytes(), 5000u);
}

// A frame opens with a header block of sequence 0. The top three bits of the first byte give the
// section (0x1F header, 0x3F subcode) and the top four of the second give the sequence, so 0x17 is
// the header of sequence 1 and must be turned down. The top bit of the fourth byte tells the
// standards apart: clear in 0x3F for NTSC, set in 0xBF for PAL.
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
