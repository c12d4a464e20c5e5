#include "tools/dvcapture/capture_session.h"

#include "tools/dvcapture/capture_graph.h"
#include "tools/dvcapture/delivery_counter.h"
#include "tools/dvcapture/frame_queue.h"
#include "tools/dvcapture/frame_writer.h"
#include "tools/dvcapture/grabber_sink.h"
#include "tools/dvcapture/partner_pusher.h"
#include "tools/dvcapture/progress_bar.h"
#include "tools/dvcapture/video_media_type.h"

namespace {

LONGLONG Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

LONGLONG TicksPerSecond() {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return frequency.QuadPart;
}

CaptureStatus ControlFailed(const char* what, HRESULT result) {
  return CaptureStatus::FromHresult(ExitCode::kCaptureFailed, std::string("filter: ") + what,
                                    result);
}

}  // namespace

CaptureSession::CaptureSession(const CaptureOptions& options, std::FILE* progress)
    : options(options), progress(progress) {}

CaptureStatus CaptureSession::Run() {
  CaptureStatus status = reader.Open(options.input);
  if (!status.IsOk()) return status;
  const std::string tail = "input " + Utf8(options.input) + ": the last frame is truncated (" +
                           std::to_string(reader.TailBytes()) + " of " +
                           std::to_string(reader.Format().FrameBytes()) + " bytes)";
  if (reader.WholeFrameCount() == 0) {
    return CaptureStatus::Failure(ExitCode::kTruncatedInput, tail + "; there is no whole frame");
  }
  status = Capture();
  if (status.IsOk() && reader.HasTruncatedTail()) {
    return CaptureStatus::Failure(ExitCode::kTruncatedInput,
                                  tail + "; the " + std::to_string(reader.WholeFrameCount()) +
                                      " whole frames before it were captured");
  }
  return status;
}

CaptureStatus CaptureSession::Capture() {
  const DvFrameFormat format = reader.Format();
  const int64_t total = reader.WholeFrameCount();

  std::unique_ptr<FrameWriter> writer = FrameWriter::ForPath(options.output, format);
  if (!writer) return CaptureStatus::Failure(ExitCode::kUsage, "OUTPUT must end in .avi or .dv");
  CaptureStatus status = writer->Open();
  if (!status.IsOk()) return status;

  // The partner's part: create the filter, set the type before the graph connects its pin,
  // record the standard, and fetch the push entry.
  ComPtr<IBaseFilter> filter;
  status = loader.CreateFilter(options.modulePath, &filter);
  if (!status.IsOk()) return status;
  ComPtr<IDvPushSourceControl> control;
  HRESULT result = filter->QueryInterface(IID_IDvPushSourceControl, control.PutVoid());
  if (FAILED(result)) return ControlFailed("no IDvPushSourceControl", result);
  const VideoMediaType type(format);
  if (FAILED(result = control->SetOutputMediaType(type.Get()))) {
    return ControlFailed("the DV video type was refused", result);
  }
  if (FAILED(result = control->SetVideoStandard(format.Standard()))) {
    return ControlFailed("the video standard was refused", result);
  }
  if (FAILED(result = control->SetOutputEnabled(1))) {
    return ControlFailed("output cannot be switched on", result);
  }
  PushSampleCallback push = nullptr;
  void* context = nullptr;
  if ((result = control->GetPushCallback(&push, &context)) != S_OK || push == nullptr) {
    return ControlFailed("no push entry", FAILED(result) ? result : E_FAIL);
  }

  FrameQueue queue;
  DeliveryCounter deliveries;
  ComPtr<GrabberSink> sink = GrabberSink::Create(format.FrameBytes(), total, &queue, &deliveries);
  if (!sink) return ControlFailed("grabber callback", E_OUTOFMEMORY);
  CaptureGraph graph;
  status = graph.Build(filter.Get(), type.Get(), sink.Get(), options.keepClock);
  if (!status.IsOk()) return status;
  status = graph.Run();
  if (!status.IsOk()) return status;

  ProgressBar bar(progress);
  const LONGLONG ticksPerSecond = TicksPerSecond();
  const LONGLONG startTick = Now();
  const auto elapsed = [&] { return double(Now() - startTick) / double(ticksPerSecond); };
  PartnerPusher pusher(&reader, push, context, &deliveries, options.pacing, kDeliveryTimeoutMs);
  status = pusher.Start();
  if (!status.IsOk()) return status;
  hasReport = true;

  // Write what arrives until the push thread is done and every frame it handed over is in.
  std::vector<BYTE> frame;
  ULONGLONG silentSince = GetTickCount64();
  for (;;) {
    if (queue.Pop(&frame, 20)) {
      status = writer->WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()));
      if (!status.IsOk()) break;
      silentSince = GetTickCount64();
      bar.Update(writer->FramesWritten(), total, elapsed());
      continue;
    }
    status = graph.TakeError();
    if (!status.IsOk()) break;
    if (!pusher.Finished()) {
      silentSince = GetTickCount64();
      continue;
    }
    pusher.Join(INFINITE);
    if (writer->FramesWritten() >= pusher.Counts().taken && queue.Size() == 0) break;
    if (GetTickCount64() - silentSince > kDeliveryTimeoutMs) {
      status = CaptureStatus::Failure(
          ExitCode::kCaptureFailed,
          std::to_string(pusher.Counts().taken - writer->FramesWritten()) +
              " frames taken by the filter never reached the end of the graph");
      break;
    }
  }
  pusher.Cancel();
  pusher.Join(INFINITE);
  const CaptureStatus stopped = graph.Stop();
  // Anything still queued arrived before the stop: it belongs to the output.
  while (status.IsOk() && queue.Pop(&frame, 0)) {
    status = writer->WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()));
  }
  bar.Update(writer->FramesWritten(), total, elapsed());
  bar.Finish();

  report.input = Utf8(options.input);
  report.output = Utf8(options.output);
  report.standard = format.Name();
  report.mode = std::string(options.pacing == PushPacing::kFast ? "fast" : "real time") +
                (options.keepClock ? ", graph clock" : ", no clock") +
                (options.modulePath.empty() ? ", registered filter"
                                            : ", module " + Utf8(options.modulePath));
  report.framesInFile = total;
  report.pushes = pusher.Counts();
  report.delivered = deliveries.Count();
  report.written = writer->FramesWritten();
  report.elapsedSeconds = elapsed();
  const std::vector<LONGLONG>& pushed = pusher.TakenPushTicks();
  const std::vector<LONGLONG>& arrived = sink->ArrivalTicks();
  std::vector<double> latencies;
  for (size_t k = 0; k < pushed.size() && k < arrived.size(); ++k) {
    latencies.push_back(double(arrived[k] - pushed[k]) * 1000.0 / double(ticksPerSecond));
  }
  report.latencyMs = LatencyStats(std::move(latencies));

  if (!status.IsOk()) return status;
  if (!pusher.Result().IsOk()) return pusher.Result();
  if (!stopped.IsOk()) return stopped;
  if (report.written == 0) {
    return CaptureStatus::Failure(ExitCode::kCaptureFailed,
                                  "no frame reached the end of the graph");
  }
  if (sink->ShortSamples() != 0) {
    return CaptureStatus::Failure(ExitCode::kCaptureFailed,
                                  std::to_string(sink->ShortSamples()) +
                                      " delivered samples were shorter than a DV frame");
  }
  return writer->Finish();
}
