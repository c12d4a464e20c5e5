#pragma once

#include <string>
#include <vector>

#include "framework/critical_section.h"

// The calls a test double received, in the order they arrived, as short texts such as
// "ReceiveConnection" or "Allocator.Commit". Doubles of one test can share a recorder so the
// order across objects shows. Any thread may record (a worker thread delivers samples).
class CallRecorder {
 public:
  void Record(std::string call);
  std::vector<std::string> Calls() const;
  // How many recorded calls equal call exactly.
  int Count(const std::string& call) const;
  // Position of the first recorded call equal to call, or -1.
  int IndexOf(const std::string& call) const;
  void Clear();

 private:
  mutable CriticalSection lock;
  std::vector<std::string> calls;  // guarded by lock
};
