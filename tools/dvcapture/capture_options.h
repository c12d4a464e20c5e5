#pragma once

#include <string>
#include <vector>

#include "tools/dvcapture/capture_status.h"
#include "tools/dvcapture/partner_pusher.h"

// The command line of dvcapture:
//   dvcapture [--module PATH] [--audio FILE.wav] [--fast] [--clock] [--quiet]
//             INPUT.dv OUTPUT.avi|OUTPUT.dv
class CaptureOptions {
 public:
  std::wstring input;
  std::wstring output;
  std::wstring modulePath;  // empty: create the filter through COM by its CLSID
  std::wstring audioPath;   // empty: video only
  PushPacing pacing = PushPacing::kRealTime;
  bool keepClock = false;
  bool quiet = false;
  bool help = false;

  // `arguments` without the program name. kUsage with the reason for a bad command line.
  static CaptureStatus Parse(const std::vector<std::wstring>& arguments, CaptureOptions* options);
  static const char* Usage();
};
