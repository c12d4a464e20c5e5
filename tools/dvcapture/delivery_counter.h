#pragma once

#include <atomic>
#include <cstdint>

#include "framework/critical_section.h"
#include "tools/dvcapture/capture_platform.h"

// Counts the frames seen at the end of the graph and lets other threads wait for a count.
// Raised by the filter's worker thread (inside the grabber's callback); waited on by the push
// thread in fast mode and by the capture's main thread at the end.
class DeliveryCounter {
 public:
  DeliveryCounter() { InitializeConditionVariable(&changed); }
  DeliveryCounter(const DeliveryCounter&) = delete;
  DeliveryCounter& operator=(const DeliveryCounter&) = delete;

  // One more delivery; wakes every waiter (only a thread that sleeps costs a wake-up call).
  void Increment();
  int64_t Count();
  // Waits until Count() >= target or `timeoutMs` passes; returns whether the count was reached.
  bool WaitUntilAtLeast(int64_t target, DWORD timeoutMs);

 private:
  CriticalSection lock;
  CONDITION_VARIABLE changed;     // signalled after a change of count while a thread waits
  std::atomic<int64_t> count{0};  // written under lock; Count reads it without
  int sleepers = 0;               // guarded by lock: threads asleep on `changed`
};
