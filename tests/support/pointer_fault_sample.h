#pragma once

#include "framework/com_object.h"
#include "framework/com_ptr.h"

// An IMediaSample that stands in front of a real sample and passes every call to it, except
// GetPointer, which fails with a chosen result. Its last Release lets go of the real sample, so
// the buffer returns to its allocator as usual. Reference counted; created with one reference,
// destroyed at zero. Any thread.
class PointerFaultSample : public ComObject<PointerFaultSample, IMediaSample> {
 public:
  static ComPtr<PointerFaultSample> Create(IMediaSample* inner, HRESULT pointerFailure);

  HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override;
  LONG STDMETHODCALLTYPE GetSize() override;
  HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT STDMETHODCALLTYPE IsSyncPoint() override;
  HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL syncPoint) override;
  HRESULT STDMETHODCALLTYPE IsPreroll() override;
  HRESULT STDMETHODCALLTYPE SetPreroll(BOOL preroll) override;
  LONG STDMETHODCALLTYPE GetActualDataLength() override;
  HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override;
  HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override;
  HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE IsDiscontinuity() override;
  HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL discontinuity) override;
  HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* end) override;
  HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* end) override;

 private:
  PointerFaultSample(IMediaSample* inner, HRESULT pointerFailure);
  ~PointerFaultSample() override = default;

  const ComPtr<IMediaSample> inner;
  const HRESULT pointerFailure;
};
