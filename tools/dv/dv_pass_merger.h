#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "tools/dv/dv_audio_format.h"
#include "tools/dv/dv_frame_format.h"

// Merges the copies of one frame that several captures (passes) of the same tape hold into the
// best frame they make together:
//   - the first pass (in the order given) whose copy has no damaged block gives the frame whole;
//     so does the only pass that holds it;
//   - otherwise every DIF block comes from the first pass whose copy of that block is clean, and a
//     block damaged in every pass from the pass whose copy of the frame has the fewest damaged
//     blocks (the first of those).
// A block is damaged when DvBlockDamage says so (ID out of place, video STA not 0, a block of
// 0xFF), when a header, subcode or VAUX block holds nothing but 0xFF after its ID (what a reader
// leaves where it lost the data; clean frames always carry packs or reserved bits there), and,
// when the frame carries audio, when an audio block holds an error-code sample (0x8000 in 16-bit
// audio, 0x800 in 12-bit) or nothing but 0xFF after its ID. The audio format comes from the first
// copy whose source pack can be read; without one (no audio recorded), audio blocks are judged by
// their ID alone, since a frame without sound has audio blocks of 0xFF.
//
// Keeps running totals per pass. Not thread-safe: one thread merges; allocates only in the
// constructor.
class DvPassMerger {
 public:
  // What became of one frame.
  struct Outcome {
    int wholeFrom = -1;          // the pass that gave it whole; -1 when rebuilt from blocks
    uint32_t damagedBlocks = 0;  // blocks left damaged in the merged frame, audio included
    uint32_t damagedAudioBlocks = 0;
    uint32_t audioBlocksRebuilt = 0;  // audio blocks taken from a later pass than the first copy
    bool audioRebuilt = false;        // its audio came from more than one pass
  };

  DvPassMerger(const DvFrameFormat& video, size_t passes);

  size_t Passes() const { return passes; }
  // `copies[k]` is pass k's copy of the frame (FrameBytes() bytes), null when the pass lacks it;
  // at least one is not null. Writes the merged frame to `merged`.
  void Merge(const BYTE* const* copies, BYTE* merged, Outcome* outcome);

  // Per pass: frames it gave whole, and blocks it gave to frames rebuilt from blocks.
  int64_t FramesWhole(size_t pass) const { return framesWhole[pass]; }
  int64_t BlocksGiven(size_t pass) const { return blocksGiven[pass]; }

  // Whether block `n` (0..149) of a DIF sequence is damaged; `audio` null when the frame carries
  // no audio.
  static bool IsDamaged(const BYTE* block, uint32_t n, const DvAudioFormat* audio);

 private:
  const DvFrameFormat video;
  const size_t passes;
  const uint32_t blocks;               // DIF blocks in a frame
  std::vector<uint8_t> damage;         // per pass, per block: 1 damaged
  std::vector<uint32_t> damagedCount;  // per pass: damaged blocks of its copy
  std::vector<int64_t> framesWhole, blocksGiven;
};
