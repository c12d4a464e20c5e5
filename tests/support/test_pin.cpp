/*
 * Answers the output pin's calls from values the test set beforehand and records what was asked,
 * so a test can steer a connection and inspect it afterwards. Types come from the two lists, read
 * under the pin's lock. ChooseBufferLayout edits the request, passes it to the allocator and logs
 * the outcome, unless a queued failure cuts it short.
 */
#include "tests/support/test_pin.h"

#include "framework/filter_base.h"
#include "framework/scoped_lock.h"

TestPin::TestPin(FilterBase* filter, const WCHAR* name) noexcept
    : OutputPinBase(filter, filter->FilterLock(), name), owner(filter) {
  attachResult = owner->AttachPin(this);
}

TestPin::~TestPin() { owner->DetachPin(this); }

void TestPin::SetBufferRequest(LONG count, LONG size) {
  bufferCount = count;
  bufferSize = size;
}

void TestPin::SetDefaultAllocator(IMemAllocator* allocator, HRESULT result) {
  defaultAllocator = allocator;
  defaultAllocatorResult = result;
}

LONG TestPin::TypeListVersion() {
  // A separate flag marks the override, so any version can be scripted, 0 included.
  return versionScripted ? typeVersionOverride : OutputPinBase::TypeListVersion();
}

HRESULT TestPin::Activate() {
  ++activateCalls;
  return CommitAllocator();
}

HRESULT TestPin::Deactivate() {
  ++deactivateCalls;
  return DecommitAllocator();
}

HRESULT TestPin::AcceptsType(const AM_MEDIA_TYPE* type) {
  ScopedLock guard(Lock());
  return accepted.Contains(type) ? S_OK : refusal;
}

HRESULT TestPin::TypeAt(LONG position, MediaTypeRecord* type) {
  ScopedLock guard(Lock());
  ++typeAtCalls;
  if (FAILED(typeAtFailure)) return typeAtFailure;
  if (position < 0) return E_INVALIDARG;
  // With two types offered, positions 0 and 1 give a type and 2 ends the list. That end is a
  // success code, so SUCCEEDED alone does not mean a type was filled in.
  if (position >= offered.Count()) return VFW_S_NO_MORE_ITEMS;
  return AssignType(type, &offered.At(position));
}

HRESULT TestPin::ChooseBufferLayout(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
  // The request is copied here because the lines below overwrite it in place.
  LayoutCall call = {allocator, request, *request, {}, S_OK};
  if (!layoutFailures.empty()) {
    call.result = layoutFailures.front();
    layoutFailures.pop_front();
    layoutCalls.push_back(call);
    return call.result;
  }
  if (bufferCount != 0) request->cBuffers = bufferCount;
  if (bufferSize != 0) request->cbBuffer = bufferSize;
  call.result = allocator->SetProperties(request, &call.granted);
  // Less than asked for is no use to a pin that fills whole buffers.
  if (SUCCEEDED(call.result) &&
      (call.granted.cBuffers < request->cBuffers || call.granted.cbBuffer < request->cbBuffer))
    call.result = E_FAIL;
  // Logged after the verdict, so a grant of 3 buffers for 4 asked is recorded as E_FAIL.
  layoutCalls.push_back(call);
  return call.result;
}

HRESULT TestPin::CreateDefaultAllocator(IMemAllocator** allocator) {
  ++defaultAllocatorsCreated;
  if (FAILED(defaultAllocatorResult)) {
    *allocator = nullptr;
    return defaultAllocatorResult;
  }
  if (!defaultAllocator) return OutputPinBase::CreateDefaultAllocator(allocator);
  *allocator = defaultAllocator.Get();
  (*allocator)->AddRef();
  return S_OK;
}
