/*
 * Sets up a graph branch that ends in a Sample Grabber and a Null Renderer, with samples reported
 * to the caller's callback. Build configures the grabber, adds both filters to the graph and looks
 * up their pins, but leaves connecting them to the caller. A Build that fails midway keeps what it
 * has made so far, and Remove copes with such a partial branch.
 */
#include "tests/support/grabber_branch.h"

#include "tests/support/first_pin.h"

HRESULT GrabberBranch::Build(IGraphBuilder* graph, const AM_MEDIA_TYPE* type,
                             ISampleGrabberCB* callback, const char** failedStep) {
  // Names the step for the caller and makes sure the returned code is a failure. The step pointer
  // is written only on this path and must not be null.
  auto fail = [failedStep](const char* step, HRESULT result) {
    *failedStep = step;
    return FAILED(result) ? result : E_FAIL;
  };
  HRESULT result = CoCreateInstance(kClsidSampleGrabber, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IBaseFilter, grabber.PutVoid());
  if (FAILED(result)) return fail("create the Sample Grabber", result);
  ComPtr<ISampleGrabber> control;
  result = grabber->QueryInterface(IID_ISampleGrabber, control.PutVoid());
  if (FAILED(result)) return fail("query ISampleGrabber", result);
  AM_MEDIA_TYPE grabbed{};
  grabbed.majortype = type->majortype;
  grabbed.subtype = type->subtype;
  result = control->SetMediaType(&grabbed);
  if (FAILED(result)) return fail("ISampleGrabber::SetMediaType", result);
  // The callback gets the sample itself, so the grabber need not keep a copy, and without one-shot
  // mode it goes on after the first sample.
  control->SetBufferSamples(FALSE);
  control->SetOneShot(FALSE);
  result = control->SetCallback(callback, 0);  // 0: SampleCB with the sample itself
  if (FAILED(result)) return fail("ISampleGrabber::SetCallback", result);

  result = CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                            renderer.PutVoid());
  if (FAILED(result)) return fail("create the Null Renderer", result);
  // A second branch in the same graph gets names the graph makes unique (VFW_S_DUPLICATE_NAME).
  result = graph->AddFilter(grabber.Get(), L"Sample Grabber");
  // Testing with FAILED rather than against S_OK lets the duplicate-name success through.
  if (FAILED(result)) return fail("add the Sample Grabber", result);
  result = graph->AddFilter(renderer.Get(), L"Null Renderer");
  if (FAILED(result)) return fail("add the Null Renderer", result);

  grabberInput = FirstPin(grabber.Get(), PINDIR_INPUT);
  grabberOutput = FirstPin(grabber.Get(), PINDIR_OUTPUT);
  rendererInput = FirstPin(renderer.Get(), PINDIR_INPUT);
  if (!grabberInput || !grabberOutput || !rendererInput) return fail("find the pins", E_FAIL);
  return S_OK;
}

void GrabberBranch::Remove(IGraphBuilder* graph) {
  // The pin references go first, then the filters leave the graph, and the last references to them
  // are dropped at the end.
  grabberInput.Reset();
  grabberOutput.Reset();
  rendererInput.Reset();
  if (graph != nullptr) {
    // Results are ignored, since after a partial Build a filter may exist without having been
    // added.
    if (grabber) graph->RemoveFilter(grabber.Get());
    if (renderer) graph->RemoveFilter(renderer.Get());
  }
  grabber.Reset();
  renderer.Reset();
}
