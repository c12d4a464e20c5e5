#pragma once

#include <cstdio>
#include <memory>

#include "tools/dv/dv_audio_format.h"
#include "tools/dv/dv_frame_metadata.h"
#include "tools/dv/dv_tape_analysis.h"
#include "tools/dv/dv_tape_monitor.h"
#include "tools/dvcapture/audio_segment_switch.h"
#include "tools/dvcapture/capture_graph.h"
#include "tools/dvcapture/capture_interrupt.h"
#include "tools/dvcapture/capture_options.h"
#include "tools/dvcapture/capture_outcome.h"
#include "tools/dvcapture/capture_plan.h"
#include "tools/dvcapture/capture_report.h"
#include "tools/dvcapture/dv_audio_source.h"
#include "tools/dvcapture/dv_file_reader.h"
#include "tools/dvcapture/dv_frame_source.h"
#include "tools/dvcapture/dv_merge_source.h"
#include "tools/dvcapture/filter_loader.h"
#include "tools/dvcapture/frame_observer.h"
#include "tools/dvcapture/frame_writer.h"
#include "tools/dvcapture/output_mux.h"
#include "tools/dvcapture/output_sequence.h"
#include "tools/dvcapture/pcm_chunk_source.h"
#include "tools/dvcapture/source_branch.h"
#include "tools/dvcapture/srt_subtitles.h"
#include "tools/dvcapture/stream_media_type.h"
#include "tools/dvcapture/wav_file_reader.h"

// One run of the capture program, in the order a reader follows in Run:
//   1. the plan: the DV file (or the --merge passes), its first frame's audio and packs, the WAV
//      file of --audio, and from them the output's layout (CapturePlan);
//   2. OpenOutput: what the file holds (format, audio streams) and the first file;
//   3. StartStreaming: a filter per source set up as its partner would, a graph per source
//      branch, the push threads;
//   4. WriteUntilDone: the output mux writes what reaches the grabbers into the files (each
//      frame looked at for recordings and dropouts, a new file where the split rules or the
//      tape's audio format say), until every frame read is in, or something stops the capture
//      early (the output, the input, the graph, Ctrl-C);
//   5. StopStreaming: push threads and graphs stopped, what was still on its way written;
//   6. FinishOutput: the file completed for what it holds, and named only if that is every
//      frame and audio sample read; kept as OUTPUT.part otherwise.
// Which failure the program reports when several happen is CaptureOutcome's to say.
//
// The main thread drives everything here and does the writing; the push threads and the
// filters' worker threads meet it only through the frame queues and the delivery counters.
// The audio has a graph of its own, so that at a change of the tape's audio format its branch
// can be stopped and connected again with the new PCM type while the video streams on.
class CaptureSession final : private AudioSegmentSwitch, private FrameObserver {
 public:
  // `progress` receives the progress bar (null for none); `interrupt` tells of Ctrl-C.
  CaptureSession(const CaptureOptions& options, std::FILE* progress, CaptureInterrupt* interrupt);
  ~CaptureSession() override;
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  // The whole capture: Ok, or the failure that decides the exit code.
  CaptureStatus Run();

  // Whether the capture got as far as pushing frames (and so has a report).
  bool HasReport() const { return hasReport; }
  const CaptureReport& Report() const { return report; }
  // With --tape-map and a report: the page.
  std::string TapeMapHtml() const;

  // How long the end of the graph may stay silent while taken frames are outstanding.
  static constexpr DWORD kDeliveryTimeoutMs = OutputMux::kDeliveryTimeoutMs;

 private:
  CaptureStatus OpenOutput();
  CaptureStatus StartStreaming();
  CaptureStatus WriteUntilDone();
  CaptureStatus StopStreaming();
  // Frames read but not in the file, samples short, and the like, found once streaming ended.
  void CheckCounts();
  void FillReport();
  CaptureStatus FinishOutput();
  // --subtitles: NAME.srt beside each file written.
  CaptureStatus WriteSubtitles();
  double Elapsed() const;
  int64_t InputFrames() const { return plan.InputFrames(); }

  // AudioSegmentSwitch: the tape's audio segments, and the audio branch's switch to one.
  size_t SegmentCount() const override;
  int64_t SegmentFirstFrame(size_t k) const override;
  DvAudioFormat SegmentFormat(size_t k) const override;
  CaptureStatus SwitchTo(size_t k) override;

  // FrameObserver: each frame written goes to the tape analysis, then to the tape map and the
  // subtitles.
  void FrameWritten(const BYTE* frame, int64_t index, const DvTapeMonitor& monitor,
                    const std::vector<DvTapeEvent>& events, size_t file) override;

  // Declared first so that it goes last: everything created from the module is gone by then.
  FilterLoader loader;
  const CaptureOptions options;
  std::FILE* const progress;
  CaptureInterrupt* const interrupt;
  CaptureOutcome outcome;

  CapturePlan plan;
  DvFileReader& reader = plan.Reader();  // the input, as the plan opened it
  const CaptureLayout& layout = plan.Layout();
  std::unique_ptr<OutputSequence> output;
  std::unique_ptr<DvTapeMonitor> monitor;
  // Every frame written, analysed as an archivist checks a tape; shared with the report.
  std::shared_ptr<DvTapeAnalysis> analysis;
  std::shared_ptr<TapeMap> tapeMap;         // with --tape-map, fed after the analysis
  std::unique_ptr<SrtSubtitles> subtitles;  // with --subtitles, fed each frame written
  std::vector<std::wstring> subtitlePaths;  // the subtitle file written for each output file

  std::unique_ptr<StreamMediaType> videoType, audioType;
  std::unique_ptr<DvAudioSource> tapeAudioSource;
  std::unique_ptr<DvFrameSource> videoSource;  // feeds tapeAudioSource
  std::unique_ptr<PcmChunkSource> wavSource;
  std::unique_ptr<SourceBranch> videoBranch, audioBranch;
  // Declared after the branches: the graphs let go of their filters and sinks first.
  std::unique_ptr<CaptureGraph> graph, audioGraph;
  std::unique_ptr<OutputMux> mux;

  LONGLONG startTick = 0;
  CaptureReport report;
  bool hasReport = false;
};
