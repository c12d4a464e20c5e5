/*
 * Builds and drives a DirectShow graph in which a source feeds a Sample Grabber and then a Null
 * Renderer, so that the sink's callback sees the samples on their way to being discarded. Build
 * has to come first: it creates the graph manager, adds the first branch through AddBranch, then
 * fetches the control and event interfaces that Run, Stop and TakeError work with. Further
 * branches go in between Build and Run. Failed turns the platform's HRESULTs into a CaptureStatus
 * that names the step. Errors met while streaming surface when the caller polls TakeError.
 */
#include "tools/dvcapture/capture_graph.h"

#include "framework/unique_resource.h"

namespace {

CaptureStatus Failed(const char* what, HRESULT result) {
  return CaptureStatus::FromHresult(ExitCode::kCaptureFailed, std::string("graph: ") + what,
                                    result);
}

// The first pin of `filter` in `direction`.
HRESULT FindPin(IBaseFilter* filter, PIN_DIRECTION direction, ComPtr<IPin>* found) {
  ComPtr<IEnumPins> pins;
  HRESULT result = filter->EnumPins(pins.Put());
  if (FAILED(result)) return result;
  for (;;) {
    ComPtr<IPin> pin;
    // Next gives S_FALSE, a success code, once the pins run out, so the test is for S_OK and not
    // SUCCEEDED.
    if (pins->Next(1, pin.Put(), nullptr) != S_OK) return VFW_E_NOT_FOUND;
    PIN_DIRECTION pinDirection;
    if (SUCCEEDED(pin->QueryDirection(&pinDirection)) && pinDirection == direction) {
      *found = pin;
      return S_OK;
    }
  }
}

// Whether the pin is connected with the subtype asked for (so no converter was put between).
bool ConnectedWith(IPin* pin, const AM_MEDIA_TYPE* wanted) {
  AM_MEDIA_TYPE type = {};
  if (FAILED(pin->ConnectionMediaType(&type))) return false;
  // The type's block and object are the caller's to free.
  const TaskMemory<BYTE> format(type.pbFormat);
  // Attach takes over the reference that ConnectionMediaType handed out, without adding one.
  const ComPtr<IUnknown> object = ComPtr<IUnknown>::Attach(type.pUnk);
  // Only the major type and subtype are compared; a connection whose format block differs still
  // counts as a match.
  return IsEqualGUID(type.majortype, wanted->majortype) &&
         IsEqualGUID(type.subtype, wanted->subtype);
}

}  // namespace

CaptureGraph::~CaptureGraph() {
  if (running) Stop();
  for (const ComPtr<ISampleGrabber>& grabber : grabbers) grabber->SetCallback(nullptr, 0);
}

CaptureStatus CaptureGraph::Build(IBaseFilter* source, const AM_MEDIA_TYPE* type,
                                  ISampleGrabberCB* sink, bool keepClock) {
  // Needed before AddBranch, which refuses to work without a graph.
  HRESULT result = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IGraphBuilder, graph.PutVoid());
  if (FAILED(result)) return Failed("no filter graph manager", result);
  const CaptureStatus branch = AddBranch(source, type, sink, L"");
  if (!branch.IsOk()) return branch;
  keptClock = keepClock;
  // Setting a null sync source on the graph itself keeps the manager from choosing a default clock
  // when it starts to run.
  if (!keepClock) {
    ComPtr<IMediaFilter> graphFilter;
    if (FAILED(result = graph->QueryInterface(IID_IMediaFilter, graphFilter.PutVoid())) ||
        FAILED(result = graphFilter->SetSyncSource(nullptr))) {
      return Failed("cannot remove the graph's clock", result);
    }
  }
  // Fetched late: if an earlier step fails, `control` stays null and Run and Stop answer "not
  // built".
  if (FAILED(result = graph->QueryInterface(IID_IMediaControl, control.PutVoid()))) {
    return Failed("no IMediaControl", result);
  }
  if (FAILED(result = graph->QueryInterface(IID_IMediaEvent, events.PutVoid()))) {
    return Failed("no IMediaEvent", result);
  }
  return CaptureStatus::Ok();
}

