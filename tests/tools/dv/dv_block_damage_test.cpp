#include "tools/dv/dv_block_damage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/tools/support/synthetic_dv_clip.h"
#include "tools/dv/dv_pack_reader.h"

namespace {

// A frame as a clean tape gives it: the synthetic clip's block layout, with the macroblock status
// of every video block 0 (the synthetic payload would otherwise put arbitrary values there).
// `quantisation` goes into the low nibble of byte 3 of the video blocks.
std::vector<BYTE> CleanFrame(DvVideoStandard standard, BYTE quantisation = 0x0F) {
  const DvFrameFormat video = DvFrameFormat::ForStandard(standard);
  std::vector<BYTE> frame = SyntheticDvClip::Frame(standard, 3);
  for (uint32_t sequence = 0; sequence < video.Sequences(); ++sequence) {
    for (uint32_t n = 0; n < DvFrameFormat::kBlocksPerSequence; ++n) {
      BYTE* block = frame.data() + DvPackReader::BlockOffset(sequence, n);
      if ((block[0] >> 5) == 4) block[3] = quantisation;
    }
  }
  return frame;
}

TEST(DvBlockDamage, ACleanFrameHasNone) {
  for (const DvVideoStandard standard : {DvVideoStandardNtsc, DvVideoStandardPal}) {
    const DvFrameFormat video = DvFrameFormat::ForStandard(standard);
    // Any quantisation number: it shares the byte with the status.
    for (const BYTE quantisation : {0x00, 0x07, 0x0F}) {
      const std::vector<BYTE> frame = CleanFrame(standard, quantisation);
      EXPECT_EQ(DvBlockDamage::Count(frame.data(), video), 0u) << video.Name();
    }
  }
}

TEST(DvBlockDamage, EachRuleCountsTheBlockOnce) {
  enum class Change { kAllFF, kBodyFF, kSection, kStatus };
  struct Case {
    const char* what;
    uint32_t sequence, n;
    Change change;
    BYTE value;  // the section type or status written
    uint32_t expected;
  };
  const Case cases[] = {
      {"header of 0xFF", 0, 0, Change::kAllFF, 0, 1},
      {"subcode of 0xFF", 4, 2, Change::kAllFF, 0, 1},
      {"VAUX of 0xFF", 11, 3, Change::kAllFF, 0, 1},
      {"last audio block of 0xFF", 11, 134, Change::kAllFF, 0, 1},
      {"video block of 0xFF", 5, 7, Change::kAllFF, 0, 1},
      {"the frame's last block of 0xFF", 11, 149, Change::kAllFF, 0, 1},
      {"video ID at an audio block", 2, 22, Change::kSection, 4, 1},
      {"audio ID at a video block", 2, 21, Change::kSection, 3, 1},
      {"VAUX ID at a subcode block", 0, 2, Change::kSection, 2, 1},
      {"subcode ID at a VAUX block", 0, 5, Change::kSection, 1, 1},
      {"header ID at a video block", 9, 149, Change::kSection, 0, 1},
      {"video ID at the header", 9, 0, Change::kSection, 4, 1},
      {"status 1", 1, 8, Change::kStatus, 0x1, 1},
      {"status 2 (concealed)", 1, 8, Change::kStatus, 0x2, 1},
      {"status 7", 1, 149, Change::kStatus, 0x7, 1},
      {"status 8", 6, 100, Change::kStatus, 0x8, 1},
      {"status F (not concealed)", 11, 148, Change::kStatus, 0xF, 1},
      // Legitimately 0xFF after the ID: empty packs, no sound recorded (as ffmpeg writes it).
      {"audio block body of 0xFF", 3, 38, Change::kBodyFF, 0, 0},
      {"VAUX body of 0xFF", 3, 4, Change::kBodyFF, 0, 0},
      {"subcode body of 0xFF", 3, 1, Change::kBodyFF, 0, 0},
      // A status byte means nothing outside video blocks.
      {"status F in an audio block", 3, 6, Change::kStatus, 0xF, 0},
      {"status F in a VAUX block", 3, 3, Change::kStatus, 0xF, 0},
  };
  const DvFrameFormat video = DvFrameFormat::ForStandard(DvVideoStandardPal);
  for (const Case& c : cases) {
    std::vector<BYTE> frame = CleanFrame(DvVideoStandardPal);
    BYTE* block = frame.data() + DvPackReader::BlockOffset(c.sequence, c.n);
    switch (c.change) {
      case Change::kAllFF:
        std::memset(block, 0xFF, DvFrameFormat::kDifBlockBytes);
        break;
      case Change::kBodyFF:
        std::memset(block + 3, 0xFF, DvFrameFormat::kDifBlockBytes - 3);
        break;
      case Change::kSection:
        block[0] = BYTE(c.value << 5 | (block[0] & 0x1F));
        break;
      case Change::kStatus:
        block[3] = BYTE(c.value << 4 | (block[3] & 0x0F));
        break;
    }
    EXPECT_EQ(DvBlockDamage::Count(frame.data(), video), c.expected) << c.what;
    EXPECT_EQ(DvBlockDamage::IsDamaged(block, c.n), c.expected == 1) << c.what;
  }
}

TEST(DvBlockDamage, ADropoutCountsEveryBlockItCovers) {
  // 300 blocks of 0xFF from the middle of sequence 3 into sequence 5, as a tape dropout leaves
  // them, plus 4 video blocks with error status elsewhere.
  for (const DvVideoStandard standard : {DvVideoStandardNtsc, DvVideoStandardPal}) {
    const DvFrameFormat video = DvFrameFormat::ForStandard(standard);
    std::vector<BYTE> frame = CleanFrame(standard);
    std::memset(frame.data() + DvPackReader::BlockOffset(3, 100), 0xFF,
                300 * DvFrameFormat::kDifBlockBytes);
    for (const uint32_t n : {7u, 50u, 99u, 149u}) {
      frame[DvPackReader::BlockOffset(video.Sequences() - 1, n) + 3] |= 0xF0;
    }
    EXPECT_EQ(DvBlockDamage::Count(frame.data(), video), 304u) << video.Name();
  }
}

}  // namespace
