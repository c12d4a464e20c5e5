#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// The progress line on standard error while a capture runs: a bar, frames done of the total,
// the rate and the time left. Redrawn in place (carriage return) at most ten times a second.
// Used by the capture's main thread only.
class ProgressBar {
 public:
  // `out` null: draws nothing (--quiet).
  explicit ProgressBar(std::FILE* out) : out(out) {}

  // The line for `done` of `total` frames after `elapsedSeconds`, e.g.
  // "[##########          ]   45/90 frames  29.97 fps  0:01 left".
  static std::string Format(int64_t done, int64_t total, double elapsedSeconds);

  // Redraws when 100 ms have passed since the last drawing, or when done reaches total.
  void Update(int64_t done, int64_t total, double elapsedSeconds);
  // Ends the line, if anything was drawn.
  void Finish();

 private:
  static constexpr int kWidth = 30;
  std::FILE* out;
  double lastDrawn = -1.0;
  int64_t lastDone = -1;
  bool drawn = false;
};
