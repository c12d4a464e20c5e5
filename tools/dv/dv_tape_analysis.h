#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/platform.h"
#include "tools/dv/dv_frame_analysis.h"
#include "tools/dv/dv_frame_format.h"
#include "tools/dv/dv_frame_metadata.h"

// The running analysis of a tape, fed its frames in order: MediaInfo's DV analysis summary
// (measured with MediaInfo 23.04) and the frames worth a look.
//   - Totals: frames; frames with any concealed video block and the blocks by STA code; per
//     channel the frames with audio error blocks and the blocks, and the blocks per DIF
//     sequence; the frames with a video or an audio error.
//   - Continuity, frame to frame as MediaInfo judges it: a timecode is continuous when it is the
//     label after the last valid one (a repeated label is "repeated", anything else
//     "non-consecutive"; labels counted at 25 or 30 a second, drop-frame counting honoured,
//     midnight wraps); a recording time is continuous when its time of day is the last one's or
//     one second later (the date is not compared: MediaInfo takes a change of date alone for
//     continuous). Frames without the part compare nothing. A non-consecutive timecode or
//     recording time ends a range and begins the next.
//   - Entries: one per frame with an error (concealed video, audio error blocks) or an event
//     (timecode repeated or non-consecutive, recording time non-consecutive, recording start or
//     end flag, unreadable blocks), so that a tape damaged everywhere is still one list.
// A sequence without an audio source pack counts its nine audio blocks as errors only once the
// tape has shown a pack (frames before the first are a tape without sound, as MediaInfo has it).
//
// Not thread-safe: one thread feeds the frames. Add allocates only when a frame makes an entry
// or a range.
class DvTapeAnalysis {
 public:
  static constexpr uint32_t kCodes = DvFrameAnalysis::kCodes;
  static constexpr uint32_t kChannels = DvFrameAnalysis::kChannels;
  static constexpr uint32_t kMaxSequences = DvFrameAnalysis::kMaxSequences;

  enum Flag : uint32_t {
    kTimecodeRepeated = 1,
    kTimecodeJump = 2,  // non-consecutive
    kRecordedJump = 4,  // recording time non-consecutive
    kRecordingStart = 8,
    kRecordingEnd = 16,
    kFullyConcealed = 32,
    kSourcePackMissing = 64,  // counted: a sequence without the pack after audio was seen
    kUnreadable = 128,        // blocks out of place (DvFrameAnalysis::UnreadableBlocks)
  };

  struct Entry {
    int64_t frame = 0;  // 0-based index of the frame
    DvFrameMetadata metadata;
    uint32_t concealed = 0;
    uint32_t unreadable = 0;
    std::array<uint16_t, kCodes> concealedByCode{};
    std::array<uint16_t, kMaxSequences> concealedBySequence{};
    std::array<uint16_t, kChannels> audioErrors{};
    std::array<uint8_t, kMaxSequences> audioErrorsBySequence{};
    uint32_t flags = 0;
    bool HasError() const { return concealed != 0 || audioErrors[0] != 0 || audioErrors[1] != 0; }
  };

  // A stretch of continuous timecode and recording time.
  struct Range {
    int64_t firstFrame = 0, lastFrame = 0;
    DvFrameMetadata first, last;  // the first and last frame's metadata with each part valid
  };

  struct Totals {
    int64_t frames = 0;
    int64_t videoConcealmentFrames = 0;
    std::array<int64_t, kCodes> videoConcealmentBlocks{};
    std::array<int64_t, kChannels> audioErrorFrames{};
    std::array<int64_t, kChannels> audioErrorBlocks{};
    std::array<int64_t, kMaxSequences> audioErrorBlocksBySequence{};
    int64_t errorFrames = 0;  // with a video or an audio error
    double ErrorFramesPercent() const { return frames == 0 ? 0.0 : 100.0 * errorFrames / frames; }
  };

  explicit DvTapeAnalysis(const DvFrameFormat& video) : video(video) {}

  // Analyses frame `index` (FrameBytes() bytes; indexes increase from frame to frame).
  void Add(const BYTE* frame, int64_t index);

  const DvFrameFormat& Video() const { return video; }
  const Totals& GetTotals() const { return totals; }
  const std::vector<Range>& Ranges() const { return ranges; }
  const std::vector<Entry>& Entries() const { return entries; }
  // The analysis of the frame just added.
  const DvFrameAnalysis& LastFrame() const { return frame; }

 private:
  DvFrameFormat video;
  DvFrameAnalysis frame;
  Totals totals;
  std::vector<Range> ranges;
  std::vector<Entry> entries;
  bool audioSeen = false;
  bool haveTimecode = false;
  int64_t timecodeLabel = 0;  // frames since midnight by the last valid timecode's counting
  bool haveTime = false;
  int64_t timeOfDay = 0;  // seconds since midnight of the last valid recording time
};
