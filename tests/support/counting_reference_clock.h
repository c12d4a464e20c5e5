#pragma once

#include <atomic>

#include "framework/com_object.h"

// A reference clock owned by the test (never deletes itself) whose time is set by hand and
// whose references are counted, so a test sees exactly what a filter holds on it. GetTime also
// records how many references were held while it ran, which shows whether a caller used the
// clock on a reference of its own. Safe to use from several threads.
class CountingReferenceClock : public OwnedComObject<CountingReferenceClock, IReferenceClock> {
 public:
  CountingReferenceClock() = default;

  // IReferenceClock: GetTime answers the set time or the set failure; the rest E_NOTIMPL.
  HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* time) override;
  HRESULT STDMETHODCALLTYPE AdviseTime(REFERENCE_TIME baseTime, REFERENCE_TIME streamTime,
                                       HEVENT event, DWORD_PTR* cookie) override;
  HRESULT STDMETHODCALLTYPE AdvisePeriodic(REFERENCE_TIME startTime, REFERENCE_TIME periodTime,
                                           HSEMAPHORE semaphore, DWORD_PTR* cookie) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD_PTR cookie) override;

  void SetTime(REFERENCE_TIME time) { currentTime = time; }
  void SetTimeResult(HRESULT result) { timeResult = result; }

  LONG References() const { return ReferenceCount(); }
  LONG GetTimeCalls() const { return getTimeCalls; }
  // References held during the last GetTime call.
  LONG ReferencesSeenByLastGetTime() const { return referencesSeenByGetTime; }
  // GetTime calls made while nobody held a reference: a use of a released clock.
  LONG CallsWhileUnreferenced() const { return callsWhileUnreferenced; }

 private:
  std::atomic<REFERENCE_TIME> currentTime{0};
  std::atomic<HRESULT> timeResult{S_OK};
  std::atomic<LONG> getTimeCalls{0};
  std::atomic<LONG> referencesSeenByGetTime{0};
  std::atomic<LONG> callsWhileUnreferenced{0};
};
