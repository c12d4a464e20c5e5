#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tools/dv/dv_audio_format.h"
#include "tools/dv/dv_frame_format.h"
#include "tools/dv/dv_frame_metadata.h"

// Something a frame of a capture shows about the tape.
struct DvTapeEvent {
  enum class Kind { kTimecodeGap, kDamagedBlocks, kRecordingJump, kAudioChange, kRecordingStart };
  Kind kind;
  int64_t frame;           // 0-based index of the frame where it shows
  std::string timecode;    // that frame's timecode text ("" when none)
  std::string recorded;    // that frame's recording date and time text ("" when none)
  int64_t missingFrames;   // timecode gap: frames missing by the timecode (negative = went back)
  double jumpSeconds;      // recording jump: recorded time minus the time expected (signed)
  uint32_t damagedBlocks;  // damaged blocks: how many
  bool recordingBreak;     // a new recording begins here (not a dropout inside one)
};

// Follows the continuity of a tape frame by frame: fed every frame of a capture in order, it
// tells where a new recording begins and where the tape shows gaps or damage.
//   - Timecode (subcode pack 0x13): the expected timecode is the last valid one plus the frames
//     looked at since, counted at 25 labels a second for PAL and 30 for NTSC; with the
//     drop-frame flag, labels 00 and 01 of second 00 do not exist in minutes not divisible by
//     10. Counting wraps at midnight (23:59:59:24 is followed by 00:00:00:00). A difference is a
//     kTimecodeGap with missingFrames = shown - expected, taken in (-day/2, day/2]. It is a break
//     when the timecode goes back or jumps ahead by more than breakGapSeconds, unless the frame's
//     recording time runs on without a jump (then the recording goes on: frames were lost inside
//     it); a smaller gap forward is frames lost inside the recording, not a break. A change of
//     the drop-frame flag compares each label by its own counting.
//   - Recording time (packs 0x62 date and 0x63 time, both needed): seconds since an epoch from
//     the calendar date, so that midnight, month and year ends count as one second. The time
//     shows whole seconds, so a continuous recording stays within 1 s of the expected time (the
//     last valid recording time plus the frames since at the frame rate); a difference of more
//     than breakGapSeconds either way is a kRecordingJump (jumpSeconds = shown - expected) and a
//     break. A breakGapSeconds below 1 would take that rounding for jumps.
//   - Audio (DvAudioFormat of the frame): a change of rate or quantisation from the last frame
//     that had audio is a kAudioChange and a break. Frames without audio change nothing.
//   - Recording start (DvFrameMetadata::RecordingStart, VAUX pack 0x61): a frame that carries
//     the flag after one that did not (the last frame with the pack) is a kRecordingStart and a
//     break, so a flag held over several frames is one break.
//   - Damaged blocks (DvBlockDamage): a kDamagedBlocks for every frame with any; not a break.
// Breaks end one recording and begin the next; the rest (damage, frames lost inside a
// recording) are dropouts. Frames without a part (no valid timecode, no recording time, no audio,
// no source control pack) neither break nor gap in that part; the next frame with it compares with
// the last one that had it. The first frame of a capture starts no recording and shows no gap,
// jump, change or start; only its damage is reported. Events of one frame come in the order of
// Kind.
//
// Not thread-safe: one thread feeds the frames. Look reserves kMaxEventsPerFrame in `events` the
// first time; after that it allocates nothing unless it reports an event (whose texts may).
class DvTapeMonitor {
 public:
  // The most events one frame can show: one of each kind.
  static constexpr size_t kMaxEventsPerFrame = 5;

  explicit DvTapeMonitor(const DvFrameFormat& video, double breakGapSeconds = 1.0);

  // The frames from midnight to a timecode label, by the label's own counting (drop-frame or
  // not), and the labels of a whole day by that counting.
  static int64_t TimecodeLabel(const DvFrameMetadata::Timecode& timecode,
                               const DvFrameFormat& video);
  static int64_t TimecodeDay(const DvFrameMetadata::Timecode& timecode, const DvFrameFormat& video);

  // Looks at frame `index` (FrameBytes() bytes; indexes increase from frame to frame, a step of
  // more than 1 meaning frames lost before the monitor). Replaces the contents of `events` with
  // the events this frame shows; a vector reused from frame to frame keeps its capacity.
  void Look(const BYTE* frame, int64_t index, std::vector<DvTapeEvent>* events);
  // Whether the frame just looked at begins a new recording (see the list above).
  bool StartsRecording() const { return startsRecording; }
  // The frame's metadata, as parsed in Look.
  const DvFrameMetadata& Metadata() const { return metadata; }
  // The frame's damaged DIF blocks.
  uint32_t DamagedBlocks() const { return damagedBlocks; }

 private:
  void Add(DvTapeEvent::Kind kind, int64_t index, std::vector<DvTapeEvent>* events) const;

  DvFrameFormat video;
  double breakGapSeconds;

  // The frame just looked at.
  DvFrameMetadata metadata;
  bool startsRecording = false;
  uint32_t damagedBlocks = 0;

  bool seenFrame = false;  // a frame was looked at before this one
  // What the last frame that had each part showed, and its index.
  bool haveTimecode = false;
  int64_t timecodeLabel = 0;  // frames since midnight by the timecode's counting
  int64_t timecodeIndex = 0;
  bool haveRecording = false;
  int64_t recordingSeconds = 0;  // since the epoch of DvTapeMonitor's calendar
  int64_t recordingIndex = 0;
  bool haveAudio = false;
  DvAudioFormat audio;
  bool haveControl = false;
  bool recordingStartFlag = false;
};
