#pragma once

#include <cstdint>
#include <deque>
#include <vector>

// Keeps the audio of a capture beside its video in the file when either branch loses frames
// (a push dropped while the previous one was pending, after a stall of the machine): audio
// chunk i and video frame i come from the same input frame i, whichever of them the filters
// delivered. A chunk whose frame is not in the file is left out; a frame in the file whose chunk
// was read but lost gets silence of that chunk's length; frames beyond the audio's end (a
// shorter WAV, a change of the tape's audio format) get nothing. Pure bookkeeping, used by the
// capture's main thread.
class StreamAligner {
 public:
  struct Step {
    enum class Kind { kWrite, kDrop, kSilence } kind;
    int64_t frame;  // the input frame the step is for
  };

  // Video frame `frame` went into the file (frames arrive in increasing order).
  void VideoWritten(int64_t frame);
  // The next video frame to go into the file is `frame` (before it goes in: a split waits for
  // the audio before it), so the frames below it that are not in the file are lost.
  void VideoComing(int64_t frame) { comingVideo = frame; }
  // Whether the audio chunk of frame `frame` can be placed now: its frame is in the file or
  // known to be lost (a later frame is in, or coming), or no more video will come.
  bool CanPlace(int64_t frame, bool videoEnded) const;
  // The steps for the audio chunk of frame `frame` (chunks arrive in increasing order): silence
  // for every frame in the file before it whose chunk was lost, then the chunk written, or
  // dropped when its frame is not in the file.
  void Place(int64_t frame, std::vector<Step>* steps);
  // Silence for every frame in the file before `end` still waiting for audio whose chunk is
  // known lost: the audio source has settled every frame below `settled` (taken ones were
  // placed already).
  void Settle(int64_t end, int64_t settled, std::vector<Step>* steps);
  // Frames in the file still waiting for their audio.
  size_t Waiting() const { return waiting.size(); }

 private:
  std::deque<int64_t> waiting;  // frames in the file without audio yet, in order
  int64_t lastVideo = -1;
  int64_t comingVideo = -1;
};
