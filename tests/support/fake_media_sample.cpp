/*
 * Stands in for a media sample by keeping its data in a vector and its attributes in plain fields.
 * Setters store the value, and some also count their calls, so a test can compare what a filling
 * pin set with how often it did so. The lock guards the fields, while the buffer keeps its size
 * from construction on, which is why its size and address can be read without it.
 */
#include "tests/support/fake_media_sample.h"

ComPtr<FakeMediaSample> FakeMediaSample::Create(LONG bufferSize) {
  return ComPtr<FakeMediaSample>::Attach(new FakeMediaSample(bufferSize));
}

// Like the platform's samples, a fresh one reports its whole buffer as data.
FakeMediaSample::FakeMediaSample(LONG bufferSize)
    : buffer(static_cast<size_t>(bufferSize > 0 ? bufferSize : 0)), actualLength(bufferSize) {}

int FakeMediaSample::SetTimeCalls() const {
  auto guard = lock.Lock();
  return setTimeCalls;
}

// Returns a copy made under the lock, so start, stop and their flags come from the same SetTime
// call.
FakeMediaSample::Times FakeMediaSample::LastTimes() const {
  auto guard = lock.Lock();
  return times;
}

int FakeMediaSample::SetSyncPointCalls() const {
  auto guard = lock.Lock();
  return setSyncPointCalls;
}

bool FakeMediaSample::SyncPoint() const {
  auto guard = lock.Lock();
  return syncPoint;
}

int FakeMediaSample::SetActualDataLengthCalls() const {
  auto guard = lock.Lock();
  return setActualDataLengthCalls;
}

void FakeMediaSample::FailGetPointer(HRESULT result) {
  auto guard = lock.Lock();
  getPointerResult = result;
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::GetPointer(BYTE** pointer) {
  if (pointer == nullptr) return E_POINTER;
  auto guard = lock.Lock();
  // The output is nulled on failure, so a caller that ignores the result does not go on with an
  // old pointer.
  if (FAILED(getPointerResult)) {
    *pointer = nullptr;
    return getPointerResult;
  }
  *pointer = buffer.data();
  return S_OK;
}

LONG STDMETHODCALLTYPE FakeMediaSample::GetSize() {
  // Called without the lock held, so the hook may use this sample itself or wait for another
  // thread that does.
  if (getSizeHook) getSizeHook();
  return static_cast<LONG>(buffer.size());
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  if (start == nullptr || stop == nullptr) return E_POINTER;
  auto guard = lock.Lock();
  // A start time alone is enough to get past this; the stop time then reads as 0.
  if (!timesSet) return VFW_E_SAMPLE_TIME_NOT_SET;
  *start = times.start;
  *stop = times.stop;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) {
  auto guard = lock.Lock();
  ++setTimeCalls;
  // Cleared first so that nothing survives from an earlier call. After 100 to 200, a call with
  // start 300 and a null stop leaves start 300, stop 0 and stopGiven false.
  times = Times{};
  times.startGiven = start != nullptr;
  times.stopGiven = stop != nullptr;
  if (start != nullptr) times.start = *start;
  if (stop != nullptr) times.stop = *stop;
  // Two null pointers therefore take the times away again, and GetTime goes back to failing.
  timesSet = start != nullptr;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::IsSyncPoint() {
  auto guard = lock.Lock();
  return syncPoint ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::SetSyncPoint(BOOL value) {
  auto guard = lock.Lock();
  ++setSyncPointCalls;
  // BOOL is an integer, so any nonzero value, 2 for example, counts as true.
  syncPoint = value != FALSE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::IsPreroll() {
  auto guard = lock.Lock();
  return preroll ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::SetPreroll(BOOL value) {
  auto guard = lock.Lock();
  preroll = value != FALSE;
  return S_OK;
}

LONG STDMETHODCALLTYPE FakeMediaSample::GetActualDataLength() {
  auto guard = lock.Lock();
  return actualLength;
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::SetActualDataLength(LONG length) {
  auto guard = lock.Lock();
  // Counted before the range check, so refused lengths are included.
  ++setActualDataLengthCalls;
  // A length equal to the buffer size is allowed: with 100 bytes, 100 passes and 101 fails,
  // leaving the former length in force.
  if (length < 0 || static_cast<size_t>(length) > buffer.size()) return VFW_E_BUFFER_OVERFLOW;
  actualLength = length;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::GetMediaType(AM_MEDIA_TYPE** type) {
  if (type == nullptr) return E_POINTER;
  *type = nullptr;
  return S_FALSE;  // no type change
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::SetMediaType(AM_MEDIA_TYPE* /*type*/) {
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::IsDiscontinuity() {
  auto guard = lock.Lock();
  return discontinuity ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::SetDiscontinuity(BOOL value) {
  auto guard = lock.Lock();
  discontinuity = value != FALSE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::GetMediaTime(LONGLONG* /*start*/, LONGLONG* /*stop*/) {
  return VFW_E_MEDIA_TIME_NOT_SET;
}

HRESULT STDMETHODCALLTYPE FakeMediaSample::SetMediaTime(LONGLONG* /*start*/, LONGLONG* /*stop*/) {
  // Accepted but not kept, so GetMediaTime goes on reporting that no media time is set.
  return S_OK;
}
