#include "tests/support/dv_graph_rig.h"

#include "framework/com_object.h"
#include "framework/critical_section.h"
#include "framework/unique_resource.h"
#include "tests/support/first_pin.h"
// The Sample Grabber's interfaces; only this file needs them.
#include <qedit.h>

unsigned int FrameChecksum(const BYTE* data, size_t length) {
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

  HRESULT STDMETHODCALLTYPE SampleCB(double, IMediaSample* sample) override {
    GrabbedSample grabbed{};
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    grabbed.arrival = now.QuadPart;
    grabbed.timeResult = sample->GetTime(&grabbed.start, &grabbed.stop);
    grabbed.length = sample->GetActualDataLength();
    BYTE* data = nullptr;
    if (SUCCEEDED(sample->GetPointer(&data)) && data != nullptr && grabbed.length > 0) {
      grabbed.checksum = FrameChecksum(data, static_cast<size_t>(grabbed.length));
    }
    {
      ScopedLock hold(lock.Native());
      samples.push_back(grabbed);
    }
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
  if (mediaControl && stopAtRelease) mediaControl->Stop();
  // Removing the filters disconnects them; the graph then holds nothing of ours.
  if (graph && stopAtRelease) {
    if (dv.filter) graph->RemoveFilter(dv.filter.Get());
    if (grabberFilter) graph->RemoveFilter(grabberFilter.Get());
    if (nullRenderer) graph->RemoveFilter(nullRenderer.Get());
  }
  sourceOutput.Reset();
  dv = PushSource();
  grabberFilter.Reset();
  nullRenderer.Reset();
  mediaControl.Reset();
  graph.Reset();
}

HRESULT DvGraphRig::Build(const AM_MEDIA_TYPE* type) { return BuildInto(nullptr, type); }

HRESULT DvGraphRig::BuildInto(IGraphBuilder* sharedGraph, const AM_MEDIA_TYPE* type) {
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

  result = CoCreateInstance(kClsidSampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                            grabberFilter.PutVoid());
  if (FAILED(result)) return fail("create the Sample Grabber", result);
  ComPtr<ISampleGrabber> grabber;
  result = grabberFilter->QueryInterface(IID_ISampleGrabber, grabber.PutVoid());
  if (FAILED(result)) return fail("query ISampleGrabber", result);
  AM_MEDIA_TYPE grabbed{};
  grabbed.majortype = type->majortype;
  grabbed.subtype = type->subtype;
  result = grabber->SetMediaType(&grabbed);
  if (FAILED(result)) return fail("ISampleGrabber::SetMediaType", result);
  grabber->SetBufferSamples(FALSE);
  grabber->SetOneShot(FALSE);
  result = grabber->SetCallback(recorder.get(), 0);  // 0: SampleCB with the sample itself
  if (FAILED(result)) return fail("ISampleGrabber::SetCallback", result);

  result = CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                            nullRenderer.PutVoid());
  if (FAILED(result)) return fail("create the Null Renderer", result);

  // A second rig in the same graph gets names the graph makes unique (VFW_S_DUPLICATE_NAME).
  result = graph->AddFilter(dv.filter.Get(), L"DV push source");
  if (FAILED(result)) return fail("add the source", result);
  result = graph->AddFilter(grabberFilter.Get(), L"Sample Grabber");
  if (FAILED(result)) return fail("add the Sample Grabber", result);
  result = graph->AddFilter(nullRenderer.Get(), L"Null Renderer");
  if (FAILED(result)) return fail("add the Null Renderer", result);

  ComPtr<IPin> grabberInput = FirstPin(grabberFilter.Get(), PINDIR_INPUT);
  ComPtr<IPin> grabberOutput = FirstPin(grabberFilter.Get(), PINDIR_OUTPUT);
  ComPtr<IPin> rendererInput = FirstPin(nullRenderer.Get(), PINDIR_INPUT);
  if (!grabberInput || !grabberOutput || !rendererInput) return fail("find the pins", E_FAIL);
  result = graph->Connect(sourceOutput.Get(), grabberInput.Get());
  if (FAILED(result)) return fail("connect the source to the Sample Grabber", result);
  result = graph->Connect(grabberOutput.Get(), rendererInput.Get());
  if (FAILED(result)) return fail("connect the Sample Grabber to the Null Renderer", result);

  // Without a clock the renderer does not wait for the samples' presentation times.
  ComPtr<IMediaFilter> graphFilter;
  result = graph->QueryInterface(IID_IMediaFilter, graphFilter.PutVoid());
  if (FAILED(result)) return fail("query the graph's IMediaFilter", result);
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
