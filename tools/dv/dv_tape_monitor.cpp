#include "tools/dv/dv_tape_monitor.h"

#include <cmath>

#include "tools/dv/dv_block_damage.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;

bool IsPal(const DvFrameFormat& video) { return video.Standard() == DvVideoStandardPal; }

// Labels a second: 25 for PAL; 30 for NTSC, whose 29.97 frames a second the timecode counts as
// 30 (drop-frame counting leaves labels out to keep up with the clock).
int64_t LabelsPerSecond(const DvFrameFormat& video) { return IsPal(video) ? 25 : 30; }

// Drop-frame counting leaves out labels 00 and 01 of second 00 in 9 of every 10 minutes.
int64_t DroppedBefore(int64_t minutes) { return 2 * (minutes - minutes / 10); }

// Days from 0000-03-01 of the proleptic Gregorian calendar to the date. Counting from March puts
// the leap day at the end of the counted year, so the days before a month follow one formula:
// (153 m + 2) / 5 for m months after March gives 0, 31, 61, 92, ... (the month lengths 31, 30,
// 31, 30, 31 repeating from March).
int64_t DaysSinceEpoch(const DvFrameMetadata::Date& date) {
  const int64_t year = date.month <= 2 ? int64_t(date.year) - 1 : int64_t(date.year);
  const int64_t monthsAfterMarch = (int64_t(date.month) + 9) % 12;
  const int64_t dayOfYear = (153 * monthsAfterMarch + 2) / 5 + int64_t(date.day) - 1;
  return 365 * year + year / 4 - year / 100 + year / 400 + dayOfYear;
}

int64_t RecordingSeconds(const DvFrameMetadata& metadata) {
  const DvFrameMetadata::Time& time = metadata.RecordingTime();
  return DaysSinceEpoch(metadata.RecordingDate()) * kSecondsPerDay +
         (int64_t(time.hours) * 60 + time.minutes) * 60 + time.seconds;
}

}  // namespace

int64_t DvTapeMonitor::TimecodeLabel(const DvFrameMetadata::Timecode& timecode,
                                     const DvFrameFormat& video) {
  const int64_t minutes = int64_t(timecode.hours) * 60 + timecode.minutes;
  const int64_t label =
      (minutes * 60 + timecode.seconds) * LabelsPerSecond(video) + timecode.frames;
  return timecode.dropFrame ? label - DroppedBefore(minutes) : label;
}

int64_t DvTapeMonitor::TimecodeDay(const DvFrameMetadata::Timecode& timecode,
                                   const DvFrameFormat& video) {
  const int64_t minutes = 24 * 60;
  const int64_t labels = minutes * 60 * LabelsPerSecond(video);
  return timecode.dropFrame ? labels - DroppedBefore(minutes) : labels;
}

DvTapeMonitor::DvTapeMonitor(const DvFrameFormat& video, double breakGapSeconds)
    : video(video), breakGapSeconds(breakGapSeconds) {}

void DvTapeMonitor::Look(const BYTE* frame, int64_t index, std::vector<DvTapeEvent>* events) {
  using Kind = DvTapeEvent::Kind;
  events->clear();
  if (events->capacity() < kMaxEventsPerFrame) events->reserve(kMaxEventsPerFrame);
  metadata = DvFrameMetadata::FromFrame(frame, video);
  startsRecording = false;

  const DvFrameMetadata::Timecode& timecode = metadata.GetTimecode();
  int64_t timecodeMissing = 0;
  if (timecode.valid) {
    const int64_t label = TimecodeLabel(timecode, video);
    if (haveTimecode) {
      const int64_t day = TimecodeDay(timecode, video);
      int64_t missing = (label - (timecodeLabel + index - timecodeIndex)) % day;
      if (missing < 0) missing += day;
      if (missing > day / 2) missing -= day;
      if (missing != 0) {
        Add(Kind::kTimecodeGap, index, events);
        events->back().missingFrames = timecodeMissing = missing;
      }
    }
    haveTimecode = true;
    timecodeLabel = label;
    timecodeIndex = index;
  }

  damagedBlocks = DvBlockDamage::Count(frame, video);
  if (damagedBlocks != 0) {
    Add(Kind::kDamagedBlocks, index, events);
    events->back().damagedBlocks = damagedBlocks;
  }

  bool recordingRunsOn = false;  // the frame's recording time follows the last one's
  if (metadata.RecordingDate().valid && metadata.RecordingTime().valid) {
    const int64_t seconds = RecordingSeconds(metadata);
    recordingRunsOn = haveRecording;
    if (haveRecording) {
      const double elapsed =
          double((index - recordingIndex) * video.RateDenominator()) / video.RateNumerator();
      const double jump = double(seconds - recordingSeconds) - elapsed;
      if (std::fabs(jump) > breakGapSeconds) {
        Add(Kind::kRecordingJump, index, events);
        events->back().jumpSeconds = jump;
        recordingRunsOn = false;
      }
    }
    haveRecording = true;
    recordingSeconds = seconds;
    recordingIndex = index;
  }

  DvAudioFormat format;
  uint32_t samples = 0;
  if (DvAudioFormat::FromFrame(frame, video, &format, &samples)) {
    if (haveAudio && format != audio) Add(Kind::kAudioChange, index, events);
    haveAudio = true;
    audio = format;
  }

  const DvFrameMetadata::VideoControl& control = metadata.GetVideoControl();
  if (control.valid) {
    // The first frame starts the capture, not a recording.
    if (control.recordingStart && seenFrame && !(haveControl && recordingStartFlag)) {
      Add(Kind::kRecordingStart, index, events);
    }
    haveControl = true;
    recordingStartFlag = control.recordingStart;
  }

  const double gapLabels = breakGapSeconds * double(LabelsPerSecond(video));
  const bool timecodeBreaks =
      !recordingRunsOn && (timecodeMissing < 0 || double(timecodeMissing) > gapLabels);
  for (DvTapeEvent& event : *events) {
    switch (event.kind) {
      case Kind::kDamagedBlocks:
        event.recordingBreak = false;
        break;
      case Kind::kTimecodeGap:
        event.recordingBreak = timecodeBreaks;
        break;
      default:
        event.recordingBreak = true;
    }
    if (event.recordingBreak) startsRecording = true;
  }
  seenFrame = true;
}

void DvTapeMonitor::Add(DvTapeEvent::Kind kind, int64_t index,
                        std::vector<DvTapeEvent>* events) const {
  // The texts are made once per frame: every event of a frame carries the same.
  if (events->empty()) {
    events->push_back(DvTapeEvent{kind, index, metadata.TimecodeText(), metadata.RecordingText(), 0,
                                  0.0, 0, false});
    return;
  }
  const DvTapeEvent& first = events->front();
  events->push_back(DvTapeEvent{kind, index, first.timecode, first.recorded, 0, 0.0, 0, false});
}
