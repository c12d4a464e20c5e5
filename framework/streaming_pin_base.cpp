#include "framework/streaming_pin_base.h"

#include <utility>

#include "framework/com_ptr.h"
#include "framework/filter_base.h"
#include "framework/result_macros.h"
#include "framework/scoped_lock.h"

StreamingPinBase::StreamingPinBase(FilterBase* filter, const WCHAR* name, HRESULT* result) noexcept
    : WorkerThread(), OutputPinBase(filter, filter->FilterLock(), name), ownerFilter(filter) {
  const HRESULT attached = ownerFilter->AttachPin(this);
  if (result != nullptr) *result = attached;
}

StreamingPinBase::~StreamingPinBase() { ownerFilter->DetachPin(this); }

HRESULT StreamingPinBase::Activate() {
  ScopedLock guard(ownerFilter->FilterLock());
  if (ownerFilter->IsRunningOrPaused()) return S_FALSE;
  if (!IsConnected()) return S_OK;
  RETURN_IF_FAILED(CommitAllocator());
  if (!StartThread()) return E_FAIL;
  const HRESULT started = SendCommand(WorkerCommand::Start);
  if (FAILED(started)) {
    // The worker answers a failed start only after its start hook failed, and then its thread
    // ends. Join it here so that no ended thread stays recorded: a later Deactivate would post
    // a command nobody answers, and a later Activate could not start a new thread.
    JoinThread();
    return started;
  }
  return SendCommand(WorkerCommand::Pause);
}

HRESULT StreamingPinBase::Deactivate() {
  ScopedLock guard(ownerFilter->FilterLock());
  if (!IsConnected()) return S_OK;
  // Decommit first: a worker blocked in AcquireSample then fails out of it and sees the stop.
  RETURN_IF_FAILED(DecommitAllocator());
  if (!HasThread()) return S_OK;
  RETURN_IF_FAILED(SendCommand(WorkerCommand::Stop));
  RETURN_IF_FAILED(SendCommand(WorkerCommand::Exit));
  JoinThread();
  return S_OK;
}

HRESULT StreamingPinBase::AcceptsType(const AM_MEDIA_TYPE* type) {
  if (type == nullptr) return E_POINTER;
  ScopedLock guard(ownerFilter->FilterLock());
  MediaTypeRecord current;
  CurrentType(&current);  // on failure the record keeps its default values
  return SameType(&current, type) ? S_OK : E_FAIL;
}

HRESULT StreamingPinBase::TypeAt(LONG position, MediaTypeRecord* type) {
  ScopedLock guard(ownerFilter->FilterLock());
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  return CurrentType(type);
}

DWORD StreamingPinBase::WorkerMain() {
  // Nothing but the start command opens the channel.
  while (WaitCommand() != WorkerCommand::Start) CompleteCommand(E_UNEXPECTED);

  const HRESULT started = OnWorkerStart();
  if (FAILED(started)) {
    OnWorkerStop();
    CompleteCommand(started);
    return static_cast<DWORD>(started);
  }
  CompleteCommand(S_OK);

  WorkerCommand command;
  do {
    command = WaitCommand();
    switch (command) {
      case WorkerCommand::Pause:
      case WorkerCommand::Run:
        CompleteCommand(S_OK);
        // A stop that ends the loop stays posted; the next WaitCommand receives and answers it.
        RunStreamingLoop();
        break;
      case WorkerCommand::Stop:
      case WorkerCommand::Exit:
        CompleteCommand(S_OK);
        break;
      default:
        CompleteCommand(E_NOTIMPL);
        break;
    }
  } while (command != WorkerCommand::Exit);

  OnWorkerStop();
  return 0;
}

HRESULT StreamingPinBase::OnWorkerStart() { return S_OK; }

HRESULT StreamingPinBase::OnWorkerStop() { return S_OK; }

HRESULT StreamingPinBase::OnStreamingStart() { return S_OK; }

bool StreamingPinBase::HandleStreamingCommand(WorkerCommand command) {
  switch (command) {
    case WorkerCommand::Pause:
    case WorkerCommand::Run:
      CompleteCommand(S_OK);
      return true;
    case WorkerCommand::Stop:
      return false;  // WorkerMain answers it
    default:
      CompleteCommand(E_UNEXPECTED);
      return true;
  }
}

HRESULT StreamingPinBase::RunStreamingLoop() {
  OnStreamingStart();
  for (;;) {
    WorkerCommand command;
    if (PollCommand(&command)) {
      if (!HandleStreamingCommand(command)) return S_FALSE;
      continue;
    }

    ComPtr<IMediaSample> sample;
    bool commandPending = false;
    while (FAILED(AcquireSample(sample.Put(), nullptr, nullptr, 0))) {
      Sleep(1);
      if (PollCommand(&command)) {
        commandPending = true;
        break;
      }
    }
    if (commandPending) {
      if (!HandleStreamingCommand(command)) return S_FALSE;
      continue;
    }

    const HRESULT filled = FillSample(sample.Get());
    HRESULT loopResult = S_OK;
    if (!FinishSample(std::move(sample), filled, &loopResult)) return loopResult;
  }
}

bool StreamingPinBase::FinishSample(ComPtr<IMediaSample> sample, HRESULT filled,
                                    HRESULT* loopResult) {
  if (filled != S_OK) {
    sample.Reset();
    SendEndOfStream();
    *loopResult = S_OK;
    if (filled != S_FALSE) {
      ownerFilter->PostGraphEvent(EC_ERRORABORT, static_cast<LONG_PTR>(filled), 0);
      *loopResult = filled;
    }
    return false;
  }
  const HRESULT delivered = SendSample(sample.Get());
  sample.Reset();
  // Anything but S_OK from downstream (S_FALSE included) ends the stream quietly.
  *loopResult = S_OK;
  return delivered == S_OK;
}

HRESULT StreamingPinBase::CurrentType(MediaTypeRecord*) { return E_UNEXPECTED; }

void StreamingPinBase::EndWorker() {
  if (!HasThread()) return;
  SendCommand(WorkerCommand::Stop);
  SendCommand(WorkerCommand::Exit);
  JoinThread();
}
