/*
 * Swaps samples for failing ones on demand: GetBuffer takes a real sample from the inner allocator
 * and, while a failure is armed, hands out a PointerFaultSample around it. The other calls go
 * straight through. The armed result and the counter are atomics, so a test can change or read
 * them while another thread streams.
 */
#include "tests/support/pointer_fault_allocator.h"

#include "tests/support/pointer_fault_sample.h"

ComPtr<PointerFaultAllocator> PointerFaultAllocator::Create(IMemAllocator* inner) {
  return ComPtr<PointerFaultAllocator>::Attach(new PointerFaultAllocator(inner));
}

PointerFaultAllocator::PointerFaultAllocator(IMemAllocator* inner) : inner(inner) {}

HRESULT STDMETHODCALLTYPE PointerFaultAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                                               ALLOCATOR_PROPERTIES* actual) {
  return inner->SetProperties(request, actual);
}

HRESULT STDMETHODCALLTYPE PointerFaultAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
  return inner->GetProperties(properties);
}

HRESULT STDMETHODCALLTYPE PointerFaultAllocator::Commit() { return inner->Commit(); }

HRESULT STDMETHODCALLTYPE PointerFaultAllocator::Decommit() { return inner->Decommit(); }

HRESULT STDMETHODCALLTYPE PointerFaultAllocator::GetBuffer(IMediaSample** sample,
                                                           REFERENCE_TIME* start,
                                                           REFERENCE_TIME* stop, DWORD flags) {
  if (sample == nullptr) return E_POINTER;
  const HRESULT result = inner->GetBuffer(sample, start, stop, flags);
  // Read once, so that the test below and the wrapper use the same value even if another thread
  // rearms or disarms in between.
  const HRESULT failure = pointerFailure.load();
  if (FAILED(result) || SUCCEEDED(failure) || *sample == nullptr) return result;
  // Takes over the reference GetBuffer returned and drops it at the end of the scope. The wrapper
  // then keeps the real sample alive, and Detach gives the wrapper's own reference to the caller.
  ComPtr<IMediaSample> real = ComPtr<IMediaSample>::Attach(*sample);
  *sample = PointerFaultSample::Create(real.Get(), failure).Detach();
  ++faultySamples;
  return result;
}

HRESULT STDMETHODCALLTYPE PointerFaultAllocator::ReleaseBuffer(IMediaSample* sample) {
  return inner->ReleaseBuffer(sample);
}
