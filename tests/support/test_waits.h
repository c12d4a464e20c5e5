#pragma once

#include <functional>

#include "platform/platform.h"

// Polls condition every millisecond until it holds; false when timeoutMilliseconds passed first.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeoutMilliseconds);

// Runs action on a thread of its own and waits at most timeoutMilliseconds for it. A call that
// does not come back (a deadlock in the code under test) cannot be undone, and cleaning up
// after it would hang as well, so the test process then reports what hung and ends at once
// with exit code 3 instead of waiting for the test runner's time-out.
void FinishWithinOrAbort(const char* what, DWORD timeoutMilliseconds,
                         const std::function<void()>& action);
