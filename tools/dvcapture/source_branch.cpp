/*
 * Connects a frame source to a push filter and gathers what the filter delivers. CreateFilter
 * obtains `control`, `push` and `context`, which the later steps use, so it must succeed before
 * StartPushing or ChangeMediaType. Frames then go from the source through the pusher into the
 * filter, and from there to the sink, which was given the queue and the delivery counter.
 */
#include "tools/dvcapture/source_branch.h"

#include <new>

#include "tools/dv/stream_time.h"

namespace {
CaptureStatus ControlFailed(const char* what, HRESULT result) {
  return CaptureStatus::FromHresult(ExitCode::kCaptureFailed, std::string("filter: ") + what,
                                    result);
}
}  // namespace

// The sink receives the addresses of `queue` and `deliveries`, so both must be declared before it
// and outlive its use.
SourceBranch::SourceBranch(FrameSource* source, PayloadSize payload, PushPacing pacing)
    : source(source),
      pacing(pacing),
      sink(GrabberSink::Create(payload, source->FrameCount(), &queue, &deliveries)) {}

CaptureStatus SourceBranch::CreateFilter(FilterLoader* loader, const std::wstring& modulePath,
                                         const AM_MEDIA_TYPE* type,
                                         const DvVideoStandard* standard) {
  // The partner's part: create the filter, set the type before the graph connects its pin,
  // record the standard, and fetch the push entry.
  CaptureStatus status = loader->CreateFilter(modulePath, &filter);
  if (!status.IsOk()) return status;
  HRESULT result = filter->QueryInterface(IID_IDvPushSourceControl, control.PutVoid());
  if (FAILED(result)) return ControlFailed("no IDvPushSourceControl", result);
  if (FAILED(result = control->SetOutputMediaType(type))) {
    return ControlFailed("the media type was refused", result);
  }
  // A null `standard` skips this call, for a branch that has no video standard to record.
  if (standard != nullptr && FAILED(result = control->SetVideoStandard(*standard))) {
    return ControlFailed("the video standard was refused", result);
  }
  if (FAILED(result = control->SetOutputEnabled(1))) {
    return ControlFailed("output cannot be switched on", result);
  }
  // Only S_OK with a non-null entry counts. Another success code, or S_OK with a null entry, is
  // reported as E_FAIL, since a success code would not describe a failure.
  if ((result = control->GetPushCallback(&push, &context)) != S_OK || push == nullptr) {
    return ControlFailed("no push entry", FAILED(result) ? result : E_FAIL);
  }
  return CaptureStatus::Ok();
}

CaptureStatus SourceBranch::StartPushing() {
  // The pusher exists before the sink is told of it, and the sink is told before the thread
  // starts, so no delivery comes ahead of the hand-off.
  pusher = std::make_unique<PartnerPusher>(source, push, context, &deliveries, pacing);
  // Pushing as fast as delivery allows: each delivery waits for the next push.
  if (pacing == PushPacing::kFast) sink->HandOffTo(pusher.get());
  return pusher->Start();
}

// The payload rule changes only after the filter accepts the type; a refusal leaves the sink with
// the old rule.
CaptureStatus SourceBranch::ChangeMediaType(const AM_MEDIA_TYPE* type, PayloadSize payload) {
  const HRESULT result = control->SetOutputMediaType(type);
  if (FAILED(result)) return ControlFailed("the new media type was refused", result);
  sink->SetPayload(payload);
  return CaptureStatus::Ok();
}

std::vector<double> SourceBranch::LatenciesMs() const {
  std::vector<double> latencies;
  if (!pusher) return latencies;
  const LONGLONG ticksPerSecond = stream_time::TicksPerSecond();
  const std::vector<LONGLONG>& pushed = pusher->TakenPushTicks();
  const std::vector<LONGLONG>& arrived = sink->ArrivalTicks();
  // The k-th taken push is paired with the k-th arrival, stopping at the shorter list: five pushes
  // and four arrivals give four latencies.
  for (size_t k = 0; k < pushed.size() && k < arrived.size(); ++k) {
    latencies.push_back(stream_time::TicksToMs(arrived[k] - pushed[k], ticksPerSecond));
  }
  return latencies;
}
