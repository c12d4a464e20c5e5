#pragma once

#include <functional>

#include "framework/com_object.h"
#include "framework/com_ptr.h"

// An IMemAllocator that passes every call to an inner allocator and lets the test touch each
// sample GetBuffer hands out before the caller sees it (for instance, make its GetPointer fail).
// Reference counted; created with one reference, destroyed at zero. Any thread; the hook runs
// on the thread that called GetBuffer.
class HookedAllocator : public ComObject<HookedAllocator, IMemAllocator> {
 public:
  static ComPtr<HookedAllocator> Create(IMemAllocator* inner,
                                        std::function<void(IMediaSample*)> onBuffer);

  HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request,
                                          ALLOCATOR_PROPERTIES* actual) override;
  HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT STDMETHODCALLTYPE Commit() override;
  HRESULT STDMETHODCALLTYPE Decommit() override;
  HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                      REFERENCE_TIME* stop, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) override;

  LONG References() const { return ReferenceCount(); }

 private:
  HookedAllocator(IMemAllocator* inner, std::function<void(IMediaSample*)> onBuffer);
  ~HookedAllocator() override = default;

  const ComPtr<IMemAllocator> inner;
  const std::function<void(IMediaSample*)> onBuffer;  // set at creation, never changed
};
