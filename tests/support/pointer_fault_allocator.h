#pragma once

#include <atomic>

#include "framework/com_object.h"
#include "framework/com_ptr.h"

// An IMemAllocator in front of a real allocator that passes every call on. While a failure is
// armed, each sample GetBuffer hands out is a PointerFaultSample around the real one, whose
// GetPointer fails with that result; disarmed (S_OK), the real samples go out unchanged.
// Reference counted; created with one reference, destroyed at zero. Any thread.
class PointerFaultAllocator : public ComObject<PointerFaultAllocator, IMemAllocator> {
 public:
  static ComPtr<PointerFaultAllocator> Create(IMemAllocator* inner);

  void ArmPointerFailure(HRESULT failure) { pointerFailure = failure; }
  // Samples handed out with a failing GetPointer so far.
  LONG FaultySamples() const { return faultySamples; }
  LONG References() const { return ReferenceCount(); }

  HRESULT STDMETHODCALLTYPE SetProperties(ALLOCATOR_PROPERTIES* request,
                                          ALLOCATOR_PROPERTIES* actual) override;
  HRESULT STDMETHODCALLTYPE GetProperties(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT STDMETHODCALLTYPE Commit() override;
  HRESULT STDMETHODCALLTYPE Decommit() override;
  HRESULT STDMETHODCALLTYPE GetBuffer(IMediaSample** sample, REFERENCE_TIME* start,
                                      REFERENCE_TIME* stop, DWORD flags) override;
  HRESULT STDMETHODCALLTYPE ReleaseBuffer(IMediaSample* sample) override;

 private:
  explicit PointerFaultAllocator(IMemAllocator* inner);
  ~PointerFaultAllocator() override = default;

  const ComPtr<IMemAllocator> inner;
  std::atomic<HRESULT> pointerFailure{S_OK};
  std::atomic<LONG> faultySamples{0};
};
