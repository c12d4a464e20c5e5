#pragma once

#include <cstddef>
#include <optional>

// Which of the arming thread's nothrow allocations an AllocationFault makes fail.
struct FailNth {
  int n;  // counting from 1; the others succeed (below 1: none fails)
};
struct FailAll {};

// Makes the heap allocations of the module's code fail while it lives. The test executables
// link the module's code statically, and this file's object replaces the global
// `operator new(size_t, const std::nothrow_t&)` and its array form for the whole executable
// (the module's code allocates only through those). Only allocations on the thread that armed
// the fault are counted and failed, so Wine's and gtest's other threads go on as usual;
// gtest and the test doubles use the throwing forms, which are never touched. At most one
// fault may be armed at a time. The runtime's own few nothrow callers (locale and stream word
// arrays) meet the replacement as well, so a test arms it around module calls only. Blocks
// come from malloc, as the runtime's own forms do, so the runtime's operator delete frees them.
class AllocationFault {
 public:
  explicit AllocationFault(FailNth which) noexcept;
  explicit AllocationFault(FailAll) noexcept;
  ~AllocationFault();
  AllocationFault(const AllocationFault&) = delete;
  AllocationFault& operator=(const AllocationFault&) = delete;

  // Nothrow allocations on the arming thread since the fault was armed, the failed ones
  // included; how many of them returned null; and the size asked for by the last failed one.
  int Attempts() const noexcept;
  int Failures() const noexcept;
  bool Fired() const noexcept { return Failures() != 0; }
  std::size_t LastFailedSize() const noexcept;
};

// The sweep over one operation: runs act() with the k-th nothrow allocation failing, for
// k = 1, 2, ... up to the first run in which none failed (the operation's normal outcome), and
// after each run calls check(k, failed, result) with the fault disarmed, where result is what
// act returned. Returns the number of runs in which an allocation failed, or -1 when the
// operation never stopped allocating (limit runs).
template <class Act, class Check>
int SweepAllocationFailures(Act act, Check check, int limit = 200) {
  for (int k = 1; k <= limit; ++k) {
    std::optional<AllocationFault> fault;
    fault.emplace(FailNth{k});
    auto result = act();
    const bool failed = fault->Fired();
    fault.reset();
    check(k, failed, result);
    if (!failed) return k - 1;
  }
  return -1;
}
