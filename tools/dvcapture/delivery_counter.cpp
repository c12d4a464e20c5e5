/*
 * Raises a count under a lock and lets threads sleep until it reaches a target.
 */
#include "tools/dvcapture/delivery_counter.h"

#include "tools/dvcapture/timed_wait.h"

void DeliveryCounter::Increment() {
  bool anyone = false;
  {
    auto held = lock.Lock();
    count.fetch_add(1, std::memory_order_release);
    // Read under the same lock as the raise, so a waiter that saw the old count is already in
    // sleepers.
    anyone = sleepers != 0;
  }
  if (anyone) WakeAllConditionVariable(&changed);
}

int64_t DeliveryCounter::Count() { return count.load(std::memory_order_acquire); }

bool DeliveryCounter::WaitUntilAtLeast(int64_t target, DWORD timeoutMs) {
  if (Count() >= target) return true;
  auto held = lock.Lock();
  return WaitFor(
      lock, changed, timeoutMs, [&] { return count.load(std::memory_order_relaxed) >= target; },
      &sleepers);
}
