#pragma once

#include <string>

#include "framework/unique_resource.h"
#include "tools/dvcapture/capture_status.h"

// The file of --report. It is created before the capture starts, so that a path that cannot be
// written (a missing folder, a directory, a read-only file) is found before anything is captured,
// and filled at the end with the whole report; until then it is empty. The user named it, so a
// file of that name is replaced (the options refuse names the capture itself reads or writes).
// Used by the main thread.
class ReportFile {
 public:
  // kOutputFailed when the file cannot be created.
  CaptureStatus Create(const std::wstring& path);
  // Writes `text` as the file's whole content.
  CaptureStatus Write(const std::string& text);
  bool IsOpen() const { return static_cast<bool>(file); }

 private:
  CaptureStatus Failed(const char* what) const;

  std::wstring path;
  UniqueFileHandle file;
};
