#pragma once

#include <deque>
#include <vector>

#include "framework/com_ptr.h"
#include "framework/output_pin_base.h"
#include "tests/support/media_type_list.h"

// An output pin that supplies what a streaming pin will: a list of offered types (TypeAt), a
// set of accepted types (AcceptsType), a buffer layout the test asks for (ChooseBufferLayout),
// and Activate/Deactivate through CommitAllocator/DecommitAllocator. It can also report a
// different TypeListVersion and hand out a scripted allocator instead of the platform's.
// Like a streaming pin it attaches itself to its filter on construction and detaches on
// destruction; the filter owns and deletes it. Configure it before use; control threads only.
class TestPin : public OutputPinBase {
 public:
  TestPin(FilterBase* filter, const WCHAR* name) noexcept;
  ~TestPin() override;

  // --- Set-up ---
  MediaTypeList& OfferedTypes() { return offered; }
  MediaTypeList& AcceptedTypes() { return accepted; }
  // What AcceptsType returns for a type not in AcceptedTypes (E_FAIL at first).
  void SetRefusal(HRESULT result) { refusal = result; }
  // TypeAt fails with this for every position (S_OK: lists the offered types again).
  void SetTypeAtFailure(HRESULT result) { typeAtFailure = result; }
  // ChooseBufferLayout asks for count buffers of size bytes (0 keeps what the request says),
  // writing its choice into the request before SetProperties, as a real pin may.
  void SetBufferRequest(LONG count, LONG size);
  // The next ChooseBufferLayout calls fail with these results, one each, in order, before
  // they touch the allocator.
  void FailNextBufferLayout(HRESULT result) { layoutFailures.push_back(result); }
  void SetTypeListVersion(LONG version) {
    versionScripted = true;
    typeVersionOverride = version;
  }
  // Which side's types the negotiation tries first (the peer's, unless set).
  void SetOwnTypesFirst(bool own) { ownTypesFirst = own; }
  // CreateDefaultAllocator hands out this allocator (with a reference) instead of creating the
  // platform's; with a failure result it fails instead. Null allocator and S_OK: the platform's.
  void SetDefaultAllocator(IMemAllocator* allocator, HRESULT result = S_OK);

  // --- What happened ---
  struct LayoutCall {
    IMemAllocator* allocator;  // no reference held
    ALLOCATOR_PROPERTIES* requestAddress;
    ALLOCATOR_PROPERTIES requestSeen;  // as it arrived
    ALLOCATOR_PROPERTIES granted;      // what SetProperties answered (zero when not reached)
    HRESULT result;
  };
  const std::vector<LayoutCall>& LayoutCalls() const { return layoutCalls; }
  int DefaultAllocatorsCreated() const { return defaultAllocatorsCreated; }
  int TypeAtCalls() const { return typeAtCalls; }
  int ActivateCalls() const { return activateCalls; }
  int DeactivateCalls() const { return deactivateCalls; }
  HRESULT AttachResult() const { return attachResult; }
  // The pin's own count, which nothing should touch: its references count on the filter.
  LONG OwnReferences() const { return ReferenceCount(); }

  // The connection, for tests.
  using OutputPinBase::Allocator;
  using OutputPinBase::ConnectedPeer;
  using OutputPinBase::ConnectionType;
  using OutputPinBase::PeerInput;

  // OutputPinBase operations.
  LONG TypeListVersion() override;
  HRESULT Activate() override;
  HRESULT Deactivate() override;
  HRESULT AcceptsType(const AM_MEDIA_TYPE* type) override;
  HRESULT TypeAt(LONG position, MediaTypeRecord* type) override;
  HRESULT ChooseBufferLayout(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  HRESULT CreateDefaultAllocator(IMemAllocator** allocator) override;

 private:
  FilterBase* const owner;
  HRESULT attachResult;
  MediaTypeList offered;
  MediaTypeList accepted;
  HRESULT refusal = E_FAIL;
  HRESULT typeAtFailure = S_OK;
  LONG bufferCount = 0;
  LONG bufferSize = 0;
  std::deque<HRESULT> layoutFailures;
  bool versionScripted = false;
  LONG typeVersionOverride = 0;
  ComPtr<IMemAllocator> defaultAllocator;
  HRESULT defaultAllocatorResult = S_OK;
  std::vector<LayoutCall> layoutCalls;
  int defaultAllocatorsCreated = 0;
  int typeAtCalls = 0;
  int activateCalls = 0;
  int deactivateCalls = 0;
};
