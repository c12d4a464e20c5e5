/*
 * Checks how an audio format is read from a source pack, found in a whole frame, created from
 * plain numbers and compared. The parameterised test takes a table of rate and quantisation codes
 * and tries the lowest count, the highest and one above it. Further tests feed in packs that must
 * be refused. The frame tests start from a frame with its packs cleared, write packs into chosen
 * sequences and then parse, which shows the order in which copies are considered and when a
 * damaged one is passed over.
 */
#include "tools/dv/dv_audio_format.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/tools/support/dv_pack_writer.h"
#include "tests/tools/support/synthetic_dv_clip.h"
#include "tools/dv/dv_audio_shuffle.h"

namespace {

using Area = DvPackReader::Area;

// A source pack: sample count offset, layout code, rate and quantisation codes.
DvPackWriter::Pack SourcePack(BYTE countOffset, BYTE layout, BYTE rate, BYTE quantisation,
                              bool unlocked = false, bool pal = false) {
  // The fields are combined without masking, so an argument too large for its field would spill
  // into its neighbour: the count offset must stay below 64 and the quantisation code below 8.
  // SourcePack(20, 0, 0, 0) gives 0x50, 0x54, 0x00, 0xC0, 0x80.
  return DvPackWriter::Make(0x50, BYTE((unlocked ? 0x80 : 0) | 0x40 | countOffset), 0x00,
                            BYTE(0xC0 | (pal ? 0x20 : 0) | layout),
                            BYTE(0x80 | rate << 3 | quantisation));
}

// In a row with `valid` false, the channels, counts and name are not looked at. The rate and bits
// still matter: Create() must refuse them too, and they form the test's name.
struct FormatCase {
  DvVideoStandard standard;
  BYTE rateCode;
  BYTE quantisation;
  bool valid;
  uint32_t samplesPerSecond, bits, channels, minSamples, maxSamples;
  const char* name;
};

class DvAudioFormatCodes : public testing::TestWithParam<FormatCase> {};

TEST_P(DvAudioFormatCodes, ParseTheSourcePack) {
  const FormatCase& expected = GetParam();
  const DvFrameFormat video = DvFrameFormat::ForStandard(expected.standard);
  const bool pal = expected.standard == DvVideoStandardPal;
  DvAudioFormat format;
  uint32_t samples = 0;
  // Count offset 0 stands for the smallest count of the rate, so the parsed count must equal
  // minSamples.
  const DvPackWriter::Pack lowest =
      SourcePack(0, 0, expected.rateCode, expected.quantisation, false, pal);
  ASSERT_EQ(DvAudioFormat::FromSourcePack(lowest.data(), video, &format, &samples), expected.valid);
  if (!expected.valid) {
    DvAudioFormat created;
    EXPECT_FALSE(DvAudioFormat::Create(expected.samplesPerSecond, expected.bits, false, &created));
    return;
  }
  EXPECT_EQ(samples, expected.minSamples);
  EXPECT_EQ(format.SamplesPerSecond(), expected.samplesPerSecond);
  EXPECT_EQ(format.BitsPerSample(), expected.bits);
  EXPECT_EQ(format.Channels(), expected.channels);
  EXPECT_EQ(format.Pairs(), expected.channels / 2);
  EXPECT_EQ(format.BlockAlign(), expected.channels * 2);
  EXPECT_EQ(format.Name(), expected.name);
  EXPECT_EQ(format.MinSamplesPerFrame(video), expected.minSamples);
  EXPECT_EQ(format.MaxSamplesPerFrame(video), expected.maxSamples);
  EXPECT_FALSE(format.Unlocked());
  EXPECT_EQ(format.RateCode(), expected.rateCode);
  EXPECT_EQ(format.QuantisationCode(), expected.quantisation);
  // The largest count fits the frame and the buffers sized for any format.
  EXPECT_LE(expected.maxSamples, DvAudioShuffle::Capacity(video, expected.bits == 16 ? 2 : 3));
  // The constant has to cover the largest count of the table, the 1944 samples of PAL at 48 kHz.
  EXPECT_LE(expected.maxSamples, DvAudioFormat::kMaxSamplesPerFrame);

  // The highest count of the rate is taken, one more is damage; the unlocked bit is read.
  const BYTE span = BYTE(expected.maxSamples - expected.minSamples);
  const DvPackWriter::Pack highest =
      SourcePack(span, 0, expected.rateCode, expected.quantisation, true, pal);
  ASSERT_TRUE(DvAudioFormat::FromSourcePack(highest.data(), video, &format, &samples));
  EXPECT_EQ(samples, expected.maxSamples);
  EXPECT_TRUE(format.Unlocked());
  const DvPackWriter::Pack over =
      SourcePack(BYTE(span + 1), 0, expected.rateCode, expected.quantisation, false, pal);
  EXPECT_FALSE(DvAudioFormat::FromSourcePack(over.data(), video, &format, &samples));

  DvAudioFormat created;
  ASSERT_TRUE(DvAudioFormat::Create(expected.samplesPerSecond, expected.bits, true, &created));
  EXPECT_EQ(created, format);
  // Equality ignores the unlocked flag, so the flag needs a check of its own.
  EXPECT_TRUE(created.Unlocked());
}

constexpr DvVideoStandard kNtsc = DvVideoStandardNtsc;
constexpr DvVideoStandard kPal = DvVideoStandardPal;

INSTANTIATE_TEST_SUITE_P(
    , DvAudioFormatCodes,
    testing::Values(
        FormatCase{kNtsc, 0, 0, true, 48000, 16, 2, 1580, 1602, "48000 Hz, 16-bit, 2 channels"},
        FormatCase{kNtsc, 1, 0, true, 44100, 16, 2, 1452, 1474, "44100 Hz, 16-bit, 2 channels"},
        FormatCase{kNtsc, 2, 0, true, 32000, 16, 2, 1053, 1068, "32000 Hz, 16-bit, 2 channels"},
        FormatCase{kPal, 0, 0, true, 48000, 16, 2, 1896, 1944, "48000 Hz, 16-bit, 2 channels"},
        FormatCase{kPal, 1, 0, true, 44100, 16, 2, 1742, 1786, "44100 Hz, 16-bit, 2 channels"},
        FormatCase{kPal, 2, 0, true, 32000, 16, 2, 1264, 1296, "32000 Hz, 16-bit, 2 channels"},
        // 12-bit exists at 32 kHz only: faster rates do not fit in half the sequences.
        FormatCase{kNtsc, 0, 1, false, 48000, 12, 0, 0, 0, ""},
        FormatCase{kNtsc, 1, 1, false, 44100, 12, 0, 0, 0, ""},
        FormatCase{kNtsc, 2, 1, true, 32000, 12, 4, 1053, 1068, "32000 Hz, 12-bit, 4 channels"},
        FormatCase{kPal, 0, 1, false, 48000, 12, 0, 0, 0, ""},
        FormatCase{kPal, 1, 1, false, 44100, 12, 0, 0, 0, ""},
        FormatCase{kPal, 2, 1, true, 32000, 12, 4, 1264, 1296, "32000 Hz, 12-bit, 4 channels"}),
    [](const testing::TestParamInfo<FormatCase>& info) {
      // Refused combinations get a test as well, so the name is built from the rate and bits,
      // which are filled in for them too. Together with the standard they make each name unique.
      return std::string(info.param.standard == kPal ? "Pal" : "Ntsc") +
             std::to_string(info.param.samplesPerSecond) + "At" + std::to_string(info.param.bits);
    });

TEST(DvAudioFormat, RefusesCodesOfNoFormat) {
  const DvFrameFormat ntsc = DvFrameFormat::ForStandard(kNtsc);
  struct Case {
    const char* what;
    DvPackWriter::Pack pack;
  };
  // The quantisation cases use rate code 2, where both 16-bit and 12-bit are accepted, so the rate
  // can't be the cause of the refusal. Offset 63 would mean 1580 + 63 = 1643 samples, above the
  // 1602 allowed.
  const Case cases[] = {
      {"rate code 3", SourcePack(0, 0, 3, 0)},
      {"rate code 7", SourcePack(0, 0, 7, 0)},
      {"quantisation 2", SourcePack(0, 0, 2, 2)},
      {"quantisation 7", SourcePack(0, 0, 2, 7)},
      {"16-bit in layout 2", SourcePack(0, 2, 0, 0)},
      {"16-bit in layout 1", SourcePack(0, 1, 0, 0)},
      {"12-bit in layout 1", SourcePack(0, 1, 2, 1)},
      {"12-bit in layout 3", SourcePack(0, 3, 2, 1)},
      {"count offset 63 at 48 kHz", SourcePack(63, 0, 0, 0)},
      {"another pack's id", DvPackWriter::Make(0x51, 0x40, 0x00, 0xC0, 0x80)},
      {"empty data", DvPackWriter::Make(0x50, 0xFF, 0xFF, 0xFF, 0xFF)},
  };
  for (const Case& c : cases) {
    DvAudioFormat format;
    // The odd starting value shows that a refused pack leaves the caller's count untouched.
    uint32_t samples = 12345;
    EXPECT_FALSE(DvAudioFormat::FromSourcePack(c.pack.data(), ntsc, &format, &samples)) << c.what;
    EXPECT_EQ(samples, 12345u) << c.what;
  }
  // The 12-bit layouts ffmpeg reads as two pairs are both taken.
  for (const BYTE layout : {BYTE(0), BYTE(2)}) {
    DvAudioFormat format;
    uint32_t samples = 0;
    EXPECT_TRUE(
        DvAudioFormat::FromSourcePack(SourcePack(5, layout, 2, 1).data(), ntsc, &format, &samples));
    EXPECT_EQ(format.Pairs(), 2u);
    // The smallest NTSC count at 32 kHz plus the offset: 1053 + 5.
    EXPECT_EQ(samples, 1058u);
  }
}

TEST(DvAudioFormat, TheVideoStandardDecidesTheCountNotThe625Flag) {
  // ffmpeg ignores the flag (measured); so does the format.
  DvAudioFormat format;
  uint32_t samples = 0;
  // The flag contradicts the video standard on purpose. With the NTSC minimum the count is 1580 +
  // 20 = 1600; the PAL minimum would give 1916. The second half swaps the roles: 1896 + 24 = 1920.
  const DvPackWriter::Pack flagged = SourcePack(20, 0, 0, 0, false, true);
  ASSERT_TRUE(DvAudioFormat::FromSourcePack(flagged.data(), DvFrameFormat::ForStandard(kNtsc),
                                            &format, &samples));
  EXPECT_EQ(samples, 1600u);
  const DvPackWriter::Pack unflagged = SourcePack(24, 0, 0, 0, false, false);
  ASSERT_TRUE(DvAudioFormat::FromSourcePack(unflagged.data(), DvFrameFormat::ForStandard(kPal),
                                            &format, &samples));
  EXPECT_EQ(samples, 1920u);
}

// Holds one NTSC frame without packs for tests to fill. Parse() stores its results in `format` and
// `samples`, which stay from one call to the next, so a test must look at them after the call it
// means.
class DvAudioFormatFrames : public testing::Test {
 protected:
  DvAudioFormatFrames() : bytes(SyntheticDvClip::Frame(kNtsc, 1)) {
    DvPackWriter::Clear(bytes.data(), video);
  }
  bool Parse() { return DvAudioFormat::FromFrame(bytes.data(), video, &format, &samples); }
  void WriteHalf(uint32_t half, uint32_t slot, const DvPackWriter::Pack& pack) {
    // The end of the range is exclusive. An NTSC frame has ten sequences, so half 0 covers
    // sequences 0 to 4 and half 1 covers 5 to 9; the factor 5 would not fit PAL, which has twelve.
    DvPackWriter::WriteAll(bytes.data(), Area::kAudio, half * 5, half * 5 + 5, slot, pack);
  }

