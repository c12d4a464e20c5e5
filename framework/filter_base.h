#pragma once

#include "framework/aggregatable_unknown.h"
#include "framework/com_ptr.h"
#include "framework/critical_section.h"
#include "framework/filter_setup_record.h"

class OutputPinBase;

// The generic DirectShow filter object: IBaseFilter (which also serves as IMediaFilter and
// IPersist) with the stopped/paused/running state machine that it drives through its pins,
// the reference clock, graph membership and name, pin lookup, and IAMovieSetup. It owns its
// pins and deletes them, last added first, when it is destroyed.
//
// Locking: filterLock is the one lock of the filter and is shared with its pins. State
// changes hold it across the calls into the pins (Activate, Deactivate, OnRun).
class FilterBase : public AggregatableUnknown, public IBaseFilter, public IAMovieSetup {
 public:
  FilterBase(IUnknown* controllingObject, REFCLSID classId) noexcept;
  ~FilterBase() override;

  // Any thread: IBaseFilter, IMediaFilter, IPersist, IAMovieSetup, then the base's IUnknown.
  HRESULT STDMETHODCALLTYPE InnerQueryInterface(REFIID iid, void** out) override;

  // Virtual operations, in table order. Stop, Pause, Run, FindPin and the pin enumerator reach
  // the pins only through PinCount and PinAt.
  // Any thread: clock time minus the start time of the last Run; VFW_E_NO_CLOCK without clock.
  virtual HRESULT CurrentStreamTime(REFERENCE_TIME* streamTime);
  // Any thread, no lock: version of the pin set (never changes in this system).
  virtual LONG PinListVersion();
  // Any thread, takes filterLock.
  virtual LONG PinCount();
  // Any thread, takes filterLock: the pin at index, or null outside 0..PinCount()-1.
  virtual OutputPinBase* PinAt(LONG index);
  // Registration data for IAMovieSetup; none by default.
  virtual const FilterSetupRecord* SetupRecord();

  MARROWTINE_FORWARDING_UNKNOWN

  // IPersist
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* classId) override;
  // IMediaFilter
  HRESULT STDMETHODCALLTYPE Stop() override;
  HRESULT STDMETHODCALLTYPE Pause() override;
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override;
  HRESULT STDMETHODCALLTYPE GetState(DWORD timeoutMilliseconds, FILTER_STATE* state) override;
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override;
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override;
  // IBaseFilter
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** enumerator) override;
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override;
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override;
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR* vendorInfo) override;
  // IAMovieSetup: registration happens only through the module's exports; both give S_FALSE.
  HRESULT STDMETHODCALLTYPE Register() override;
  HRESULT STDMETHODCALLTYPE Unregister() override;

  // Worker threads and others, no lock: Notify on the graph's event sink; E_NOTIMPL without
  // one. EC_COMPLETE always carries this filter's IBaseFilter as second parameter.
  HRESULT PostGraphEvent(LONG code, LONG_PTR first, LONG_PTR second);
  // Takes filterLock.
  bool IsRunningOrPaused();
  // No lock of its own; pins call it while they hold filterLock.
  bool IsInStoppedState() const { return state == State_Stopped; }

  // Pin list. AttachPin takes filterLock; DetachPin and IndexOfPin take none, since pins are
  // added only while the filter is constructed and removed only while it is destroyed.
  HRESULT AttachPin(OutputPinBase* pin);
  HRESULT DetachPin(OutputPinBase* pin);
  LONG IndexOfPin(IPin* pin);

  // Copies at most capacity - 1 characters and a terminator; writes nothing for capacity 0.
  static WCHAR* CopyWideString(WCHAR* destination, const WCHAR* source, size_t capacity);

  CRITICAL_SECTION* FilterLock() { return filterLock.Native(); }
  IBaseFilter* AsBaseFilter() { return this; }

 private:
  FILTER_STATE state;             // changed under stateLock; read without a lock
  ComPtr<IReferenceClock> clock;  // one reference held; guarded by stateLock
  REFERENCE_TIME startTime;       // guarded by stateLock
  const CLSID clsid;              // never changes
  CRITICAL_SECTION* stateLock;    // points at filterLock from construction on
  WCHAR* filterName;              // owned copy; guarded by stateLock
  IFilterGraph* graph;            // no reference held (the graph holds us); guarded by stateLock
  IMediaEventSink* eventSink;     // no reference held; written under stateLock, read without it
                                  // by PostGraphEvent (worker threads must not take filterLock)
  LONG pinVersion;                // constant 1: the pin set never changes after construction
  LONG pinCount;                  // guarded by filterLock (see AttachPin/DetachPin)
  OutputPinBase** pins;           // heap array of pinCount; null when empty; guarded by filterLock
  CriticalSection filterLock;     // the filter's lock, shared with its pins
};
