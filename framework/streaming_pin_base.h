#pragma once

#include "framework/com_ptr.h"
#include "framework/output_pin_base.h"
#include "framework/worker_thread.h"

// An output pin that produces its samples on a worker thread of its own while the filter is
// paused or running. It offers exactly one media type (CurrentType) and runs a production loop:
// acquire an empty sample, let the derived pin fill it, deliver it, look for commands between
// samples. Lock order: filterLock, then the worker's command lock.
class StreamingPinBase : public WorkerThread, public OutputPinBase {
 public:
  // Attaches the pin to the filter; *result receives AttachPin's result.
  StreamingPinBase(FilterBase* filter, const WCHAR* name, HRESULT* result) noexcept;
  // Detaches the pin. Runs only when the filter is stopped, so no worker thread is left.
  ~StreamingPinBase() override;

  // Control thread, filterLock held: commit, start the worker, send Start and Pause.
  HRESULT Activate() override;
  // Control thread, filterLock held: decommit, send Stop and Exit, join the worker.
  HRESULT Deactivate() override;
  // Control threads, takes filterLock: S_OK for a type equal to CurrentType.
  HRESULT AcceptsType(const AM_MEDIA_TYPE* type) override;
  // Control threads, takes filterLock: position 0 is CurrentType.
  HRESULT TypeAt(LONG position, MediaTypeRecord* type) override;

 protected:
  // Worker thread: answers the commands and runs RunStreamingLoop on Pause or Run.
  DWORD WorkerMain() override;

  // Thread-side hooks, in table order. The worker-thread hooks must not enter filterLock: a
  // control thread may hold it while it waits for the worker's answer.
  // Worker thread: fill an empty sample. S_OK delivers it, S_FALSE ends the stream normally,
  // a failure ends it with an error.
  virtual HRESULT FillSample(IMediaSample* sample) = 0;
  // Worker thread, before the start command is answered.
  virtual HRESULT OnWorkerStart();
  // Worker thread, just before the thread ends.
  virtual HRESULT OnWorkerStop();
  // Worker thread, at the start of every streaming loop.
  virtual HRESULT OnStreamingStart();
  // Worker thread: the production loop; returns S_FALSE when a stop command ended it, leaving
  // that command unanswered for WorkerMain.
  virtual HRESULT RunStreamingLoop();
  // Control threads, filterLock held: the one type the pin offers.
  virtual HRESULT CurrentType(MediaTypeRecord* type);

  // Command handling shared by the production loops: answers Pause/Run (true: go on) or an
  // out-of-place code; leaves Stop unanswered (false: return S_FALSE from the loop).
  bool HandleStreamingCommand(WorkerCommand command);
  // Worker thread: the end of every production step, shared by the loops. Takes over the
  // sample's reference. A fill other than S_OK ends the stream with end-of-stream downstream
  // (and, for a failure, EC_ERRORABORT to the graph); a delivery other than S_OK ends it
  // quietly. True while the loop goes on; otherwise *loopResult is the loop's result.
  bool FinishSample(ComPtr<IMediaSample> sample, HRESULT filled, HRESULT* loopResult);

  // Control thread, from the most-derived destructor: a worker still recorded (a stop whose
  // decommit failed leaves it running) is sent Stop and Exit and joined, so it never outlives
  // the derived pin's members it uses. Does nothing when no worker is recorded.
  void EndWorker();

  FilterBase* const ownerFilter;  // owner; no reference held
};
