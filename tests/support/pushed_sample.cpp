/*
 * Plays a media sample whose answers a test sets in advance: the setters write the bytes, length,
 * times and results into fields, and the interface methods read them back. Of the ways to set a
 * length, only SetActualDataLength checks it against the buffer, so a consumer can be shown a
 * length the buffer does not hold. Apart from the read counter the fields are not synchronized, so
 * set them before the sample is pushed.
 */
#include "tests/support/pushed_sample.h"

PushedSample::PushedSample(size_t capacity) : buffer(capacity, 0) {}

HRESULT STDMETHODCALLTYPE PushedSample::GetPointer(BYTE** out) {
  if (out == nullptr) return E_POINTER;
  if (FAILED(pointerResult)) return pointerResult;
  *out = buffer.data();
  return S_OK;
}

LONG STDMETHODCALLTYPE PushedSample::GetSize() { return static_cast<LONG>(buffer.size()); }

HRESULT STDMETHODCALLTYPE PushedSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  if (start == nullptr || stop == nullptr) return E_POINTER;
  *start = startTime;
  *stop = stopTime;
  return timeResult;
}

HRESULT STDMETHODCALLTYPE PushedSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  if (start == nullptr || stop == nullptr) return E_POINTER;
  SetTimes(*start, *stop);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE PushedSample::IsSyncPoint() { return S_OK; }
HRESULT STDMETHODCALLTYPE PushedSample::SetSyncPoint(BOOL) { return S_OK; }
HRESULT STDMETHODCALLTYPE PushedSample::IsPreroll() { return S_FALSE; }
HRESULT STDMETHODCALLTYPE PushedSample::SetPreroll(BOOL) { return E_NOTIMPL; }

LONG STDMETHODCALLTYPE PushedSample::GetActualDataLength() {
  ++lengthReads;
  return reportedLength;
}

HRESULT STDMETHODCALLTYPE PushedSample::SetActualDataLength(LONG length) {
  // A length equal to the capacity passes: with 0x40000 bytes, 0x40000 is taken, while 0x40001 is
  // refused and the old length stays.
  if (length < 0 || static_cast<size_t>(length) > buffer.size()) return VFW_E_BUFFER_OVERFLOW;
  reportedLength = length;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE PushedSample::GetMediaType(AM_MEDIA_TYPE** type) {
  if (type != nullptr) *type = nullptr;
  return S_FALSE;
}
HRESULT STDMETHODCALLTYPE PushedSample::SetMediaType(AM_MEDIA_TYPE*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE PushedSample::IsDiscontinuity() { return S_FALSE; }
HRESULT STDMETHODCALLTYPE PushedSample::SetDiscontinuity(BOOL) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE PushedSample::GetMediaTime(LONGLONG*, LONGLONG*) {
  return VFW_E_MEDIA_TIME_NOT_SET;
}
HRESULT STDMETHODCALLTYPE PushedSample::SetMediaTime(LONGLONG*, LONGLONG*) { return E_NOTIMPL; }

void PushedSample::SetFrame(LONG length, BYTE seed, REFERENCE_TIME start, REFERENCE_TIME stop) {
  // Stops at the end of the buffer, and a negative length writes nothing, yet the length is
  // reported as given. Seed 250 puts 4 at index 10 (260 - 256).
  for (LONG index = 0; index < length && static_cast<size_t>(index) < buffer.size(); ++index) {
    buffer[static_cast<size_t>(index)] = PushedFrameByte(seed, static_cast<size_t>(index));
  }
  reportedLength = length;
  SetTimes(start, stop);
}

void PushedSample::SetTimes(REFERENCE_TIME start, REFERENCE_TIME stop) {
  startTime = start;
  stopTime = stop;
  // This also clears a scripted GetTime failure, so SetTimeResult has to come after SetFrame or
  // SetTimes.
  timeResult = S_OK;
}
