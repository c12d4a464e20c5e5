#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "tools/dv/dv_frame_format.h"

// Which DIF blocks of a frame came off the tape damaged. A block counts as damaged when
//   - its ID's section type (top three bits of byte 0) is not the one of its position: per
//     150-block DIF sequence, block 0 header (0), 1-2 subcode (1), 3-5 VAUX (2), audio block j
//     at 6 + 16 j (3), every other block video (4). A block made of 0xFF (what a reader puts
//     where it lost the data) has section type 7 and always counts;
//   - it is a video block whose macroblock status STA (high nibble of byte 3; the low nibble is
//     the quantisation number) is not 0. In the published DV description 0 is the only code for
//     "no error": the codes a player writes say that an error was found in the macroblock and
//     either concealed (the macroblock replaced by one from another frame or place) or left as it
//     is, and the remaining codes are reserved, so a block carrying one is damaged too. A
//     concealed macroblock is damage all the same: that part of the picture is not the tape's.
// Only video blocks are judged by their bytes after the ID: header, subcode, VAUX and audio
// blocks may legitimately be all 0xFF after it (empty packs; ffmpeg writes a clip without sound
// with audio blocks so), and their packs are checked where they are read. ffmpeg-made frames
// have STA 0 in every video block and every ID in place (measured), so they count 0.
//
// Stateless; usable from any thread.
class DvBlockDamage {
 public:
  // Section types of a block ID.
  enum Section : BYTE { kHeader = 0, kSubcode = 1, kVaux = 2, kAudio = 3, kVideo = 4 };

  // The section type of block `n` (0..149) of a DIF sequence.
  static Section ExpectedSection(uint32_t n);
  // Whether block `n` of a DIF sequence, at `block` (80 bytes), is damaged.
  static bool IsDamaged(const BYTE* block, uint32_t n);
  // The damaged blocks of a whole frame (FrameBytes() bytes).
  static uint32_t Count(const BYTE* frame, const DvFrameFormat& video);
};
