#include "dv_source/dv_push_source_pin.h"

#include <cstring>
#include <new>
#include <utility>

#include "dv_source/dv_push_source_filter.h"
#include "framework/com_ptr.h"
#include "framework/filter_base.h"
#include "framework/result_macros.h"
#include "framework/scoped_lock.h"

namespace {

struct AcceptedTriple {
  const GUID* majorType;
  const GUID* subtype;
  const GUID* formatType;
};

// The types a partner may choose, in the order they are tested.
const AcceptedTriple acceptedTriples[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_dvsd, &FORMAT_VideoInfo},
    {&MEDIATYPE_Interleaved, &MEDIASUBTYPE_dvsd, &FORMAT_DvInfo},
    {&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &FORMAT_WaveFormatEx},
};

bool IsAcceptedTriple(const AM_MEDIA_TYPE& type) {
  for (const AcceptedTriple& triple : acceptedTriples) {
    if (IsEqualGUID(type.majortype, *triple.majorType) &&
        IsEqualGUID(type.subtype, *triple.subtype) &&
        IsEqualGUID(type.formattype, *triple.formatType)) {
      return true;
    }
  }
  return false;
}

// Stream times wrap like the platform's 64-bit arithmetic instead of overflowing: a pushed
// sample may carry any pair of times.
REFERENCE_TIME WrappingAdd(REFERENCE_TIME a, REFERENCE_TIME b) {
  return static_cast<REFERENCE_TIME>(static_cast<unsigned long long>(a) +
                                     static_cast<unsigned long long>(b));
}
REFERENCE_TIME WrappingSubtract(REFERENCE_TIME a, REFERENCE_TIME b) {
  return static_cast<REFERENCE_TIME>(static_cast<unsigned long long>(a) -
                                     static_cast<unsigned long long>(b));
}

}  // namespace

DvPushSourcePin::DvPushSourcePin(HRESULT* result, FilterBase* filter) noexcept
    : StreamingPinBase(filter, dvPushSourcePinName, result),
      outputEnabled(1),
      newFrame(0),
      frameDuration(333333),
      inputStart(0),
      inputStop(0),
      runningTime(0),
      frameBuffer(new (std::nothrow) BYTE[FrameSlotSize]()),
      frameLength(0) {
  // The slot buffer is the pin's only per-frame memory; without it the pin cannot work, and the
  // filter's creation fails (the factory then destroys the object).
  if (!frameBuffer && result != nullptr && SUCCEEDED(*result)) *result = E_OUTOFMEMORY;
}

DvPushSourcePin::~DvPushSourcePin() { EndWorker(); }

HRESULT DvPushSourcePin::SelectOfferedType(const AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  if (!IsAcceptedTriple(*type)) return E_FAIL;
  // Copied before the lock is taken: a format block that cannot be copied fails the call and
  // leaves the offered type as it was, rather than offering the type without its block.
  MediaTypeRecord copy;
  if (FAILED(AssignType(&copy, type))) return E_OUTOFMEMORY;
  ScopedLock guard(Lock());
  std::swap(static_cast<AM_MEDIA_TYPE&>(offeredType), static_cast<AM_MEDIA_TYPE&>(copy));
  return S_OK;  // the previous type is freed with `copy`, after the lock is released
}

HRESULT DvPushSourcePin::PushFrame(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  ScopedLock guard(slotLock.Native());
  if (newFrame.load() == 1) {
    // The pending frame wins. The wait happens under slotLock, so a fill that starts
    // meanwhile waits for it.
    Sleep(1);
    return S_FALSE;
  }

  const LONG length = sample->GetActualDataLength();
  BYTE* data = nullptr;
  sample->GetPointer(&data);  // a failure simply leaves data null
  if (length > FrameSlotSize || length < 0) return E_FAIL;
  if (length == 0 || data == nullptr) {
    std::memset(frameBuffer.get(), 0, FrameSlotSize);
    return S_FALSE;
  }

  // The sample writes its times straight into the slot, also when it then reports a failure.
  const HRESULT timed = sample->GetTime(&inputStart, &inputStop);
  if (SUCCEEDED(timed)) {
    std::memcpy(frameBuffer.get(), data, static_cast<size_t>(length));
    frameLength = length;
    newFrame.store(1);
  }
  return timed;
}

