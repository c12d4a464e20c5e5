#pragma once

#include <qedit.h>

#include "framework/com_ptr.h"
#include "platform/platform.h"

// The downstream half of the tests' and the benchmark's real graphs: the platform's Sample
// Grabber, set to take a type's major type and subtype and to call a callback with each sample
// (on the upstream pin's thread), and the Null Renderer, both in the graph and not yet connected.
struct GrabberBranch {
  ComPtr<IBaseFilter> grabber;
  ComPtr<IBaseFilter> renderer;
  ComPtr<IPin> grabberInput;
  ComPtr<IPin> grabberOutput;
  ComPtr<IPin> rendererInput;

  // On failure: the result, with *failedStep naming the step.
  HRESULT Build(IGraphBuilder* graph, const AM_MEDIA_TYPE* type, ISampleGrabberCB* callback,
                const char** failedStep);
  // Takes both filters out of the graph (which disconnects them) and lets go of them.
  void Remove(IGraphBuilder* graph);
};
