/*
 * Assembles a DirectShow graph and records what passes through its Sample Grabber. Build creates
 * and connects the filters and must succeed before the graph is run, paused or stopped, because
 * those calls use its interfaces unchecked. While the graph runs, the delivering thread fills the
 * Recorder's arrays and then raises its count; the benchmark's thread reads both back through the
 * accessors. The Recorder also signals an event and calls an optional hook, so that a partner can
 * pace itself by arrivals.
 */
#include "bench/bench_graph.h"

#include <cstring>

#include "bench/cueing_dv_push_source_filter.h"
#include "framework/com_object.h"
#include "framework/filter_base.h"
#include "framework/result_macros.h"
#include "framework/unique_resource.h"
#include "tests/support/first_pin.h"
#include "tests/support/test_media_types.h"
// The Sample Grabber's interfaces; only this file needs them.
#include <qedit.h>

// The grabber's callback, on the source's worker thread (or the direct partner's thread).
// Owned by the graph, never deleted through Release.
class BenchGraph::Recorder : public OwnedComObject<Recorder, ISampleGrabberCB> {
 public:
  // Auto-reset: several arrivals before a wait collapse into one signal, so count arrivals with
  // Delivered, not with wake-ups.
  Recorder() : arrived(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

  // Sizes both arrays before samples flow; resizing later could move them under the delivering
  // thread.
  void Reserve(size_t count) {
    arrivals.assign(count, 0);
    frameNumbers.assign(count, 0);
  }

  HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    const size_t index = count.load(std::memory_order_relaxed);
    // Beyond the reserved size only the count grows: with room for 2, the third sample has index
    // 2, is not stored, and count becomes 3.
    if (index < arrivals.size()) {
      unsigned int number = 0;
      BYTE* data = nullptr;
      // A sample without a readable pointer or with under four bytes is recorded as frame 0.
      if (SUCCEEDED(sample->GetPointer(&data)) && data != nullptr &&
          sample->GetActualDataLength() >= 4) {
        std::memcpy(&number, data, sizeof number);
      }
      arrivals[index] = now.QuadPart;
      frameNumbers[index] = number;
    }
    // One writer (the delivering thread); readers see the slot filled before the count.
    count.store(index + 1, std::memory_order_release);
    SetEvent(arrived.Get());
    // Runs inside the delivery, after the count is raised, so the hook already sees this arrival
    // in Delivered; a slow hook holds up the stream.
    if (hook != nullptr) hook(hookContext);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, LONG) override { return S_OK; }

  std::vector<LONGLONG> arrivals;  // written by the delivering thread below count
  std::vector<unsigned int> frameNumbers;
  std::atomic<size_t> count{0};
  UniqueHandle arrived;
  void (*hook)(void*) = nullptr;  // set while the graph is stopped
  void* hookContext = nullptr;
};

BenchGraph::BenchGraph() : recorder(new Recorder) {}

// Also runs after a failed Build, hence the null checks. Streaming stops before anything is
// released, and the recorder, declared first, is destroyed last, so it outlives the filters that
// call it.
BenchGraph::~BenchGraph() {
  if (mediaControl) mediaControl->Stop();
  StopDownstream();
  if (graph && dv.filter) graph->RemoveFilter(dv.filter.Get());
  grabberInput.Reset();
  branch.Remove(graph.Get());
  mediaEvent.Reset();
  dv = PushSource();
  mediaControl.Reset();
  graph.Reset();
}

