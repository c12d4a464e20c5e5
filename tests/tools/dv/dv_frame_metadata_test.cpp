/*
 * Tests how DvFrameMetadata::FromFrame turns the packs of a DV frame into a timecode, a recording
 * date and time and a recording start mark. The fixture takes a synthetic frame, clears its packs
 * and lets a test write its own into the subcode, VAUX or audio area before Read parses the bytes.
 * The cases cover the order in which the areas are tried, the refusal of packs with impossible
 * numbers in favour of a later copy, and the texts made from the values.
 */
#include "tools/dv/dv_frame_metadata.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/tools/support/dv_pack_writer.h"
#include "tests/tools/support/synthetic_dv_clip.h"

namespace {

using Area = DvPackReader::Area;

// The packs of an ffmpeg-made clip (-timecode 01:02:03:04, creation_time 2005-08-01T09:05:00).
const DvPackWriter::Pack kTimecode = DvPackWriter::Make(0x13, 0x04, 0x83, 0x82, 0xC1);
// The numbers are binary-coded decimal, lowest unit first, and the bits above the digits do not
// belong to them: day 0xC1 is 01, month 0x08 and year 0x05, so 2005-08-01. In the time pack 0x80,
// 0x85 and 0xC9 are second 00, minute 05 and hour 09.
const DvPackWriter::Pack kDate = DvPackWriter::Make(0x62, 0xFF, 0xC1, 0x08, 0x05);
const DvPackWriter::Pack kTime = DvPackWriter::Make(0x63, 0xFF, 0x80, 0x85, 0xC9);

// Holds the frame under test. A test calls Prepare first, then writes packs, then calls Read, and
// may go round again with another standard.
class DvFrameMetadataTest : public testing::Test {
 protected:
  // Starts again from a frame without packs, so what Read finds is what the test wrote after this
  // call. It also sets `video`, which WriteEverywhere and Read depend on; packs written earlier
  // are lost.
  void Prepare(DvVideoStandard standard) {
    video = DvFrameFormat::ForStandard(standard);
    bytes = SyntheticDvClip::Frame(standard, 7);
    DvPackWriter::Clear(bytes.data(), video);
  }
  // Puts the pack into the same slot of every sequence. The slot must exist in the area: there are
  // 12 a sequence in subcode, 45 in VAUX and 9 in audio.
  void WriteEverywhere(Area area, uint32_t slot, const DvPackWriter::Pack& pack) {
    DvPackWriter::WriteAll(bytes.data(), area, 0, video.Sequences(), slot, pack);
  }
  // Parses the current bytes on each call, so a test can change a pack and read again without a
  // new Prepare.
  DvFrameMetadata Read() const { return DvFrameMetadata::FromFrame(bytes.data(), video); }

