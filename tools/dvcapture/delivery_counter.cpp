#include "tools/dvcapture/delivery_counter.h"

#include "tools/dvcapture/timed_wait.h"

void DeliveryCounter::Increment() {
  {
    auto held = lock.Lock();
    ++count;
  }
  WakeAllConditionVariable(&changed);
}

int64_t DeliveryCounter::Count() {
  auto held = lock.Lock();
  return count;
}

bool DeliveryCounter::WaitUntilAtLeast(int64_t target, DWORD timeoutMs) {
  auto held = lock.Lock();
  return WaitFor(lock, changed, timeoutMs, [&] { return count >= target; });
}
