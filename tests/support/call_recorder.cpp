/*
 * Keeps call texts in one list behind one lock; each query sees the list as it stands at that
 * moment, so a count or position can be outdated as soon as another thread records or clears.
 */
#include "tests/support/call_recorder.h"

#include <algorithm>
#include <utility>

void CallRecorder::Record(std::string call) {
  auto guard = lock.Lock();
  calls.push_back(std::move(call));
}

std::vector<std::string> CallRecorder::Calls() const {
  auto guard = lock.Lock();
  return calls;
}

int CallRecorder::Count(const std::string& call) const {
  auto guard = lock.Lock();
  return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

int CallRecorder::IndexOf(const std::string& call) const {
  auto guard = lock.Lock();
  const auto found = std::find(calls.begin(), calls.end(), call);
  return found == calls.end() ? -1 : static_cast<int>(found - calls.begin());
}

void CallRecorder::Clear() {
  auto guard = lock.Lock();
  calls.clear();
}
