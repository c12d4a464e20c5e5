/*
 * Maps an area, sequence and slot to a byte offset in the frame, and scans those slots for a pack
 * by id. Locate holds the layout of all three areas, and both SlotOffset and Find go through it,
 * so they agree on where a slot lies. Slots are not range-checked: callers keep them below
 * SlotsPerSequence.
 */
#include "tools/dv/dv_pack_reader.h"

#include <algorithm>

namespace {

constexpr uint32_t kSubcodeBlocks = 2;
constexpr uint32_t kSyncBlocksPerSubcodeBlock = 6;
constexpr uint32_t kVauxBlocks = 3;
constexpr uint32_t kPacksPerVauxBlock = 15;

// Section type (top three bits of a block's first byte) of each area's blocks.
BYTE SectionOf(DvPackReader::Area area) {
  switch (area) {
    case DvPackReader::Area::kSubcode:
      return 1;
    case DvPackReader::Area::kVaux:
      return 2;
    case DvPackReader::Area::kAudio:
      break;
  }
  return 3;
}

// Offset of the block that holds slot `slot`, and of the slot inside it.
void Locate(DvPackReader::Area area, uint32_t sequence, uint32_t slot, uint32_t* block,
            uint32_t* inBlock) {
  // Subcode slot 7 is in block 1 + 7 / 6 = 2 at byte 3 + 8 * 1 + 3 = 14; VAUX slot 20 is in block
  // 3 + 20 / 15 = 4 at byte 3 + 5 * 5 = 28.
  switch (area) {
    case DvPackReader::Area::kSubcode:
      *block = DvPackReader::BlockOffset(sequence, 1 + slot / kSyncBlocksPerSubcodeBlock);
      *inBlock = 3 + 8 * (slot % kSyncBlocksPerSubcodeBlock) + 3;
      return;
    case DvPackReader::Area::kVaux:
      *block = DvPackReader::BlockOffset(sequence, 3 + slot / kPacksPerVauxBlock);
      *inBlock = 3 + DvPackReader::kPackBytes * (slot % kPacksPerVauxBlock);
      return;
    case DvPackReader::Area::kAudio:
      break;
  }
  *block = DvPackReader::AudioBlockOffset(sequence, slot);
  *inBlock = 3;
}

}  // namespace

uint32_t DvPackReader::SlotsPerSequence(Area area) {
  switch (area) {
    case Area::kSubcode:
      return kSubcodeBlocks * kSyncBlocksPerSubcodeBlock;
    case Area::kVaux:
      return kVauxBlocks * kPacksPerVauxBlock;
    case Area::kAudio:
      break;
  }
  return kAudioBlocksPerSequence;
}

uint32_t DvPackReader::SlotOffset(Area area, uint32_t sequence, uint32_t slot) {
  uint32_t block = 0, inBlock = 0;
  Locate(area, sequence, slot, &block, &inBlock);
  return block + inBlock;
}

bool DvPackReader::IsEmpty(const BYTE* pack) {
  return pack[1] == 0xFF && pack[2] == 0xFF && pack[3] == 0xFF && pack[4] == 0xFF;
}

DWORD DvPackReader::DataDword(const BYTE* pack) {
  // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not
  // fit a signed int.
  return DWORD(pack[1]) | DWORD(pack[2]) << 8 | DWORD(pack[3]) << 16 | DWORD(pack[4]) << 24;
}

const BYTE* DvPackReader::Find(Area area, BYTE id, uint32_t firstSequence, uint32_t endSequence,
                               Filter accept) const {
  // An end past the frame is cut to its sequence count; a first sequence at or past the end finds
  // nothing.
  const uint32_t end = std::min(endSequence, video.Sequences());
  const uint32_t slots = SlotsPerSequence(area);
  const BYTE section = SectionOf(area);
  for (uint32_t sequence = firstSequence; sequence < end; ++sequence) {
    for (uint32_t slot = 0; slot < slots; ++slot) {
      uint32_t block = 0, inBlock = 0;
      Locate(area, sequence, slot, &block, &inBlock);
      if ((frame[block] >> 5) != section) continue;
      const BYTE* pack = frame + block + inBlock;
      // The filter runs last, so it sees only non-empty packs that carry the wanted id.
      if (pack[0] == id && !IsEmpty(pack) && (accept == nullptr || accept(pack))) return pack;
    }
  }
  return nullptr;
}
