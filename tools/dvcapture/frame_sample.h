#pragma once

#include <cstdint>
#include <vector>

#include "framework/com_object.h"
#include "framework/com_ptr.h"
#include "tools/dvcapture/capture_platform.h"

// The partner's own media sample: a fixed buffer that carries one DV frame with its stream
// times into the filter's push entry. The filter copies what it takes before the push returns,
// so one sample is reused for every frame.
//
// The sample also records whether the filter read its times: the push entry returns 1 both for
// a frame it took and for one it dropped because the previous frame was still pending, but only
// a taken frame has its times read (a dropped one is not looked at). TimeReadCount tells the two
// apart.
//
// Threads: filled by the push thread and read by the filter inside the push call, on that same
// thread, so no field needs a lock; only the reference count is shared.
class FrameSample final : public ComObject<FrameSample, IMediaSample> {
 public:
  // A sample of `capacity` bytes with one reference, owned by the returned pointer.
  static ComPtr<FrameSample> Create(uint32_t capacity);

  BYTE* Data() { return buffer.data(); }
  // GetTime calls that reported times (S_OK or VFW_S_NO_STOP_TIME).
  uint32_t TimeReadCount() const { return timeReads; }
  // GetActualDataLength calls.
  uint32_t LengthReadCount() const { return lengthReads; }

  // IMediaSample
  HRESULT STDMETHODCALLTYPE GetPointer(BYTE** data) override;
  LONG STDMETHODCALLTYPE GetSize() override;
  HRESULT STDMETHODCALLTYPE GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT STDMETHODCALLTYPE SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) override;
  HRESULT STDMETHODCALLTYPE IsSyncPoint() override;
  HRESULT STDMETHODCALLTYPE SetSyncPoint(BOOL value) override;
  HRESULT STDMETHODCALLTYPE IsPreroll() override;
  HRESULT STDMETHODCALLTYPE SetPreroll(BOOL value) override;
  LONG STDMETHODCALLTYPE GetActualDataLength() override;
  HRESULT STDMETHODCALLTYPE SetActualDataLength(LONG length) override;
  HRESULT STDMETHODCALLTYPE GetMediaType(AM_MEDIA_TYPE** type) override;
  HRESULT STDMETHODCALLTYPE SetMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE IsDiscontinuity() override;
  HRESULT STDMETHODCALLTYPE SetDiscontinuity(BOOL value) override;
  HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* stop) override;
  HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* stop) override;

 private:
  explicit FrameSample(uint32_t capacity);
  ~FrameSample() override = default;

  std::vector<BYTE> buffer;  // the frame bytes; never resized after construction
  LONG actualLength = 0;
  bool hasStart = false;
  bool hasStop = false;
  REFERENCE_TIME start = 0;
  REFERENCE_TIME stop = 0;
  bool hasMediaTime = false;
  LONGLONG mediaStart = 0;
  LONGLONG mediaStop = 0;
  bool syncPoint = true;  // every DV frame is a key frame
  bool preroll = false;
  bool discontinuity = false;
  uint32_t timeReads = 0;
  uint32_t lengthReads = 0;
};
