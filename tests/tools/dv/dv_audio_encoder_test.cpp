/*
 * Checks the test encoder against the decoder's code tables and against a fixed pack layout, since
 * the decoder tests rely on its output. The first test runs over the 12-bit codes and the 16-bit
 * samples to show that compression undoes expansion and rounds toward zero. The second encodes a
 * PAL frame that already holds other packs and reads the raw slots to see which were written,
 * erased or kept.
 */
#include "tests/tools/support/dv_audio_encoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/tools/support/dv_pack_writer.h"
#include "tests/tools/support/synthetic_dv_clip.h"
#include "tools/dv/dv_audio_decoder.h"
#include "tools/dv/dv_pack_reader.h"

namespace {

using Area = DvPackReader::Area;

TEST(DvAudioEncoder, CompressionInvertsTheExpansion) {
  for (uint16_t code = 0; code < 0x1000; ++code) {
    // 0x800 expands to 0 just as code 0 does, so it can't come back from its value.
    if (code == DvAudioDecoder::kNoSample12) continue;
    ASSERT_EQ(DvAudioEncoder::Compress12(DvAudioDecoder::Expand12(code)), code)
        << std::hex << "code 0x" << code;
  }
  // Every sample gets the code of the nearest step on zero's side: no code expands between
  // the sample and its own expansion.
  for (int32_t sample = -32768; sample <= 32767; ++sample) {
    const uint16_t code = DvAudioEncoder::Compress12(int16_t(sample));
    ASSERT_NE(code, DvAudioDecoder::kNoSample12) << "sample " << sample;
    const int32_t value = DvAudioDecoder::Expand12(code);
    if (sample >= 0) {
      ASSERT_LE(value, sample);
      // 0x7FF is the top code, and adding one would give the "no sample" code. Samples from 32704
      // up to 32767 share it.
      if (code != 0x7FF) {
        ASSERT_GT(DvAudioDecoder::Expand12(uint16_t(code + 1)), sample);
      }
    } else if (code != 0x801) {
      ASSERT_GE(value, sample);
      // For negative samples the next code away from zero is one lower. Sample -1000 gets 0xD0C,
      // which expands to -999, while 0xD0B already gives -1001.
      ASSERT_LT(DvAudioDecoder::Expand12(uint16_t((code - 1) & 0xFFF)), sample);
    } else {
      ASSERT_LE(sample, value);  // the most negative code takes all below it
    }
  }
  EXPECT_EQ(DvAudioEncoder::Code16(-32768), 0x8001);
  EXPECT_EQ(DvAudioEncoder::Code16(-32767), 0x8001);
  EXPECT_EQ(DvAudioEncoder::Code16(-1), 0xFFFF);
}

TEST(DvAudioEncoder, WritesTheAudioPacksWhereFfmpegPutsThem) {
  const DvFrameFormat video = DvFrameFormat::ForStandard(DvVideoStandardPal);
  std::vector<BYTE> frame = SyntheticDvClip::Frame(DvVideoStandardPal, 0);
  DvPackWriter::Clear(frame.data(), video);
  // A stale source pack in a slot of its own, and a date pack to keep.
  DvPackWriter::WriteAll(frame.data(), Area::kAudio, 0, 12, 7,
                         DvPackWriter::Make(0x50, 0x40, 0, 0xC0, 0x80));
  DvPackWriter::WriteAll(frame.data(), Area::kAudio, 0, 12, 5,
                         DvPackWriter::Make(0x52, 0xFF, 0xC1, 0x08, 0x05));
  DvAudioFormat format;
  ASSERT_TRUE(DvAudioFormat::Create(32000, 12, true, &format));
  const std::vector<int16_t> pcm(1270 * 4, 100);
  DvAudioEncoder::Options options;
  options.layoutCode = 2;
  options.packsInSecondHalf = false;
  DvAudioEncoder::Encode(frame.data(), video, format, 1270, pcm.data(), options);
  for (uint32_t sequence = 0; sequence < 12; ++sequence) {
    // Even sequences hold the source pack in slot 3 and odd ones in slot 0, with the control pack
    // in the slot after it. Slots 5 and 7 are therefore free for the date and stale packs.
    const uint32_t source = sequence % 2 == 0 ? 3 : 0;
    const BYTE* pack = frame.data() + DvPackReader::SlotOffset(Area::kAudio, sequence, source);
    const BYTE* control =
        frame.data() + DvPackReader::SlotOffset(Area::kAudio, sequence, source + 1);
    const BYTE* stale = frame.data() + DvPackReader::SlotOffset(Area::kAudio, sequence, 7);
    const BYTE* date = frame.data() + DvPackReader::SlotOffset(Area::kAudio, sequence, 5);
    EXPECT_EQ(stale[0], 0xFF) << "sequence " << sequence;
    EXPECT_EQ(date[0], 0x52) << "sequence " << sequence;
    if (sequence >= 6) {
      EXPECT_TRUE(pack[0] == 0xFF && control[0] == 0xFF) << "sequence " << sequence;
      continue;
    }
    // Second byte: unlocked bit, then 1270 - 1264 = 6 as the count offset. Fourth: the 625 flag
    // and layout 2. Fifth: rate code 2 for 32 kHz above quantisation code 1 for 12-bit.
    const BYTE expected[5] = {0x50, 0x80 | 0x40 | 6, 0x00, 0xC0 | 0x20 | 2, 0x80 | 2 << 3 | 1};
    EXPECT_EQ(std::vector<BYTE>(pack, pack + 5), std::vector<BYTE>(expected, expected + 5))
        << "sequence " << sequence;
    EXPECT_EQ(control[0], 0x51) << "sequence " << sequence;
  }
}

}  // namespace
