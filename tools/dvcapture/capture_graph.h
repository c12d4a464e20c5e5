#pragma once

#include <string>
#include <vector>

#include "framework/com_ptr.h"
#include "tools/dvcapture/capture_status.h"

// The capture's filter graph: the DV push source, then the platform's Sample Grabber (whose
// callback sees every delivered frame), then its Null Renderer, connected through the graph
// manager; with audio a second branch of the same three for a second push source. By default
// the graph runs without a reference clock, so that the renderers never wait for stream time;
// `keepClock` leaves the graph's own clock in place.
//
// Used from the capture's main thread only.
class CaptureGraph {
 public:
  CaptureGraph() = default;
  // Stops the graph if it runs and unhooks the grabber's callback before releasing it all.
  ~CaptureGraph();
  CaptureGraph(const CaptureGraph&) = delete;
  CaptureGraph& operator=(const CaptureGraph&) = delete;

  // `type` is what the source's pin offers; the grabber is set to accept just that. Every
  // failure is kCaptureFailed with the step that failed.
  CaptureStatus Build(IBaseFilter* source, const AM_MEDIA_TYPE* type, ISampleGrabberCB* sink,
                      bool keepClock);
  // Another source -> grabber -> renderer branch in the same graph, before Run. `name` tells
  // the branch's filters apart in the graph (e.g. L"Audio").
  CaptureStatus AddBranch(IBaseFilter* source, const AM_MEDIA_TYPE* type, ISampleGrabberCB* sink,
                          const std::wstring& name);
  // Runs the graph. Returns without waiting for the renderer, which completes the transition
  // only once the first frame reaches it. With the graph's clock the stream starts `clockLead`
  // after the call (0: when the graph manager chooses, 200 ms later under Wine): the renderer
  // presents each sample at that start plus its stream time, so the start sets how long every
  // pushed frame waits for the one before to be presented.
  CaptureStatus Run(REFERENCE_TIME clockLead = 0);
  CaptureStatus Stop();
  // The first error the graph reported (EC_ERRORABORT and the like) since the last call, or Ok.
  CaptureStatus TakeError();
  // Whether the graph has a reference clock (false unless Build was asked to keep it).
  bool HasClock() const;

 private:
  ComPtr<IGraphBuilder> graph;
  ComPtr<IMediaControl> control;
  ComPtr<IMediaEvent> events;
  std::vector<ComPtr<ISampleGrabber>> grabbers;  // one per branch, unhooked before release
  bool running = false;
  bool keptClock = false;  // Build was asked to keep the graph's clock
};
