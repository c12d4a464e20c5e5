/*
 * Imitates a sample whose memory cannot be reached: GetPointer answers with the result fixed at
 * creation, and the other methods work on the real sample. Code under test therefore sees true
 * sizes, times and flags up to the moment it asks for the bytes, and whatever it sets lands on the
 * real sample.
 */
#include "tests/support/pointer_fault_sample.h"

ComPtr<PointerFaultSample> PointerFaultSample::Create(IMediaSample* inner, HRESULT pointerFailure) {
  return ComPtr<PointerFaultSample>::Attach(new PointerFaultSample(inner, pointerFailure));
}

PointerFaultSample::PointerFaultSample(IMediaSample* inner, HRESULT pointerFailure)
    : inner(inner), pointerFailure(pointerFailure) {}

HRESULT STDMETHODCALLTYPE PointerFaultSample::GetPointer(BYTE** buffer) {
  // A null argument is answered first, so it gives E_POINTER and not the chosen result.
  if (buffer == nullptr) return E_POINTER;
  // Nothing is written to *buffer, so pointerFailure has to be a failing code: after a success the
  // caller would use a pointer that was never set. PointerFaultAllocator keeps to this by wrapping
  // only when FAILED(failure).
  return pointerFailure;
}

LONG STDMETHODCALLTYPE PointerFaultSample::GetSize() { return inner->GetSize(); }
HRESULT STDMETHODCALLTYPE PointerFaultSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  return inner->GetTime(start, stop);
}
HRESULT STDMETHODCALLTYPE PointerFaultSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  // Null pointers are passed on as they are; in DirectShow they mark the sample as having no
  // times.
  return inner->SetTime(start, stop);
}
HRESULT STDMETHODCALLTYPE PointerFaultSample::IsSyncPoint() { return inner->IsSyncPoint(); }
HRESULT STDMETHODCALLTYPE PointerFaultSample::SetSyncPoint(BOOL syncPoint) {
  return inner->SetSyncPoint(syncPoint);
}
HRESULT STDMETHODCALLTYPE PointerFaultSample::IsPreroll() { return inner->IsPreroll(); }
HRESULT STDMETHODCALLTYPE PointerFaultSample::SetPreroll(BOOL preroll) {
  return inner->SetPreroll(preroll);
}
LONG STDMETHODCALLTYPE PointerFaultSample::GetActualDataLength() {
  return inner->GetActualDataLength();
}
HRESULT STDMETHODCALLTYPE PointerFaultSample::SetActualDataLength(LONG length) {
  return inner->SetActualDataLength(length);
}
HRESULT STDMETHODCALLTYPE PointerFaultSample::GetMediaType(AM_MEDIA_TYPE** type) {
  // A type returned here comes from the real sample's method, and the caller frees it as usual.
  return inner->GetMediaType(type);
}
HRESULT STDMETHODCALLTYPE PointerFaultSample::SetMediaType(AM_MEDIA_TYPE* type) {
  return inner->SetMediaType(type);
}
HRESULT STDMETHODCALLTYPE PointerFaultSample::IsDiscontinuity() { return inner->IsDiscontinuity(); }
HRESULT STDMETHODCALLTYPE PointerFaultSample::SetDiscontinuity(BOOL discontinuity) {
  return inner->SetDiscontinuity(discontinuity);
}
HRESULT STDMETHODCALLTYPE PointerFaultSample::GetMediaTime(LONGLONG* start, LONGLONG* end) {
  return inner->GetMediaTime(start, end);
}
HRESULT STDMETHODCALLTYPE PointerFaultSample::SetMediaTime(LONGLONG* start, LONGLONG* end) {
  return inner->SetMediaTime(start, end);
}
