#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "framework/com_object.h"
#include "framework/com_ptr.h"
#include "framework/critical_section.h"
#include "tests/support/call_recorder.h"
#include "tests/support/media_type_list.h"
#include "tests/support/task_memory_watch.h"

// A downstream input pin (IPin and IMemInputPin on one object) whose answers the test sets up:
// the types EnumMediaTypes lists, what ReceiveConnection answers for each type, the allocator
// and allocator requirements it offers, and what Receive returns. Like a real input pin it
// keeps a reference on the pin that connected to it (until Disconnect) and on the allocator
// it was told about. Every call is recorded in order: "QueryDirection",
// "QueryInterface(IMemInputPin)", "EnumMediaTypes" (and the enumerator's "Enum.*"),
// "ReceiveConnection", "Disconnect", "QueryAccept", "GetAllocatorRequirements", "GetAllocator",
// "NotifyAllocator", "Receive", "EndOfStream", "BeginFlush", "EndFlush", "NewSegment".
// Reference counted (AddRef/Release of both interfaces count together); created with one
// reference, destroyed at zero. Configure it before use; any thread may call it afterwards.
class FakeInputPin : public ComObject<FakeInputPin, IPin, IMemInputPin> {
 public:
  static ComPtr<FakeInputPin> Create(std::shared_ptr<CallRecorder> recorder = nullptr);

  // --- Set-up ---
  // Types EnumMediaTypes lists, in order.
  MediaTypeList& OfferedTypes() { return offered; }
  // ReceiveConnection (and QueryAccept) answers S_OK for this type.
  void AcceptType(const AM_MEDIA_TYPE& type) { SetReceiveConnectionResult(type, S_OK); }
  // ReceiveConnection answers result for this type (QueryAccept then gives S_FALSE unless S_OK).
  void SetReceiveConnectionResult(const AM_MEDIA_TYPE& type, HRESULT result);
  // The answer for every type not named above; VFW_E_TYPE_NOT_ACCEPTED at first.
  void SetOtherTypesResult(HRESULT result) { otherTypesResult = result; }
  void SetDirection(PIN_DIRECTION reported) { direction = reported; }
  void SetQueryDirectionResult(HRESULT result) { queryDirectionResult = result; }
  // Without it the object answers E_NOINTERFACE for IMemInputPin.
  void SetMemInputAvailable(bool available) { memInputAvailable = available; }
  void SetEnumMediaTypesResult(HRESULT result) { enumMediaTypesResult = result; }
  // What the handed-out enumerators answer to Reset.
  void SetEnumResetResult(HRESULT result) { enumResetResult = result; }
  // Every type block the enumerators hand out is watched here.
  void WatchTypeBlocks(TaskMemoryWatch* watch) { typeWatch = watch; }
  // GetAllocator hands out this allocator (with a reference) when set; otherwise it fails with
  // the GetAllocator result, VFW_E_NO_ALLOCATOR at first.
  void SetAllocator(IMemAllocator* offeredAllocator);
  void SetGetAllocatorResult(HRESULT result) { getAllocatorResult = result; }
  // GetAllocatorRequirements reports these with S_OK; until called it answers E_NOTIMPL.
  void SetAllocatorRequirements(const ALLOCATOR_PROPERTIES& requirements);
  void SetNotifyAllocatorResult(HRESULT result) { notifyAllocatorResult = result; }
  // Receive answers result, or whatever the handler returns when one is set.
  void SetReceiveResult(HRESULT result) { receiveResult = result; }
  void SetReceiveHandler(std::function<HRESULT(IMediaSample*)> handler);

  // --- What happened ---
  CallRecorder& Calls() { return *recorder; }
  // The type of every ReceiveConnection call, in order.
  MediaTypeList ReceiveConnectionTypes() const;
  // The pin that connected (with the reference this pin holds), or null.
  IPin* Connector() const;
  IMemAllocator* NotifiedAllocator() const;
  BOOL NotifiedReadOnly() const;
  int ReceivedCount() const;
  struct Segment {
    REFERENCE_TIME start;
    REFERENCE_TIME stop;
    double rate;
  };
  Segment LastSegment() const;
  LONG References() const { return ReferenceCount(); }
  IPin* AsPin() { return this; }
  IMemInputPin* AsMemInputPin() { return this; }

  // The QueryInterface hook of ComObjectBase: records each query for IMemInputPin and refuses
  // it unless it is available.
  bool OffersInterface(REFIID iid);

  // IPin
  HRESULT STDMETHODCALLTYPE Connect(IPin* receivingPin, const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* pinDirection) override;
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** enumerator) override;
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin** pins, ULONG* count) override;
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override;
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop,
                                       double rate) override;

  // IMemInputPin
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator** allocator) override;
  HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) override;
  HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES* properties) override;
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
  HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, LONG count,
                                            LONG* processed) override;
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override;

 private:
  explicit FakeInputPin(std::shared_ptr<CallRecorder> recorder);
  ~FakeInputPin() override;
  HRESULT ResultFor(const AM_MEDIA_TYPE* type) const;

  const std::shared_ptr<CallRecorder> recorder;

  // Set-up: written before use, read afterwards without a lock.
  MediaTypeList offered;
  MediaTypeList resultTypes;  // with resultValues: the scripted ReceiveConnection answers
  std::vector<HRESULT> resultValues;
  HRESULT otherTypesResult = VFW_E_TYPE_NOT_ACCEPTED;
  PIN_DIRECTION direction = PINDIR_INPUT;
  HRESULT queryDirectionResult = S_OK;
  bool memInputAvailable = true;
  HRESULT enumMediaTypesResult = S_OK;
  HRESULT enumResetResult = S_OK;
  TaskMemoryWatch* typeWatch = nullptr;
  IMemAllocator* offeredAllocator = nullptr;  // one reference held
  HRESULT getAllocatorResult = VFW_E_NO_ALLOCATOR;
  bool requirementsGiven = false;
  ALLOCATOR_PROPERTIES requirements = {};
  HRESULT notifyAllocatorResult = S_OK;
  HRESULT receiveResult = S_OK;
  std::function<HRESULT(IMediaSample*)> receiveHandler;

  mutable CriticalSection lock;
  // State, guarded by lock.
  MediaTypeList receivedTypes;
  IPin* connector = nullptr;  // one reference held
  MediaTypeRecord connectionType;
  IMemAllocator* notifiedAllocator = nullptr;  // one reference held
  BOOL notifiedReadOnly = FALSE;
  int receivedCount = 0;
  Segment segment = {0, 0, 0.0};
};
