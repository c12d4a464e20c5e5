#pragma once

#include <atomic>
#include <vector>

#include "framework/com_object.h"

// A media sample as a partner pushes it: its own buffer, an actual data length and a pair of
// times, with the failure paths a partner's sample can show (GetPointer failing, GetTime
// failing, any length, also a negative one). Owned by the test (never deletes itself); its
// references are counted so a test sees that nothing keeps one. Only GetActualDataLength,
// GetPointer, GetTime and the few setters a partner uses are real; the rest answer E_NOTIMPL.
class PushedSample : public OwnedComObject<PushedSample, IMediaSample> {
 public:
  // A buffer of capacity bytes, all zero, with length 0 and no times (GetTime fails).
  explicit PushedSample(size_t capacity = 0x40000);

  HRESULT STDMETHODCALLTYPE GetPointer(BYTE** buffer) override;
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
  HRESULT STDMETHODCALLTYPE GetMediaTime(LONGLONG* start, LONGLONG* end) override;
  HRESULT STDMETHODCALLTYPE SetMediaTime(LONGLONG* start, LONGLONG* end) override;

  // A frame of length bytes, each byte (seed + index) mod 256, with the times (start, stop).
  void SetFrame(LONG length, BYTE seed, REFERENCE_TIME start, REFERENCE_TIME stop);
  // Any reported length, even one the buffer cannot hold (the buffer is not touched).
  void SetReportedLength(LONG length) { reportedLength = length; }
  void SetTimes(REFERENCE_TIME start, REFERENCE_TIME stop);
  // GetTime then writes these times and answers the result (a failure included).
  void SetTimeResult(HRESULT result) { timeResult = result; }
  // GetPointer then answers the failure and leaves its out-parameter alone.
  void SetPointerResult(HRESULT result) { pointerResult = result; }

  BYTE* Data() { return buffer.data(); }
  LONG References() const { return ReferenceCount(); }
  // How often the filter looked at the sample (GetActualDataLength calls).
  LONG LengthReads() const { return lengthReads; }

 private:
  std::vector<BYTE> buffer;
  std::atomic<LONG> lengthReads{0};
  LONG reportedLength = 0;
  REFERENCE_TIME startTime = 0;
  REFERENCE_TIME stopTime = 0;
  HRESULT timeResult = VFW_E_SAMPLE_TIME_NOT_SET;
  HRESULT pointerResult = S_OK;
};

// The byte a PushedSample frame holds at index for a seed.
inline BYTE PushedFrameByte(BYTE seed, size_t index) { return static_cast<BYTE>(seed + index); }
