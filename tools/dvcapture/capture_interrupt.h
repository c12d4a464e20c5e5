#pragma once

#include <atomic>

#include "framework/unique_resource.h"
#include "tools/dvcapture/capture_platform.h"

// Turns Ctrl-C, Ctrl-Break and the closing of the console into a request to stop the capture,
// so that the program finishes the file it holds instead of dying with it half-written. Under
// Wine, SIGINT arrives as Ctrl-C; SIGTERM and SIGHUP reach no Windows program (the process is
// simply killed), so script/dvcapture turns them into SIGINT.
//
// One object for the process, made by the main thread before the capture starts. The console
// handler runs on a thread of its own, which the platform starts for each event.
class CaptureInterrupt {
 public:
  CaptureInterrupt();
  ~CaptureInterrupt();
  CaptureInterrupt(const CaptureInterrupt&) = delete;
  CaptureInterrupt& operator=(const CaptureInterrupt&) = delete;

  // Whether a stop was asked for. Any thread.
  bool Requested() const;
  // Asks for a stop as the console handler does (tests, and a failure elsewhere).
  void Request();
  // The main thread, once the output is finished: a console that is being closed waits for
  // this before the process is ended.
  void Finished();

 private:
  static BOOL WINAPI OnConsoleEvent(DWORD event);

  // Set once, polled by any thread: the capture's main thread looks after every frame, and a
  // look at an event would cost a call into the platform's server each time under Wine.
  std::atomic<bool> requested{false};
  UniqueHandle finished;  // manual-reset, set by the main thread at the very end
};
