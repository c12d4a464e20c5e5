/*
 * Puts time limits on tests: one function polls a condition against a deadline, the other runs an
 * action on a second thread and ends the process if it overruns.
 */
#include "tests/support/test_waits.h"

#include <cstdio>

bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMilliseconds) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMilliseconds;
  for (;;) {
    if (condition()) return true;
    // A last look catches a condition that came true after the test above.
    if (GetTickCount64() >= deadline) return condition();
    Sleep(1);
  }
}

namespace {

DWORD WINAPI RunAction(void* action) {
  (*static_cast<const std::function<void()>*>(action))();
  return 0;
}

}  // namespace

void FinishWithinOrAbort(const char* what, DWORD timeoutMilliseconds,
                         const std::function<void()>& action) {
  // The thread borrows the caller's action by address. That holds because this function returns
  // only after the thread has ended.
  HANDLE thread =
      CreateThread(nullptr, 0, &RunAction, const_cast<std::function<void()>*>(&action), 0, nullptr);
  if (thread == nullptr) {
    action();  // no thread to spare: run it here and hope
    return;
  }
  if (WaitForSingleObject(thread, timeoutMilliseconds) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "\nFATAL: %s did not finish within %lu ms\n", what,
                 static_cast<unsigned long>(timeoutMilliseconds));
    std::fflush(stderr);
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 3);
  }
  CloseHandle(thread);
}