HRESULT DvPushSourcePin::FillFromSlot(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  ScopedLock guard(slotLock.Native());

  REFERENCE_TIME start = runningTime;
  REFERENCE_TIME stop = WrappingAdd(start, WrappingSubtract(inputStop, inputStart));
  sample->SetTime(&start, &stop);
  runningTime = stop;
  sample->SetSyncPoint(TRUE);

  BYTE* data = nullptr;
  RETURN_IF_FAILED(sample->GetPointer(&data));  // runningTime has advanced; the frame stays pending

  const ULONG size = static_cast<ULONG>(sample->GetSize());
  const ULONG written =
      size < static_cast<ULONG>(FrameSlotSize) ? size : static_cast<ULONG>(FrameSlotSize);
  if (outputEnabled.load() != 0) {
    std::memcpy(data, frameBuffer.get(), written);
  } else {
    std::memset(data, 0, written);
  }
  // The sample carries the frame, not the allocator's whole buffer: a writer downstream would
  // otherwise store the stale bytes after it as well.
  const ULONG carried =
      static_cast<ULONG>(frameLength) < written ? static_cast<ULONG>(frameLength) : written;
  sample->SetActualDataLength(static_cast<LONG>(carried));

  newFrame.store(0);
  return S_OK;
}

bool DvPushSourcePin::HasNewFrame() const { return newFrame.load() == 1; }

HRESULT DvPushSourcePin::SetOutputEnabled(LONG enabled) {
  // Under slotLock, so a fill that already read the old switch value cannot clear the flag
  // raised for the new one: the change is always delivered. A push holds the lock for at most
  // its copy (or 1 ms), and this is not filterLock, so the partner never waits for the graph.
  ScopedLock guard(slotLock.Native());
  if (outputEnabled.load() == enabled) return S_FALSE;
  // The switch is stored before the flag is raised, so the fill that the flag triggers sees it.
  outputEnabled.store(enabled);
  newFrame.store(1);
  return S_OK;
}

LONG DvPushSourcePin::IsOutputEnabled() const { return outputEnabled.load(); }

void DvPushSourcePin::SetFrameDuration(REFERENCE_TIME duration) { frameDuration.store(duration); }

REFERENCE_TIME DvPushSourcePin::FrameDuration() const { return frameDuration.load(); }

HRESULT DvPushSourcePin::ApplyConnectionType(const AM_MEDIA_TYPE* type) {
  ScopedLock guard(Lock());
  return OutputPinBase::ApplyConnectionType(type);
}

HRESULT DvPushSourcePin::ChooseBufferLayout(IMemAllocator* allocator,
                                            ALLOCATOR_PROPERTIES* request) {
  if (allocator == nullptr || request == nullptr) return E_POINTER;
  ScopedLock guard(Lock());
  // One buffer as large as the slot; alignment and prefix stay as the downstream pin asked.
  request->cBuffers = 1;
  request->cbBuffer = FrameSlotSize;
  ALLOCATOR_PROPERTIES actual{};
  RETURN_IF_FAILED(allocator->SetProperties(request, &actual));
  if (actual.cbBuffer < FrameSlotSize) return E_FAIL;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE DvPushSourcePin::Notify(IBaseFilter*, Quality) { return E_FAIL; }

HRESULT DvPushSourcePin::FillSample(IMediaSample*) { return E_UNEXPECTED; }

HRESULT DvPushSourcePin::CurrentType(MediaTypeRecord* type) {
  if (type == nullptr) return E_POINTER;
  ScopedLock guard(Lock());
  AssignType(type, &offeredType);
  return S_OK;
}

HRESULT DvPushSourcePin::RunStreamingLoop() {
  OnStreamingStart();
  for (;;) {
    WorkerCommand command;
    if (PollCommand(&command)) {
      if (!HandleStreamingCommand(command)) return S_FALSE;
      continue;
    }

    // No signal connects a push with the worker: it looks at the flag every 10 ms and checks
    // for commands after each look, so a stop is noticed within one interval.
    bool commandPending = false;
    while (!HasNewFrame()) {
      Sleep(10);
      if (PollCommand(&command)) {
        commandPending = true;
        break;
      }
    }
    if (commandPending) {
      if (!HandleStreamingCommand(command)) return S_FALSE;
      continue;
    }

    ComPtr<IMediaSample> sample;
    if (FAILED(AcquireSample(sample.Put(), nullptr, nullptr, 0))) {
      // Decommitted (a stop is coming) or no buffer free: look for commands again.
      Sleep(1);
      continue;
    }

    const HRESULT filled = FillFromSlot(sample.Get());
    HRESULT loopResult = S_OK;
    if (!FinishSample(std::move(sample), filled, &loopResult)) return loopResult;
  }
}
