#pragma once

#include <string>

#include "tools/dvcapture/capture_status.h"

// Gathers every failure of one capture and decides which one the program reports and exits
// with. When several happen (a full disk stops the writer, then the push thread finds its frame
// refused, ...), the one that matters most to the user wins, in this order:
//   4   the output failed: the file lacks frames that were captured;
//   130 the user interrupted the capture;
//   2   the input failed or was damaged beyond reading on;
//   6   the filter, the module or the graph failed;
//   3   the input's last frame was cut short (the whole frames before it are all captured).
// Among failures with the same code the first one is kept: later ones are its consequences.
class CaptureOutcome {
 public:
  void Add(const CaptureStatus& status);
  // The failure to report, or Ok.
  const CaptureStatus& Result() const { return result; }
  // Whether the file holds every frame that was read: no failure, or only a truncated tail.
  bool Complete() const;

 private:
  static int Rank(ExitCode code);

  CaptureStatus result = CaptureStatus::Ok();
};
