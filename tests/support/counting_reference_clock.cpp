#include "tests/support/counting_reference_clock.h"

HRESULT STDMETHODCALLTYPE CountingReferenceClock::QueryInterface(REFIID iid, void** out) {
  if (out == nullptr) return E_POINTER;
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IReferenceClock)) {
    *out = static_cast<IReferenceClock*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE CountingReferenceClock::AddRef() {
  return static_cast<ULONG>(++references);
}

ULONG STDMETHODCALLTYPE CountingReferenceClock::Release() {
  return static_cast<ULONG>(--references);
}

HRESULT STDMETHODCALLTYPE CountingReferenceClock::GetTime(REFERENCE_TIME* time) {
  ++getTimeCalls;
  const LONG held = references;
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
