#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/dv/dv_tape_analysis.h"
#include "tools/dv/dv_tape_monitor.h"
#include "tools/dvcapture/latency_stats.h"
#include "tools/dvcapture/merge_report.h"
#include "tools/dvcapture/partner_pusher.h"
#include "tools/dvcapture/skipped_bytes.h"
#include "tools/dvcapture/tape_map.h"

// The summary printed at the end of a capture. Lines are "  name: value" so that scripts can
// pick them out; Json gives the same for scripts that would rather parse.
class CaptureReport {
 public:
  // One file the capture wrote.
  struct File {
    std::string path;      // final name, or the .part of an incomplete capture
    std::string hostPath;  // the same as the host names it (Wine: the Unix path); "" on Windows
    // The name it would have had when a file of that name was in the way (and kept); "" else.
    std::string movedAside;
    // Partial files of earlier captures in the way of its temporary name, left untouched.
    std::vector<std::string> leftAlone;
    int64_t frames = 0;
    int64_t audioSamples = 0;
    std::string firstTimecode;  // "" when the first frame has none
    std::string firstRecorded;
    uint64_t bytes = 0;
    bool complete = false;
    std::string began;      // why the file begins: "capture start", "audio format change", ...
    std::string subtitles;  // with --subtitles: the subtitle file written beside it
  };
  // One recording on the tape, as its frames showed it.
  struct Recording {
    int64_t firstFrame = 0;  // numbered from 0, as read
    std::string timecode;    // its first frame's ("" when none)
    std::string recorded;
    int64_t frames = 0;  // frames of it in the capture
    std::string began;   // "capture start", or what showed the break
  };

  std::string input;   // the input path as given
  std::string output;  // the output path as given
  // Under Wine: the input's and the output's Unix paths, so that a Linux script can open them
  // ("" on Windows, where the paths above are the host's, and for standard input).
  std::string inputHostPath;
  std::string outputHostPath;
  std::string format;    // "raw", "dv1" or "dv2"
  std::string standard;  // "NTSC" or "PAL"
  std::string mode;      // e.g. "real time, no clock"
  int64_t framesInFile = 0;
  int64_t damagedFrames = 0;  // kept as they came
  PushCounts pushes;
  int64_t delivered = 0;
  int64_t written = 0;
  // With audio: the audio chunks' counts.
  bool hasAudio = false;
  std::string audioFormat;  // e.g. "48000 Hz, 2 channels"
  PushCounts audioPushes;
  int64_t audioDelivered = 0;
  int64_t audioWritten = 0;
  int64_t audioSamples = 0;  // per channel, in the file
  std::string audioNote;     // a format change, frames given silence, no audio on the tape
  // What the capture left: every file, the last one under its .part name when not complete.
  bool complete = true;
  std::vector<File> files;
  // The tape's recordings, and its dropouts (damage and frames lost inside a recording) as the
  // frames showed them (not the filter's own counts).
  std::vector<Recording> recordings;
  std::vector<DvTapeEvent> dropouts;
  // --merge: what the passes gave.
  bool hasMerge = false;
  MergeReport merge;
  // Every frame's errors and events, and their summary (AnalysisReport); null before any frame.
  std::shared_ptr<const DvTapeAnalysis> analysis;
  // With --tape-map: its recordings and spots (the page shows the same); null without.
  std::shared_ptr<const TapeMap> tapeMap;
  // Bytes of the input that held no frame and were stepped over: dropouts too (kind
  // "unreadable_bytes"), listed among the others by the frame they come before.
  std::vector<SkippedBytes> unreadable;
  int exitCode = 0;
  std::string error;  // the message of the failure that decided the exit code
  double elapsedSeconds = 0.0;
  LatencyStats latencyMs{{}};

  std::string Format() const;
  // The whole report as one JSON object (UTF-8).
  std::string Json() const;
  // The last file's path ("" before any).
  std::string LastFile() const { return files.empty() ? std::string() : files.back().path; }
  // pushed = taken + dropped + refused, and every taken frame delivered and written; the same for
  // the audio chunks.
  bool CountsAddUp() const;
};
