#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "tools/dv/dv_frame_format.h"

// Where the packs of a DV frame sit, and the lookup of a pack by its id. A pack is 5 bytes: an
// id, then 4 data bytes. Every DIF sequence carries 12 subcode packs (2 blocks of 6 sync blocks,
// the pack at byte 3 + 8 k + 3), 45 VAUX packs (3 blocks of 15, at byte 3 + 5 k) and 9 AAUX
// packs (one after the ID of each audio block). A pack whose data bytes are all 0xFF is empty
// and never found; neither is a pack in a block whose section type is not the area's (a block
// out of place in a damaged frame).
//
// Holds only the frame pointer: cheap to make per frame, usable from any thread.
class DvPackReader {
 public:
  enum class Area { kSubcode, kVaux, kAudio };
  // Whether a found pack is acceptable, e.g. its numbers are valid BCD. Lets a search go on to
  // a good copy of the pack after a damaged one.
  using Filter = bool (*)(const BYTE* pack);

  static constexpr uint32_t kPackBytes = 5;
  static constexpr uint32_t kAudioBlocksPerSequence = 9;
  // Bytes of an audio block before its samples: the block ID and the AAUX pack.
  static constexpr uint32_t kAudioDataStart = 8;

  DvPackReader(const BYTE* frame, const DvFrameFormat& video) : frame(frame), video(video) {}

  // Offset of block `n` (0..149) of DIF sequence `sequence` in the frame.
  static uint32_t BlockOffset(uint32_t sequence, uint32_t n) {
    return (sequence * DvFrameFormat::kBlocksPerSequence + n) * DvFrameFormat::kDifBlockBytes;
  }
  // Offset of audio block `j` (0..8) of the sequence: block 6 + 16 j.
  static uint32_t AudioBlockOffset(uint32_t sequence, uint32_t j) {
    return BlockOffset(sequence, 6 + 16 * j);
  }
  // Pack slots of an area in each sequence (12, 45 or 9), and the offset of slot `slot`.
  static uint32_t SlotsPerSequence(Area area);
  static uint32_t SlotOffset(Area area, uint32_t sequence, uint32_t slot);

  static bool IsEmpty(const BYTE* pack);
  // The 4 data bytes as the little-endian DWORD they make in memory (data byte 1 lowest).
  static DWORD DataDword(const BYTE* pack);

  // The first non-empty pack with this id in the area of sequences [firstSequence,
  // endSequence) that `accept` (when given) takes, in the order of sequences, then slots;
  // nullptr when there is none.
  const BYTE* Find(Area area, BYTE id, uint32_t firstSequence, uint32_t endSequence,
                   Filter accept = nullptr) const;
  // The same over the whole frame.
  const BYTE* Find(Area area, BYTE id, Filter accept = nullptr) const {
    return Find(area, id, 0, video.Sequences(), accept);
  }

 private:
  const BYTE* frame;
  DvFrameFormat video;
};
