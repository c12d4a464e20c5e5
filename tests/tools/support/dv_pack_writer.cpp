/*
 * Puts five-byte packs into a DV frame at the offsets DvPackReader gives. Clear goes through
 * WriteAll and WriteAll through Write, which overwrites the slot without looking at what it held.
 */
#include "tests/tools/support/dv_pack_writer.h"

#include <cstring>

void DvPackWriter::Clear(BYTE* frame, const DvFrameFormat& video) {
  for (const DvPackReader::Area area :
       {DvPackReader::Area::kSubcode, DvPackReader::Area::kVaux, DvPackReader::Area::kAudio}) {
    for (uint32_t slot = 0; slot < DvPackReader::SlotsPerSequence(area); ++slot) {
      WriteAll(frame, area, 0, video.Sequences(), slot, Empty());
    }
  }
}

// No range is checked here: area, sequence and slot must exist in the frame.
void DvPackWriter::Write(BYTE* frame, DvPackReader::Area area, uint32_t sequence, uint32_t slot,
                         const Pack& pack) {
  std::memcpy(frame + DvPackReader::SlotOffset(area, sequence, slot), pack.data(), pack.size());
}

void DvPackWriter::WriteAll(BYTE* frame, DvPackReader::Area area, uint32_t firstSequence,
                            uint32_t endSequence, uint32_t slot, const Pack& pack) {
  for (uint32_t sequence = firstSequence; sequence < endSequence; ++sequence) {
    Write(frame, area, sequence, slot, pack);
  }
}
