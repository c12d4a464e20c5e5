/*
 * Stands in for a filter graph and logs the events posted to it. Notify appends to a list under a
 * lock and then signals an event; WaitForEvents sleeps on that event but decides by the length of
 * the list.
 */
#include "tests/support/recording_event_sink.h"

RecordingEventSink::RecordingEventSink(bool answersEventSink)
    : answersEventSink(answersEventSink), notified(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

HRESULT STDMETHODCALLTYPE RecordingEventSink::AddFilter(IBaseFilter*, LPCWSTR) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE RecordingEventSink::RemoveFilter(IBaseFilter*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE RecordingEventSink::EnumFilters(IEnumFilters**) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE RecordingEventSink::FindFilterByName(LPCWSTR, IBaseFilter**) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE RecordingEventSink::ConnectDirect(IPin*, IPin*, const AM_MEDIA_TYPE*) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE RecordingEventSink::Reconnect(IPin*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE RecordingEventSink::Disconnect(IPin*) { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE RecordingEventSink::SetDefaultSyncSource() { return E_NOTIMPL; }

HRESULT STDMETHODCALLTYPE RecordingEventSink::Notify(LONG code, LONG_PTR first, LONG_PTR second) {
  {
    ScopedLock hold(eventsLock.Native());
    events.push_back(RecordedEvent{code, first, second});
  }
  // Signalled after the event is in the list and the lock is released, so a woken waiter finds the
  // entry and can take the lock.
  SetEvent(notified.Get());
  return notifyResult;
}

std::vector<RecordedEvent> RecordingEventSink::Events() {
  ScopedLock hold(eventsLock.Native());
  return events;
}

bool RecordingEventSink::WaitForEvents(size_t count, DWORD timeoutMilliseconds) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMilliseconds;
  for (;;) {
    {
      ScopedLock hold(eventsLock.Native());
      // Checked before each wait, since several Notify calls can merge into one signal and a
      // signal may be left from earlier. With a time-out of 0 this is the only check.
      if (events.size() >= count) return true;
    }
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    WaitForSingleObject(notified.Get(), static_cast<DWORD>(deadline - now));
  }
}
