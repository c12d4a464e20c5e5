#pragma once

#include <string>

#include "tools/dvcapture/capture_platform.h"

// The process exit codes of dvcapture. 5 is left out: under Wine it means a crash.
enum class ExitCode : int {
  kOk = 0,
  kUsage = 1,           // bad command line
  kBadInput = 2,        // input missing, empty, unreadable or not a DV stream (also mid-way)
  kTruncatedInput = 3,  // last frame cut short; the whole frames before it were captured
  kOutputFailed = 4,    // output path cannot be written
  kCaptureFailed = 6,   // filter, module or graph failure
  kInterrupted = 130,   // Ctrl-C (or SIGINT/SIGTERM through the wrapper), as shells report it
};

// The outcome of a step of the capture: success, or an exit code with a message for the user.
class CaptureStatus {
 public:
  static CaptureStatus Ok() { return CaptureStatus(ExitCode::kOk, std::string()); }
  static CaptureStatus Failure(ExitCode code, std::string message) {
    return CaptureStatus(code, std::move(message));
  }
  // "what (0x80040217)" with the platform's description of the HRESULT when it has one.
  static CaptureStatus FromHresult(ExitCode code, const std::string& what, HRESULT result);

  bool IsOk() const { return code == ExitCode::kOk; }
  ExitCode Code() const { return code; }
  const std::string& Message() const { return message; }

 private:
  CaptureStatus(ExitCode code, std::string message) : code(code), message(std::move(message)) {}

  ExitCode code;
  std::string message;
};

// UTF-8 text of a wide string (paths in messages).
std::string Utf8(const std::wstring& text);
