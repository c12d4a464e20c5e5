#pragma once

#include "framework/streaming_pin_base.h"

// Capacity of the frame slot and the largest frame it takes; also the buffer size the pin asks
// of its allocator.
constexpr LONG FrameSlotSize = 0x40000;

// The filter's output pin "Output". It owns the frame slot, the hand-over point between the
// partner's push thread and the worker thread: one frame, its times, a new-frame flag and the
// running output time. It offers exactly the media type the partner chose.
class DvPushSourcePin : public StreamingPinBase {
 public:
  DvPushSourcePin(HRESULT* result, FilterBase* filter) noexcept;
  ~DvPushSourcePin() override;

  // Partner thread, takes filterLock: one of the three accepted DV / PCM types, else E_FAIL.
  HRESULT SelectOfferedType(const AM_MEDIA_TYPE* type);

  // Partner thread, slotLock only: copies a pushed sample into the slot. S_FALSE when a frame
  // is still pending (after a 1-ms wait) or the sample is empty.
  HRESULT PushFrame(IMediaSample* sample);
  // Worker thread, slotLock only: copies the slot into an output sample with continuous times.
  HRESULT FillFromSlot(IMediaSample* sample);
  // Worker thread, no lock: whether a frame waits for delivery.
  bool HasNewFrame() const;
  // Partner thread, no lock: S_FALSE when unchanged; otherwise the slot is delivered again.
  HRESULT SetOutputEnabled(LONG enabled);
  // Any thread, no lock: the stored switch value.
  LONG IsOutputEnabled() const;
  // Partner thread, no lock: recorded only; output durations come from the pushed samples.
  void SetFrameDuration(REFERENCE_TIME duration);

  // Control threads, under filterLock (entered again).
  HRESULT ApplyConnectionType(const AM_MEDIA_TYPE* type) override;
  HRESULT ChooseBufferLayout(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  // Quality messages are refused.
  HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override;

 protected:
  HRESULT FillSample(IMediaSample* sample) override;
  HRESULT RunStreamingLoop() override;
  HRESULT CurrentType(MediaTypeRecord* type) override;
};
