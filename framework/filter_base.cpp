#include "framework/filter_base.h"

#include <climits>
#include <cstdlib>
#include <cwchar>
#include <new>

#include "framework/com_ptr.h"
#include "framework/hand_out_interface.h"
#include "framework/output_pin_base.h"
#include "framework/pin_enumerator.h"
#include "framework/result_macros.h"

FilterBase::FilterBase(IUnknown* controllingObject, REFCLSID classId) noexcept
    : AggregatableUnknown(controllingObject),
      state(State_Stopped),
      startTime(0),
      clsid(classId),
      stateLock(nullptr),
      filterName(nullptr),
      graph(nullptr),
      eventSink(nullptr),
      pinVersion(1),
      pinCount(0),
      pins(nullptr) {
  stateLock = filterLock.Native();  // filterLock is initialised by now (it is the last member)
}

FilterBase::~FilterBase() {
  // Each pin's destructor detaches it, so the array shrinks from the end: last added first.
  while (pinCount != 0) {
    OutputPinBase* last = pins[pinCount - 1];
    delete last;
    // A pin that forgot to detach itself must not be deleted twice or loop forever.
    if (pinCount != 0 && pins[pinCount - 1] == last) DetachPin(last);
  }
  delete[] filterName;
  filterName = nullptr;
  clock.Reset();
  // graph and eventSink carry no reference. filterLock is deleted by its owner member.
}

HRESULT STDMETHODCALLTYPE FilterBase::InnerQueryInterface(REFIID iid, void** out) {
  if (IsEqualIID(iid, IID_IBaseFilter) || IsEqualIID(iid, IID_IMediaFilter) ||
      IsEqualIID(iid, IID_IPersist)) {
    return HandOutInterface(static_cast<IBaseFilter*>(this), out);
  }
  if (IsEqualIID(iid, IID_IAMovieSetup)) {
    return HandOutInterface(static_cast<IAMovieSetup*>(this), out);
  }
  return AggregatableUnknown::InnerQueryInterface(iid, out);
}

HRESULT FilterBase::CurrentStreamTime(REFERENCE_TIME* streamTime) {
  if (streamTime == nullptr) return E_POINTER;
  // Take our own reference on the clock under the lock, so a concurrent SetSyncSource cannot
  // release it while we ask it for the time; the clock itself is called without the lock.
  ComPtr<IReferenceClock> currentClock;
  REFERENCE_TIME start = 0;
  {
    ScopedLock hold(stateLock);
    currentClock = clock;
    start = startTime;
  }
  if (!currentClock) return VFW_E_NO_CLOCK;
  RETURN_IF_FAILED(currentClock->GetTime(streamTime));
  *streamTime -= start;
  return S_OK;
}

LONG FilterBase::PinListVersion() { return pinVersion; }

LONG FilterBase::PinCount() {
  ScopedLock hold(FilterLock());
  return pinCount;
}

OutputPinBase* FilterBase::PinAt(LONG index) {
  ScopedLock hold(FilterLock());
  if (index < 0 || index >= pinCount) return nullptr;
  return pins[index];
}

const FilterSetupRecord* FilterBase::SetupRecord() { return nullptr; }

