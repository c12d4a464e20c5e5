#pragma once

#include <functional>
#include <vector>

#include "framework/com_object.h"
#include "framework/com_ptr.h"
#include "framework/critical_section.h"

// An IMediaSample over a zeroed buffer of a chosen size. It records what a filling pin sets
// (times, sync point, actual data length) and can be told to fail GetPointer. Reference
// counted; created with one reference, destroyed at zero. Any thread.
class FakeMediaSample : public ComObject<FakeMediaSample, IMediaSample> {
 public:
  static ComPtr<FakeMediaSample> Create(LONG bufferSize);

  // What the sample was given.
  struct Times {
    bool startGiven = false;
    bool stopGiven = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
  };
  int SetTimeCalls() const;
  Times LastTimes() const;
  int SetSyncPointCalls() const;
  bool SyncPoint() const;
  int SetActualDataLengthCalls() const;
  BYTE* Buffer() { return buffer.data(); }
  LONG References() const { return ReferenceCount(); }

  // GetPointer then fails with this result (S_OK: works again).
  void FailGetPointer(HRESULT result);
  // Runs inside every GetSize, on the calling thread: lets a test act in the middle of a fill.
  // Set it before the sample is used.
  void OnGetSize(std::function<void()> hook) { getSizeHook = std::move(hook); }

  HRESULT STDMETHODCALLTYPE GetPointer(BYTE** pointer) override;
  LONG STDMETHODCALLTYPE GetSize() override;
  HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT STDMETHODCALLTYPE IsSyncPoint() override;
  HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL syncPoint) override;
  HRESULT STDMETHODCALLTYPE IsPreroll() override;
  HRESULT STDMETHODCALLTYPE SetPreroll(BOOL preroll) override;
  LONG STDMETHODCALLTYPE GetActualDataLength() override;
  HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override;
  HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override;
  HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE IsDiscontinuity() override;
  HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL discontinuity) override;
  HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
  HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* stop) override;

 private:
  explicit FakeMediaSample(LONG bufferSize);
  ~FakeMediaSample() override = default;

  std::vector<BYTE> buffer;           // fixed size from construction
  std::function<void()> getSizeHook;  // set before use, then only read
  mutable CriticalSection lock;
  // All below guarded by lock.
  HRESULT getPointerResult = S_OK;
  LONG actualLength;
  Times times;
  bool timesSet = false;
  int setTimeCalls = 0;
  bool syncPoint = false;
  int setSyncPointCalls = 0;
  int setActualDataLengthCalls = 0;
  bool preroll = false;
  bool discontinuity = false;
};
