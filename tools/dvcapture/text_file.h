#pragma once

#include <string>

#include "tools/dvcapture/capture_status.h"

// A whole file of text written at once (the JSON report, the tape map, the subtitles), replacing
// what was there.
class TextFile {
 public:
  // kOutputFailed naming `what` and the path when it cannot be written.
  static CaptureStatus Write(const char* what, const std::wstring& path, const std::string& text);
};
