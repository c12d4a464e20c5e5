#pragma once

#include <atomic>
#include <vector>

#include "framework/com_object.h"
#include "framework/critical_section.h"
#include "framework/unique_resource.h"

// One IMediaEventSink::Notify call as the sink received it.
struct RecordedEvent {
  LONG code;
  LONG_PTR first;
  LONG_PTR second;
};

// A stand-in for a filter graph: answers IFilterGraph (every method E_NOTIMPL) and, unless told
// not to, IMediaEventSink, whose Notify calls it records. Owned by the test (never deletes
// itself); its references, on either interface, are counted together. Notify may come from any
// thread (a pin's worker posts from its own).
class RecordingEventSink
    : public OwnedComObject<RecordingEventSink, IFilterGraph, IMediaEventSink> {
 public:
  // answersEventSink false: a graph whose QueryInterface for IMediaEventSink fails.
  explicit RecordingEventSink(bool answersEventSink = true);

  // The QueryInterface hook of ComObjectBase: IMediaEventSink only when the sink answers it.
  bool OffersInterface(REFIID iid) {
    return answersEventSink || !IsEqualIID(iid, IID_IMediaEventSink);
  }

  // IFilterGraph
  HRESULT STDMETHODCALLTYPE AddFilter(IBaseFilter* filter, LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE RemoveFilter(IBaseFilter* filter) override;
  HRESULT STDMETHODCALLTYPE EnumFilters(IEnumFilters** enumerator) override;
  HRESULT STDMETHODCALLTYPE FindFilterByName(LPCWSTR name, IBaseFilter** filter) override;
  HRESULT STDMETHODCALLTYPE ConnectDirect(IPin* output, IPin* input,
                                          const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE Reconnect(IPin* pin) override;
  HRESULT STDMETHODCALLTYPE Disconnect(IPin* pin) override;
  HRESULT STDMETHODCALLTYPE SetDefaultSyncSource() override;

  // IMediaEventSink: records the call and answers the set result (S_OK at first).
  HRESULT STDMETHODCALLTYPE Notify(LONG code, LONG_PTR first, LONG_PTR second) override;

  IFilterGraph* AsGraph() { return this; }
  IMediaEventSink* AsEventSink() { return this; }
  void SetNotifyResult(HRESULT result) { notifyResult = result; }
  LONG References() const { return ReferenceCount(); }
  std::vector<RecordedEvent> Events();
  // Waits until at least count events were recorded; false when the time-out passed first.
  bool WaitForEvents(size_t count, DWORD timeoutMilliseconds);

 private:
  const bool answersEventSink;
  std::atomic<HRESULT> notifyResult{S_OK};
  CriticalSection eventsLock;
  std::vector<RecordedEvent> events;  // guarded by eventsLock
  UniqueHandle notified;              // auto-reset event, set by every Notify
};
