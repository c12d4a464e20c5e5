#pragma once

#include <cstdio>
#include <memory>

#include "tools/dv/dv_audio_format.h"
#include "tools/dv/dv_frame_metadata.h"
#include "tools/dv/dv_tape_monitor.h"
#include "tools/dvcapture/audio_media_type.h"
#include "tools/dvcapture/capture_graph.h"
#include "tools/dvcapture/capture_interrupt.h"
#include "tools/dvcapture/capture_options.h"
#include "tools/dvcapture/capture_outcome.h"
#include "tools/dvcapture/capture_report.h"
#include "tools/dvcapture/dv_audio_source.h"
#include "tools/dvcapture/dv_file_reader.h"
#include "tools/dvcapture/dv_frame_source.h"
#include "tools/dvcapture/filter_loader.h"
#include "tools/dvcapture/frame_writer.h"
#include "tools/dvcapture/output_sequence.h"
#include "tools/dvcapture/pcm_chunk_source.h"
#include "tools/dvcapture/source_branch.h"
#include "tools/dvcapture/stream_aligner.h"
#include "tools/dvcapture/stream_media_type.h"
#include "tools/dvcapture/wav_file_reader.h"

// One run of the capture program, in the order a reader follows in Run:
//   1. OpenInput: the DV file, its first frame's audio and packs, the WAV file of --audio;
//   2. OpenOutput: what the file holds (format, audio streams) and the first file;
//   3. StartStreaming: a filter per source set up as its partner would, the graph, the push
//      threads;
//   4. WriteUntilDone: what reaches the grabbers goes into the file, each frame looked at for
//      tape dropouts and recording breaks (a new file where the split rules say), until every
//      frame read is in, or something stops the capture early (the output, the input, the
//      graph, Ctrl-C);
//   5. StopStreaming: push threads and graph stopped, what was still on its way written;
//   6. FinishOutput: the file completed for what it holds, and named only if that is every
//      frame read; kept as OUTPUT.part otherwise.
// Which failure the program reports when several happen is CaptureOutcome's to say.
//
// The main thread drives everything here and does the writing; the push threads and the
// filters' worker threads meet it only through the frame queues and the delivery counters.
class CaptureSession {
 public:
  // `progress` receives the progress bar (null for none); `interrupt` tells of Ctrl-C.
  CaptureSession(const CaptureOptions& options, std::FILE* progress, CaptureInterrupt* interrupt);
  ~CaptureSession();
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  // The whole capture: Ok, or the failure that decides the exit code.
  CaptureStatus Run();

  // Whether the capture got as far as pushing frames (and so has a report).
  bool HasReport() const { return hasReport; }
  const CaptureReport& Report() const { return report; }

  // How long the end of the graph may stay silent while taken frames are outstanding.
  static constexpr DWORD kDeliveryTimeoutMs = 5000;

 private:
  CaptureStatus OpenInput();
  CaptureStatus OpenOutput();
  CaptureStatus StartStreaming();
  CaptureStatus WriteUntilDone();
  CaptureStatus StopStreaming();
  // Frames read but not in the file, samples short, and the like, found once streaming ended.
  void CheckCounts();
  void FillReport();
  CaptureStatus FinishOutput();

  // Writes the next delivered video frame (waiting up to `videoWaitMs` for one) and the audio
  // that has come for the frames in the file; `wrote` tells whether anything was.
  CaptureStatus WriteQueued(DWORD videoWaitMs, bool* wrote);
  // Places every delivered audio chunk whose frame is decided (in the file, or lost), beside
  // its frame; `videoEnded`: no more video will come.
  CaptureStatus PlaceAudio(bool videoEnded, bool* wrote);
  // Before a split at frame `frame`: waits until the audio of every frame before it is in the
  // file or known lost, so that it stays in that frame's file.
  CaptureStatus SettleAudioBefore(int64_t frame);
  CaptureStatus Execute(const std::vector<StreamAligner::Step>& steps);
  // Looks at frame `index` of the input, about to be written: dropouts into the report, a new
  // file where the split rules say.
  CaptureStatus BeforeFrame(const std::vector<BYTE>& frame, int64_t index);
  SourceBranch* AudioBranch() const { return audioBranch.get(); }
  // Whether every frame the branch's filter took has been taken off its queue.
  bool AllDelivered(SourceBranch* branch, int64_t delivered);
  double Elapsed() const;

  // Declared first so that it goes last: everything created from the module is gone by then.
  FilterLoader loader;
  const CaptureOptions options;
  std::FILE* const progress;
  CaptureInterrupt* const interrupt;
  CaptureOutcome outcome;

  DvFileReader reader;
  CaptureLayout layout;
  bool tapeAudio = false;  // dv2 audio from the frames (not --audio)
  DvAudioFormat audioFormat;
  WavFileReader wav;
  DvFrameMetadata firstFrame;  // the first frame's timecode and recording time
  std::unique_ptr<OutputSequence> output;
  std::unique_ptr<DvTapeMonitor> monitor;
  std::vector<DvTapeEvent> events;  // reused for each frame's events

  std::unique_ptr<StreamMediaType> videoType, audioType;
  std::unique_ptr<DvAudioSource> tapeAudioSource;
  std::unique_ptr<DvFrameSource> videoSource;  // feeds tapeAudioSource
  std::unique_ptr<PcmChunkSource> wavSource;
  std::unique_ptr<SourceBranch> videoBranch, audioBranch;
  // Declared after the branches: the graph lets go of their filters and sinks first.
  std::unique_ptr<CaptureGraph> graph;

  std::vector<BYTE> videoScratch, audioScratch;  // what WriteQueued pops into, reused
  std::vector<BYTE> silence;                     // zeros for a frame whose audio was lost
  StreamAligner aligner;
  std::vector<StreamAligner::Step> steps;  // reused
  int64_t videoDelivered = 0;              // frames and chunks taken off the queues
  int64_t audioDelivered = 0;
  int64_t audioLeftOut = 0;   // chunks whose frame is not in the file
  int64_t audioSilenced = 0;  // frames in the file whose chunk was lost
  LONGLONG startTick = 0;
  CaptureReport report;
  bool hasReport = false;
};
