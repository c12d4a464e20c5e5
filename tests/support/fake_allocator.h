#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "framework/com_object.h"
#include "framework/com_ptr.h"
#include "framework/critical_section.h"
#include "tests/support/call_recorder.h"

// An IMemAllocator whose answers the test scripts. SetProperties grants the request unless a
// grant or a failure is scripted; Commit, Decommit and GetBuffer are recorded and can fail;
// GetBuffer hands out a new FakeMediaSample of the granted buffer size and, like the platform's
// allocator, fails with VFW_E_NOT_COMMITTED until Commit succeeded. Calls are recorded as
// "Allocator.SetProperties", "Allocator.Commit", "Allocator.Decommit", "Allocator.GetBuffer".
// Reference counted; created with one reference, destroyed at zero. Any thread.
class FakeAllocator : public ComObject<FakeAllocator, IMemAllocator> {
 public:
  static ComPtr<FakeAllocator> Create(std::shared_ptr<CallRecorder> recorder = nullptr);

  // SetProperties answers with these properties from now on instead of the request.
  void GrantProperties(const ALLOCATOR_PROPERTIES& granted);
  // The next SetProperties calls fail with these results, one each, in order.
  void FailNextSetProperties(HRESULT result);
  void SetCommitResult(HRESULT result);
  void SetDecommitResult(HRESULT result);
  // GetBuffer fails with this result (S_OK: works again).
  void SetGetBufferResult(HRESULT result);

  // What was asked and given.
  std::vector<ALLOCATOR_PROPERTIES> PropertyRequests() const;
  ALLOCATOR_PROPERTIES CurrentProperties() const;
  bool Committed() const;
  CallRecorder& Calls() { return *recorder; }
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
  explicit FakeAllocator(std::shared_ptr<CallRecorder> recorder);
  ~FakeAllocator() override = default;

  const std::shared_ptr<CallRecorder> recorder;
  mutable CriticalSection lock;
  // All below guarded by lock.
  bool grantScripted = false;
  ALLOCATOR_PROPERTIES grant = {};
  std::deque<HRESULT> setPropertiesFailures;
  HRESULT commitResult = S_OK;
  HRESULT decommitResult = S_OK;
  HRESULT getBufferResult = S_OK;
  std::vector<ALLOCATOR_PROPERTIES> requests;
  ALLOCATOR_PROPERTIES current = {};
  bool committed = false;
};
