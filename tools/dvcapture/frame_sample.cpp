/*
 * Implements a media sample over one fixed buffer, with the sample's properties held in plain
 * fields. The pushing side fills the buffer and sets length and times; the filter reads them back
 * through the getters. Two getters count their calls as well, which lets the pushing side learn
 * what the filter looked at. Times and media times carry flags for whether they are set, because
 * zero is a valid time.
 */
#include "tools/dvcapture/frame_sample.h"

ComPtr<FrameSample> FrameSample::Create(uint32_t capacity) {
  // Attach takes over the reference the new object starts with; adding another would leave one
  // that nobody releases.
  return ComPtr<FrameSample>::Attach(new FrameSample(capacity));
}

FrameSample::FrameSample(uint32_t capacity) : buffer(capacity) {}

HRESULT FrameSample::GetPointer(BYTE** data) {
  if (data == nullptr) return E_POINTER;
  *data = buffer.data();
  return S_OK;
}

LONG FrameSample::GetSize() { return static_cast<LONG>(buffer.size()); }

HRESULT FrameSample::GetTime(REFERENCE_TIME* startOut, REFERENCE_TIME* stopOut) {
  if (startOut == nullptr || stopOut == nullptr) return E_POINTER;
  if (!hasStart) return VFW_E_SAMPLE_TIME_NOT_SET;
  *startOut = start;
  // Counted only past the checks above, so a call that got no times does not make a dropped frame
  // look taken.
  ++timeReads;
  // A start of 400000 without a stop is reported as 400000 to 400001, with a success code that
  // tells the caller the stop is not real.
  if (!hasStop) {
    *stopOut = start + 1;
    return VFW_S_NO_STOP_TIME;
  }
  *stopOut = stop;
  return S_OK;
}

HRESULT FrameSample::SetTime(REFERENCE_TIME* startIn, REFERENCE_TIME* stopIn) {
  hasStart = startIn != nullptr;
  // A stop without a start is ignored, so a null start clears both times.
  hasStop = hasStart && stopIn != nullptr;
  start = hasStart ? *startIn : 0;
  stop = hasStop ? *stopIn : 0;
  return S_OK;
}

HRESULT FrameSample::IsSyncPoint() { return syncPoint ? S_OK : S_FALSE; }

HRESULT FrameSample::SetSyncPoint(BOOL value) {
  syncPoint = value != FALSE;
  return S_OK;
}

HRESULT FrameSample::IsPreroll() { return preroll ? S_OK : S_FALSE; }

HRESULT FrameSample::SetPreroll(BOOL value) {
  preroll = value != FALSE;
  return S_OK;
}

LONG FrameSample::GetActualDataLength() {
  ++lengthReads;
  return actualLength;
}

HRESULT FrameSample::SetActualDataLength(LONG length) {
  // A full buffer is allowed: with 120000 bytes, a length of 120000 passes and 120001 is refused.
  // A refused length leaves the earlier one in place.
  if (length < 0 || static_cast<size_t>(length) > buffer.size()) return VFW_E_BUFFER_OVERFLOW;
  actualLength = length;
  return S_OK;
}

HRESULT FrameSample::GetMediaType(AM_MEDIA_TYPE** type) {
  if (type == nullptr) return E_POINTER;
  *type = nullptr;  // the type never changes within a capture
  return S_FALSE;
}

HRESULT FrameSample::SetMediaType(AM_MEDIA_TYPE*) { return E_NOTIMPL; }

HRESULT FrameSample::IsDiscontinuity() { return discontinuity ? S_OK : S_FALSE; }

HRESULT FrameSample::SetDiscontinuity(BOOL value) {
  discontinuity = value != FALSE;
  return S_OK;
}

HRESULT FrameSample::GetMediaTime(LONGLONG* startOut, LONGLONG* stopOut) {
  if (startOut == nullptr || stopOut == nullptr) return E_POINTER;
  if (!hasMediaTime) return VFW_E_MEDIA_TIME_NOT_SET;
  *startOut = mediaStart;
  *stopOut = mediaStop;
  return S_OK;
}

HRESULT FrameSample::SetMediaTime(LONGLONG* startIn, LONGLONG* stopIn) {
  // Both ends are needed here, unlike in SetTime: one null pointer clears the pair.
  hasMediaTime = startIn != nullptr && stopIn != nullptr;
  mediaStart = hasMediaTime ? *startIn : 0;
  mediaStop = hasMediaTime ? *stopIn : 0;
  return S_OK;
}
