/*
 * Takes a tape's frames one by one and turns each into continuity flags, totals, ranges and, where
 * something shows, an entry. Add compares the frame's timecode and recording time with the last
 * valid ones, extends or opens a range from the result, then counts video and audio errors.
 * Because that state carries over, frames must be fed in tape order, with one object for each
 * tape.
 */
#include "tools/dv/dv_tape_analysis.h"

#include "tools/dv/dv_tape_monitor.h"

namespace {

constexpr int64_t kSecondsPerDay = 86400;

int64_t TimeOfDay(const DvFrameMetadata::Time& time) {
  return (int64_t(time.hours) * 60 + time.minutes) * 60 + time.seconds;
}

// Keeps the latest metadata of each part that the frame has.
void Extend(DvFrameMetadata* last, const DvFrameMetadata& frame) {
  if (frame.GetTimecode().valid || frame.RecordingDate().valid || frame.RecordingTime().valid) {
    *last = frame;
  }
}

}  // namespace

void DvTapeAnalysis::Add(const BYTE* bytes, int64_t index) {
  DvFrameAnalysis::Analyse(bytes, video, &frame);
  const DvFrameMetadata& metadata = frame.Metadata();
  uint32_t flags = 0;

  const DvFrameMetadata::Timecode& timecode = metadata.GetTimecode();
  if (timecode.valid) {
    const int64_t label = DvTapeMonitor::TimecodeLabel(timecode, video);
    if (haveTimecode) {
      const int64_t day = DvTapeMonitor::TimecodeDay(timecode, video);
      if (label == timecodeLabel) {
        flags |= kTimecodeRepeated;
      } else if (label != (timecodeLabel + 1) % day) {
        flags |= kTimecodeJump;
      }
    }
    haveTimecode = true;
    timecodeLabel = label;
  }
  const DvFrameMetadata::Time& time = metadata.RecordingTime();
  if (time.valid) {
    const int64_t seconds = TimeOfDay(time);
    // Many frames share one second, so an equal time is continuous; 86399 followed by 0 is too.
    if (haveTime && seconds != timeOfDay && seconds != (timeOfDay + 1) % kSecondsPerDay) {
      flags |= kRecordedJump;
    }
    haveTime = true;
    timeOfDay = seconds;
  }
  if (frame.RecordingStart()) flags |= kRecordingStart;
  if (frame.RecordingEnd()) flags |= kRecordingEnd;
  if (frame.FullyConcealed()) flags |= kFullyConcealed;
  if (frame.UnreadableBlocks() != 0) flags |= kUnreadable;

  if (ranges.empty() || (flags & (kTimecodeJump | kRecordedJump)) != 0) {
    ranges.emplace_back();
    ranges.back().firstFrame = index;
    ranges.back().first = metadata;
  }
  Range& range = ranges.back();
  range.lastFrame = index;
  // Only the tape's first range can open with neither part valid, since a jump needs one of them.
  if (!range.first.GetTimecode().valid && !range.first.RecordingTime().valid) {
    range.first = metadata;
  }
  Extend(&range.last, metadata);

  ++totals.frames;
  // Set before the sequences are examined, so the first frame with a source pack already has its
  // own packless sequences counted.
  if (frame.HasSourcePack()) audioSeen = true;
  Entry entry;
  entry.frame = index;
  entry.concealed = frame.ConcealedBlocks();
  entry.unreadable = frame.UnreadableBlocks();
  for (uint32_t code = 1; code < kCodes; ++code) {
    entry.concealedByCode[code] = uint16_t(frame.ConcealedWithCode(code));
    totals.videoConcealmentBlocks[code] += frame.ConcealedWithCode(code);
  }
  for (uint32_t sequence = 0; sequence < frame.Sequences(); ++sequence) {
    entry.concealedBySequence[sequence] = uint16_t(frame.ConcealedInSequence(sequence));
    const uint32_t errors = frame.AudioErrorBlocks(sequence, audioSeen);
    if (errors == 0) continue;
    if (audioSeen && frame.SourcePackMissing(sequence)) flags |= kSourcePackMissing;
    entry.audioErrorsBySequence[sequence] = uint8_t(errors);
    entry.audioErrors[frame.ChannelOf(sequence)] += uint16_t(errors);
    totals.audioErrorBlocksBySequence[sequence] += errors;
  }
  // Stored only now because the sequence loop may still add kSourcePackMissing.
  entry.flags = flags;
  if (entry.concealed != 0) ++totals.videoConcealmentFrames;
  for (uint32_t channel = 0; channel < kChannels; ++channel) {
    if (entry.audioErrors[channel] == 0) continue;
    ++totals.audioErrorFrames[channel];
    totals.audioErrorBlocks[channel] += entry.audioErrors[channel];
  }
  if (entry.HasError()) ++totals.errorFrames;
  // kFullyConcealed is masked out, so that flag by itself makes no entry.
  if (entry.HasError() || (flags & ~uint32_t(kFullyConcealed)) != 0) {
    entry.metadata = metadata;
    entries.push_back(entry);
  }
}
