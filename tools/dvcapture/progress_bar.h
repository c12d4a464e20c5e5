#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The progress line on standard error while a capture runs: a bar, frames done of the total,
// the rate, the time left, and the file being written when a capture is split. On a terminal it
// is redrawn in place (carriage return) at most ten times a second; into a log file or a pipe it
// is written as a line of its own at most once every five seconds, and at the end.
// Used by the capture's main thread only.
class ProgressBar {
 public:
  // `out` null: draws nothing (--quiet). `interactive`: `out` is a terminal.
  explicit ProgressBar(std::FILE* out, bool interactive = true)
      : out(out), interactive(interactive) {}
  // Whether `out` is a terminal (a console under Windows and Wine).
  static bool IsTerminal(std::FILE* out);

  // The line for `done` of `total` frames after `elapsedSeconds`, e.g.
  // "[##########          ]   45/90 frames  29.97 fps  0:01 left"; with no total (a stream
  // from a pipe) "     45 frames   29.97 fps".
  static std::string Format(int64_t done, int64_t total, double elapsedSeconds);

  // Redraws when 100 ms (5 s when not interactive) have passed since the last drawing, or when
  // done reaches total. `file` (from 1) is shown once a capture has more than one.
  void Update(int64_t done, int64_t total, double elapsedSeconds, int file = 1);
  // Ends the line, if anything was drawn.
  void Finish();

 private:
  static constexpr int kWidth = 30;
  std::FILE* out;
  const bool interactive;
  double lastDrawn = -1.0;
  int64_t lastDone = -1;
  bool drawn = false;
};
