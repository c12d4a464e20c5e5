#pragma once

#include <thread>
#include <vector>

#include "framework/unique_resource.h"
#include "platform/platform.h"

// A pipe that a thread of its own fills with the given bytes, in pieces of an odd size (7919
// bytes), then closes, as `ffmpeg ... -f dv - | dvcapture -` feeds a program's standard input.
// The reader takes the read end. The destructor closes the read end first, so a feeder still
// writing (the reader stopped early) finds the pipe broken and ends, then joins it.
class FedPipe {
 public:
  explicit FedPipe(std::vector<BYTE> bytes);
  ~FedPipe();
  FedPipe(const FedPipe&) = delete;
  FedPipe& operator=(const FedPipe&) = delete;

  // Null when the pipe could not be made.
  HANDLE ReadEnd() const { return reading.Get(); }

 private:
  const std::vector<BYTE> bytes;
  UniqueHandle reading;  // the test's thread's
  UniqueHandle writing;  // the feeder's once it runs
  std::thread feeder;
};
