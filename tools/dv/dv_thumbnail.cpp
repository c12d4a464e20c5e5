/*
 * Builds a small RGB picture of a DV frame from the DC coefficients alone, without an inverse
 * transform. Make walks the video blocks of each sequence and turns a block's running number into
 * a superblock and a position inside it. Locate then names the four pixels it covers, and Value
 * and Clamp supply their colours. Nothing is kept between calls.
 */
#include "tools/dv/dv_thumbnail.h"

#include <algorithm>

#include "tools/dv/dv_block_damage.h"
#include "tools/dv/dv_pack_reader.h"

namespace {

constexpr uint32_t kSegmentRowOffset[5] = {2, 6, 8, 0, 4};
constexpr uint32_t kSegmentColumn[5] = {2, 1, 3, 0, 4};
constexpr uint32_t kBlockStart[6] = {4, 18, 32, 46, 60, 70};  // Y0..Y3, Cr, Cb
constexpr uint32_t kSuperblockBlocks = 18;                    // 144 pixels in 8-pixel blocks

// The block's mean value from its DC coefficient.
int Value(const BYTE* block) {
  // The nine bits span two bytes, and readings from 256 up are the negative half: a block of 0xFF
  // reads 511, becomes -1 and gives 128.
  int dc = (block[0] << 1) | (block[1] >> 7);
  if (dc >= 256) dc -= 512;
  return 128 + dc / 2;
}

BYTE Clamp(double value) { return BYTE(std::min(255.0, std::max(0.0, value + 0.5))); }

// Where a macroblock's four luminance blocks lie, in 8x8 blocks of the picture.
struct Place {
  uint32_t x[4], y[4];
};

Place Locate(bool pal, uint32_t row, uint32_t column, uint32_t k) {
  Place place{};
  const uint32_t top = row * 6;
  if (pal) {
    // m is the macroblock column and n the row within it, reversed in odd columns: k = 3 gives m =
    // 1, n = 2, the bottom row.
    const uint32_t m = k / 3, n = m % 2 == 0 ? k % 3 : 2 - k % 3;
    const uint32_t x = column * kSuperblockBlocks + 2 * m, y = top + 2 * n;
    return Place{{x, x + 1, x, x + 1}, {y, y, y + 1, y + 1}};
  }
  if (column == 4 && k >= 24) {
    const uint32_t x = 88, y = top + 2 * (k - 24);
    return Place{{x, x + 1, x, x + 1}, {y, y, y + 1, y + 1}};
  }
  // Odd columns begin three macroblocks into the shared half column on their left.
  const bool odd = column % 2 == 1;
  // In column 1, k = 0 becomes index 3, so m = 0, n = 3 and x = 16: the fourth row of the shared
  // column, two blocks left of the superblock's edge at 18.
  const uint32_t index = odd ? k + 3 : k;
  const uint32_t m = index / 6, n = m % 2 == 0 ? index % 6 : 5 - index % 6;
  const uint32_t x = column * kSuperblockBlocks + 4 * m - (odd ? 2 : 0);
  for (uint32_t b = 0; b < 4; ++b) {
    place.x[b] = x + b;
    place.y[b] = top + n;
  }
  return place;
}

}  // namespace

void DvThumbnail::Make(const BYTE* frame, const DvFrameFormat& video, std::vector<BYTE>* rgb) {
  const bool pal = video.Standard() == DvVideoStandardPal;
  const uint32_t rows = video.Sequences(), height = Height(video);
  rgb->assign(size_t(kWidth) * height * 3, 0);
  for (uint32_t sequence = 0; sequence < rows; ++sequence) {
    uint32_t v = 0;  // video block of the sequence, audio blocks not counted
    for (uint32_t n = 0; n < DvFrameFormat::kBlocksPerSequence; ++n) {
      if (DvBlockDamage::ExpectedSection(n) != DvBlockDamage::kVideo) continue;
      const BYTE* block = frame + DvPackReader::BlockOffset(sequence, n);
      const uint32_t k = v / 5, p = v % 5;
      ++v;
      const Place place =
          Locate(pal, (sequence + kSegmentRowOffset[p]) % rows, kSegmentColumn[p], k);
      const double cr = Value(block + kBlockStart[4]) - 128.0;
      const double cb = Value(block + kBlockStart[5]) - 128.0;
      for (uint32_t b = 0; b < 4; ++b) {
        // The buffer holds exactly kWidth x height pixels, so a place outside the picture is
        // dropped before a pointer to it is formed.
        if (place.x[b] >= kWidth || place.y[b] >= height) continue;
        // BT.601, studio range.
        const double y = 1.164 * (Value(block + kBlockStart[b]) - 16.0);
        BYTE* pixel = rgb->data() + (size_t(place.y[b]) * kWidth + place.x[b]) * 3;
        pixel[0] = Clamp(y + 1.596 * cr);
        pixel[1] = Clamp(y - 0.813 * cr - 0.391 * cb);
        pixel[2] = Clamp(y + 2.018 * cb);
      }
    }
  }
}
