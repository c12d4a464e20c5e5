/*
 * Checks the audio decoder by round trips: a synthetic frame is filled by the test encoder, its
 * format is read back from the frame or passed in, and the decoded samples are compared with what
 * was written. The encoder must run first, since it puts in the samples the decoder reads. 16-bit
 * audio comes back exactly except for -32768, while 12-bit audio comes back as the expansion of
 * its compressed code. Other tests pin the 12-bit expansion to a fixed table, write the "no
 * sample" codes directly, and pass a sample count above the format's maximum.
 */
#include "tools/dv/dv_audio_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/tools/support/dv_audio_encoder.h"
#include "tests/tools/support/dv_pack_writer.h"
#include "tests/tools/support/synthetic_dv_clip.h"

namespace {

// The check is EXPECT and not ASSERT because gtest's ASSERT macros return without a value, which a
// function returning a format can't do. The `false` asks for locked audio.
DvAudioFormat FormatOf(uint32_t rate, uint32_t bits) {
  DvAudioFormat format;
  EXPECT_TRUE(DvAudioFormat::Create(rate, bits, false, &format));
  return format;
}

// Samples over the whole range, the extremes included, the same on every run.
std::vector<int16_t> Signal(size_t count, uint32_t seed) {
  std::vector<int16_t> values(count);
  uint32_t state = seed;
  for (size_t i = 0; i < count; ++i) {
    // The unsigned product wraps modulo 2^32, which is well defined, so a seed gives the same
    // sequence on every platform. The upper half is taken because the low bits of such a generator
    // repeat after short periods.
    state = state * 1664525u + 1013904223u;
    values[i] = int16_t(state >> 16);
  }
  if (count > 4) {
    // With two channels the extremes fall on the two channels of sample 0, and 0 and -1 on sample
    // 1; with four channels all of them belong to sample 0.
    values[0] = 32767;
    values[1] = -32768;
    values[2] = 0;
    values[3] = -1;
  }
  return values;
}

struct RoundTripCase {
  DvVideoStandard standard;
  uint32_t rate, bits;
};

class DvAudioDecoderRoundTrip : public testing::TestWithParam<RoundTripCase> {};

// What the encoder writes decodes to the encoder's expectation at the rate's smallest and
// largest counts: the very sample for 16-bit, the expansion of its compression for 12-bit.
TEST_P(DvAudioDecoderRoundTrip, DecodesWhatTheEncoderWrote) {
  const RoundTripCase& c = GetParam();
  const DvFrameFormat video = DvFrameFormat::ForStandard(c.standard);
  const DvAudioFormat format = FormatOf(c.rate, c.bits);
  for (const uint32_t samples :
       {format.MinSamplesPerFrame(video), format.MaxSamplesPerFrame(video)}) {
    std::vector<BYTE> frame = SyntheticDvClip::Frame(c.standard, 2);
    // The count doubles as the seed, so the two passes of the loop carry different signals.
    const std::vector<int16_t> pcm = Signal(samples * format.Channels(), samples);
    DvAudioEncoder::Encode(frame.data(), video, format, samples, pcm.data());

    DvAudioFormat parsed;
    uint32_t parsedSamples = 0;
    // The decoder below gets the format and count found in the frame, so the packs the encoder
    // wrote are tested along with the samples.
    ASSERT_TRUE(DvAudioFormat::FromFrame(frame.data(), video, &parsed, &parsedSamples));
    ASSERT_EQ(parsed, format);
    ASSERT_EQ(parsedSamples, samples);

    // One sample past the end shows that nothing more is written.
    std::vector<int16_t> decoded(pcm.size() + 1, 0x5555);
    DvAudioDecoder::Decode(frame.data(), video, parsed, parsedSamples, decoded.data());
    for (size_t i = 0; i < pcm.size(); ++i) {
      ASSERT_EQ(decoded[i], DvAudioEncoder::Expected(format, pcm[i]))
          << "sample " << i / format.Channels() << " channel " << i % format.Channels() << " of "
          << samples << ": written " << pcm[i];
    }
    EXPECT_EQ(decoded.back(), 0x5555);
    if (format.BitsPerSample() == 16) {
      EXPECT_EQ(decoded[0], 32767);
      EXPECT_EQ(decoded[1], -32767);  // -32768 would be the "no sample" code
    }

    // Each pair alone is the pair's channels of the interleaved decoding.
    for (uint32_t pair = 0; pair < format.Pairs(); ++pair) {
      // A pair decodes to two interleaved channels. In the full decoding, pair p of sample n
      // starts at n * channels + 2 * p: for pair 1 of sample 3 in four channels that is 3 * 4 + 2
      // = 14, matched by alone[6].
      std::vector<int16_t> alone(2 * samples);
      DvAudioDecoder::DecodePair(frame.data(), video, parsed, samples, pair, alone.data());
      for (uint32_t n = 0; n < samples; ++n) {
        ASSERT_EQ(alone[2 * n], decoded[n * format.Channels() + 2 * pair]) << "sample " << n;
        ASSERT_EQ(alone[2 * n + 1], decoded[n * format.Channels() + 2 * pair + 1])
            << "sample " << n;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, DvAudioDecoderRoundTrip,
                         testing::Values(RoundTripCase{DvVideoStandardNtsc, 48000, 16},
                                         RoundTripCase{DvVideoStandardNtsc, 44100, 16},
                                         RoundTripCase{DvVideoStandardNtsc, 32000, 16},
                                         RoundTripCase{DvVideoStandardNtsc, 32000, 12},
                                         RoundTripCase{DvVideoStandardPal, 48000, 16},
                                         RoundTripCase{DvVideoStandardPal, 44100, 16},
                                         RoundTripCase{DvVideoStandardPal, 32000, 16},
                                         RoundTripCase{DvVideoStandardPal, 32000, 12}),
                         [](const testing::TestParamInfo<RoundTripCase>& info) {
                           // gtest needs unique names made of letters, digits and underscores. The
                           // bits belong in the name because 32000 Hz occurs with both 16 and 12
                           // for each standard.
                           return std::string(info.param.standard == DvVideoStandardPal ? "Pal"
                                                                                        : "Ntsc") +
                                  std::to_string(info.param.rate) + "At" +
                                  std::to_string(info.param.bits);
                         });

TEST(DvAudioDecoder, TwelveBitCodesExpandAsFfmpegDecodesThem) {
  // Values ffmpeg 5.1 gave for these codes (every code was measured; these are the segment
  // ends and their mirrors).
  struct Case {
    uint16_t code;
    int16_t value;
  };
  // The steps double from segment to segment: 0x200 to 0x2FF go up by 2, from 512 to 1022, and
  // 0x700 to 0x7FF by 64. A negative code mirrors its complement, less one: 0xDFF complements to
  // 0x200, which gives 512, so the value is -513. 0x800 stands apart and gives 0.
  const Case cases[] = {
      {0x000, 0},     {0x001, 1},      {0x0FF, 255},    {0x1FF, 511},    {0x200, 512},
      {0x2FF, 1022},  {0x300, 1024},   {0x3FF, 2044},   {0x400, 2048},   {0x4FF, 4088},
      {0x500, 4096},  {0x5FF, 8176},   {0x600, 8192},   {0x6FF, 16352},  {0x700, 16384},
      {0x7FF, 32704}, {0xFFF, -1},     {0xFFB, -5},     {0xE00, -512},   {0xDFF, -513},
      {0xD00, -1023}, {0x900, -16353}, {0x8FF, -16385}, {0x801, -32641}, {0x800, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DvAudioDecoder::Expand12(c.code), c.value) << std::hex << "code 0x" << c.code;
  }
  // Read as signed 12-bit numbers, the codes expand in increasing order.
  for (int code = -2047; code < 2047; ++code) {
    // The mask turns a negative number into its 12-bit code, -1 into 0xFFF. The range starts at
    // -2047 (0x801) because -2048 is 0x800, the "no sample" code, whose value 0 would break the
    // order. It stops at 2046 so that code + 1 ends at 0x7FF.
    ASSERT_LT(DvAudioDecoder::Expand12(uint16_t(code & 0xFFF)),
              DvAudioDecoder::Expand12(uint16_t((code + 1) & 0xFFF)))
        << "code " << code;
  }
}

TEST(DvAudioDecoder, EveryValueOfATwelveBitCodeComesBackExactly) {
  const DvFrameFormat video = DvFrameFormat::ForStandard(DvVideoStandardNtsc);
  const DvAudioFormat format = FormatOf(32000, 12);
  const uint32_t samples = format.MaxSamplesPerFrame(video);
  // The 1068 samples of four channels give 4272 places, enough for the 4096 codes; the rest stay
  // 0.
  std::vector<int16_t> pcm(samples * 4, 0);
  for (uint32_t code = 0; code < 0x1000; ++code)
    pcm[code] = DvAudioDecoder::Expand12(uint16_t(code));
  std::vector<BYTE> frame = SyntheticDvClip::Frame(DvVideoStandardNtsc, 0);
  DvAudioEncoder::Encode(frame.data(), video, format, samples, pcm.data());
  std::vector<int16_t> decoded(pcm.size());
  DvAudioDecoder::Decode(frame.data(), video, format, samples, decoded.data());
  // No Expected() is needed here: the values are expansions already, so compressing them loses
  // nothing. Code 0x800 contributes a plain 0, which is encoded as code 0.
  EXPECT_EQ(decoded, pcm);
}

TEST(DvAudioDecoder, NoSampleCodesDecodeToSilence) {
  const DvFrameFormat video = DvFrameFormat::ForStandard(DvVideoStandardPal);
  struct Case {
    uint32_t bits;
    uint16_t noSample, below, above;
    int16_t belowValue, aboveValue;
  };
  const Case cases[] = {
      {16, 0x8000, 0x7FFF, 0x8001, 32767, -32767},
      {12, 0x800, 0x7FF, 0x801, 32704, -32641},
  };
  for (const Case& c : cases) {
    const DvAudioFormat format = FormatOf(32000, c.bits);
    // 1270 lies within the 1264 to 1296 samples a PAL frame can hold at 32 kHz.
    const uint32_t samples = 1270, channels = format.Channels();
    std::vector<uint16_t> codes(samples * channels);
    for (size_t i = 0; i < codes.size(); ++i) {
      // The pattern of three shares no factor with two or four channels, so each channel meets all
      // three codes in turn.
      codes[i] = i % 3 == 0 ? c.noSample : i % 3 == 1 ? c.below : c.above;
    }
    std::vector<BYTE> frame = SyntheticDvClip::Frame(DvVideoStandardPal, 5);
    // The codes are written directly because Encode() turns samples into codes other than the "no
    // sample" one.
    DvAudioEncoder::EncodeCodes(frame.data(), video, format, samples, codes.data(), {});
    std::vector<int16_t> decoded(codes.size());
    DvAudioDecoder::Decode(frame.data(), video, format, samples, decoded.data());
    for (size_t i = 0; i < codes.size(); ++i) {
      const int16_t expected = i % 3 == 0 ? 0 : i % 3 == 1 ? c.belowValue : c.aboveValue;
      ASSERT_EQ(decoded[i], expected) << c.bits << "-bit, value " << i;
    }
  }
}

TEST(DvAudioDecoder, ACountAboveTheFormatsMaximumIsCutToIt) {
  const DvFrameFormat video = DvFrameFormat::ForStandard(DvVideoStandardNtsc);
  const DvAudioFormat format = FormatOf(48000, 16);
  std::vector<BYTE> frame = SyntheticDvClip::Frame(DvVideoStandardNtsc, 0);
  const std::vector<int16_t> pcm = Signal(1602 * 2, 9);
  DvAudioEncoder::Encode(frame.data(), video, format, 1602, pcm.data());
  // The buffer has room for the 2000 samples asked for, so decoding too many would show up as
  // overwritten filler and not as a write out of bounds. The last value expected is at index 1601
  // * 2 + 1 = 3203, and index 3204 must keep 0x5555.
  std::vector<int16_t> decoded(2000 * 2, 0x5555);
  DvAudioDecoder::Decode(frame.data(), video, format, 2000, decoded.data());
  EXPECT_EQ(decoded[1601 * 2 + 1], DvAudioEncoder::Expected(format, pcm[1601 * 2 + 1]));
  EXPECT_EQ(decoded[1602 * 2], 0x5555);
}

}  // namespace
