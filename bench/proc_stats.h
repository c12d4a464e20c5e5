#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

// CPU and memory of Linux processes as /proc shows them, read through Wine's Z: drive. Under
// Wine GetProcessTimes moves in 10-20 ms steps and the wineserver's work is invisible to the
// process, so the benchmark reads the Linux side: its own process (by its Linux id, which the
// run script hands over) and the wineserver that serves it.
class ProcStats {
 public:
  // One thread's CPU time in seconds and its Linux name.
  struct ThreadTimes {
    int id;
    std::string name;
    double seconds;
  };

  // Linux ids of the process and of the wineserver; 0 where unknown (then every reading is 0).
  ProcStats(int processId, int serverId) : processId(processId), serverId(serverId) {}

  bool Available() const { return processId > 0; }
  int ProcessId() const { return processId; }
  int ServerId() const { return serverId; }

  // CPU seconds of the whole process (the sum over its threads), of the wineserver. From the
  // scheduler's nanosecond counts (schedstat) where the kernel has them, else from utime +
  // stime, which move in 10-ms steps.
  double ProcessSeconds() const;
  double ServerSeconds() const { return Seconds(serverId, 0); }
  // Every thread of the process.
  std::vector<ThreadTimes> Threads() const;
  // VmRSS of the process in KiB.
  long ResidentKib() const;

  // Reads a Linux file through Z:; empty when it cannot be read.
  static std::string ReadLinuxFile(const std::string& path);

 private:
  // CPU of /proc/pid, or of /proc/pid/task/tid when thread is not 0.
  double Seconds(int pid, int thread) const;

  int processId;
  int serverId;
};
