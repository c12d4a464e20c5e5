#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tools/dvcapture/capture_status.h"
#include "tools/dvcapture/dv_file_reader.h"

// Lines up the frames of several captures (passes) of one tape, read side by side, so that each
// step yields the copies the passes hold of one frame of the tape. A frame is known by the tape's
// own clock: its timecode (with the recording date and time beside it), which tells the frames
// of a recording apart one by one. Frames without a timecode, with one that repeats, or with one
// no other pass shows (damaged packs, a frame only one pass holds) are lined up by their place
// before the next frame that the passes share and by their picture: copies of one frame hold the
// same bytes in the video blocks that came off the tape clean in both.
//
// Passes start and end at different places and miss frames: a frame is yielded with the copies
// of the passes that hold it, in the tape's order, as far as the passes' next shared frames show
// it. Streaming: each pass is read ahead by a window of frames, so memory stays at window x
// passes frames however long the tape; a pass that shares no timecode and no picture with
// another's first window is taken for another tape, and Start refuses it.
//
// Used by one thread at a time (the push thread once capture runs).
class PassAligner {
 public:
  // About six seconds of PAL: passes may start this far apart.
  static constexpr size_t kWindowFrames = 150;

  // The readers, open and of one standard, outlive the aligner; `names` are for the messages.
  PassAligner(const std::vector<DvFileReader*>& readers, const std::vector<std::string>& names,
              size_t window = kWindowFrames);

  // Reads the first window of every pass and checks that each shares a frame with another.
  // kBadInput when a pass is of another tape (or standard), or cannot be read.
  CaptureStatus Start();
  // The next frame of the tape: `copies` (Passes() entries) gets each pass's copy, null where
  // the pass lacks the frame; the bytes stay valid until the next call. S_OK with a frame,
  // S_FALSE when every pass has ended, a failure when a pass cannot be read on.
  HRESULT Next(const BYTE** copies, CaptureStatus* status);

  size_t Passes() const { return passes.size(); }
  int64_t FramesRead(size_t pass) const { return passes[pass].reader->FramesRead(); }

  // What a frame is known by: recording date and time, timecode label, place in a row of equal
  // keys. Either clock may be missing (-1); with both missing the frame has no key. Only a key
  // with a timecode, first in its row, tells one frame (Strong); the others order frames only.
  struct Key {
    int64_t recorded = -1;  // a number that grows with the date and time
    int64_t label = -1;     // frames since midnight by the timecode
    uint32_t ordinal = 0;
    bool Valid() const { return recorded >= 0 || label >= 0; }
    bool Strong() const { return label >= 0 && ordinal == 0; }
    bool SameClock(const Key& other) const {
      return recorded == other.recorded && label == other.label;
    }
    bool operator==(const Key& other) const {
      return Valid() && SameClock(other) && ordinal == other.ordinal;
    }
    // The tape's order: recording time first, then timecode, then place.
    bool operator<(const Key& other) const;
  };
  static Key KeyOf(const BYTE* frame, const DvFrameFormat& video);
  // Whether two copies show one frame: of the video blocks clean in both (at least 16, else it
  // cannot be told), no more than one in fifty differ.
  enum class Picture { kSame, kDifferent, kUnknown };
  static Picture ComparePictures(const BYTE* a, const BYTE* b, const DvFrameFormat& video);

 private:
  struct Frame {
    std::vector<BYTE> bytes;
    Key key;
  };
  struct Pass {
    DvFileReader* reader = nullptr;
    std::string name;
    std::deque<Frame> window;
    Frame current;  // the frame handed out by the last Next
    bool ended = false;
    Key lastKey;  // of the last frame read
  };

  // Reads pass `p` up to the window's size (or its end).
  CaptureStatus Fill(size_t p);
  // Position of the strong `key` in pass `p`'s window, -1 when absent (or `key` is not strong).
  int Find(size_t p, const Key& key) const;
  // Position in pass `p`'s window of its first frame whose timecode another pass's window
  // shows; -1.
  int FirstShared(size_t p) const;
  // Position of a copy of `frame` among the first `end` frames of pass `p`'s window; -1. A head
  // too damaged to compare counts when the frame's own pass has as many frames (`referenceEnd`)
  // before the next shared one.
  int FindPicture(size_t p, const BYTE* frame, int end, int referenceEnd) const;
  // Whether a frame of pass `p`'s window shows the picture of one in another's.
  bool SharesPicture(size_t p) const;
  // The passes that give the next frame (`group`).
  void Choose(std::vector<size_t>* group) const;

  std::vector<Pass> passes;
  const size_t window;
  DvFrameFormat video;
  std::vector<Frame> spare;         // frame buffers for reuse
  mutable std::vector<int> shared;  // per pass, reused by Choose
  std::vector<size_t> group;        // reused by Next
};
