#include "tools/dvcapture/delivery_counter.h"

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
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  auto held = lock.Lock();
  while (count < target) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    SleepConditionVariableCS(&changed, lock.Native(), static_cast<DWORD>(deadline - now));
  }
  return true;
}
