#pragma once

#include <string>

#include "tools/dvcapture/capture_status.h"

// A whole file of text written at once (the JSON report, the tape map, the subtitles), replacing
// what was there.
class TextFile {
 public:
  // kOutputFailed naming `what` and the path when it cannot be written.
  static CaptureStatus Write(const char* what, const std::wstring& path, const std::string& text);
  // The same into a file that is created, never replaced: a file of that name already there is
  // kept, and the text goes to STEM.2.EXT, STEM.3.EXT, ... instead (players that find NAME.srt
  // beside NAME.avi also find NAME.2.srt). `written` receives the name used.
  static CaptureStatus WriteNew(const char* what, const std::wstring& path, const std::string& text,
                                std::wstring* written);
};
