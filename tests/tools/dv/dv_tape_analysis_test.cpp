/*
 * Builds short tapes of clean DV frames, alters chosen ones, runs them through DvTapeAnalysis and
 * checks the entries, ranges and totals that come out. Each test goes through the Tape function:
 * it makes a frame, labels it, lets the test's callback change it and adds it in index order, so
 * that the analysis can judge it against the frames before it. The tests cover steps in timecode
 * and recording time, counts of damage, and source packs that are absent before the first one was
 * seen.
 */
#include "tools/dv/dv_tape_analysis.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/tools/support/dv_damage.h"

namespace {

// A tape of clean frames with a timecode counting on from 00:00:00:00, each changed by `shape`
// before it is added.
DvTapeAnalysis Tape(DvVideoStandard standard, int frames,
                    const std::function<void(int, BYTE*, const DvFrameFormat&)>& shape) {
  const DvFrameFormat video = DvFrameFormat::ForStandard(standard);
  DvTapeAnalysis tape(video);
  for (int index = 0; index < frames; ++index) {
    std::vector<BYTE> frame = DvDamage::CleanFrame(standard);
    // The label is set before `shape` runs, so a callback can replace it. The index goes into the
    // frames field without a carry, which holds while a tape is shorter than a second; the longest
    // here has 8 frames.
    DvDamage::SetTimecode(frame.data(), video, 0, 0, 0, uint32_t(index));
    shape(index, frame.data(), video);
    tape.Add(frame.data(), index);
  }
  return tape;
}

// The flags of each entry, by frame.
std::vector<std::pair<int64_t, uint32_t>> Flags(const DvTapeAnalysis& tape) {
  std::vector<std::pair<int64_t, uint32_t>> flags;
  for (const DvTapeAnalysis::Entry& entry : tape.Entries())
    flags.emplace_back(entry.frame, entry.flags);
  return flags;
}

using Flagged = std::vector<std::pair<int64_t, uint32_t>>;

TEST(DvTapeAnalysis, JudgesContinuityFrameToFrame) {
  using T = DvTapeAnalysis;
  struct Case {
    const char* what;
    DvVideoStandard standard;
    std::function<void(int, BYTE*, const DvFrameFormat&)> shape;
    Flagged expected;
    size_t ranges;
  };
  const auto timecode = [](int label, BYTE* f, const DvFrameFormat& v, int perSecond) {
    // Splits a running count into a label, with no numbers dropped: 100 at 30 per second is 3 s
    // and 10 frames, 00:00:03:10.
    const int seconds = label / perSecond;
    DvDamage::SetTimecode(f, v, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60,
                          label % perSecond);
  };
  const Case cases[] = {
      {"counting on",
       DvVideoStandardNtsc,
       [&](int i, BYTE* f, const DvFrameFormat& v) { timecode(100 + i, f, v, 30); },
       {},
       1},
      {"a label repeated continues the range",
       DvVideoStandardPal,
       [&](int i, BYTE* f, const DvFrameFormat& v) { timecode(i == 3 ? 2 : i, f, v, 25); },
       {{3, T::kTimecodeRepeated}, {4, T::kTimecodeJump}},
       2},
      {"a jump ahead",
       DvVideoStandardNtsc,
       [&](int i, BYTE* f, const DvFrameFormat& v) { timecode(i < 3 ? i : i + 50, f, v, 30); },
       {{3, T::kTimecodeJump}},
       2},
      {"midnight wraps",
       DvVideoStandardPal,
       [&](int i, BYTE* f, const DvFrameFormat& v) {
         // The labels run 23:59:59:23, 23:59:59:24, 00:00:00:00, so the step from the day's last
         // label to zero must pass as counting on.
         timecode((86400 * 25 - 2 + i) % (86400 * 25), f, v, 25);
       },
       {},
       1},
      {"recording time one second on, then two",
       DvVideoStandardNtsc,
       [](int i, BYTE* f, const DvFrameFormat& v) {
         DvDamage::SetRecorded(f, v, 2005, 8, 1, 9, 5, i < 2 ? 0 : (i < 4 ? 1 : 3));
       },
       {{4, T::kRecordedJump}},
       2},
      {"a new date alone is continuous",
       DvVideoStandardPal,
       [](int i, BYTE* f, const DvFrameFormat& v) {
         DvDamage::SetRecorded(f, v, 2005, 8, i < 3 ? 1 : 2, 9, 5, 0);
       },
       {},
       1},
      {"recording time back one second",
       DvVideoStandardPal,
       [](int i, BYTE* f, const DvFrameFormat& v) {
         DvDamage::SetRecorded(f, v, 2005, 8, 1, 9, 5, i < 3 ? 10 : 9);
       },
       {{3, T::kRecordedJump}},
       2},
      {"time past midnight",
       DvVideoStandardNtsc,
       [](int i, BYTE* f, const DvFrameFormat& v) {
         if (i < 3)
           DvDamage::SetRecorded(f, v, 2005, 8, 1, 23, 59, 59);
         else
           DvDamage::SetRecorded(f, v, 2005, 8, 2, 0, 0, 0);
       },
       {},
       1},
      {"start and end flags",
       DvVideoStandardNtsc,
       [](int i, BYTE* f, const DvFrameFormat& v) {
         // These flags make entries at frames 1 and 4 but do not split the range, as a jump would.
         DvDamage::SetAudioControl(f, v, i == 1, i == 4);
       },
       {{1, T::kRecordingStart}, {4, T::kRecordingEnd}},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DvTapeAnalysis tape = Tape(c.standard, 6, c.shape);
    Flagged expected = c.expected;
    EXPECT_EQ(Flags(tape), expected);
    EXPECT_EQ(tape.Ranges().size(), c.ranges);
    EXPECT_EQ(tape.GetTotals().frames, 6);
    // Jumps, repeated labels and recording flags make entries but are not damage, so no frame
    // counts as an error.
    EXPECT_EQ(tape.GetTotals().errorFrames, 0);
    EXPECT_EQ(tape.Ranges().back().lastFrame, 5);
  }
}

TEST(DvTapeAnalysis, TotalsAndEntriesOfDamage) {
  const DvTapeAnalysis tape =
      Tape(DvVideoStandardNtsc, 8, [](int i, BYTE* f, const DvFrameFormat& v) {
        // Status 2 in every block gives 10 sequences of 135 video blocks, 1350 in the totals.
        if (i == 1) DvDamage::SetSta(f, v, 2, DvDamage::kAll, DvDamage::kAll);
        if (i == 2) DvDamage::SetSta(f, v, 0xA, 3, 30);
        if (i == 3) DvDamage::SetAudioError(f, v, 0, DvDamage::kAll, DvDamage::kAll);
        if (i == 4) {
          // Frame 4 has errors in both audio halves: 45 blocks in the first and 4 in sequence 7 of
          // the second. With frame 3 the first half comes to 2 * 45 = 90.
          DvDamage::SetAudioError(f, v, 0, DvDamage::kAll, DvDamage::kAll);
          DvDamage::SetAudioError(f, v, 1, 7, 4);
        }
        // Sequences 5 to 9 lose their source pack, and all 9 audio blocks of each count as errors,
        // 45 in the second half. Sequence 7 therefore totals 4 + 9.
        if (i == 6) DvDamage::RemoveSourcePack(f, v, 5, 10);
      });
  const DvTapeAnalysis::Totals& totals = tape.GetTotals();
  EXPECT_EQ(totals.frames, 8);
  EXPECT_EQ(totals.videoConcealmentFrames, 2);
  EXPECT_EQ(totals.videoConcealmentBlocks[2], 1350);
  EXPECT_EQ(totals.videoConcealmentBlocks[10], 30);
  EXPECT_EQ(totals.audioErrorFrames[0], 2);
  EXPECT_EQ(totals.audioErrorBlocks[0], 90);
  EXPECT_EQ(totals.audioErrorFrames[1], 2);
  EXPECT_EQ(totals.audioErrorBlocks[1], 4 + 45);
  EXPECT_EQ(totals.audioErrorBlocksBySequence[7], 4 + 9);
  EXPECT_EQ(totals.errorFrames, 5);
  // Frame 4 has errors in both halves but counts once, so 5 of 8 frames are in error.
  EXPECT_DOUBLE_EQ(totals.ErrorFramesPercent(), 62.5);
  std::vector<int64_t> frames;
  for (const DvTapeAnalysis::Entry& entry : tape.Entries()) frames.push_back(entry.frame);
  EXPECT_EQ(frames, (std::vector<int64_t>{1, 2, 3, 4, 6}));
  const DvTapeAnalysis::Entry& whole = tape.Entries()[0];
  EXPECT_EQ(whole.flags, uint32_t(DvTapeAnalysis::kFullyConcealed));
  EXPECT_EQ(whole.concealedBySequence[9], 135);
  EXPECT_EQ(tape.Entries()[4].flags, uint32_t(DvTapeAnalysis::kSourcePackMissing));
  EXPECT_EQ(tape.Entries()[4].audioErrors[1], 45);
  EXPECT_EQ(tape.Entries()[2].metadata.TimecodeText(), "00:00:00:03");
}

TEST(DvTapeAnalysis, NoSourcePackBeforeTheFirstCountsNothing) {
  // A tape that starts without sound is not damaged there; once sound was seen, it is.
  const DvTapeAnalysis tape =
      Tape(DvVideoStandardPal, 5, [](int i, BYTE* f, const DvFrameFormat& v) {
        if (i != 2) DvDamage::RemoveSourcePack(f, v, 0, 12);
      });
  // Frame 2 is the first with a source pack, so only frames 3 and 4 count, with 6 sequences of 9
  // blocks, 54, per half.
  EXPECT_EQ(tape.GetTotals().audioErrorFrames[0], 2);
  EXPECT_EQ(tape.GetTotals().audioErrorBlocks[1], 2 * 54);
  ASSERT_EQ(tape.Entries().size(), 2u);
  EXPECT_EQ(tape.Entries()[0].frame, 3);
}

}  // namespace
