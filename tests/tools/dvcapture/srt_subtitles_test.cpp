/*
 * Checks subtitle files built from the metadata of DV frames. Frames are added one by one with the
 * index of their output file; a new cue starts when the recorded second or the file changes, and
 * cue times count from the start of that file.
 */
#include "tools/dvcapture/srt_subtitles.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/tools/support/dv_damage.h"

namespace {

TEST(SrtSubtitles, PathIsBesideTheOutputFile) {
  const struct {
    const wchar_t *output, *srt;
  } cases[] = {
      {L"Z:\\tapes\\tape.avi", L"Z:\\tapes\\tape.srt"},
      {L"Z:/tapes/tape-001.dv", L"Z:/tapes/tape-001.srt"},
      {L"Z:\\tapes\\tape.avi.part", L"Z:\\tapes\\tape.srt"},
      {L"Z:\\tapes.old\\tape", L"Z:\\tapes.old\\tape.srt"},
      {L"tape-2005.08.01_09-05-00.avi", L"tape-2005.08.01_09-05-00.srt"},
  };
  for (const auto& c : cases) EXPECT_EQ(SrtSubtitles::PathFor(c.output), c.srt) << c.output;
}

TEST(SrtSubtitles, CuesChangeWithTheSecondAndEachFileStartsAtZero) {
  const DvFrameFormat pal = DvFrameFormat::ForStandard(DvVideoStandardPal);
  SrtSubtitles subtitles(pal);
  // 09:05:00 for frames 0-29, 09:05:01 after; frames 40-59 go into a second file; frames 60-61
  // carry no date, frame 62 nothing at all.
  for (int index = 0; index < 63; ++index) {
    std::vector<BYTE> frame = DvDamage::CleanFrame(DvVideoStandardPal);
    DvDamage::SetTimecode(frame.data(), pal, 0, 0, uint32_t(index / 25), uint32_t(index % 25));
    DvDamage::SetRecorded(frame.data(), pal, 2005, 8, 1, 9, 5, index < 30 ? 0 : 1);
    if (index >= 60) DvDamage::RemoveRecorded(frame.data(), pal);
    const DvFrameMetadata metadata =
        index == 62 ? DvFrameMetadata() : DvFrameMetadata::FromFrame(frame.data(), pal);
    subtitles.Add(metadata, index < 40 ? 0 : 1);
  }
  // Frame 30 starts at 30 * 40 ms = 1.2 s with timecode 1:05. The timecode is that of the cue's
  // first frame; its passing a second at frame 25 starts no cue.
  EXPECT_EQ(subtitles.Srt(0),
            "1\r\n00:00:00,000 --> 00:00:01,200\r\n2005-08-01 09:05:00\r\n00:00:00:00\r\n\r\n"
            "2\r\n00:00:01,200 --> 00:00:01,600\r\n2005-08-01 09:05:01\r\n00:00:01:05\r\n\r\n");
  EXPECT_EQ(subtitles.Srt(1),
            "1\r\n00:00:00,000 --> 00:00:00,800\r\n2005-08-01 09:05:01\r\n00:00:01:15\r\n\r\n"
            "2\r\n00:00:00,800 --> 00:00:00,880\r\n00:00:02:10\r\n\r\n");
  EXPECT_EQ(subtitles.Files(), 2u);
  EXPECT_EQ(subtitles.Srt(2), "");
}

}  // namespace
