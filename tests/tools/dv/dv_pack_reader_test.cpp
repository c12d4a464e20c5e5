/*
 * Tests DvPackReader, which locates 5-byte packs inside a DV frame: an ID byte and four data
 * bytes. SlotOffset turns area, sequence and slot into a byte offset, and Find walks the slots of
 * an area until an acceptable pack with the wanted ID turns up. The tests compare the pointer Find
 * returns with the address of the slot written, so they check which copy was found and not just
 * its contents.
 */
#include "tools/dv/dv_pack_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/tools/support/dv_pack_writer.h"
#include "tests/tools/support/synthetic_dv_clip.h"

namespace {

using Area = DvPackReader::Area;

// A synthetic frame with its packs cleared, so Find sees only what a test writes. Pointers from
// Slot and Find point into `bytes` and last no longer than it does.
struct Frame {
  explicit Frame(DvVideoStandard standard)
      : video(DvFrameFormat::ForStandard(standard)), bytes(SyntheticDvClip::Frame(standard, 3)) {
    DvPackWriter::Clear(bytes.data(), video);
  }
  const BYTE* Slot(Area area, uint32_t sequence, uint32_t slot) const {
    return bytes.data() + DvPackReader::SlotOffset(area, sequence, slot);
  }
  DvFrameFormat video;
  std::vector<BYTE> bytes;
};

// A subcode block holds 6 packs and a VAUX block 15, so the slot gives both block and place. VAUX
// slot 16 is pack 1 of the second block, 3 + 1 = 4, at 3 + 5 * 1; slot 44 is pack 14 of block 5,
// at 3 + 70. The last slots also confirm the counts below: 2 * 6 = 12, 3 * 15 = 45 and 9.
TEST(DvPackReader, SlotsLieWhereTheBlockLayoutPutsThem) {
  struct Case {
    Area area;
    uint32_t sequence, slot, offset;
  };
  // Subcode: blocks 1-2, sync block k at 3 + 8 k, its pack 3 bytes further. VAUX: blocks 3-5,
  // pack k at 3 + 5 k. Audio: block 6 + 16 j, pack at 3.
  const Case cases[] = {
      {Area::kSubcode, 0, 0, 80 + 6},
      {Area::kSubcode, 0, 5, 80 + 3 + 40 + 3},
      {Area::kSubcode, 1, 7, (150 + 2) * 80 + 3 + 8 + 3},
      {Area::kVaux, 0, 0, 3 * 80 + 3},
      {Area::kVaux, 1, 16, (150 + 4) * 80 + 3 + 5},
      {Area::kVaux, 9, 44, (9 * 150 + 5) * 80 + 3 + 70},
      {Area::kAudio, 0, 0, 6 * 80 + 3},
      {Area::kAudio, 2, 8, (300 + 134) * 80 + 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DvPackReader::SlotOffset(c.area, c.sequence, c.slot), c.offset)
        << "area " << int(c.area) << " sequence " << c.sequence << " slot " << c.slot;
  }
  EXPECT_EQ(DvPackReader::SlotsPerSequence(Area::kSubcode), 12u);
  EXPECT_EQ(DvPackReader::SlotsPerSequence(Area::kVaux), 45u);
  EXPECT_EQ(DvPackReader::SlotsPerSequence(Area::kAudio), 9u);
}

// The copy in sequence 1 sits in the last slot and the one in sequence 3 in the first, so a search
// by slot before sequence would return the wrong one. The range arguments include the first
// sequence and exclude the end: 2 to 12 finds sequence 3, and 4 to 12 finds nothing.
TEST(DvPackReader, FindsTheFirstCopyInSequenceThenSlotOrder) {
  for (const Area area : {Area::kSubcode, Area::kVaux, Area::kAudio}) {
    Frame frame(DvVideoStandardPal);
    const uint32_t last = DvPackReader::SlotsPerSequence(area) - 1;
    DvPackWriter::Write(frame.bytes.data(), area, 3, 0, DvPackWriter::Make(0x62, 1, 2, 3, 4));
    DvPackWriter::Write(frame.bytes.data(), area, 1, last, DvPackWriter::Make(0x62, 5, 6, 7, 8));
    DvPackWriter::Write(frame.bytes.data(), area, 11, 0, DvPackWriter::Make(0x13, 1, 1, 1, 1));
    const DvPackReader reader(frame.bytes.data(), frame.video);
    EXPECT_EQ(reader.Find(area, 0x62), frame.Slot(area, 1, last));
    EXPECT_EQ(reader.Find(area, 0x62, 2, 12), frame.Slot(area, 3, 0));
    EXPECT_EQ(reader.Find(area, 0x62, 4, 12), nullptr);
    // The last sequence of a PAL frame is searched; a range past the frame is cut to it.
    EXPECT_EQ(reader.Find(area, 0x13), frame.Slot(area, 11, 0));
    EXPECT_EQ(reader.Find(area, 0x13, 11, 99), frame.Slot(area, 11, 0));
    EXPECT_EQ(reader.Find(area, 0x63), nullptr);
  }
}

// Four copies of one ID differ in their first data byte, and each step rules out the copy that was
// found before, so the result moves from sequence 0 to 2 and then to 3.
TEST(DvPackReader, PassesOverEmptyPacksMisplacedBlocksAndRefusedCopies) {
  Frame frame(DvVideoStandardNtsc);
  BYTE* bytes = frame.bytes.data();
  DvPackWriter::Write(bytes, Area::kVaux, 0, 0, DvPackWriter::Make(0x60, 0xFF, 0xFF, 0xFF, 0xFF));
  DvPackWriter::Write(bytes, Area::kVaux, 0, 1, DvPackWriter::Make(0x60, 0x00, 0xFF, 0xFF, 0xFF));
  DvPackWriter::Write(bytes, Area::kVaux, 2, 0, DvPackWriter::Make(0x60, 0x01, 0xFF, 0xFF, 0xFF));
  DvPackWriter::Write(bytes, Area::kVaux, 3, 0, DvPackWriter::Make(0x60, 0x02, 0xFF, 0xFF, 0xFF));
  // Built before the block ID is changed below, yet it must see the change: the reader works on
  // the frame's bytes at the time of each search.
  const DvPackReader reader(bytes, frame.video);
  // An id with empty data is no pack.
  EXPECT_EQ(reader.Find(Area::kVaux, 0x60), frame.Slot(Area::kVaux, 0, 1));
  // A block whose section type is not VAUX (damage) holds no VAUX pack.
  bytes[DvPackReader::BlockOffset(0, 3)] = 0x9F;  // section type 4: video
  EXPECT_EQ(reader.Find(Area::kVaux, 0x60), frame.Slot(Area::kVaux, 2, 0));
  // A filter passes over the copies it refuses.
  const auto secondDataByteIsTwo = [](const BYTE* pack) { return pack[1] == 0x02; };
  // The filter gets a pointer to the pack's ID byte, so pack[1] is the byte right after it. Of the
  // four copies only the one in sequence 3 has 0x02 there.
  EXPECT_EQ(reader.Find(Area::kVaux, 0x60, secondDataByteIsTwo), frame.Slot(Area::kVaux, 3, 0));
  const auto none = [](const BYTE*) { return false; };
  EXPECT_EQ(reader.Find(Area::kVaux, 0x60, none), nullptr);
}

TEST(DvPackReader, DataDwordHasTheFirstDataByteLowest) {
  // The ID 0x50 is left out of the DWORD. It does not matter to IsEmpty either, which asks only
  // whether all four data bytes are 0xFF; a single 0xFE makes a pack that is not empty.
  const BYTE pack[] = {0x50, 0xD4, 0x00, 0xC0, 0x80};
  EXPECT_EQ(DvPackReader::DataDword(pack), 0x80C000D4u);
  EXPECT_TRUE(DvPackReader::IsEmpty(DvPackWriter::Empty().data()));
  EXPECT_TRUE(DvPackReader::IsEmpty(DvPackWriter::Make(0x50, 0xFF, 0xFF, 0xFF, 0xFF).data()));
  EXPECT_FALSE(DvPackReader::IsEmpty(DvPackWriter::Make(0xFF, 0xFF, 0xFF, 0xFF, 0xFE).data()));
}

}  // namespace