  const DvFrameFormat video = DvFrameFormat::ForStandard(kNtsc);
  std::vector<BYTE> bytes;
  DvAudioFormat format;
  uint32_t samples = 0;
};

TEST_F(DvAudioFormatFrames, AFrameWithoutAudioPacksHasNoFormat) {
  EXPECT_FALSE(Parse());
  // Other AAUX packs alone are no source pack either.
  WriteHalf(0, 0, DvPackWriter::Make(0x52, 0xFF, 0xC1, 0x08, 0x05));
  // Only the id 0x50 marks a source pack, so these two must be passed over.
  WriteHalf(0, 1, DvPackWriter::Make(0x51, 0x1C, 0xCF, 0xF8, 0xFF));
  EXPECT_FALSE(Parse());
}

TEST_F(DvAudioFormatFrames, TheFirstHalfsPackRulesAndTheSecondHalfStandsIn) {
  WriteHalf(0, 3, SourcePack(20, 0, 0, 0));  // 48 kHz, 1600 samples
  WriteHalf(1, 3, SourcePack(10, 0, 2, 0));  // 32 kHz, 1063 samples
  ASSERT_TRUE(Parse());
  EXPECT_EQ(format.SamplesPerSecond(), 48000u);
  EXPECT_EQ(samples, 1600u);
  // Emptying the slot in all five sequences matters: a single copy left in the first half would
  // still rule.
  WriteHalf(0, 3, DvPackWriter::Empty());
  ASSERT_TRUE(Parse());
  EXPECT_EQ(format.SamplesPerSecond(), 32000u);
  EXPECT_EQ(samples, 1063u);
}

TEST_F(DvAudioFormatFrames, ADamagedCopyGivesWayToTheNextOne) {
  WriteHalf(0, 0, SourcePack(22, 0, 0, 0));
  // Only sequence 0 is damaged. Sequences 1 to 4 keep offset 22, which gives 1580 + 22 = 1602
  // samples.
  DvPackWriter::Write(bytes.data(), Area::kAudio, 0, 0, SourcePack(22, 0, 7, 5));
  ASSERT_TRUE(Parse());
  EXPECT_EQ(samples, 1602u);
  // A copy in a block that is not an audio block is not read at all.
  DvPackWriter::Write(bytes.data(), Area::kAudio, 1, 0, SourcePack(0, 0, 1, 0));
  // 0x9F has 4 in its top three bits, the section type of a video block. The pack inside is valid
  // and names 44.1 kHz, and sequence 0 is still damaged, so reading this block would change the
  // rate found.
  bytes[DvPackReader::AudioBlockOffset(1, 0)] = 0x9F;
  ASSERT_TRUE(Parse());
  EXPECT_EQ(format.SamplesPerSecond(), 48000u);
  // A pack whose codes are known but whose count is out of range is damage too: no audio.
  WriteHalf(0, 0, SourcePack(40, 0, 0, 0));
  // The five copies now claim 1580 + 40 = 1620 samples, more than 1602, and the second half has no
  // packs to stand in.
  EXPECT_FALSE(Parse());
}

TEST(DvAudioFormat, EqualFormatsHaveTheSameRateQuantisationAndChannels) {
  struct Case {
    uint32_t rateA, bitsA;
    bool unlockedA;
    uint32_t rateB, bitsB;
    bool unlockedB;
    bool equal;
  };
  const Case cases[] = {
      {48000, 16, false, 48000, 16, false, true},
      {48000, 16, false, 48000, 16, true, true},  // the unlocked flag changes no PCM
      {48000, 16, false, 44100, 16, false, false},
      {44100, 16, false, 32000, 16, false, false},
      {32000, 16, false, 32000, 12, false, false},  // also 2 channels against 4
      {32000, 12, true, 32000, 12, false, true},
  };
  for (const Case& c : cases) {
    DvAudioFormat a, b;
    ASSERT_TRUE(DvAudioFormat::Create(c.rateA, c.bitsA, c.unlockedA, &a));
    ASSERT_TRUE(DvAudioFormat::Create(c.rateB, c.bitsB, c.unlockedB, &b));
    EXPECT_EQ(a == b, c.equal) << a.Name() << " against " << b.Name();
    // Both operators are called, so that they can't come to disagree.
    EXPECT_EQ(a != b, !c.equal) << a.Name() << " against " << b.Name();
  }
  DvAudioFormat format;
  EXPECT_FALSE(DvAudioFormat::Create(96000, 16, false, &format));
  EXPECT_FALSE(DvAudioFormat::Create(48000, 20, false, &format));
  // A default-constructed format is a usable one, 48 kHz in 16 bits, and not an empty state.
  EXPECT_EQ(DvAudioFormat().Name(), "48000 Hz, 16-bit, 2 channels");
}

}  // namespace
