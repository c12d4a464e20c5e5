#pragma once

#include <string>
#include <vector>

#include "tools/dvcapture/capture_status.h"
#include "tools/dvcapture/partner_pusher.h"

// What the capture writes, with the names DV users know from other capture tools.
enum class OutputFormat {
  kRaw,  // the DV stream as it came, frame after frame (.dv)
  kDv1,  // type-1 AVI: one interleaved 'iavs' stream, the frames untouched, audio inside (.avi)
  kDv2,  // type-2 AVI: a 'dvsd' video stream and the tape's audio as PCM streams (.avi)
};

// "raw", "dv1", "dv2".
const char* OutputFormatName(OutputFormat format);

// The command line of dvcapture (see Usage). Arguments arrive as UTF-16 from the platform and
// are parsed as UTF-8, so that paths outside the ANSI code page survive.
class CaptureOptions {
 public:
  std::wstring input;
  std::wstring output;
  OutputFormat format = OutputFormat::kDv2;
  std::wstring modulePath;  // empty: create the filter through COM by its CLSID
  std::wstring audioPath;   // empty: the tape's own audio (dv2)
  PushPacing pacing = PushPacing::kRealTime;
  bool keepClock = false;
  bool quiet = false;
  bool help = false;

  // `arguments` without the program name. kUsage with the reason for a bad command line;
  // `options` is left as it was then.
  static CaptureStatus Parse(const std::vector<std::wstring>& arguments, CaptureOptions* options);
  static std::string Usage();
};
