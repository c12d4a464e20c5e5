/*
 * A watcher thread polls a fixed table of slots in which callers mark the start and end of a call.
 * The slot fields are atomics, so marking a call takes no lock.
 */
#include "tests/support/call_watchdog.h"

#include <cstdio>

CallWatchdog::CallWatchdog(DWORD limitMilliseconds)
    : limit(limitMilliseconds), finished(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  // Started last, once the slots and the event exist, because the loop uses both at once.
  watcher = std::thread([this] { WatchLoop(); });
}

CallWatchdog::~CallWatchdog() {
  SetEvent(finished.Get());
  watcher.join();
}

int CallWatchdog::TakeSlot() {
  const int slot = slotsTaken.fetch_add(1);
  return slot < kMaxSlots ? slot : -1;
}

void CallWatchdog::WatchLoop() {
  while (WaitForSingleObject(finished.Get(), 50) == WAIT_TIMEOUT) {
    const ULONGLONG now = GetTickCount64();
    for (int index = 0; index < kMaxSlots; ++index) {
      const ULONGLONG since = slots[index].since.load();
      if (since == 0 || now - since <= limit) continue;
      const char* what = slots[index].what.load();
      std::fprintf(
          stderr,
          "\nWATCHDOG: %s on thread slot %d blocked for more than %lu ms; ending the process\n",
          what != nullptr ? what : "a call", index, static_cast<unsigned long>(limit));
      std::fflush(stderr);
      // TerminateProcess does not flush C streams, so buffered test output would be lost without
      // this.
      std::fflush(stdout);
      TerminateProcess(GetCurrentProcess(), 3);
    }
  }
}

CallWatchdog::Watch::Watch(CallWatchdog& watchdog, int slot, const char* what) noexcept
    : watchdog(watchdog), slot(slot) {
  if (slot < 0) return;
  // The name goes in first: a non-zero start time is what makes the watcher read the slot.
  watchdog.slots[slot].what.store(what);
  watchdog.slots[slot].since.store(GetTickCount64());
}

CallWatchdog::Watch::~Watch() {
  if (slot >= 0) watchdog.slots[slot].since.store(0);
}