HRESULT STDMETHODCALLTYPE FilterBase::GetClassID(CLSID* classId) {
  if (classId == nullptr) return E_POINTER;
  *classId = clsid;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FilterBase::Stop() {
  ScopedLock hold(stateLock);
  HRESULT result = S_OK;
  if (state != State_Stopped) {
    // Every connected pin is told, even after a failure; the first failure is the answer.
    const LONG count = PinCount();
    for (LONG index = 0; index < count; ++index) {
      OutputPinBase* pin = PinAt(index);
      if (pin == nullptr || !pin->IsConnected()) continue;
      const HRESULT pinResult = pin->Deactivate();
      if (FAILED(pinResult) && SUCCEEDED(result)) result = pinResult;
    }
  }
  state = State_Stopped;
  return result;
}

HRESULT STDMETHODCALLTYPE FilterBase::Pause() {
  ScopedLock hold(stateLock);
  if (state == State_Stopped) {
    // A failure leaves the filter stopped; pins activated before it stay active.
    const LONG count = PinCount();
    for (LONG index = 0; index < count; ++index) {
      OutputPinBase* pin = PinAt(index);
      if (pin == nullptr || !pin->IsConnected()) continue;
      RETURN_IF_FAILED(pin->Activate());
    }
  }
  state = State_Paused;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FilterBase::Run(REFERENCE_TIME start) {
  ScopedLock hold(stateLock);
  startTime = start;  // stands even when the rest fails
  if (state == State_Stopped) {
    RETURN_IF_FAILED(Pause());  // through the table, so a derived Pause applies
  }
  if (state != State_Running) {
    const LONG count = PinCount();
    for (LONG index = 0; index < count; ++index) {
      OutputPinBase* pin = PinAt(index);
      if (pin == nullptr || !pin->IsConnected()) continue;
      RETURN_IF_FAILED(pin->OnRun(start));
    }
  }
  state = State_Running;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FilterBase::GetState(DWORD, FILTER_STATE* currentState) {
  if (currentState == nullptr) return E_POINTER;
  *currentState = state;  // never intermediate, so the time-out does not matter
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FilterBase::SetSyncSource(IReferenceClock* newClock) {
  ScopedLock hold(stateLock);
  // The new reference is taken before the old one goes, so setting the clock that is already
  // set never drops it to zero.
  clock = newClock;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FilterBase::GetSyncSource(IReferenceClock** currentClock) {
  if (currentClock == nullptr) return E_POINTER;
  ScopedLock hold(stateLock);
  *currentClock = ComPtr<IReferenceClock>(clock).Detach();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FilterBase::EnumPins(IEnumPins** enumerator) {
  if (enumerator == nullptr) return E_POINTER;
  PinEnumerator* created = new (std::nothrow) PinEnumerator(this, nullptr);
  if (created == nullptr) {
    *enumerator = nullptr;
    return E_OUTOFMEMORY;
  }
  *enumerator = created;  // created with its count at 1
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FilterBase::FindPin(LPCWSTR id, IPin** pin) {
  if (pin == nullptr || id == nullptr) return E_POINTER;
  const int number = _wtoi(id);
  // Ids are 1-based positions; "0" and text without a number both land below the first pin.
  const LONG index = number > INT_MIN ? static_cast<LONG>(number - 1) : -1;
  OutputPinBase* found = PinAt(index);
  if (found == nullptr) {
    *pin = nullptr;
    return VFW_E_NOT_FOUND;
  }
  *pin = found->AsPin();
  (*pin)->AddRef();  // counts on this filter; made after PinAt has left the lock
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FilterBase::QueryFilterInfo(FILTER_INFO* info) {
  if (info == nullptr) return E_POINTER;
  // JoinFilterGraph may free the name or change the graph on another thread: copy the name
  // and take the graph's reference while holding the lock that guards both.
  ScopedLock hold(stateLock);
  CopyWideString(info->achName, filterName != nullptr ? filterName : L"", MAX_FILTER_NAME);
  info->pGraph = graph;
  if (graph != nullptr) graph->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FilterBase::JoinFilterGraph(IFilterGraph* newGraph, LPCWSTR name) {
  ScopedLock hold(stateLock);
  // The graph owns the filter, so holding a reference on it (or its sink) would be a cycle.
  graph = newGraph;
  if (newGraph != nullptr) {
    IMediaEventSink* sink = nullptr;
    if (SUCCEEDED(newGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)))) {
      sink->Release();
    }
    eventSink = sink;
  } else {
    eventSink = nullptr;
  }
  delete[] filterName;
  filterName = nullptr;
  if (name != nullptr) {
    const size_t length = wcslen(name);
    WCHAR* copy = new (std::nothrow) WCHAR[length + 1];
    if (copy != nullptr) {  // without memory the filter simply has no name
      wmemcpy(copy, name, length + 1);
      filterName = copy;
    }
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FilterBase::QueryVendorInfo(LPWSTR*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE FilterBase::Register() { return S_FALSE; }

HRESULT STDMETHODCALLTYPE FilterBase::Unregister() { return S_FALSE; }

HRESULT FilterBase::PostGraphEvent(LONG code, LONG_PTR first, LONG_PTR second) {
  // No lock: worker threads post while a control thread may hold filterLock waiting for them.
  IMediaEventSink* sink = eventSink;
  if (sink == nullptr) return E_NOTIMPL;
  if (code == EC_COMPLETE) second = reinterpret_cast<LONG_PTR>(AsBaseFilter());
  return sink->Notify(code, first, second);
}

bool FilterBase::IsRunningOrPaused() {
  ScopedLock hold(stateLock);
  return state == State_Paused || state == State_Running;
}

HRESULT FilterBase::AttachPin(OutputPinBase* pin) {
  ScopedLock hold(FilterLock());
  OutputPinBase** grown = new (std::nothrow) OutputPinBase*[pinCount + 1];
  if (grown == nullptr) return E_OUTOFMEMORY;
  for (LONG index = 0; index < pinCount; ++index) grown[index] = pins[index];
  grown[pinCount] = pin;
  delete[] pins;
  pins = grown;
  ++pinCount;
  return S_OK;
}

HRESULT FilterBase::DetachPin(OutputPinBase* pin) {
  LONG found = 0;
  while (found < pinCount && pins[found] != pin) ++found;
  if (found == pinCount) return S_FALSE;
  if (pinCount == 1) {
    delete[] pins;
    pins = nullptr;
    pinCount = 0;
    return S_OK;
  }
  for (LONG index = found + 1; index < pinCount; ++index) pins[index - 1] = pins[index];
  --pinCount;  // the array keeps its size; only a new pin grows it again
  return S_OK;
}

LONG FilterBase::IndexOfPin(IPin* pin) {
  for (LONG index = 0; index < pinCount; ++index) {
    if (pins[index]->AsPin() == pin) return index;
  }
  return -1;
}

WCHAR* FilterBase::CopyWideString(WCHAR* destination, const WCHAR* source, size_t capacity) {
  if (capacity == 0) return destination;
  size_t length = 0;
  if (source != nullptr) {
    while (length + 1 < capacity && source[length] != L'\0') {
      destination[length] = source[length];
      ++length;
    }
  }
  destination[length] = L'\0';
  return destination;
}
