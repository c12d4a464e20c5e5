/*
 * Builds one frame out of several copies: it judges each block of every copy into a damage table,
 * then either takes one copy entire or picks a source for each block. The table and damaged counts
 * describe only the current frame, while framesWhole and blocksGiven add up over calls. The audio
 * format is looked up before the judging because it decides how audio blocks are tested.
 */
#include "tools/dv/dv_pass_merger.h"

#include <cstring>

#include "tools/dv/dv_audio_decoder.h"
#include "tools/dv/dv_block_damage.h"
#include "tools/dv/dv_pack_reader.h"

namespace {

constexpr uint32_t kIdBytes = 3;

bool OnlyFfAfterId(const BYTE* block) {
  for (uint32_t i = kIdBytes; i < DvFrameFormat::kDifBlockBytes; ++i) {
    if (block[i] != 0xFF) return false;
  }
  return true;
}

// Whether an audio block's samples hold the "no sample" code the deck writes where it could not
// read the tape.
bool HasErrorCode(const BYTE* block, const DvAudioFormat& audio) {
  return DvAudioDecoder::CountNoSampleCodes(block, audio.BitsPerSample() == 12).codes != 0;
}

}  // namespace

// Members initialise in the order the class declares them, so blocks must stay declared ahead of
// damage, whose size uses it.
DvPassMerger::DvPassMerger(const DvFrameFormat& video, size_t passes)
    : video(video),
      passes(passes),
      blocks(video.Sequences() * DvFrameFormat::kBlocksPerSequence),
      damage(passes * blocks),
      damagedCount(passes),
      framesWhole(passes),
      blocksGiven(passes) {}

bool DvPassMerger::IsDamaged(const BYTE* block, uint32_t n, const DvAudioFormat* audio) {
  if (DvBlockDamage::IsDamaged(block, n)) return true;
  switch (DvBlockDamage::ExpectedSection(n)) {
    case DvBlockDamage::kVideo:
      return false;
    case DvBlockDamage::kAudio:
      // The null test has to come first, as HasErrorCode dereferences the format.
      return audio != nullptr && (OnlyFfAfterId(block) || HasErrorCode(block, *audio));
    default:
      return OnlyFfAfterId(block);
  }
}

void DvPassMerger::Merge(const BYTE* const* copies, BYTE* merged, Outcome* outcome) {
  *outcome = Outcome();
  DvAudioFormat audio;
  bool hasAudio = false;
  size_t present = 0, first = passes;
  for (size_t k = 0; k < passes; ++k) {
    if (copies[k] == nullptr) continue;
    ++present;
    // The value passes stands for "none yet", as it is one past the last valid index.
    if (first == passes) first = k;
    uint32_t samples = 0;
    if (!hasAudio) hasAudio = DvAudioFormat::FromFrame(copies[k], video, &audio, &samples);
  }
  const DvAudioFormat* judged = hasAudio ? &audio : nullptr;

  // Judge every block of every copy; the first clean copy gives the frame whole.
  size_t least = first;
  for (size_t k = 0; k < passes; ++k) {
    damagedCount[k] = 0;
    if (copies[k] == nullptr) continue;
    uint8_t* flags = &damage[k * blocks];
    const BYTE* block = copies[k];
    for (uint32_t b = 0; b < blocks; ++b, block += DvFrameFormat::kDifBlockBytes) {
      flags[b] = IsDamaged(block, b % DvFrameFormat::kBlocksPerSequence, judged) ? 1 : 0;
      damagedCount[k] += flags[b];
    }
    // The strict comparison keeps the earlier pass on a tie. Passes before first are null and
    // never get here, so the count of least is already this frame's.
    if (damagedCount[k] < damagedCount[least]) least = k;
  }
  const auto countAudio = [&](size_t k) {
    uint32_t audioBlocks = 0;
    for (uint32_t b = 0; b < blocks; ++b) {
      const uint32_t n = b % DvFrameFormat::kBlocksPerSequence;
      if (damage[k * blocks + b] != 0 && DvBlockDamage::ExpectedSection(n) == DvBlockDamage::kAudio)
        ++audioBlocks;
    }
    return audioBlocks;
  };
  for (size_t k = 0; k < passes; ++k) {
    // A sole copy is taken even when damaged, so wholeFrom can be set while damagedBlocks is not
    // 0.
    if (copies[k] != nullptr && (damagedCount[k] == 0 || present == 1)) {
      std::memcpy(merged, copies[k], video.FrameBytes());
      outcome->wholeFrom = int(k);
      outcome->damagedBlocks = damagedCount[k];
      outcome->damagedAudioBlocks = countAudio(k);
      ++framesWhole[k];
      return;
    }
  }

  // Block by block.
  size_t audioSource = passes;
  for (uint32_t b = 0; b < blocks; ++b) {
    // Stays in force only for a block damaged in every copy; with 4 and 2 damaged blocks in two
    // copies, such a block comes from the second.
    size_t source = least;
    for (size_t k = 0; k < passes; ++k) {
      if (copies[k] != nullptr && damage[k * blocks + b] == 0) {
        source = k;
        break;
      }
    }
    const size_t offset = size_t(b) * DvFrameFormat::kDifBlockBytes;
    std::memcpy(merged + offset, copies[source] + offset, DvFrameFormat::kDifBlockBytes);
    ++blocksGiven[source];
    const bool isAudio = DvBlockDamage::ExpectedSection(b % DvFrameFormat::kBlocksPerSequence) ==
                         DvBlockDamage::kAudio;
    const bool left = damage[source * blocks + b] != 0;
    if (left) ++outcome->damagedBlocks;
    if (isAudio) {
      if (left) ++outcome->damagedAudioBlocks;
      // The two audio results use different references: this count compares with the first copy
      // present, audioRebuilt with the source of the first audio block. If the second pass gives
      // all the audio, each audio block counts here, yet audioRebuilt stays false.
      if (source != first) ++outcome->audioBlocksRebuilt;
      if (audioSource == passes) audioSource = source;
      if (source != audioSource) outcome->audioRebuilt = true;
    }
  }
}