HRESULT BenchGraph::Build(const Options& options) {
  // Remembers the step for FailedStep and turns a non-failure code into E_FAIL, so a failed step
  // cannot return success.
  auto fail = [this](const char* step, HRESULT result) {
    failedStep = step;
    return FAILED(result) ? result : E_FAIL;
  };
  recorder->Reserve(options.maxSamples);
  askState = options.hostCalls;
  HRESULT result = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IGraphBuilder, graph.PutVoid());
  if (FAILED(result)) return fail("create the filter graph", result);
  result = graph->QueryInterface(IID_IMediaControl, mediaControl.PutVoid());
  if (FAILED(result)) return fail("query IMediaControl", result);
  if (options.hostCalls) {
    result = graph->QueryInterface(IID_IMediaEvent, mediaEvent.PutVoid());
    if (FAILED(result)) return fail("query IMediaEvent", result);
  }

  MediaTypeRecord type;
  FillDvVideoType(&type);
  if (options.withSource) {
    const char* step = nullptr;
    result = dv.Create(&type, &step, options.sourceCues ? CreateCueingDvPushSourceFilter : nullptr);
    if (FAILED(result)) return fail(step, result);
    result = graph->AddFilter(dv.filter.Get(), L"DV push source");
    if (FAILED(result)) return fail("add the source", result);
  }

  const char* step = nullptr;
  // The whole branch is built even when withGrabber is false; that option only decides which pins
  // are connected.
  result = branch.Build(graph.Get(), &type, recorder.get(), &step);
  if (FAILED(result)) return fail(step, result);
  result = branch.grabberInput->QueryInterface(IID_IMemInputPin, grabberInput.PutVoid());
  if (FAILED(result)) return fail("query the grabber's IMemInputPin", result);
  if (options.withSource) {
    ComPtr<IPin> sourceOut = FirstPin(dv.filter.Get(), PINDIR_OUTPUT);
    if (!sourceOut) return fail("find the source's output pin", E_FAIL);
    if (options.withGrabber) {
      result = graph->Connect(sourceOut.Get(), branch.grabberInput.Get());
      if (FAILED(result)) return fail("connect the source to the Sample Grabber", result);
      result = graph->Connect(branch.grabberOutput.Get(), branch.rendererInput.Get());
      if (FAILED(result)) return fail("connect the Sample Grabber to the Null Renderer", result);
    } else {
      result = graph->Connect(sourceOut.Get(), branch.rendererInput.Get());
      if (FAILED(result)) return fail("connect the source to the Null Renderer", result);
    }
  }

  if (!options.withClock) {
    ComPtr<IMediaFilter> graphFilter;
    result = graph->QueryInterface(IID_IMediaFilter, graphFilter.PutVoid());
    if (FAILED(result)) return fail("query the graph's IMediaFilter", result);
    // An explicit null clock also keeps the graph from choosing a default one when it starts.
    result = graphFilter->SetSyncSource(nullptr);
    if (FAILED(result)) return fail("remove the graph's clock", result);
  }
  return S_OK;
}

HRESULT BenchGraph::Run() {
  const HRESULT result = mediaControl->Run();
  if (askState && SUCCEEDED(result)) {
    OAFilterState state = State_Stopped;
    // The zero timeout makes this return without waiting; its answer is dropped and the caller
    // gets Run's result.
    mediaControl->GetState(0, &state);
  }
  return result;
}

HRESULT BenchGraph::RunAt(REFERENCE_TIME start) {
  ComPtr<IMediaFilter> graphFilter;
  RETURN_IF_FAILED(graph->QueryInterface(IID_IMediaFilter, graphFilter.PutVoid()));
  return graphFilter->Run(start);
}

HRESULT BenchGraph::Pause() { return mediaControl->Pause(); }

HRESULT BenchGraph::Stop() { return mediaControl->Stop(); }

HRESULT BenchGraph::ClockTime(REFERENCE_TIME* now) {
  ComPtr<IMediaFilter> graphFilter;
  RETURN_IF_FAILED(graph->QueryInterface(IID_IMediaFilter, graphFilter.PutVoid()));
  ComPtr<IReferenceClock> clock;
  RETURN_IF_FAILED(graphFilter->GetSyncSource(clock.Put()));
  // GetSyncSource can succeed and still hand back no clock.
  if (!clock) return VFW_E_NO_CLOCK;
  return clock->GetTime(now);
}

HRESULT BenchGraph::SourceStreamTime(REFERENCE_TIME* streamTime) {
  if (!dv.filter) return E_UNEXPECTED;
  // The benchmark links the module's code: the source is a FilterBase behind its IBaseFilter.
  return static_cast<FilterBase*>(dv.filter.Get())->CurrentStreamTime(streamTime);
}

// Starts the renderer first, so it is ready before the grabber can pass samples on.
HRESULT BenchGraph::RunDownstream() {
  // Without a clock (Build removed it), the renderer does not wait for presentation times.
  HRESULT result = branch.renderer->Run(0);
  if (FAILED(result)) return result;
  return branch.grabber->Run(0);
}

HRESULT BenchGraph::StopDownstream() {
  if (branch.grabber) branch.grabber->Stop();
  if (branch.renderer) branch.renderer->Stop();
  return S_OK;
}

// The acquire pairs with the release in SampleCB, so entries below the returned count are
// completely written.
size_t BenchGraph::Delivered() const { return recorder->count.load(std::memory_order_acquire); }

// No bounds check: with maxSamples 10 and 12 delivered, 9 is the last valid index.
LONGLONG BenchGraph::Arrival(size_t index) const { return recorder->arrivals[index]; }

unsigned int BenchGraph::FrameNumber(size_t index) const { return recorder->frameNumbers[index]; }

HANDLE BenchGraph::ArrivalEvent() const { return recorder->arrived.Get(); }

// Two plain writes, so a sample delivered between them could pair the new hook with the old
// context.
void BenchGraph::SetArrivalHook(void (*hook)(void*), void* hookContext) {
  recorder->hook = hook;
  recorder->hookContext = hookContext;
}

// Only the count is cleared: old entries stay until overwritten, and a pending arrival signal can
// still satisfy the next wait.
void BenchGraph::ResetArrivals() { recorder->count.store(0); }
