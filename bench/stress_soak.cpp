// A longer soak of the DV push source under threads, in the platform's real graph: a partner
// pushes frames without pause, a control thread runs and stops the graph over and over, a third
// thread flips the output switch. Every delivered sample is checked as in the stress tests.
//   stress_soak.exe [seconds]   (default 30)
// Prints the counters and exits 1 when an invariant broke (a hang ends the process with 3).
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "tests/support/graph_stress_run.h"

int main(int argc, char** argv) {
  long seconds = 30;
  if (argc > 1) {
    char* end = nullptr;
    seconds = std::strtol(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || seconds <= 0) {
      std::fprintf(stderr,
                   "usage: stress_soak [seconds]   (a positive whole number, default 30)\n");
      return 2;
    }
  }
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);

  GraphStressOptions options;
  options.durationMilliseconds = static_cast<DWORD>(seconds) * 1000;
  options.seed = static_cast<unsigned int>(GetTickCount());
  const GraphStressReport report = GraphStressRun(options).Run();

  std::printf("DV push source soak, %ld s, seed %u\n", seconds, options.seed);
  std::printf("  %-28s %12lld\n", "pushes", report.pushes);
  std::printf("  %-28s %12lld\n", "  taken", report.taken);
  std::printf("  %-28s %12lld\n", "  dropped (frame pending)", report.dropped);
  std::printf("  %-28s %12lld\n", "  results other than 1", report.pushesNotOne);
  std::printf("  %-28s %12lld\n", "delivered", report.delivered);
  std::printf("  %-28s %12lld\n", "  with frame bytes", report.deliveredFrames);
  std::printf("  %-28s %12lld\n", "  zeros (switched off)", report.deliveredZeros);
  std::printf("  %-28s %12lld\n", "switch changes", report.switchChanges);
  std::printf("  %-28s %12d\n", "run/stop cycles", report.cycles);
  std::printf("  %-28s %12.0f\n", "max Run latency (us)", report.maxRunMicroseconds);
  std::printf("  %-28s %12.0f\n", "max Stop latency (us)", report.maxStopMicroseconds);
  std::printf("  %-28s %5ld -> %4ld\n", "live objects", static_cast<long>(report.liveObjectsBefore),
              static_cast<long>(report.liveObjectsAfter));
  std::printf("  %-28s %12lld\n", "broken invariants", report.violationCount);
  for (const std::string& line : report.violations) std::printf("    %s\n", line.c_str());
  std::fflush(stdout);

  CoUninitialize();
  return report.violationCount == 0 ? 0 : 1;
}
