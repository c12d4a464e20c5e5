#pragma once

#include <array>
#include <cstdint>

#include "platform/platform.h"
#include "tools/dv/dv_frame_format.h"
#include "tools/dv/dv_pack_reader.h"

// Writes packs into a DV frame for the tests, at the slots DvPackReader reads.
class DvPackWriter {
 public:
  using Pack = std::array<BYTE, DvPackReader::kPackBytes>;

  static Pack Make(BYTE id, BYTE data1, BYTE data2, BYTE data3, BYTE data4) {
    return Pack{id, data1, data2, data3, data4};
  }
  static Pack Empty() { return Make(0xFF, 0xFF, 0xFF, 0xFF, 0xFF); }

  // Empties every pack slot of every area (synthetic frames hold arbitrary bytes there).
  static void Clear(BYTE* frame, const DvFrameFormat& video);
  // Writes `pack` into slot `slot` of the area in sequence `sequence`.
  static void Write(BYTE* frame, DvPackReader::Area area, uint32_t sequence, uint32_t slot,
                    const Pack& pack);
  // Writes `pack` into the same slot of every sequence in [firstSequence, endSequence).
  static void WriteAll(BYTE* frame, DvPackReader::Area area, uint32_t firstSequence,
                       uint32_t endSequence, uint32_t slot, const Pack& pack);
};
