/*
 * Checks where the shuffle places audio samples within a frame. Byte offsets are turned back into
 * sequence, block and byte, which are then compared with the rules of the layout or with fixed
 * positions. The first test combines both video standards with both sample sizes and marks the
 * bytes taken; the second pins the order itself, which the first would not notice changing.
 */
#include "tools/dv/dv_audio_shuffle.h"

#include <gtest/gtest.h>

#include <vector>

#include "tools/dv/dv_pack_reader.h"

namespace {

struct Position {
  uint32_t sequence, block, byte;
};

// Undoes the frame's layout of 80-byte blocks, 150 to a sequence. Offset 28328 is block 354 with 8
// bytes over, so it lies in sequence 2, block 54, byte 8.
Position Locate(uint32_t offset) {
  const uint32_t blockIndex = offset / DvFrameFormat::kDifBlockBytes;
  const uint32_t n = blockIndex % DvFrameFormat::kBlocksPerSequence;
  return {blockIndex / DvFrameFormat::kBlocksPerSequence, n,
          offset % DvFrameFormat::kDifBlockBytes};
}

class DvAudioShuffleLayouts : public testing::TestWithParam<std::tuple<DvVideoStandard, uint32_t>> {
};

// Each half's samples fill the data bytes of its sequences' audio blocks exactly: every sample
// has bytes of its own, inside an audio block of its half, after the block's ID and pack.
TEST_P(DvAudioShuffleLayouts, SamplesFillTheirHalfsAudioDataWithoutOverlap) {
  const DvFrameFormat video = DvFrameFormat::ForStandard(std::get<0>(GetParam()));
  const uint32_t sampleBytes = std::get<1>(GetParam());
  const uint32_t half = video.Sequences() / 2;
  const uint32_t capacity = DvAudioShuffle::Capacity(video, sampleBytes);
  // Nine audio blocks of 72 data bytes per sequence. An NTSC half has 5 * 9 * 72 = 3240 bytes,
  // room for 1620 samples of 2 bytes or 1080 of 3. With the size equal and no overlap found below,
  // no byte can be left over.
  EXPECT_EQ(capacity * sampleBytes, half * 9 * 72);
  std::vector<int> owner(video.FrameBytes(), -1);
  for (uint32_t h = 0; h < 2; ++h) {
    for (uint32_t n = 0; n < capacity; ++n) {
      const uint32_t offset = DvAudioShuffle::SampleOffset(video, h, n, sampleBytes);
      const Position at = Locate(offset);
      ASSERT_GE(at.sequence, h * half) << "sample " << n;
      ASSERT_LT(at.sequence, (h + 1) * half) << "sample " << n;
      // For a block below 6 the subtraction wraps, but 2^32 is a multiple of 16, so the remainder
      // is still not 0 and the check fails as it should.
      ASSERT_EQ((at.block - 6) % 16, 0u) << "sample " << n << " is not in an audio block";
      ASSERT_GE(at.byte, DvPackReader::kAudioDataStart) << "sample " << n;
      ASSERT_LE(at.byte + sampleBytes, DvFrameFormat::kDifBlockBytes) << "sample " << n;
      for (uint32_t i = 0; i < sampleBytes; ++i) {
        ASSERT_EQ(owner[offset + i], -1) << "sample " << n << " overlaps " << owner[offset + i];
        owner[offset + i] = int(n);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, DvAudioShuffleLayouts,
                         testing::Combine(testing::Values(DvVideoStandardNtsc, DvVideoStandardPal),
                                          testing::Values(2u, 3u)));

TEST(DvAudioShuffle, FirstSamplesTakeTheOrderFfmpegUses) {
  const DvFrameFormat ntsc = DvFrameFormat::ForStandard(DvVideoStandardNtsc);
  const DvFrameFormat pal = DvFrameFormat::ForStandard(DvVideoStandardPal);
  struct Case {
    const DvFrameFormat& video;
    uint32_t half, sample, sampleBytes;
    Position expected;
  };
  // Audio block j is block 6 + 16 j of its sequence.
  const Case cases[] = {
      {ntsc, 0, 0, 2, {0, 6, 8}},       {ntsc, 0, 1, 2, {2, 6 + 48, 8}},
      {ntsc, 0, 2, 2, {4, 6 + 96, 8}},  {ntsc, 0, 3, 2, {1, 6, 8}},
      {ntsc, 0, 15, 2, {0, 6 + 16, 8}}, {ntsc, 0, 45, 2, {0, 6, 10}},
      {ntsc, 1, 0, 2, {5, 6, 8}},       {pal, 1, 1, 3, {8, 6 + 48, 8}},
      {pal, 0, 54, 3, {0, 6, 11}},      {pal, 0, 18, 2, {0, 6 + 16, 8}},
  };
  // Three rounds of a half's sequences move on to the next audio block: sample 15 with five
  // sequences, 18 with six. After nine blocks the position returns to the first with the byte one
  // sample further, as for NTSC sample 45 at byte 10 and PAL sample 54 at byte 11.
  for (const Case& c : cases) {
    const Position at =
        Locate(DvAudioShuffle::SampleOffset(c.video, c.half, c.sample, c.sampleBytes));
    EXPECT_EQ(at.sequence, c.expected.sequence) << c.video.Name() << " sample " << c.sample;
    EXPECT_EQ(at.block, c.expected.block) << c.video.Name() << " sample " << c.sample;
    EXPECT_EQ(at.byte, c.expected.byte) << c.video.Name() << " sample " << c.sample;
  }
}

}  // namespace
