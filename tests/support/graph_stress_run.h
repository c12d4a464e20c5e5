#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

// Threads against the DV push source in the real graph of DvGraphRig: a partner thread pushes
// frames without pause (each with bytes and times of its own), a control thread runs and stops
// the graph over and over, and a switch thread turns the output off and on now and then. At the
// end every delivered sample is checked against what was pushed, with checks that hold whatever
// the timing. Shared by the stress tests and the soak benchmark, which differ only in length.
struct GraphStressOptions {
  int cycles = 30;                           // run/stop cycles when durationMilliseconds is 0
  DWORD durationMilliseconds = 0;            // else: cycles until this much time has passed
  DWORD callTimeoutMilliseconds = 10000;     // a Run, Stop, join or teardown taking longer aborts
  DWORD deliveryTimeoutMilliseconds = 3000;  // each running period must deliver within this
  unsigned int seed = 1;  // varies the pauses between the control calls, not the checks
};

struct GraphStressReport {
  long long pushes = 0;           // calls of the push entry
  long long pushesNotOne = 0;     // of them, results other than 1
  long long taken = 0;            // frames the slot took (the filter read the sample's length)
  long long dropped = 0;          // pushes that found a frame pending
  long long delivered = 0;        // samples that reached the grabber
  long long deliveredFrames = 0;  // of them, with a pushed frame's bytes
  long long deliveredZeros = 0;   // of them, zeros (output switched off)
  long long switchChanges = 0;    // SetOutputEnabled calls that changed the switch
  int cycles = 0;                 // run/stop cycles completed
  double maxRunMicroseconds = 0;
  double maxStopMicroseconds = 0;
  LONG liveObjectsBefore = 0;
  LONG liveObjectsAfter = 0;            // after the rig let go of everything
  std::vector<std::string> violations;  // the first few broken invariants, in words
  long long violationCount = 0;
};

class GraphStressRun {
 public:
  explicit GraphStressRun(const GraphStressOptions& options) : options(options) {}

  // Builds the graph, runs the three threads, tears everything down and checks. A call that
  // does not return within callTimeoutMilliseconds ends the process (FinishWithinOrAbort).
  GraphStressReport Run();

 private:
  GraphStressOptions options;
};
