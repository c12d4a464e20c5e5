/*
 * Tests WavFileReader on WAV files built in memory, written to a scratch directory and opened from
 * there. The good files check the format it reports, the sample count and reads that run up to the
 * end of the data. The bad ones are a table of cases, each of which must make Open fail with
 * kBadInput and a message that names the reason. Counts are in blocks of one sample for every
 * channel, not in bytes.
 */
#include "tools/dvcapture/wav_file_reader.h"

#include <gtest/gtest.h>

#include "tests/tools/support/scratch_directory.h"
#include "tests/tools/support/synthetic_dv_clip.h"
#include "tests/tools/support/synthetic_wav.h"

namespace {

// {00000003-0000-0010-8000-00AA00389B71}: IEEE float, a subformat the reader refuses.
const GUID kFloatSubformat = {
    0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

TEST(WavFileReader, ReadsThePcmFormatAndTheSamples) {
  ScratchDirectory scratch;
  ASSERT_TRUE(
      SyntheticDvClip::WriteBytes(scratch.File(L"a.wav"), SyntheticWav::Pcm16(48000, 2, 1000)));
  WavFileReader reader;
  ASSERT_TRUE(reader.Open(scratch.File(L"a.wav")).IsOk());
  const WAVEFORMATEX& format = reader.Format();
  EXPECT_EQ(format.wFormatTag, WAVE_FORMAT_PCM);
  // Two channels of 2 bytes make a block of 4 bytes, and 48000 blocks a second make 192000 bytes.
  EXPECT_EQ(format.nChannels, 2);
  EXPECT_EQ(format.nSamplesPerSec, 48000u);
  EXPECT_EQ(format.nAvgBytesPerSec, 192000u);
  EXPECT_EQ(format.nBlockAlign, 4);
  EXPECT_EQ(format.wBitsPerSample, 16);
  EXPECT_EQ(format.cbSize, 0);
  EXPECT_EQ(reader.SampleCount(), 1000);

  const std::vector<BYTE> expected = SyntheticWav::Samples(1000, 2);
  // Holds exactly the 1000 blocks of 4 bytes, so the comparison below covers the whole buffer.
  std::vector<BYTE> samples(4000);
  CaptureStatus status = CaptureStatus::Ok();
  EXPECT_EQ(reader.ReadSamples(samples.data(), 600, &status), 600);
  // The first read filled 600 x 4 = 2400 bytes, so this one goes on from there. Asking for more
  // than is left gives a short count and is not a failure.
  EXPECT_EQ(reader.ReadSamples(samples.data() + 2400, 600, &status), 400);  // only 400 are left
  // At the end of the data a read returns 0. It is aimed at the start of the buffer, so stray
  // bytes written there would show up in the comparison that follows.
  EXPECT_EQ(reader.ReadSamples(samples.data(), 600, &status), 0);
  EXPECT_EQ(samples, expected);
  EXPECT_EQ(reader.SamplesRead(), 1000);
}

TEST(WavFileReader, ReducesAnExtensiblePcmHeaderAndSkipsOtherChunks) {
  ScratchDirectory scratch;
  // RIFF chunks start at even offsets, so the 7 bytes of JUNK take up 8. A reader that skipped
  // only 7 would look for the format chunk one byte early. LIST stands between the format and the
  // data, so the reader can't expect those two to be neighbours.
  const std::vector<BYTE> file =
      SyntheticWav::Riff({SyntheticWav::Chunk("JUNK", std::vector<BYTE>(7, 0)),  // odd size: padded
                          SyntheticWav::ExtensibleFormatChunk(1, 44100, 16, MEDIASUBTYPE_PCM),
                          SyntheticWav::Chunk("LIST", std::vector<BYTE>(20, 'x')),
                          SyntheticWav::Chunk("data", SyntheticWav::Samples(10, 1))});
  ASSERT_TRUE(SyntheticDvClip::WriteBytes(scratch.File(L"a.wav"), file));
  WavFileReader reader;
  ASSERT_TRUE(reader.Open(scratch.File(L"a.wav")).IsOk());
  EXPECT_EQ(reader.Format().wFormatTag, WAVE_FORMAT_PCM);
  EXPECT_EQ(reader.Format().nSamplesPerSec, 44100u);
  EXPECT_EQ(reader.SampleCount(), 10);
  std::vector<BYTE> samples(20);
  CaptureStatus status = CaptureStatus::Ok();
  EXPECT_EQ(reader.ReadSamples(samples.data(), 10, &status), 10);
  EXPECT_EQ(samples, SyntheticWav::Samples(10, 1));
}

TEST(WavFileReader, DataChunkCutShortHoldsTheWholeBlocksThere) {
  ScratchDirectory scratch;
  std::vector<BYTE> file = SyntheticWav::Pcm16(8000, 2, 100);
  // The cut comes after the file is built, so its header still announces 400 bytes of data. Of
  // these 400 - 42 = 358 are there, which is 89 blocks of 4 bytes and 2 bytes left over that must
  // not count.
  file.resize(file.size() - 42);  // 10 blocks and half a block missing
  ASSERT_TRUE(SyntheticDvClip::WriteBytes(scratch.File(L"a.wav"), file));
  WavFileReader reader;
  ASSERT_TRUE(reader.Open(scratch.File(L"a.wav")).IsOk());
  EXPECT_EQ(reader.SampleCount(), 89);
}

// One input that Open must refuse. With `missing` set no file is written and `bytes` goes unused;
// `message` is a fragment that the status message must contain. `name` becomes part of the test's
// name, so it may hold only letters, digits and underscores.
struct BadWav {
  const char* name;
  std::vector<BYTE> bytes;
  bool missing;
  const char* message;
};

class WavFileReaderBadInputs : public testing::TestWithParam<BadWav> {};

TEST_P(WavFileReaderBadInputs, FailWithBadInputAndSayWhy) {
  ScratchDirectory scratch;
  // An empty `bytes` still creates a file of length zero, which keeps the cases "Empty" and
  // "Missing" apart.
  if (!GetParam().missing) {
    ASSERT_TRUE(SyntheticDvClip::WriteBytes(scratch.File(L"a.wav"), GetParam().bytes));
  }
  WavFileReader reader;
  const CaptureStatus status = reader.Open(scratch.File(L"a.wav"));
  EXPECT_EQ(status.Code(), ExitCode::kBadInput);
  EXPECT_NE(status.Message().find(GetParam().message), std::string::npos) << status.Message();
}

// Each file is meant to break one rule. FloatSubformat claims 16 bits, so only its subformat can
// give it away. FloatTag has 32 bits but expects "not PCM", which "not 16-bit PCM" does not
// contain, so the tag has to be judged before the sample size. In AbsurdRate 4000000000 blocks of
// 4 bytes a second would not fit the 32-bit nAvgBytesPerSec.
INSTANTIATE_TEST_SUITE_P(
    , WavFileReaderBadInputs,
    testing::Values(
        BadWav{"Missing", {}, true, "no such file"}, BadWav{"Empty", {}, false, "empty"},
        BadWav{"DvFrame", SyntheticDvClip::Frame(DvVideoStandardNtsc, 0), false, "not a WAV file"},
        BadWav{"EightBit",
               SyntheticWav::Riff({SyntheticWav::FormatChunk(WAVE_FORMAT_PCM, 1, 8000, 8),
                                   SyntheticWav::Chunk("data", {1, 2})}),
               false, "not 16-bit PCM"},
        BadWav{"FloatTag",
               SyntheticWav::Riff({SyntheticWav::FormatChunk(3, 1, 8000, 32),
                                   SyntheticWav::Chunk("data", {1, 2, 3, 4})}),
               false, "not PCM"},
        BadWav{
            "FloatSubformat",
            SyntheticWav::Riff({SyntheticWav::ExtensibleFormatChunk(2, 48000, 16, kFloatSubformat),
                                SyntheticWav::Chunk("data", {1, 2, 3, 4})}),
            false, "not PCM"},
        BadWav{"NoDataChunk", SyntheticWav::Riff({SyntheticWav::FormatChunk(1, 1, 8000, 16)}),
               false, "no data chunk"},
        BadWav{"AbsurdRate",
               SyntheticWav::Riff({SyntheticWav::FormatChunk(WAVE_FORMAT_PCM, 2, 4000000000u, 16),
                                   SyntheticWav::Chunk("data", {1, 2, 3, 4})}),
               false, "not one a capture carries"},
        BadWav{"TooManyChannels",
               SyntheticWav::Riff({SyntheticWav::FormatChunk(WAVE_FORMAT_PCM, 40, 48000, 16),
                                   SyntheticWav::Chunk("data", {1, 2, 3, 4})}),
               false, "not one a capture carries"},
        BadWav{"DataBeforeFormat",
               SyntheticWav::Riff({SyntheticWav::Chunk("data", {1, 2}),
                                   SyntheticWav::FormatChunk(WAVE_FORMAT_PCM, 1, 8000, 16)}),
               false, "before the format chunk"}),
    [](const testing::TestParamInfo<BadWav>& info) { return std::string(info.param.name); });

}  // namespace