  DvFrameFormat video = DvFrameFormat::ForStandard(DvVideoStandardNtsc);
  std::vector<BYTE> bytes;
};

TEST_F(DvFrameMetadataTest, ReadsWhatFfmpegWrites) {
  Prepare(DvVideoStandardNtsc);
  WriteEverywhere(Area::kSubcode, 0, kTimecode);
  WriteEverywhere(Area::kVaux, 2, kDate);
  WriteEverywhere(Area::kVaux, 3, kTime);
  const DvFrameMetadata metadata = Read();
  const DvFrameMetadata::Timecode& timecode = metadata.GetTimecode();
  ASSERT_TRUE(timecode.valid);
  EXPECT_EQ(timecode.hours, 1u);
  EXPECT_EQ(timecode.minutes, 2u);
  EXPECT_EQ(timecode.seconds, 3u);
  EXPECT_EQ(timecode.frames, 4u);
  EXPECT_FALSE(timecode.dropFrame);
  EXPECT_EQ(metadata.TimecodeText(), "01:02:03:04");
  ASSERT_TRUE(metadata.RecordingDate().valid);
  EXPECT_EQ(metadata.RecordingDate().year, 2005u);
  EXPECT_EQ(metadata.RecordingDate().month, 8u);
  EXPECT_EQ(metadata.RecordingDate().day, 1u);
  ASSERT_TRUE(metadata.RecordingTime().valid);
  EXPECT_EQ(metadata.RecordingTime().hours, 9u);
  EXPECT_EQ(metadata.RecordingTime().minutes, 5u);
  EXPECT_EQ(metadata.RecordingTime().seconds, 0u);
  EXPECT_EQ(metadata.DateText(), "2005-08-01");
  EXPECT_EQ(metadata.TimeText(), "09:05:00");
  EXPECT_EQ(metadata.RecordingText(), "2005-08-01 09:05:00");
}

// 0x45 is the drop-frame bit 0x40 plus frame 05. On PAL the bit must neither set dropFrame nor
// spill into the frame number, so the text still ends in 05 and has a colon in place of the
// semicolon.
TEST_F(DvFrameMetadataTest, ADropFrameTimecodeIsMarkedOnNtscOnly) {
  // ffmpeg's pack for "01:02:03;05" (bit 6 of the frames byte).
  const DvPackWriter::Pack dropFrame = DvPackWriter::Make(0x13, 0x45, 0x83, 0x82, 0xC1);
  Prepare(DvVideoStandardNtsc);
  WriteEverywhere(Area::kSubcode, 3, dropFrame);
  EXPECT_TRUE(Read().GetTimecode().dropFrame);
  EXPECT_EQ(Read().TimecodeText(), "01:02:03;05");
  Prepare(DvVideoStandardPal);
  WriteEverywhere(Area::kSubcode, 3, dropFrame);
  EXPECT_FALSE(Read().GetTimecode().dropFrame);
  EXPECT_EQ(Read().TimecodeText(), "01:02:03:05");
}

// Each area gets a different date, so the text shows which one was used. The audio copies carry
// their own IDs, 0x52 for the date and 0x53 for the time, where VAUX and subcode use 0x62 and
// 0x63. No time or timecode is written in the table's cases, so those must stay invalid and give
// empty text.
TEST_F(DvFrameMetadataTest, TheRecordingComesFromVauxElseSubcodeElseAudio) {
  struct Case {
    const char* what;
    bool vaux, subcode, audio;
    const char* expected;
  };
  const DvPackWriter::Pack vauxDate = DvPackWriter::Make(0x62, 0xFF, 0x31, 0x12, 0x99);
  const DvPackWriter::Pack subcodeDate = DvPackWriter::Make(0x62, 0xFF, 0x15, 0x06, 0x24);
  const DvPackWriter::Pack audioDate = DvPackWriter::Make(0x52, 0xFF, 0x02, 0x01, 0x00);
  const Case cases[] = {
      {"all three", true, true, true, "1999-12-31"},
      {"subcode and audio", false, true, true, "2024-06-15"},
      {"audio only", false, false, true, "2000-01-02"},
      {"none", false, false, false, ""},
  };
  for (const Case& c : cases) {
    Prepare(DvVideoStandardPal);
    if (c.vaux) WriteEverywhere(Area::kVaux, 40, vauxDate);
    if (c.subcode) WriteEverywhere(Area::kSubcode, 11, subcodeDate);
    if (c.audio) WriteEverywhere(Area::kAudio, 5, audioDate);
    const DvFrameMetadata metadata = Read();
    EXPECT_EQ(metadata.DateText(), c.expected) << c.what;
    EXPECT_EQ(metadata.RecordingDate().valid, *c.expected != 0) << c.what;
    EXPECT_EQ(metadata.RecordingText(), c.expected) << c.what << ": no time, the date alone";
    EXPECT_FALSE(metadata.RecordingTime().valid) << c.what;
    EXPECT_FALSE(metadata.GetTimecode().valid) << c.what;
    EXPECT_EQ(metadata.TimecodeText(), "") << c.what;
  }
  // The time falls back on its own, from the audio copy here.
  Prepare(DvVideoStandardPal);
  // Only the date is in VAUX and only the time in audio. The two are looked up separately, so one
  // recording text can draw on two areas.
  WriteEverywhere(Area::kVaux, 0, vauxDate);
  WriteEverywhere(Area::kAudio, 6, DvPackWriter::Make(0x53, 0xFF, 0x59, 0x59, 0x23));
  EXPECT_EQ(Read().RecordingText(), "1999-12-31 23:59:59");
}

// A pack is valid only if its digits are decimal and its numbers are in range. The limits are
// tried from both sides where it matters: NTSC frame 29 passes and 30 fails. In the last case 0xD9
// and 0xE3 carry extra high bits, and must still read as 59 and 23.
TEST_F(DvFrameMetadataTest, PacksWithNumbersOutOfRangeAreDamage) {
  struct Case {
    const char* what;
    DvPackWriter::Pack pack;
    bool valid;
  };
  const Case cases[] = {
      {"timecode frame 29", DvPackWriter::Make(0x13, 0x29, 0x59, 0x59, 0x23), true},
      {"timecode frame 30", DvPackWriter::Make(0x13, 0x30, 0x00, 0x00, 0x00), false},
      {"timecode frame digit A", DvPackWriter::Make(0x13, 0x0A, 0x00, 0x00, 0x00), false},
      {"timecode second 60", DvPackWriter::Make(0x13, 0x00, 0x60, 0x00, 0x00), false},
      {"timecode minute 60", DvPackWriter::Make(0x13, 0x00, 0x00, 0x60, 0x00), false},
      {"timecode hour 24", DvPackWriter::Make(0x13, 0x00, 0x00, 0x00, 0x24), false},
      {"date day 0", DvPackWriter::Make(0x62, 0xFF, 0x00, 0x01, 0x05), false},
      {"date day 32", DvPackWriter::Make(0x62, 0xFF, 0x32, 0x01, 0x05), false},
      {"date month 13", DvPackWriter::Make(0x62, 0xFF, 0x01, 0x13, 0x05), false},
      {"date month 0", DvPackWriter::Make(0x62, 0xFF, 0x01, 0x00, 0x05), false},
      {"date year digit F", DvPackWriter::Make(0x62, 0xFF, 0x01, 0x01, 0x0F), false},
      {"time hour 24", DvPackWriter::Make(0x63, 0xFF, 0x00, 0x00, 0x24), false},
      {"time minute 5A", DvPackWriter::Make(0x63, 0xFF, 0x00, 0x5A, 0x00), false},
      {"time second 23:59:59", DvPackWriter::Make(0x63, 0xFF, 0xD9, 0xD9, 0xE3), true},
  };
  for (const Case& c : cases) {
    Prepare(DvVideoStandardNtsc);
    // The ID decides both where the pack goes and which value is checked below: 0x13 is a timecode
    // in subcode, while 0x62 and 0x63 are date and time in VAUX.
    WriteEverywhere(c.pack[0] == 0x13 ? Area::kSubcode : Area::kVaux, 0, c.pack);
    const DvFrameMetadata metadata = Read();
    const bool valid = c.pack[0] == 0x13   ? metadata.GetTimecode().valid
                       : c.pack[0] == 0x62 ? metadata.RecordingDate().valid
                                           : metadata.RecordingTime().valid;
    EXPECT_EQ(valid, c.valid) << c.what;
  }
  // PAL counts 25 frames a second.
  Prepare(DvVideoStandardPal);
  WriteEverywhere(Area::kSubcode, 0, DvPackWriter::Make(0x13, 0x25, 0x00, 0x00, 0x00));
  EXPECT_FALSE(Read().GetTimecode().valid);
  // Overwrites the same slot in every sequence, so the refused frame 25 is gone and only 24, the
  // last valid PAL frame number, is left.
  WriteEverywhere(Area::kSubcode, 0, DvPackWriter::Make(0x13, 0x24, 0x00, 0x00, 0x00));
  EXPECT_EQ(Read().TimecodeText(), "00:00:00:24");

  // A damaged copy gives way to a good one further on.
  Prepare(DvVideoStandardNtsc);
  // 0x3A has the digit A, so the day is unreadable in slot 2 of every sequence. The single good
  // date sits in sequence 9, the last of an NTSC frame, so the search must go on past all the bad
  // copies.
  WriteEverywhere(Area::kVaux, 2, DvPackWriter::Make(0x62, 0xFF, 0x3A, 0x08, 0x05));
  DvPackWriter::Write(bytes.data(), Area::kVaux, 9, 30, kDate);
  EXPECT_EQ(Read().DateText(), "2005-08-01");
}

// The year pack has two digits, and the century turns between 24 and 25: 0x24 is 2024 but 0x25 is
// 1925. The bytes are decimal digits, so 0x25 means 25, not 37.
TEST_F(DvFrameMetadataTest, TwoDigitYearsBelow25AreThisCentury) {
  struct Case {
    BYTE year;
    uint32_t expected;
  };
  for (const Case c : {Case{0x00, 2000}, Case{0x24, 2024}, Case{0x25, 1925}, Case{0x99, 1999}}) {
    Prepare(DvVideoStandardNtsc);
    WriteEverywhere(Area::kVaux, 2, DvPackWriter::Make(0x62, 0xFF, 0x01, 0x01, c.year));
    EXPECT_EQ(Read().RecordingDate().year, c.expected) << std::hex << int(c.year);
  }
}

// In the second data byte of pack 0x61, bit 7 clear marks a recording start, while bits 6 and 3
// must be set for the pack to be valid. 0xC8 has all three, so it is valid and no start; 0x48
// lacks bit 7 and is a start. 0x08 lacks bit 7 too, but also bit 6, so no start may be reported
// from it.
TEST_F(DvFrameMetadataTest, TheRecordingStartPointComesFromTheVideoControlPack) {
  struct Case {
    const char* what;
    BYTE data2;  // 0 for no pack
    bool valid, start;
  };
  const Case cases[] = {
      {"as ffmpeg writes it (4:3)", 0xC8, true, false},
      {"as ffmpeg writes it (16:9)", 0xCA, true, false},
      {"REC ST 0", 0x48, true, true},
      {"REC ST 0, insert mode", 0x6F, true, true},
      {"bit 6 clear: damaged", 0x08, false, false},
      {"bit 3 clear: damaged", 0x40, false, false},
      {"no pack", 0, false, false},
  };
  for (const Case& c : cases) {
    Prepare(DvVideoStandardPal);
    if (c.data2 != 0) {
      WriteEverywhere(Area::kVaux, 1, DvPackWriter::Make(0x61, 0x3F, c.data2, 0xFC, 0xFF));
    }
    const DvFrameMetadata metadata = Read();
    EXPECT_EQ(metadata.GetVideoControl().valid, c.valid) << c.what;
    EXPECT_EQ(metadata.GetVideoControl().recordingStart, c.start) << c.what;
    EXPECT_EQ(metadata.RecordingStart(), c.start) << c.what;
  }
  // A damaged copy gives way to a good one further on; the audio control pack is not read.
  Prepare(DvVideoStandardNtsc);
  // 0x00 has bits 6 and 3 clear and so is refused in every sequence. The audio control pack
  // written next must not stand in for it; only the good VAUX copy in sequence 7 changes the
  // answer.
  WriteEverywhere(Area::kVaux, 1, DvPackWriter::Make(0x61, 0x3F, 0x00, 0xFC, 0xFF));
  WriteEverywhere(Area::kAudio, 4, DvPackWriter::Make(0x51, 0xCF, 0x08, 0xFF, 0xFF));
  EXPECT_FALSE(Read().GetVideoControl().valid);
  DvPackWriter::Write(bytes.data(), Area::kVaux, 7, 20,
                      DvPackWriter::Make(0x61, 0x3F, 0x48, 0xFC, 0xFF));
  EXPECT_TRUE(Read().RecordingStart());
}

}  // namespace
