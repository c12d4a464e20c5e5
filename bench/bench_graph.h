#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "dv_source/dv_push_source_control.h"
#include "framework/com_ptr.h"
#include "platform/platform.h"
#include "tests/support/grabber_branch.h"
#include "tests/support/push_source.h"

// A real graph of the platform for measurements: the DV push source (optional), the Sample
// Grabber and the Null Renderer, with or without the graph's clock. Every sample that reaches
// the grabber is recorded without allocation: its arrival time and the frame number that the
// benchmark's partner wrote into the frame's first four bytes.
class BenchGraph {
 public:
  struct Options {
    bool withSource = true;   // false: grabber and renderer only, unconnected (the baseline)
    bool withClock = false;   // keep the graph's reference clock (the renderer then paces)
    bool withGrabber = true;  // false: the source feeds the renderer directly (nothing recorded)
    // As a host would: keep the graph's IMediaEvent and ask IMediaControl::GetState (0) after
    // each Run (an intermediate answer is expected until the first sample arrives).
    bool hostCalls = false;
    // The source answers S_OK while paused instead of VFW_S_CANT_CUE (CueingDvPushSourceFilter).
    bool sourceCues = false;
    size_t maxSamples = 0;  // arrivals recorded; later ones are counted only
  };

  BenchGraph();
  ~BenchGraph();  // stops the graph and lets go of every object
  BenchGraph(const BenchGraph&) = delete;
  BenchGraph& operator=(const BenchGraph&) = delete;

  // On failure FailedStep() names the step.
  HRESULT Build(const Options& options);
  const std::string& FailedStep() const { return failedStep; }

  HRESULT Run();
  // As a host that picks the stream's start itself: the graph's IMediaFilter::Run(start), start
  // in the graph clock's time (clock graphs only).
  HRESULT RunAt(REFERENCE_TIME start);
  // Pauses the graph, which also gives it its default clock when it has none yet.
  HRESULT Pause();
  HRESULT Stop();
  // The graph clock's time now (clock graphs only).
  HRESULT ClockTime(REFERENCE_TIME* now);
  // The source's stream time: the clock's time minus the start its last Run was given
  // (negative until the stream starts). VFW_E_NO_CLOCK without a clock.
  HRESULT SourceStreamTime(REFERENCE_TIME* streamTime);
  // Runs the grabber and the renderer without the source (the direct-delivery baseline);
  // StopDownstream stops them again.
  HRESULT RunDownstream();
  HRESULT StopDownstream();

  // The partner side (source graphs only).
  LONG Push(IMediaSample* sample) { return dv.Push(sample); }
  // The grabber's input, for the direct-delivery baseline.
  IMemInputPin* GrabberInput() const { return grabberInput.Get(); }

  // Arrivals so far; arrival i is at Arrival(i) (QueryPerformanceCounter) and carried frame
  // number FrameNumber(i). Valid for i below min(Delivered(), maxSamples).
  size_t Delivered() const;
  LONGLONG Arrival(size_t index) const;
  unsigned int FrameNumber(size_t index) const;
  // Signalled (automatic reset) after each arrival.
  HANDLE ArrivalEvent() const;
  // Called on the worker thread after each arrival is recorded; used to push the next frame
  // while the previous one is still on its way. Null for none.
  void SetArrivalHook(void (*hook)(void* context), void* hookContext);
  // Forgets the recorded arrivals (the graph must be stopped or quiet).
  void ResetArrivals();

 private:
  class Recorder;

  std::unique_ptr<Recorder> recorder;
  ComPtr<IGraphBuilder> graph;
  ComPtr<IMediaControl> mediaControl;
  ComPtr<IMediaEvent> mediaEvent;
  bool askState = false;
  PushSource dv;
  GrabberBranch branch;
  ComPtr<IMemInputPin> grabberInput;
  std::string failedStep;
};
