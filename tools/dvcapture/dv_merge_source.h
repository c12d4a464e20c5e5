#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/dv/dv_pass_merger.h"
#include "tools/dv/dv_tape_monitor.h"
#include "tools/dvcapture/dv_audio_source.h"
#include "tools/dvcapture/dv_file_reader.h"
#include "tools/dvcapture/frame_source.h"
#include "tools/dvcapture/merge_report.h"
#include "tools/dvcapture/pass_aligner.h"

// The frames of several captures of one tape merged into one stream (dvcapture --merge): the
// input and every further pass are read side by side, each through its own reader, lined up by
// the tape's clock (PassAligner) and merged frame by frame, block by block (DvPassMerger). The
// merged frames are stamped with stream times from their place in the output, and handed to the
// tape's audio source too, so the sound is the merged frames' own. Each merged frame is also
// looked at for frames missing from every pass (a timecode gap within one recording) and damage
// left, for the report's list of stretches to capture again.
//
// Threads: Open on the capture's main thread before streaming; ReadFrame on the push thread;
// Report once the push thread has ended.
class DvMergeSource final : public FrameSource {
 public:
  // `input` (open) is the first pass and outlives the source; `paths` are the further passes.
  // `window`: frames read ahead per pass (see PassAligner).
  DvMergeSource(DvFileReader* input, const std::wstring& inputPath,
                const std::vector<std::wstring>& paths, size_t window = PassAligner::kWindowFrames);

  // Opens the further passes, reads the first window of every pass, checks that they are of one
  // tape and merges the first frame. kBadInput (nothing is written then) when a pass is missing,
  // not DV, of another standard or of another tape.
  CaptureStatus Open();
  // The first merged frame (after Open): what the output is set up from.
  const BYTE* FirstFrame() const { return first.data(); }
  // The tape's audio source to feed (null for none); set before streaming.
  void SetAudio(DvAudioSource* source) { audio = source; }

  uint32_t MaxFrameBytes() const override { return input->Format().FrameBytes(); }
  // Not known ahead: passes overlap by an amount found only by reading them.
  int64_t FrameCount() const override { return 0; }
  HRESULT ReadFrame(BYTE* buffer, uint32_t* bytes, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                    CaptureStatus* status) override;

  // The figures so far (complete once ReadFrame has returned S_FALSE).
  MergeReport Report() const;

 private:
  // Merges the aligner's next frame into `merged` and counts it. S_OK, S_FALSE at the end.
  HRESULT MergeNext(BYTE* merged, CaptureStatus* status);
  void Count(const DvPassMerger::Outcome& outcome, const BYTE* merged);

  DvFileReader* const input;
  const size_t window;
  std::vector<std::wstring> paths;                     // every pass, the input first
  std::vector<std::unique_ptr<DvFileReader>> readers;  // the further passes
  std::unique_ptr<PassAligner> aligner;
  std::unique_ptr<DvPassMerger> merger;
  std::unique_ptr<DvTapeMonitor> monitor;
  DvAudioSource* audio = nullptr;

  // The push thread's (the main thread's in Open):
  std::vector<BYTE> first;  // the first merged frame, until ReadFrame yields it
  bool firstPending = false;
  std::vector<const BYTE*> copies;
  std::vector<DvTapeEvent> events;
  int64_t index = 0;  // merged frames counted
  MergeReport report;
  bool rangeOpen = false;    // the last frame ended a range to capture again
  std::string lastTimecode;  // of the frame before
};
