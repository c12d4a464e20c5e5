#pragma once

#include <atomic>
#include <memory>

#include "framework/critical_section.h"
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
  // Partner thread, slotLock: S_FALSE when unchanged; otherwise the slot is delivered again.
  HRESULT SetOutputEnabled(LONG enabled);
  // Any thread, no lock: the stored switch value.
  LONG IsOutputEnabled() const;
  // Partner thread, no lock: recorded only; output durations come from the pushed samples.
  void SetFrameDuration(REFERENCE_TIME duration);
  // Any thread, no lock: the recorded frame duration (nothing in the delivery path reads it).
  REFERENCE_TIME FrameDuration() const;

  // Control threads, under filterLock (entered again).
  HRESULT ApplyConnectionType(const AM_MEDIA_TYPE* type) override;
  HRESULT ChooseBufferLayout(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override;
  // Quality messages are refused.
  HRESULT STDMETHODCALLTYPE Notify(IBaseFilter* sender, Quality quality) override;

 protected:
  // Worker thread. The DV loop never calls it; it reports E_UNEXPECTED so that a loop which
  // did would end with an error rather than deliver the slot over and over.
  HRESULT FillSample(IMediaSample* sample) override;
  // Worker thread: waits for a pushed frame (10-ms polls with a command check after each),
  // then acquires a sample, fills it from the slot and delivers it.
  HRESULT RunStreamingLoop() override;
  // Control threads, takes filterLock: a copy of offeredType.
  HRESULT CurrentType(MediaTypeRecord* type) override;

 private:
  // The frame slot. newFrame and outputEnabled are read without slotLock, so they are atomic;
  // they change, like everything else of the slot, under slotLock.
  std::atomic<LONG>
      outputEnabled;  // written under slotLock, read without; non-zero delivers frame bytes
  std::atomic<LONG> newFrame;                 // no lock for reads; test-and-change under slotLock
  std::atomic<REFERENCE_TIME> frameDuration;  // no lock; written by the partner, read by nothing
  REFERENCE_TIME inputStart;                  // guarded by slotLock
  REFERENCE_TIME inputStop;                   // guarded by slotLock
  REFERENCE_TIME runningTime;                 // guarded by slotLock; never reset
  MediaTypeRecord offeredType;                // guarded by filterLock
  CriticalSection slotLock;                   // the only lock of the push and fill paths
  std::unique_ptr<BYTE[]> frameBuffer;        // FrameSlotSize bytes; guarded by slotLock
  LONG frameLength;                           // guarded by slotLock; bytes of the last taken frame
};
