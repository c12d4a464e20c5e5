/*
 * Tests DvInfoBlock::FromFrame, which gathers the audio and video source and control packs of a DV
 * frame into a DVINFO structure. Audio packs are taken separately from the first and the second
 * half of the sequences, and video packs from VAUX. The tests clear a synthetic frame, write known
 * packs into it and compare the resulting DWORDs, once with all packs there and once with nearly
 * all absent.
 */
#include "tools/dv/dv_info_block.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/tools/support/dv_pack_writer.h"
#include "tests/tools/support/synthetic_dv_clip.h"

namespace {

using Area = DvPackReader::Area;

// Eight DWORDs of 4 bytes each: four for audio, two for video and two reserved.
static_assert(sizeof(DVINFO) == 32, "DVINFO is the 32 bytes of a type-1 stream's format");

// Each audio pack has its own data bytes, 1 to 16 in all, so a swap of halves, of source and
// control, or of byte order shows up. The first data byte is the lowest: 1, 2, 3, 4 gives
// 0x04030201. The halves also use different slots, so the packs must be found by ID and not at a
// fixed slot.
TEST(DvInfoBlock, HoldsTheAudioPacksOfBothHalvesAndTheVideoPacks) {
  for (const DvVideoStandard standard : {DvVideoStandardNtsc, DvVideoStandardPal}) {
    const DvFrameFormat video = DvFrameFormat::ForStandard(standard);
    // The first half is sequences 0 to 4 on NTSC and 0 to 5 on PAL.
    const uint32_t half = video.Sequences() / 2;
    std::vector<BYTE> frame = SyntheticDvClip::Frame(standard, 4);
    DvPackWriter::Clear(frame.data(), video);
    BYTE* bytes = frame.data();
    DvPackWriter::WriteAll(bytes, Area::kAudio, 0, half, 3, DvPackWriter::Make(0x50, 1, 2, 3, 4));
    DvPackWriter::WriteAll(bytes, Area::kAudio, 0, half, 4, DvPackWriter::Make(0x51, 5, 6, 7, 8));
    DvPackWriter::WriteAll(bytes, Area::kAudio, half, 2 * half, 0,
                           DvPackWriter::Make(0x50, 9, 10, 11, 12));
    DvPackWriter::WriteAll(bytes, Area::kAudio, half, 2 * half, 1,
                           DvPackWriter::Make(0x51, 13, 14, 15, 16));
    DvPackWriter::WriteAll(bytes, Area::kVaux, 0, 2 * half, 0,
                           DvPackWriter::Make(0x60, 0xFF, 0xFF, 0xC0, 0xFF));
    DvPackWriter::WriteAll(bytes, Area::kVaux, 0, 2 * half, 1,
                           DvPackWriter::Make(0x61, 0x3F, 0xC8, 0xFC, 0xFF));
    const DVINFO info = DvInfoBlock::FromFrame(bytes, video);
    EXPECT_EQ(info.dwDVAAuxSrc, 0x04030201u) << video.Name();
    EXPECT_EQ(info.dwDVAAuxCtl, 0x08070605u) << video.Name();
    EXPECT_EQ(info.dwDVAAuxSrc1, 0x0C0B0A09u) << video.Name();
    EXPECT_EQ(info.dwDVAAuxCtl1, 0x100F0E0Du) << video.Name();
    EXPECT_EQ(info.dwDVVAuxSrc, 0xFFC0FFFFu) << video.Name();
    EXPECT_EQ(info.dwDVVAuxCtl, 0xFFFCC83Fu) << video.Name();
    EXPECT_EQ(info.dwDVReserved[0], 0u);
    EXPECT_EQ(info.dwDVReserved[1], 0u);
    // The bytes in memory are the packs' data bytes in their order.
    const BYTE* raw = reinterpret_cast<const BYTE*>(&info);
    EXPECT_EQ(std::vector<BYTE>(raw, raw + 4), std::vector<BYTE>({1, 2, 3, 4}));
  }
}

// An absent pack gives kAbsentPack, while the reserved fields stay 0 in either case. Only
// sequences 0 to 4 get a source pack here, so dwDVAAuxSrc alone has a value.
TEST(DvInfoBlock, PacksTheFrameLacksAreAllOnes) {
  const DvFrameFormat video = DvFrameFormat::ForStandard(DvVideoStandardNtsc);
  std::vector<BYTE> frame = SyntheticDvClip::Frame(DvVideoStandardNtsc, 4);
  DvPackWriter::Clear(frame.data(), video);
  // A second half without packs: the first half's are not taken for it.
  DvPackWriter::WriteAll(frame.data(), Area::kAudio, 0, 5, 3,
                         DvPackWriter::Make(0x50, 0xD4, 0x00, 0xC0, 0x80));
  const DVINFO info = DvInfoBlock::FromFrame(frame.data(), video);
  EXPECT_EQ(info.dwDVAAuxSrc, 0x80C000D4u);
  EXPECT_EQ(info.dwDVAAuxCtl, DvInfoBlock::kAbsentPack);
  EXPECT_EQ(info.dwDVAAuxSrc1, DvInfoBlock::kAbsentPack);
  EXPECT_EQ(info.dwDVAAuxCtl1, DvInfoBlock::kAbsentPack);
  EXPECT_EQ(info.dwDVVAuxSrc, DvInfoBlock::kAbsentPack);
  EXPECT_EQ(info.dwDVVAuxCtl, DvInfoBlock::kAbsentPack);
  EXPECT_EQ(info.dwDVReserved[0], 0u);
  EXPECT_EQ(info.dwDVReserved[1], 0u);
}

}  // namespace
