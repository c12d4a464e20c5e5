#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/dv/dv_tape_monitor.h"
#include "tools/dvcapture/audio_segment_switch.h"
#include "tools/dvcapture/capture_options.h"
#include "tools/dvcapture/capture_report.h"
#include "tools/dvcapture/delivered_stream.h"
#include "tools/dvcapture/frame_observer.h"
#include "tools/dvcapture/output_sequence.h"
#include "tools/dvcapture/stream_aligner.h"

// The capture's output side: takes what reached the end of the graph off the branches' queues
// and writes it into the output files, in step and in order.
//   - Each video frame first, then the audio that has come for the frames in the file, so the
//     streams interleave; a chunk whose frame is not in the file is left out and a frame whose
//     chunk was lost gets silence of the chunk's length (StreamAligner).
//   - Every frame written is looked at for the tape's recordings and dropouts (DvTapeMonitor);
//     a new file begins where the split rules say (a recording break with --autosplit, --frames,
//     --split-duration, --size), and at every change of the tape's audio format in a type-2
//     capture (its audio stream has one format), whatever the rules.
//   - Before a new file, the audio of every frame before it is settled into the old one (it
//     lags behind the video), so that each frame's audio stays in the frame's file.
//
// Threads: the capture's main thread only; the streams meet their push threads and the filters'
// workers on their own.
class OutputMux {
 public:
  // How long the end of the graph may stay silent while the audio of a split is awaited.
  static constexpr DWORD kDeliveryTimeoutMs = 5000;

  // `audio` null for none; `segments` null unless the audio is the tape's in a type-2 file. All
  // must outlive the mux.
  OutputMux(const SplitRules& rules, const CaptureLayout& layout, OutputSequence* output,
            DvTapeMonitor* monitor, DeliveredStream* video, DeliveredStream* audio,
            AudioSegmentSwitch* segments);
  OutputMux(const OutputMux&) = delete;
  OutputMux& operator=(const OutputMux&) = delete;

  // Writes the next delivered video frame (waiting up to `videoWaitMs` for one) and the audio
  // that has come for the frames in the file; `wrote` tells whether anything was.
  CaptureStatus WriteQueued(DWORD videoWaitMs, bool* wrote);
  // Once the push threads have ended and the graph has stopped: everything still queued
  // written, and the audio settled to the end (silence for frames whose chunk was lost).
  CaptureStatus Drain();
  // Once no more video will come: the audio branch switched to every audio segment found so far
  // (their frames are not in the file; their chunks are left out as they come).
  CaptureStatus SwitchRemainingSegments();
  // Shows every frame written to `observer` (null: none); it must outlive the mux.
  void SetObserver(FrameObserver* frameObserver) { observer = frameObserver; }
  // Whether every video frame the filter took has been taken off its queue.
  bool AllVideoDelivered() const;

  int64_t VideoDelivered() const { return videoDelivered; }
  // Audio chunks written as delivered (not silence), left out (their frame is not in the file),
  // and frames in the file given silence because their chunk was lost.
  int64_t AudioChunksWritten() const { return audioWritten; }
  int64_t AudioLeftOut() const { return audioLeftOut; }
  int64_t AudioSilenced() const { return audioSilenced; }
  // What the frames showed: the recordings (the first begins with the capture) and the
  // dropouts (damage and gaps inside a recording), frames numbered from 0 as read.
  const std::vector<CaptureReport::Recording>& Recordings() const { return recordings; }
  const std::vector<DvTapeEvent>& Dropouts() const { return dropouts; }

 private:
  // Places every delivered audio chunk whose frame is decided (in the file, or lost), beside
  // its frame; `videoEnded`: no more video will come.
  CaptureStatus PlaceAudio(bool videoEnded, bool* wrote);
  // Waits until the audio of every frame before `end` is in the file or known lost.
  CaptureStatus SettleAudioBefore(int64_t end);
  CaptureStatus Execute(const std::vector<StreamAligner::Step>& todo);
  // Looks at frame `index`, about to be written: recordings and dropouts noted, a new file
  // where the rules or the audio format say.
  CaptureStatus BeforeFrame(const std::vector<BYTE>& frame, int64_t index);
  // Switches to every segment that begins at or before `frame`, each once the audio before it
  // is settled; `audio` then holds the last one's PCM format (untouched if none).
  CaptureStatus SwitchSegmentsUpTo(int64_t frame, WAVEFORMATEX* audio, bool* switched);
  // The input frame of the `taken`-th delivered video frame.
  int64_t FrameOfDelivery(int64_t taken) const;

  const SplitRules rules;
  const CaptureLayout layout;
  OutputSequence* const output;
  DvTapeMonitor* const monitor;
  DeliveredStream* const video;
  DeliveredStream* const audio;
  AudioSegmentSwitch* const segments;
  FrameObserver* observer = nullptr;

  StreamAligner aligner;
  std::vector<StreamAligner::Step> steps;  // reused
  std::vector<DvTapeEvent> events;         // reused for each frame's events
  std::vector<BYTE> videoScratch, audioScratch, silence;
  size_t nextSegment = 1;  // the first audio segment not yet switched to
  int64_t videoDelivered = 0;
  int64_t audioDelivered = 0;
  int64_t audioWritten = 0;
  int64_t audioLeftOut = 0;
  int64_t audioSilenced = 0;
  std::vector<CaptureReport::Recording> recordings;
  std::vector<DvTapeEvent> dropouts;
};
