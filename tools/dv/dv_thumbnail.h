#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "tools/dv/dv_frame_format.h"

// A DC-only picture of a DV frame: each 8x8 luminance DCT block's DC coefficient is one pixel of
// a picture at 1/8 scale (90x60 for 525/60, 90x72 for 625/50), coloured by the DC coefficients
// of its macroblock's two colour-difference blocks.
//
// Where a block's bytes sit (the 25 Mb/s layout):
//   - The 135 video blocks of a DIF sequence, counted in order without the audio blocks, form 27
//     video segments of 5: video block 5 k + p holds compressed macroblock p of segment k.
//   - A compressed macroblock: byte 3 STA and QNO, then 76 bytes of six DCT blocks, Y0 Y1 Y2 Y3
//     of 14 bytes and Cr Cb of 10 bytes. Each block starts with its DC coefficient (9 bits,
//     signed, high bit first), then the DCT mode bit and 2 class bits. The DC is twice the
//     block's mean value less 128: value = 128 + DC / 2.
//   - The shuffle: macroblock p of segment k in DIF sequence i is macroblock k of the superblock
//     in row (i + {2, 6, 8, 0, 4}[p]) mod N (N = 10 or 12 superblock rows of 48 lines) and
//     column {2, 1, 3, 0, 4}[p] (5 columns of 144 pixels).
//   - 625/50, 4:2:0: a superblock holds 9 x 3 macroblocks of 16x16 (Y0 Y1 over Y2 Y3, one Cr and
//     one Cb block for all four), taken column by column, down the even columns and up the odd.
//   - 525/60, 4:1:1: a macroblock is 32x8 (Y0..Y3 side by side, one Cr and Cb block for all
//     four). A superblock holds 4.5 columns of 6, taken as in 625/50: down the even columns and
//     up the odd; superblocks of columns 0, 2 and 4 start at their left edge and end with the
//     top half of a column, those of columns 1 and 3 start with the bottom half of that shared
//     column (16 pixels to the left of their own edge). The last column's last three macroblocks
//     are 16x16 (Y0 Y1 over Y2 Y3) at the right edge of the picture, one above the other.
// Pure; usable from any thread. Damaged blocks give what their bytes say (a block of 0xFF is
// grey), so a damaged frame still makes a picture.
class DvThumbnail {
 public:
  static constexpr uint32_t kWidth = 90;
  static uint32_t Height(const DvFrameFormat& video) { return uint32_t(video.Height()) / 8; }

  // Writes kWidth x Height() pixels of RGB (3 bytes each, row after row) to `rgb`.
  static void Make(const BYTE* frame, const DvFrameFormat& video, std::vector<BYTE>* rgb);
};
