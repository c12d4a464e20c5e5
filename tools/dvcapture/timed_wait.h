#pragma once

#include "framework/critical_section.h"
#include "platform/platform.h"

// Waits on `changed` under `lock` (held by the caller) until `ready()` is true or `timeoutMs`
// has passed, however often the condition variable wakes early. Returns ready().
template <class Predicate>
bool WaitFor(CriticalSection& lock, CONDITION_VARIABLE& changed, DWORD timeoutMs, Predicate ready) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (!ready()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    SleepConditionVariableCS(&changed, lock.Native(), static_cast<DWORD>(deadline - now));
  }
  return true;
}
