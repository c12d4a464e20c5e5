#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dv_source/dv_push_source_control.h"
#include "framework/com_ptr.h"
#include "platform/platform.h"
#include "tests/support/grabber_branch.h"
#include "tests/support/push_source.h"

// One sample as it passed the platform's Sample Grabber on its way to the Null Renderer.
struct GrabbedSample {
  HRESULT timeResult;
  REFERENCE_TIME start;
  REFERENCE_TIME stop;
  LONG length;            // actual data length
  unsigned int checksum;  // FNV-1a over the first `length` bytes
  LONGLONG arrival;       // QueryPerformanceCounter at the grabber
};

// FNV-1a over a byte range: what GrabbedSample::checksum holds for the delivered bytes.
unsigned int FrameChecksum(const BYTE* data, size_t length);

// A real graph of the platform: the DV push source, the Sample Grabber and the Null Renderer,
// connected with IGraphBuilder::Connect and with the graph's clock removed, so samples flow as
// fast as the partner pushes them. Every sample that reaches the grabber is recorded. Build and
// the state calls run on the control thread; the grabber records on the pin's worker thread.
class DvGraphRig {
 public:
  DvGraphRig();
  ~DvGraphRig();  // stops the graph (unless told not to) and lets go of every object
  DvGraphRig(const DvGraphRig&) = delete;
  DvGraphRig& operator=(const DvGraphRig&) = delete;

  // Creates the objects, sets type as the pin's offered type (and the grabber's), connects and
  // removes the clock. On failure FailedStep() names the step.
  HRESULT Build(const AM_MEDIA_TYPE* type);
  // The same, into a graph that another rig built: two sources with their branches in one
  // graph. The rig takes its own references on the graph; either rig may run or stop it.
  HRESULT BuildInto(IGraphBuilder* sharedGraph, const AM_MEDIA_TYPE* type);
  const std::string& FailedStep() const { return failedStep; }
  IGraphBuilder* Graph() const { return graph.Get(); }

  HRESULT Run();
  HRESULT Stop();
  // The rig then lets go of a running graph as a careless host does: no Stop, no filter
  // removed, just its references dropped; the graph's own release must stop and free it all.
  void ReleaseWithoutStop() { stopAtRelease = false; }

  // The partner side.
  IDvPushSourceControl* Control() const { return dv.control.Get(); }
  LONG Push(IMediaSample* sample) { return dv.Push(sample); }

  IBaseFilter* Source() const { return dv.filter.Get(); }
  IPin* SourceOutput() const { return sourceOutput.Get(); }

  // Waits until at least count samples were recorded; false when the time-out passed first.
  bool WaitForSamples(size_t count, DWORD timeoutMilliseconds);
  size_t SampleCount();
  std::vector<GrabbedSample> Samples();

 private:
  class Recorder;

  std::unique_ptr<Recorder> recorder;
  ComPtr<IGraphBuilder> graph;
  ComPtr<IMediaControl> mediaControl;
  PushSource dv;
  ComPtr<IPin> sourceOutput;
  GrabberBranch branch;
  std::string failedStep;
  bool stopAtRelease = true;
};