CaptureStatus CaptureGraph::AddBranch(IBaseFilter* source, const AM_MEDIA_TYPE* type,
                                      ISampleGrabberCB* sink, const std::wstring& name) {
  if (!graph) return Failed("not built", E_UNEXPECTED);
  ComPtr<IBaseFilter> grabberFilter, renderer;
  ComPtr<ISampleGrabber> grabber;
  HRESULT result = CoCreateInstance(kClsidSampleGrabber, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IBaseFilter, grabberFilter.PutVoid());
  if (FAILED(result)) return Failed("no Sample Grabber", result);
  result = grabberFilter->QueryInterface(IID_ISampleGrabber, grabber.PutVoid());
  if (FAILED(result)) return Failed("the Sample Grabber has no ISampleGrabber", result);
  result = CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                            renderer.PutVoid());
  if (FAILED(result)) return Failed("no Null Renderer", result);

  // A shallow copy: the format block still belongs to the caller's type, so nothing is freed here.
  AM_MEDIA_TYPE grabberType = *type;
  if (FAILED(result = grabber->SetMediaType(&grabberType))) return Failed("grabber type", result);
  if (FAILED(result = grabber->SetOneShot(FALSE))) return Failed("grabber mode", result);
  if (FAILED(result = grabber->SetBufferSamples(FALSE))) return Failed("grabber mode", result);
  // The 0 selects SampleCB, which gets the media sample itself; 1 would select BufferCB.
  if (FAILED(result = grabber->SetCallback(sink, 0))) return Failed("grabber callback", result);
  // Kept before the steps below can fail, so that the destructor unhooks the sink even from a
  // half-built branch.
  grabbers.push_back(grabber);

  const std::wstring prefix = name.empty() ? std::wstring() : name + L" ";
  if (FAILED(result = graph->AddFilter(source, (prefix + L"Push Source").c_str()))) {
    return Failed("cannot add the push source", result);
  }
  if (FAILED(result =
                 graph->AddFilter(grabberFilter.Get(), (prefix + L"Sample Grabber").c_str()))) {
    return Failed("cannot add the Sample Grabber", result);
  }
  if (FAILED(result = graph->AddFilter(renderer.Get(), (prefix + L"Null Renderer").c_str()))) {
    return Failed("cannot add the Null Renderer", result);
  }

  ComPtr<IPin> sourceOut, grabberIn, grabberOut, rendererIn;
  if (FAILED(result = FindPin(source, PINDIR_OUTPUT, &sourceOut))) {
    return Failed("the push source has no output pin", result);
  }
  if (FAILED(result = FindPin(grabberFilter.Get(), PINDIR_INPUT, &grabberIn)) ||
      FAILED(result = FindPin(grabberFilter.Get(), PINDIR_OUTPUT, &grabberOut)) ||
      FAILED(result = FindPin(renderer.Get(), PINDIR_INPUT, &rendererIn))) {
    return Failed("a pin of the grabber or renderer is missing", result);
  }
  // Connect may insert other filters to make two pins agree and still succeed, hence the check of
  // the connected type that follows.
  if (FAILED(result = graph->Connect(sourceOut.Get(), grabberIn.Get()))) {
    return Failed("the push source does not connect to the Sample Grabber", result);
  }
  if (!ConnectedWith(sourceOut.Get(), type)) {
    return Failed("the push source connected with another type than it was given", E_FAIL);
  }
  if (FAILED(result = graph->Connect(grabberOut.Get(), rendererIn.Get()))) {
    return Failed("the Sample Grabber does not connect to the Null Renderer", result);
  }
  return CaptureStatus::Ok();
}

CaptureStatus CaptureGraph::Run(REFERENCE_TIME clockLead) {
  if (!control) return Failed("not built", E_UNEXPECTED);
  HRESULT result = S_OK;
  if (keptClock && clockLead > 0) {
    // The graph takes its default clock when it pauses; the stream then starts where asked.
    result = control->Pause();
    if (FAILED(result)) return Failed("cannot pause", result);
    ComPtr<IMediaFilter> graphFilter;
    ComPtr<IReferenceClock> clock;
    REFERENCE_TIME now = 0;
    result = graph->QueryInterface(IID_IMediaFilter, graphFilter.PutVoid());
    if (SUCCEEDED(result)) result = graphFilter->GetSyncSource(clock.Put());
    if (SUCCEEDED(result) && !clock) result = VFW_E_NO_CLOCK;
    if (SUCCEEDED(result)) result = clock->GetTime(&now);
    if (FAILED(result)) return Failed("cannot read the graph's clock", result);
    // IMediaFilter::Run takes an absolute time on the graph's clock, in units of 100 ns: with
    // `now` at 50,000,000 and a lead of 2,000,000 the stream starts at 52,000,000, 200 ms from
    // now.
    result = graphFilter->Run(now + clockLead);
  } else {
    result = control->Run();
  }
  if (FAILED(result)) return Failed("cannot run", result);
  // Set before the state is checked, so that the destructor stops a graph that fails the check.
  running = true;
  // No waiting for the transition to complete: the renderer finishes it only with the first
  // sample, which the push thread has yet to send. An intermediate state is expected here.
  OAFilterState state = State_Stopped;
  // With a zero timeout an unfinished transition returns VFW_S_STATE_INTERMEDIATE, a success code
  // that FAILED lets through; `state` then holds the state being entered.
  result = control->GetState(0, &state);
  if (FAILED(result)) return Failed("did not start running", result);
  if (state != State_Running) return Failed("did not reach the running state", E_FAIL);
  return CaptureStatus::Ok();
}

CaptureStatus CaptureGraph::Stop() {
  if (!control) return Failed("not built", E_UNEXPECTED);
  // Cleared before the call, so that the destructor does not try again after a failed Stop.
  running = false;
  const HRESULT result = control->Stop();
  if (FAILED(result)) return Failed("cannot stop", result);
  return CaptureStatus::Ok();
}

CaptureStatus CaptureGraph::TakeError() {
  if (!events) return CaptureStatus::Ok();
  long code = 0;
  LONG_PTR first = 0, second = 0;
  CaptureStatus status = CaptureStatus::Ok();
  // The zero timeout makes this a poll that empties the queue. The first error is kept; later ones
  // are taken out and dropped.
  while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
    if (status.IsOk() && (code == EC_ERRORABORT || code == EC_ERRORABORTEX)) {
      status = Failed("the graph stopped streaming", static_cast<HRESULT>(first));
    }
    // Events of other kinds are freed too, as their parameters may hold strings or references.
    events->FreeEventParams(code, first, second);
  }
  return status;
}

bool CaptureGraph::HasClock() const {
  ComPtr<IMediaFilter> graphFilter;
  if (!graph || FAILED(graph->QueryInterface(IID_IMediaFilter, graphFilter.PutVoid())))
    return false;
  ComPtr<IReferenceClock> clock;
  // GetSyncSource can succeed and hand back null, so both are tested. With the clock kept, this
  // can still be false until the graph has paused or run.
  return SUCCEEDED(graphFilter->GetSyncSource(clock.Put())) && clock;
}
