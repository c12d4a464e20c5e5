/*
 * Answers time queries from values the test sets and notes the reference count during each one;
 * the advise methods refuse, so no event or semaphore is ever signalled.
 */
#include "tests/support/counting_reference_clock.h"

HRESULT STDMETHODCALLTYPE CountingReferenceClock::GetTime(REFERENCE_TIME* time) {
  ++getTimeCalls;
  // Noted ahead of the pointer and result checks, so calls that fail are counted too.
  const LONG held = ReferenceCount();
  referencesSeenByGetTime = held;
  if (held <= 0) ++callsWhileUnreferenced;
  if (time == nullptr) return E_POINTER;
  const HRESULT result = timeResult;
  if (FAILED(result)) return result;
  *time = currentTime;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE CountingReferenceClock::AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT,
                                                             DWORD_PTR*) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CountingReferenceClock::AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME,
                                                                 HSEMAPHORE, DWORD_PTR*) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE CountingReferenceClock::Unadvise(DWORD_PTR) { return E_NOTIMPL; }
