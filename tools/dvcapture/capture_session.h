#pragma once

#include <cstdio>

#include "tools/dvcapture/capture_options.h"
#include "tools/dvcapture/capture_report.h"
#include "tools/dvcapture/dv_file_reader.h"
#include "tools/dvcapture/filter_loader.h"
#include "tools/dvcapture/wav_file_reader.h"

// One run of the capture program: opens the DV file (and the WAV file) and the output, creates
// and sets up a filter for each as its partner, builds and runs the graph, pushes every frame
// from a push thread per filter, writes what the grabbers see, and gives the output its name
// only when all went well.
//
// The main thread drives everything here and does the writing; the push threads and the
// filters' worker threads meet it only through the frame queues and the delivery counters.
class CaptureSession {
 public:
  // `progress` receives the progress bar (null for none).
  CaptureSession(const CaptureOptions& options, std::FILE* progress);
  CaptureSession(const CaptureSession&) = delete;
  CaptureSession& operator=(const CaptureSession&) = delete;

  // The whole capture. Ok, or the first failure; kTruncatedInput when the input's last frame
  // was cut short, after the whole frames before it have been captured and written.
  CaptureStatus Run();

  // Whether the capture got as far as pushing frames (and so has a report).
  bool HasReport() const { return hasReport; }
  const CaptureReport& Report() const { return report; }

  // How long the end of the graph may stay silent while taken frames are outstanding.
  static constexpr DWORD kDeliveryTimeoutMs = 5000;

 private:
  CaptureStatus Capture();

  // Declared first so that it goes last: everything created from the module is gone by then.
  FilterLoader loader;
  const CaptureOptions options;
  std::FILE* const progress;
  DvFileReader reader;
  WavFileReader audio;  // opened only with --audio
  CaptureReport report;
  bool hasReport = false;
};
