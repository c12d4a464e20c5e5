#pragma once

#include "framework/critical_section.h"
#include "platform/platform.h"

// Waits on `changed` under `lock` (held by the caller) until `ready()` is true or `timeoutMs`
// has passed, however often the condition variable wakes early. Returns ready(). `sleepers`
// (guarded by `lock`, may be null) counts the threads asleep on `changed`, so that the side that
// makes the condition true can skip the wake-up call while nobody sleeps.
template <class Predicate>
bool WaitFor(CriticalSection& lock, CONDITION_VARIABLE& changed, DWORD timeoutMs, Predicate ready,
             int* sleepers = nullptr) {
  if (ready()) return true;
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (!ready()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    if (sleepers != nullptr) ++*sleepers;
    SleepConditionVariableCS(&changed, lock.Native(), static_cast<DWORD>(deadline - now));
    if (sleepers != nullptr) --*sleepers;
  }
  return true;
}
