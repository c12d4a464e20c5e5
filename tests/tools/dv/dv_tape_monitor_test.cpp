/*
 * Writes synthetic DV tapes and checks which events and recording breaks DvTapeMonitor reports for
 * them. Tape works as a small script: its setters change the clocks, sound or start flag for the
 * frames that follow, while Frames, Bare, Inserted and Cut decide whether a frame is written and
 * whether the clocks move. Watch feeds the written frames to one monitor in order and turns the
 * events into text lines, which the main test compares with a table of cases. The other two tests
 * drive the monitor directly, for drop-frame counting and for the texts an event carries.
 */
#include "tools/dv/dv_tape_monitor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/tools/support/dv_audio_encoder.h"
#include "tests/tools/support/dv_pack_writer.h"
#include "tests/tools/support/synthetic_dv_clip.h"

namespace {

using Area = DvPackReader::Area;
using Kind = DvTapeEvent::Kind;

// Packs hold two decimal digits in a byte, tens in the high nibble: 59 becomes 0x59. The value
// must stay below 100, so a year is first cut to its last two digits.
BYTE Bcd(uint32_t value) { return BYTE((value / 10) << 4 | value % 10); }

// A synthetic frame with no packs and macroblock status 0 in every video block, as a clean tape
// gives it.
std::vector<BYTE> CleanFrame(DvVideoStandard standard, int index) {
  const DvFrameFormat video = DvFrameFormat::ForStandard(standard);
  std::vector<BYTE> frame = SyntheticDvClip::Frame(standard, index);
  DvPackWriter::Clear(frame.data(), video);
  for (uint32_t sequence = 0; sequence < video.Sequences(); ++sequence) {
    for (uint32_t n = 0; n < DvFrameFormat::kBlocksPerSequence; ++n) {
      BYTE* block = frame.data() + DvPackReader::BlockOffset(sequence, n);
      // The top three bits of a block's first byte give its section, and 4 is video. Byte 3
      // follows the three ID bytes; its high nibble is the status, so the mask clears that and
      // keeps the low four bits.
      if ((block[0] >> 5) == 4) block[3] &= 0x0F;
    }
  }
  return frame;
}

bool IsLeap(uint32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// A tape as a camcorder writes it: clocks that run on frame by frame (timecode with carries and
// drop-frame labels left out, a recording date and time with a calendar's carries), whose frames
// the test takes, cuts out or replaces with frames that carry nothing. Every frame it writes is
// clean (macroblock status 0) and carries a video source control pack, as ffmpeg's do.
class Tape {
 public:
  explicit Tape(DvVideoStandard standard)
      : standard(standard), video(DvFrameFormat::ForStandard(standard)) {}

  // Sets the label of the next frame written, because Frames writes before it advances. Calling it
  // again in mid-tape makes a timecode jump without touching the recording clock.
  Tape& Timecode(uint32_t hours, uint32_t minutes, uint32_t seconds, uint32_t frames,
                 bool drop = false) {
    tc = {true, hours, minutes, seconds, frames, drop};
    return *this;
  }
  // The recording clock restarts at the beginning of that second.
  Tape& Recorded(uint32_t year, uint32_t month, uint32_t day, uint32_t hours, uint32_t minutes,
                 uint32_t seconds) {
    rec = {true, year, month, day, hours, minutes, seconds};
    // Both counters restart together: Advance compares the seconds due with those already shown,
    // and resetting only one would make it skip or hold back seconds.
    recFrames = 0;
    recShown = 0;
    return *this;
  }
  // A rate of 0 stops the sound: Emit then encodes no audio until another rate is set.
  Tape& Audio(uint32_t samplesPerSecond) {
    audioRate = samplesPerSecond;
    return *this;
  }
  // The next `frames` frames carry the recording start flag.
  Tape& Start(int frames = 1) {
    startFrames = frames;
    return *this;
  }
  // `count` frames of the tape, as recorded.
  Tape& Frames(int count) {
    for (int i = 0; i < count; ++i) {
      // Write first, then advance: the clocks stand at the value of the next frame, so a setter
      // followed by Frames(1) shows just what was set.
      Emit(true);
      Advance();
    }
    return *this;
  }
  // `count` frames of the tape that carry no packs and no sound.
  Tape& Bare(int count) {
    for (int i = 0; i < count; ++i) {
      Emit(false);
      Advance();
    }
    return *this;
  }
  // `count` frames without packs that are not on the tape's clocks (inserted by the capture).
  Tape& Inserted(int count) {
    // Without Advance, the next recorded frame has a label that lies `count` behind the number of
    // frames captured.
    for (int i = 0; i < count; ++i) Emit(false);
    return *this;
  }
  // `count` frames of the tape missing from the capture.
  Tape& Cut(int count) {
    for (int i = 0; i < count; ++i) Advance();
    return *this;
  }
  // The last frame with its first `count` blocks from block 20 on overwritten with 0xFF.
  Tape& Damage(uint32_t count) {
    // Works on a frame already written, so it moves no clock and needs at least one frame before
    // it. The blocks lose their ID bytes as well as their content.
    std::memset(frames.back().data() + 20 * DvFrameFormat::kDifBlockBytes, 0xFF,
                count * DvFrameFormat::kDifBlockBytes);
    return *this;
  }

  const DvFrameFormat& Video() const { return video; }
  const std::vector<std::vector<BYTE>>& Captured() const { return frames; }

 private:
  struct Clock {
    bool on;
    uint32_t hours, minutes, seconds, frames;
    bool drop;
  };
  struct Calendar {
    bool on;
    uint32_t year, month, day, hours, minutes, seconds;
  };

  // Builds one captured frame from the present state. Without packs it stays bare even where
  // clocks and sound are set. The clocks are left alone; moving them is the caller's choice.
  void Emit(bool packs) {
    std::vector<BYTE> frame = CleanFrame(standard, int(frames.size()));
    BYTE* bytes = frame.data();
    if (packs) {
      const uint32_t all = video.Sequences();
      if (tc.on) {
        // The frames byte goes no higher than 0x29 in BCD, which leaves bit 0x40 free for the
        // drop-frame flag: label 2 with the flag is 0x42.
        DvPackWriter::WriteAll(bytes, Area::kSubcode, 0, all, 0,
                               DvPackWriter::Make(0x13, BYTE(Bcd(tc.frames) | (tc.drop ? 0x40 : 0)),
                                                  Bcd(tc.seconds), Bcd(tc.minutes), Bcd(tc.hours)));
      }
      if (rec.on) {
        DvPackWriter::WriteAll(
            bytes, Area::kVaux, 0, all, 2,
            DvPackWriter::Make(0x62, 0xFF, Bcd(rec.day), Bcd(rec.month), Bcd(rec.year % 100)));
        DvPackWriter::WriteAll(
            bytes, Area::kVaux, 0, all, 3,
            DvPackWriter::Make(0x63, 0xFF, Bcd(rec.seconds), Bcd(rec.minutes), Bcd(rec.hours)));
      }
      const BYTE control = startFrames > 0 ? 0x48 : 0xC8;  // REC ST 0 marks a start
      DvPackWriter::WriteAll(bytes, Area::kVaux, 0, all, 1,
                             DvPackWriter::Make(0x61, 0x3F, control, 0xFC, 0xFF));
      // Only frames with packs use up the count, so bare, inserted or cut frames in between do not
      // shorten a held flag.
      if (startFrames > 0) --startFrames;
      if (audioRate != 0) {
        DvAudioFormat format;
        EXPECT_TRUE(DvAudioFormat::Create(audioRate, 16, false, &format));
        const std::vector<int16_t> silence(2 * format.MinSamplesPerFrame(video));
        DvAudioEncoder::Encode(bytes, video, format, format.MinSamplesPerFrame(video),
                               silence.data());
      }
    }
    frames.push_back(std::move(frame));
  }

  // Moves both clocks by one frame, even while they are switched off, since only Emit looks at
  // `on`. The timecode counts labels, 25 or 30 to the second, while the recording clock follows
  // the true frame rate, so on NTSC the two drift apart.
  void Advance() {
    const uint32_t labels = standard == DvVideoStandardPal ? 25 : 30;
    if (++tc.frames == labels) {
      tc.frames = 0;
      if (++tc.seconds == 60) {
        tc.seconds = 0;
        if (++tc.minutes == 60) {
          tc.minutes = 0;
          if (++tc.hours == 24) tc.hours = 0;
        }
      }
    }
    // Drop-frame counting skips labels, not frames: 00:00:59;29 is followed by 00:01:00;02.
    // Minutes divisible by ten keep labels 0 and 1. The check has to come after the carries, which
    // set the minute and the zero seconds it tests.
    if (tc.drop && tc.seconds == 0 && tc.frames < 2 && tc.minutes % 10 != 0) tc.frames = 2;

    // The second shown is the one the frame's start falls in.
    ++recFrames;
    // Whole seconds come from the frame count since the restart, so no rounding builds up. On NTSC
    // 29 frames last 29 * 1001 / 30000 = 0.97 s and still show second 0; 30 frames last 1.001 s
    // and show 1.
    const int64_t shown = recFrames * video.RateDenominator() / video.RateNumerator();
    for (; recShown < shown; ++recShown) NextSecond();
  }

  // Carries stop at the first field that does not overflow. The day is compared after counting up:
  // on 2004-02-29 it becomes 30, above that month's 29 days, and turns into 1 March.
  void NextSecond() {
    static const uint32_t kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (++rec.seconds < 60) return;
    rec.seconds = 0;
    if (++rec.minutes < 60) return;
    rec.minutes = 0;
    if (++rec.hours < 24) return;
    rec.hours = 0;
    const uint32_t days = kMonthDays[rec.month - 1] + (rec.month == 2 && IsLeap(rec.year) ? 1 : 0);
    if (++rec.day <= days) return;
    rec.day = 1;
    if (++rec.month <= 12) return;
    rec.month = 1;
    ++rec.year;
  }

  DvVideoStandard standard;
  DvFrameFormat video;
  Clock tc = {false, 0, 0, 0, 0, false};
  Calendar rec = {false, 0, 0, 0, 0, 0, 0};
  int64_t recFrames = 0, recShown = 0;
  uint32_t audioRate = 0;
  int startFrames = 0;
  std::vector<std::vector<BYTE>> frames;
};

// An event as one line, every number in it, so that a wrong field shows in the comparison.
std::string Line(Kind kind, int64_t frame, int64_t missing, double jump, uint32_t blocks) {
  // Indexed by the number of the kind, so the names must stand in the order of DvTapeEvent::Kind.
  static const char* const kNames[] = {"gap", "damage", "jump", "audio", "start"};
  char text[96];
  // Three decimals hide floating-point noise yet keep a frame's length visible: 10 - 1 - 1/25
  // prints as 8.960.
  std::snprintf(text, sizeof text, "%s@%lld missing %lld jump %.3f blocks %u", kNames[int(kind)],
                static_cast<long long>(frame), static_cast<long long>(missing), jump,
                unsigned(blocks));
  return text;
}
std::string Gap(int64_t frame, int64_t missing) {
  return Line(Kind::kTimecodeGap, frame, missing, 0, 0);
}
std::string Jump(int64_t frame, double seconds) {
  return Line(Kind::kRecordingJump, frame, 0, seconds, 0);
}
std::string Damage(int64_t frame, uint32_t blocks) {
  return Line(Kind::kDamagedBlocks, frame, 0, 0, blocks);
}
std::string AudioChange(int64_t frame) { return Line(Kind::kAudioChange, frame, 0, 0, 0); }
std::string Start(int64_t frame) { return Line(Kind::kRecordingStart, frame, 0, 0, 0); }

struct Seen {
  std::vector<std::string> events;
  std::vector<int64_t> breaks;
};

Seen Watch(const Tape& tape, double breakGapSeconds) {
  DvTapeMonitor monitor(tape.Video(), breakGapSeconds);
  Seen seen;
  std::vector<DvTapeEvent> events;
  int64_t index = 0;
  for (const std::vector<BYTE>& frame : tape.Captured()) {
    // The list is reused, and each call is expected to leave only its own frame's events in it,
    // which the check on e.frame enforces.
    monitor.Look(frame.data(), index, &events);
    for (const DvTapeEvent& e : events) {
      EXPECT_EQ(e.frame, index);
      seen.events.push_back(Line(e.kind, e.frame, e.missingFrames, e.jumpSeconds, e.damagedBlocks));
      // A frame begins a recording exactly when one of its events is a break.
      if (e.recordingBreak) {
        EXPECT_TRUE(monitor.StartsRecording()) << seen.events.back();
      }
    }
    // Taken from the monitor and not from the events, so a frame that starts a recording without
    // any event still shows in the comparison.
    if (monitor.StartsRecording()) seen.breaks.push_back(index);
    ++index;
  }
  return seen;
}

// The length of one frame in seconds. A jump is measured from the time due, which is the last time
// seen plus the frames since, so these lengths appear in the expected jumps.
constexpr double kPalFrame = 1.0 / 25;
constexpr double kNtscFrame = 1001.0 / 30000;

TEST(DvTapeMonitor, FindsTheBreaksAndGapsOfATape) {
  struct Case {
    const char* what;
    DvVideoStandard standard;
    void (*record)(Tape&);
    std::vector<std::string> events;
    std::vector<int64_t> breaks;
    double breakGapSeconds;
  };
  constexpr DvVideoStandard kPal = DvVideoStandardPal;
  constexpr DvVideoStandard kNtsc = DvVideoStandardNtsc;
  const Case cases[] = {
      {"clean PAL",
       kPal,
       [](Tape& t) {
         t.Timecode(1, 2, 3, 4).Recorded(2005, 8, 1, 9, 5, 0).Audio(32000).Frames(60);
       },
       {},
       {},
       1.0},
      {"clean NTSC over a minute",
       kNtsc,
       [](Tape& t) {
         t.Timecode(0, 0, 59, 25).Recorded(2005, 8, 1, 9, 5, 0).Audio(48000).Frames(40);
       },
       {},
       {},
       1.0},
      {"drop-frame minute",
       kNtsc,
       [](Tape& t) { t.Timecode(0, 0, 59, 27, true).Frames(6); },
       {},
       {},
       1.0},
      {"drop-frame tenth minute",
       kNtsc,
       [](Tape& t) { t.Timecode(0, 9, 59, 27, true).Frames(6); },
       {},
       {},
       1.0},
      {"drop-frame midnight",
       kNtsc,
       [](Tape& t) { t.Timecode(23, 59, 59, 27, true).Frames(6); },
       {},
       {},
       1.0},
      {"PAL timecode midnight",
       kPal,
       [](Tape& t) { t.Timecode(23, 59, 59, 22).Frames(6); },
       {},
       {},
       1.0},
      {"frames cut out",
       kPal,
       [](Tape& t) {
         // Labels 04 to 13 are written and 14 to 20 cut, so 21 comes where 14 was due: 7 missing.
         t.Timecode(1, 2, 3, 4).Recorded(2005, 8, 1, 9, 5, 0).Frames(10).Cut(7).Frames(5);
       },
       // Frames lost inside one recording, whose recording time runs on: a dropout, not a break.
       {Gap(10, 7)},
       {},
       1.0},
      {"timecode jumps while the recording time runs on",
       kPal,
       [](Tape& t) {
         // The label due is 01:02:03:14 and the new one is ten seconds on, 10 * 25 = 250 labels.
         // The recording clock is not restarted, which keeps this from being a break.
         t.Timecode(1, 2, 3, 4).Recorded(2005, 8, 1, 9, 5, 0).Frames(10).Timecode(1, 2, 13, 14);
         t.Frames(5);
       },
       {Gap(10, 250)},
       {},
       1.0},
      {"timecode jumps beyond the gap, no recording time",
       kPal,
       [](Tape& t) { t.Timecode(1, 2, 3, 4).Frames(10).Cut(30).Frames(5); },
       {Gap(10, 30)},
       {10},
       1.0},
      {"timecode jumps within the gap, no recording time",
       kPal,
       [](Tape& t) { t.Timecode(1, 2, 3, 4).Frames(10).Cut(20).Frames(5); },
       {Gap(10, 20)},
       {},
       1.0},
      {"frames cut over a drop-frame minute",
       kNtsc,
       // 59;27 59;28 shown, 59;29 1:00;02 1:00;03 cut: three frames, not five labels.
       [](Tape& t) { t.Timecode(0, 0, 59, 27, true).Frames(2).Cut(3).Frames(2); },
       {Gap(2, 3)},
       {},
       1.0},
      {"timecode back",
       kPal,
       [](Tape& t) { t.Timecode(1, 2, 3, 4).Frames(10).Timecode(1, 2, 3, 4).Frames(3); },
       {Gap(10, -10)},
       {10},
       1.0},
      {"timecode back over midnight",
       kPal,
       [](Tape& t) { t.Timecode(0, 0, 0, 1).Frames(3).Timecode(23, 59, 59, 24).Frames(3); },
       {Gap(3, -5)},
       {3},
       1.0},
      {"recording on 10 s later",
       kPal,
       // Frames 25..29 show 09:05:01; frame 30 shows 09:05:10 where 01 + 1/25 was due.
       [](Tape& t) {
         t.Recorded(2005, 8, 1, 9, 5, 0).Frames(30).Recorded(2005, 8, 1, 9, 5, 10).Frames(5);
       },
       {Jump(30, 10 - 1 - kPalFrame)},
       {30},
       1.0},
      {"recording back a minute",
       kNtsc,
       [](Tape& t) {
         t.Recorded(2005, 8, 1, 9, 5, 0).Frames(30).Recorded(2005, 8, 1, 9, 4, 0).Frames(5);
       },
       // Frame 29 still shows 09:05:00 at 29.97 frames a second.
       {Jump(30, -60 - kNtscFrame)},
       {30},
       1.0},
      {"recording on within the gap",
       kPal,
       [](Tape& t) {
         // Frame 29 shows 09:05:01, so 09:05:02 is 1 - 0.04 = 0.96 s more than was due, just
         // inside the gap of 1 s.
         t.Recorded(2005, 8, 1, 9, 5, 0).Frames(30).Recorded(2005, 8, 1, 9, 5, 2).Frames(5);
       },
       {},
       {},
       1.0},
      {"recording back by a second",
       kPal,
       [](Tape& t) {
         // The step back from 09:05:01 to 09:05:00 is 1.04 s behind the time due, just past the
         // gap.
         t.Recorded(2005, 8, 1, 9, 5, 0).Frames(30).Recorded(2005, 8, 1, 9, 5, 0).Frames(5);
       },
       {Jump(30, -1 - kPalFrame)},
       {30},
       1.0},
      {"recording back within a gap of 3 s",
       kPal,
       [](Tape& t) {
         t.Recorded(2005, 8, 1, 9, 5, 0).Frames(30).Recorded(2005, 8, 1, 9, 4, 59).Frames(5);
       },
       {},
       {},
       3.0},
      {"jump beyond a gap of 3 s",
       kPal,
       [](Tape& t) {
         // This lies 3.96 s past the time due, over the gap; the next case, with 09:05:04, gives
         // 2.96 s and stays within it.
         t.Recorded(2005, 8, 1, 9, 5, 0).Frames(30).Recorded(2005, 8, 1, 9, 5, 5).Frames(5);
       },
       {Jump(30, 5 - 1 - kPalFrame)},
       {30},
       3.0},
      {"jump within a gap of 3 s",
       kPal,
       [](Tape& t) {
         t.Recorded(2005, 8, 1, 9, 5, 0).Frames(30).Recorded(2005, 8, 1, 9, 5, 4).Frames(5);
       },
       {},
       {},
       3.0},
      {"midnight at the year's end",
       kNtsc,
       [](Tape& t) { t.Recorded(1999, 12, 31, 23, 59, 59).Frames(70); },
       {},
       {},
       1.0},
      {"midnight at a leap day",
       kPal,
       [](Tape& t) { t.Recorded(2004, 2, 29, 23, 59, 59).Frames(40); },
       {},
       {},
       1.0},
      {"midnight at February's end",
       kPal,
       [](Tape& t) { t.Recorded(2005, 2, 28, 23, 59, 59).Frames(40); },
       {},
       {},
       1.0},
      {"midnight at a 30-day month's end",
       kPal,
       [](Tape& t) { t.Recorded(2005, 9, 30, 23, 59, 59).Frames(40); },
       {},
       {},
       1.0},
      {"a day lost at midnight",
       kPal,
       [](Tape& t) {
         // One second on from 23:59:59 is midnight of 1 September; 2 September adds a whole day of
         // 86400 s.
         t.Recorded(2005, 8, 31, 23, 59, 59).Frames(10).Recorded(2005, 9, 2, 0, 0, 0).Frames(3);
       },
       {Jump(10, 86400 + 1 - kPalFrame)},
       {10},
       1.0},
      {"blocks of 0xFF",
       kPal,
       [](Tape& t) {
         // Damage strikes the last frame written at each call, frame 4 and then frame 9. Frame 5
         // counts on from there, so damage alone makes no gap and no break.
         t.Timecode(1, 2, 3, 4).Audio(48000).Frames(5).Damage(40).Frames(5).Damage(1);
       },
       {Damage(4, 40), Damage(9, 1)},
       {},
       1.0},
      {"audio format change",
       kPal,
       [](Tape& t) { t.Timecode(1, 2, 3, 4).Audio(48000).Frames(5).Audio(32000).Frames(3); },
       {AudioChange(5)},
       {5},
       1.0},
      {"audio stops and comes back the same",
       kNtsc,
       [](Tape& t) { t.Audio(48000).Frames(3).Audio(0).Frames(3).Audio(48000).Frames(3); },
       {},
       {},
       1.0},
      {"audio comes back changed",
       kNtsc,
       [](Tape& t) { t.Audio(48000).Frames(3).Bare(3).Audio(44100).Frames(3); },
       {AudioChange(6)},
       {6},
       1.0},
      {"frames without metadata",
       kPal,
       [](Tape& t) {
         // Frame 65 shows 09:05:02, while 61 frames after 09:05:00 make 2.44 s due: 0.44 s short
         // and within the gap. The timecode ran on under the bare frames and fits exactly.
         t.Timecode(1, 2, 3, 4)
             .Recorded(2005, 8, 1, 9, 5, 0)
             .Audio(48000)
             .Frames(5)
             .Bare(60)
             .Frames(5);
       },
       {},
       {},
       1.0},
      {"frames without metadata, then a cut",
       kPal,
       [](Tape& t) { t.Timecode(1, 2, 3, 4).Audio(48000).Frames(5).Bare(4).Cut(2).Frames(3); },
       {Gap(9, 2)},
       {},
       1.0},
      {"frames inserted without metadata",
       kPal,
       [](Tape& t) {
         // Labels 04 to 08 are followed by three bare frames, so 12 is due at frame 8 but 09
         // comes.
         t.Timecode(1, 2, 3, 4).Recorded(2005, 8, 1, 9, 5, 0).Frames(5).Inserted(3).Frames(2);
       },
       // Back by three, but the recording time runs on: frames inserted, not a new recording.
       {Gap(8, -3)},
       {},
       1.0},
      {"recording start flag",
       kPal,
       [](Tape& t) { t.Timecode(1, 2, 3, 4).Frames(5).Start().Frames(5); },
       {Start(5)},
       {5},
       1.0},
      {"recording start flag held",
       kPal,
       [](Tape& t) { t.Frames(5).Start(4).Frames(8).Start().Frames(2); },
       {Start(5), Start(13)},
       {5, 13},
       1.0},
      {"recording start flag after frames without it",
       kPal,
       [](Tape& t) { t.Bare(3).Start(2).Frames(4); },
       {Start(3)},
       {3},
       1.0},
      {"the capture's first frame",
       kPal,
       [](Tape& t) { t.Start(2).Timecode(1, 2, 3, 4).Frames(5); },
       {},
       {},
       1.0},
      {"a new recording with every sign",
       kPal,
       [](Tape& t) {
         t.Timecode(1, 2, 3, 4).Recorded(2005, 8, 1, 9, 5, 0).Audio(48000).Frames(5);
         // Recorded comes after Cut, so the clock shows exactly 10:00:00, a day and 55 minutes on:
         // 86400 + 3300 s. Damage directly follows Frames(1) so that it strikes frame 5 along with
         // the other signs.
         t.Cut(2).Recorded(2005, 8, 2, 10, 0, 0).Audio(32000).Start().Frames(1).Damage(3).Frames(2);
       },
       {Gap(5, 2), Damage(5, 3), Jump(5, 86400 + 3300 - kPalFrame), AudioChange(5), Start(5)},
       {5},
       1.0},
  };
  for (const Case& c : cases) {
    // The trace also names the case for the checks inside Tape and Watch.
    SCOPED_TRACE(c.what);
    Tape tape(c.standard);
    c.record(tape);
    const Seen seen = Watch(tape, c.breakGapSeconds);
    EXPECT_EQ(seen.events, c.events);
    EXPECT_EQ(seen.breaks, c.breaks);
  }
}

TEST(DvTapeMonitor, DropFrameCountingHoldsOverTenMinutes) {
  // Every kind of minute boundary, label by label: with the flag set no gap; the same labels
  // without the flag miss 2 frames at each of the nine dropping minutes.
  const DvFrameFormat video = DvFrameFormat::ForStandard(DvVideoStandardNtsc);
  std::vector<BYTE> frame = CleanFrame(DvVideoStandardNtsc, 0);
  for (const bool flag : {true, false}) {
    DvTapeMonitor monitor(video);
    std::vector<DvTapeEvent> events;
    std::vector<int64_t> gaps;
    uint32_t minutes = 0, seconds = 0, frames = 0;
    // Runs up to 00:10:01:00, so that the tenth minute, where no label is dropped, is covered too.
    for (int64_t index = 0; minutes < 10 || seconds < 1; ++index) {
      DvPackWriter::WriteAll(frame.data(), Area::kSubcode, 0, video.Sequences(), 0,
                             DvPackWriter::Make(0x13, BYTE(Bcd(frames) | (flag ? 0x40 : 0)),
                                                Bcd(seconds), Bcd(minutes), 0x00));
      monitor.Look(frame.data(), index, &events);
      for (const DvTapeEvent& e : events) {
        if (e.kind != Kind::kDamagedBlocks) gaps.push_back(e.missingFrames);
      }
      if (++frames == 30) {
        frames = 0;
        if (++seconds == 60) {
          seconds = 0;
          ++minutes;
        }
      }
      // Both passes skip labels 0 and 1 alike; only the flag in the pack differs. Without it the
      // step from 00:00:59:29 to 00:01:00:02 must count as 2 missing frames.
      if (seconds == 0 && frames < 2 && minutes % 10 != 0) frames = 2;
    }
    EXPECT_EQ(gaps, flag ? std::vector<int64_t>() : std::vector<int64_t>(9, 2));
  }
}

TEST(DvTapeMonitor, EventsCarryTheFrameTexts) {
  Tape tape(DvVideoStandardPal);
  // Frame 10 stands 25 frames after the start, 10 written and 15 cut, which is one second on in
  // both clocks: 01:02:04:04 and 09:05:01.
  tape.Timecode(1, 2, 3, 4).Recorded(2005, 8, 1, 9, 5, 0).Frames(10).Cut(15).Frames(1);
  tape.Bare(1).Damage(2);
  DvTapeMonitor monitor(tape.Video());
  std::vector<DvTapeEvent> events;
  for (int64_t index = 0; index < 11; ++index) {
    monitor.Look(tape.Captured()[size_t(index)].data(), index, &events);
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::kTimecodeGap);
  EXPECT_EQ(events[0].timecode, "01:02:04:04");
  EXPECT_EQ(events[0].recorded, "2005-08-01 09:05:01");
  EXPECT_EQ(monitor.Metadata().TimecodeText(), "01:02:04:04");
  EXPECT_EQ(monitor.Metadata().RecordingText(), "2005-08-01 09:05:01");

  // A damaged frame that carries nothing has no texts.
  monitor.Look(tape.Captured()[11].data(), 11, &events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::kDamagedBlocks);
  EXPECT_EQ(events[0].damagedBlocks, 2u);
  EXPECT_EQ(events[0].timecode, "");
  EXPECT_EQ(events[0].recorded, "");
  EXPECT_FALSE(monitor.StartsRecording());
  EXPECT_EQ(monitor.DamagedBlocks(), 2u);
}

}  // namespace
