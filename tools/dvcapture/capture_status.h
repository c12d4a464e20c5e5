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
//
// Failures flow as CaptureStatus (and HRESULT inside COM calls); exceptions are for what the
// program cannot foresee. The tool allocates with plain new, std::make_unique and the standard
// containers and never checks for null: out of memory is std::bad_alloc, and like any other
// exception (the standard library's, the JSON and option libraries') it travels up to the nearest
// boundary and no further. The boundaries are main, the entry point of every thread the tool
// starts, and every COM method the tool implements for the platform to call (the grabber's
// callbacks, the samples, the console handler). There, and only there, Guarded (or a catch with
// FromCurrentException) turns it into kCaptureFailed with the exception's text, so that no
// exception crosses a COM call or leaves a thread, and a crash cannot end the program with an
// exit code that means something else.
class CaptureStatus {
 public:
  static CaptureStatus Ok() { return CaptureStatus(ExitCode::kOk, std::string()); }
  static CaptureStatus Failure(ExitCode code, std::string message) {
    return CaptureStatus(code, std::move(message));
  }
  // "what (0x80040217)" with the platform's description of the HRESULT when it has one.
  static CaptureStatus FromHresult(ExitCode code, const std::string& what, HRESULT result);

  // Inside a catch block: the exception being handled as kCaptureFailed, "where: out of memory"
  // or "where: internal error: what()". Never throws (when even the message cannot be made, the
  // text is "out of memory").
  static CaptureStatus FromCurrentException(const char* where) noexcept;

  bool IsOk() const { return code == ExitCode::kOk; }
  ExitCode Code() const { return code; }
  const std::string& Message() const { return message; }

 private:
  CaptureStatus(ExitCode code, std::string message) : code(code), message(std::move(message)) {}

  ExitCode code;
  std::string message;
};

// Runs `step` (returning CaptureStatus) at a boundary: its result, or what it threw as
// FromCurrentException(where).
template <typename Step>
CaptureStatus Guarded(const char* where, Step&& step) noexcept {
  try {
    return step();
  } catch (...) {
    return CaptureStatus::FromCurrentException(where);
  }
}

// UTF-8 text of a wide string (paths in messages).
std::string Utf8(const std::wstring& text);
