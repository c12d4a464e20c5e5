/*
 * Puts a test hook into the path of each buffer: the calls go straight to the inner allocator and
 * its results come back unchanged, and GetBuffer alone does something in between. Properties,
 * commit state and buffers stay with the inner allocator, so this object holds nothing that
 * changes after construction.
 */
#include "tests/support/hooked_allocator.h"

#include <new>

ComPtr<HookedAllocator> HookedAllocator::Create(IMemAllocator* inner,
                                                std::function<void(IMediaSample*)> onBuffer) {
  // Attach takes over the one reference the new object starts with, so the caller's pointer is the
  // sole owner.
  return ComPtr<HookedAllocator>::Attach(new HookedAllocator(inner, std::move(onBuffer)));
}

HookedAllocator::HookedAllocator(IMemAllocator* inner, std::function<void(IMediaSample*)> onBuffer)
    : inner(inner), onBuffer(std::move(onBuffer)) {}

HRESULT STDMETHODCALLTYPE HookedAllocator::SetProperties(ALLOCATOR_PROPERTIES* request,
                                                         ALLOCATOR_PROPERTIES* actual) {
  return inner->SetProperties(request, actual);
}

HRESULT STDMETHODCALLTYPE HookedAllocator::GetProperties(ALLOCATOR_PROPERTIES* properties) {
  return inner->GetProperties(properties);
}

HRESULT STDMETHODCALLTYPE HookedAllocator::Commit() { return inner->Commit(); }

HRESULT STDMETHODCALLTYPE HookedAllocator::Decommit() { return inner->Decommit(); }

HRESULT STDMETHODCALLTYPE HookedAllocator::GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                                     REFERENCE_TIME* stop, DWORD flags) {
  const HRESULT result = inner->GetBuffer(sample, start, stop, flags);
  // The hook runs only when a sample was really handed out, and an empty std::function is skipped
  // because calling it would throw. Whatever the hook does to the sample, the caller still gets
  // the inner result.
  if (SUCCEEDED(result) && sample != nullptr && *sample != nullptr && onBuffer) onBuffer(*sample);
  return result;
}

HRESULT STDMETHODCALLTYPE HookedAllocator::ReleaseBuffer(IMediaSample* sample) {
  return inner->ReleaseBuffer(sample);
}
