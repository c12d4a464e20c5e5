/*
 * Judges each DIF block by its position in the sequence and counts those that fail.
 */
#include "tools/dv/dv_block_damage.h"

namespace {
constexpr uint32_t kFirstAudioBlock = 6;
constexpr uint32_t kAudioBlockSpacing = 16;
}  // namespace

DvBlockDamage::Section DvBlockDamage::ExpectedSection(uint32_t n) {
  if (n == 0) return kHeader;
  if (n < 3) return kSubcode;
  if (n < kFirstAudioBlock) return kVaux;
  // Audio blocks fall at 6, 22, 38 and so on to 134. The returns above keep n - 6 from wrapping
  // below zero.
  return (n - kFirstAudioBlock) % kAudioBlockSpacing == 0 ? kAudio : kVideo;
}

bool DvBlockDamage::IsDamaged(const BYTE* block, uint32_t n) {
  const Section expected = ExpectedSection(n);
  // Tested first, so that a block with the wrong section type counts once, whatever its byte 3
  // holds.
  if ((block[0] >> 5) != expected) return true;
  return expected == kVideo && (block[3] >> 4) != 0;
}

uint32_t DvBlockDamage::Count(const BYTE* frame, const DvFrameFormat& video) {
  uint32_t damaged = 0;
  const BYTE* block = frame;
  for (uint32_t sequence = 0; sequence < video.Sequences(); ++sequence) {
    for (uint32_t n = 0; n < DvFrameFormat::kBlocksPerSequence; ++n) {
      if (IsDamaged(block, n)) ++damaged;
      block += DvFrameFormat::kDifBlockBytes;
    }
  }
  return damaged;
}
