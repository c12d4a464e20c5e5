/*
 * Builds a source, grabber and renderer graph and records what passes the grabber. BuildInto
 * creates or adopts the graph, adds and connects the filters and removes the clock. Once the graph
 * runs, samples reach the recorder's SampleCB, which stores a summary under a lock and signals the
 * event that WaitForSamples sleeps on. Run and Stop use the media control interface unchecked, so
 * they need a successful build first.
 */
#include "tests/support/dv_graph_rig.h"

#include "framework/com_object.h"
#include "framework/critical_section.h"
#include "framework/unique_resource.h"
#include "tests/support/first_pin.h"
// The Sample Grabber's interfaces; only this file needs them.

unsigned int FrameChecksum(const BYTE* data, size_t length) {
  // Relies on unsigned arithmetic wrapping at 32 bits. An empty range returns this start value;
  // the single byte 0x61 gives 0xE40C292C.
  unsigned int hash = 2166136261u;
  for (size_t index = 0; index < length; ++index) {
    hash ^= data[index];
    hash *= 16777619u;
  }
  return hash;
}

// The grabber's callback: records each sample that passes. Owned by the rig, never deleted
// through Release. Called on the source pin's worker thread.
class DvGraphRig::Recorder : public OwnedComObject<Recorder, ISampleGrabberCB> {
 public:
  Recorder() : recorded(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

  // Keeps copied values only and no reference to the sample, so recording does not hold up the
  // reuse of its buffer.
  HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override {
    GrabbedSample grabbed{};
    LARGE_INTEGER now;
    // Read before the checksum, so the time spent hashing does not shift the arrival time.
    QueryPerformanceCounter(&now);
    grabbed.arrival = now.QuadPart;
    // The result is stored with the times because it alone tells a sample without a time from one
    // that starts at 0.
    grabbed.timeResult = sample->GetTime(&grabbed.start, &grabbed.stop);
    grabbed.length = sample->GetActualDataLength();
    BYTE* data = nullptr;
    // A sample without readable bytes keeps checksum 0, which differs from FrameChecksum of an
    // empty range.
    if (SUCCEEDED(sample->GetPointer(&data)) && data != nullptr && grabbed.length > 0) {
      grabbed.checksum = FrameChecksum(data, static_cast<size_t>(grabbed.length));
    }
    {
      ScopedLock hold(lock.Native());
      samples.push_back(grabbed);
    }
    // Signalled after the append, so a waiter that wakes finds the sample already counted.
    SetEvent(recorded.Get());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE BufferCB(double, BYTE*, LONG) override { return S_OK; }

  std::vector<GrabbedSample> Samples() {
    ScopedLock hold(lock.Native());
    return samples;
  }
  size_t Count() {
    ScopedLock hold(lock.Native());
    return samples.size();
  }
  // The count decides, not the event: three samples may arrive before the waiter wakes and leave a
  // single signal, and a leftover signal only costs one more pass. Each wait gets just the time
  // that remains, so with a time-out of 1000 ms and a wake after 400 ms the next wait lasts at
  // most 600 ms. A count of 0 succeeds at once.
  bool WaitFor(size_t count, DWORD timeoutMilliseconds) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMilliseconds;
    while (Count() < count) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return false;
      WaitForSingleObject(recorded.Get(), static_cast<DWORD>(deadline - now));
    }
    return true;
  }

 private:
  CriticalSection lock;
  std::vector<GrabbedSample> samples;  // guarded by lock
  UniqueHandle recorded;               // auto reset, set after each sample
};

DvGraphRig::DvGraphRig() : recorder(new Recorder) {}

DvGraphRig::~DvGraphRig() {
  // The control interface is null when the build failed early or never ran.
  if (mediaControl && stopAtRelease) mediaControl->Stop();
  // Removing the filters disconnects them; the graph then holds nothing of ours.
  IGraphBuilder* const removing = stopAtRelease ? graph.Get() : nullptr;
  if (removing != nullptr && dv.filter) removing->RemoveFilter(dv.filter.Get());
  branch.Remove(removing);
  sourceOutput.Reset();
  dv = PushSource();
  mediaControl.Reset();
  // The recorder is a member and outlives this body, so samples delivered while the graph goes
  // away still find their callback.
  graph.Reset();
}

HRESULT DvGraphRig::Build(const AM_MEDIA_TYPE* type) { return BuildInto(nullptr, type); }

HRESULT DvGraphRig::BuildInto(IGraphBuilder* sharedGraph, const AM_MEDIA_TYPE* type) {
  // Turns a success code into E_FAIL, so a build that names a failed step never returns success.
  auto fail = [this](const char* step, HRESULT result) {
    failedStep = step;
    return FAILED(result) ? result : E_FAIL;
  };
  HRESULT result = S_OK;
  if (sharedGraph != nullptr) {
    graph = sharedGraph;  // a reference of the rig's own
  } else {
    result = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              graph.PutVoid());
    if (FAILED(result)) return fail("create the filter graph", result);
  }
  result = graph->QueryInterface(IID_IMediaControl, mediaControl.PutVoid());
  if (FAILED(result)) return fail("query IMediaControl", result);

  const char* step = nullptr;
  result = dv.Create(type, &step);
  if (FAILED(result)) return fail(step, result);
  sourceOutput = FirstPin(dv.filter.Get(), PINDIR_OUTPUT);
  if (!sourceOutput) return fail("find the source's output pin", E_FAIL);

  // A second rig in the same graph gets names the graph makes unique (VFW_S_DUPLICATE_NAME).
  result = graph->AddFilter(dv.filter.Get(), L"DV push source");
  if (FAILED(result)) return fail("add the source", result);
  result = branch.Build(graph.Get(), type, recorder.get(), &step);
  if (FAILED(result)) return fail(step, result);
  result = graph->Connect(sourceOutput.Get(), branch.grabberInput.Get());
  if (FAILED(result)) return fail("connect the source to the Sample Grabber", result);
  result = graph->Connect(branch.grabberOutput.Get(), branch.rendererInput.Get());
  if (FAILED(result)) return fail("connect the Sample Grabber to the Null Renderer", result);

  // Without a clock the renderer does not wait for the samples' presentation times.
  ComPtr<IMediaFilter> graphFilter;
  result = graph->QueryInterface(IID_IMediaFilter, graphFilter.PutVoid());
  if (FAILED(result)) return fail("query the graph's IMediaFilter", result);
  // Applies to the whole graph, so in a shared graph the other rig's filters lose their clock as
  // well.
  result = graphFilter->SetSyncSource(nullptr);
  if (FAILED(result)) return fail("remove the graph's clock", result);
  return S_OK;
}

HRESULT DvGraphRig::Run() { return mediaControl->Run(); }

HRESULT DvGraphRig::Stop() { return mediaControl->Stop(); }

bool DvGraphRig::WaitForSamples(size_t count, DWORD timeoutMilliseconds) {
  return recorder->WaitFor(count, timeoutMilliseconds);
}

size_t DvGraphRig::SampleCount() { return recorder->Count(); }

std::vector<GrabbedSample> DvGraphRig::Samples() { return recorder->Samples(); }
