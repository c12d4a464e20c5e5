#include "tools/dvcapture/capture_session.h"

#include <memory>

#include "tools/dvcapture/audio_media_type.h"
#include "tools/dvcapture/capture_graph.h"
#include "tools/dvcapture/dv_frame_source.h"
#include "tools/dvcapture/frame_writer.h"
#include "tools/dvcapture/pcm_chunk_source.h"
#include "tools/dvcapture/progress_bar.h"
#include "tools/dvcapture/source_branch.h"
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

// Whether every frame the branch's filter took has been written.
bool AllWritten(SourceBranch* branch, int64_t written) {
  return written >= branch->Pusher()->Counts().taken && branch->Queue().Size() == 0;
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
  if (!options.audioPath.empty()) {
    status = audio.Open(options.audioPath);
    if (!status.IsOk()) return status;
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
  const bool withAudio = !options.audioPath.empty();

  std::unique_ptr<FrameWriter> writer =
      FrameWriter::ForPath(options.output, format, withAudio ? &audio.Format() : nullptr);
  if (!writer) {
    return CaptureStatus::Failure(ExitCode::kUsage,
                                  "OUTPUT must end in .avi (or .dv without audio)");
  }
  CaptureStatus status = writer->Open();
  if (!status.IsOk()) return status;

  const VideoMediaType videoType(format);
  DvFrameSource videoSource(&reader);
  SourceBranch video(&videoSource, PayloadSize::Fixed(format.FrameBytes()), options.pacing);
  const DvVideoStandard standard = format.Standard();
  status = video.CreateFilter(&loader, options.modulePath, videoType.Get(), &standard);
  if (!status.IsOk()) return status;

  std::unique_ptr<AudioMediaType> audioType;
  std::unique_ptr<PcmChunkSource> audioSource;
  std::unique_ptr<SourceBranch> sound;
  if (withAudio) {
    const WAVEFORMATEX& wave = audio.Format();
    audioType = std::make_unique<AudioMediaType>(wave);
    audioSource = std::make_unique<PcmChunkSource>(&audio, format, total);
    sound = std::make_unique<SourceBranch>(
        audioSource.get(), PayloadSize::FromDuration(wave.nSamplesPerSec, wave.nBlockAlign),
        options.pacing);
    status = sound->CreateFilter(&loader, options.modulePath, audioType->Get(), nullptr);
    if (!status.IsOk()) return status;
  }

  // Declared after the branches: the graph lets go of their filters and sinks first.
  CaptureGraph graph;
  status = graph.Build(video.Filter(), videoType.Get(), video.Sink(), options.keepClock);
  if (!status.IsOk()) return status;
  if (sound) {
    status = graph.AddBranch(sound->Filter(), audioType->Get(), sound->Sink(), L"Audio");
    if (!status.IsOk()) return status;
  }
  status = graph.Run();
  if (!status.IsOk()) return status;

  ProgressBar bar(progress);
  const LONGLONG ticksPerSecond = TicksPerSecond();
  const LONGLONG startTick = Now();
  const auto elapsed = [&] { return double(Now() - startTick) / double(ticksPerSecond); };
  status = video.StartPushing();
  if (status.IsOk() && sound) status = sound->StartPushing();
  if (!status.IsOk()) return status;
  hasReport = true;
  const auto pushersFinished = [&] {
    return video.Pusher()->Finished() && (!sound || sound->Pusher()->Finished());
  };

  // Write what arrives until the push threads are done and every frame they handed over is in.
  std::vector<BYTE> frame, chunk;
  ULONGLONG silentSince = GetTickCount64();
  for (;;) {
    bool wrote = false;
    if (video.Queue().Pop(&frame, sound ? 5 : 20)) {
      status = writer->WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()));
      wrote = true;
    }
    while (status.IsOk() && sound && sound->Queue().Pop(&chunk, 0)) {
      status = writer->WriteAudio(chunk.data(), static_cast<uint32_t>(chunk.size()));
      wrote = true;
    }
    if (!status.IsOk()) break;
    if (wrote) {
      silentSince = GetTickCount64();
      bar.Update(writer->FramesWritten(), total, elapsed());
      continue;
    }
    status = graph.TakeError();
    if (!status.IsOk()) break;
    if (!pushersFinished()) {
      silentSince = GetTickCount64();
      continue;
    }
    if (AllWritten(&video, writer->FramesWritten()) &&
        (!sound || AllWritten(sound.get(), writer->AudioChunksWritten()))) {
      break;
    }
    if (GetTickCount64() - silentSince > kDeliveryTimeoutMs) {
      status = CaptureStatus::Failure(
          ExitCode::kCaptureFailed,
          "frames taken by the filter never reached the end of the graph (" +
              std::to_string(writer->FramesWritten()) + " of " +
              std::to_string(video.Pusher()->Counts().taken) + " video frames written)");
      break;
    }
  }
  for (SourceBranch* branch : {&video, sound.get()}) {
    if (branch == nullptr) continue;
    branch->Pusher()->Cancel();
    branch->Pusher()->Join(INFINITE);
  }
  const CaptureStatus stopped = graph.Stop();
  // Anything still queued arrived before the stop: it belongs to the output.
  while (status.IsOk() && video.Queue().Pop(&frame, 0)) {
    status = writer->WriteFrame(frame.data(), static_cast<uint32_t>(frame.size()));
  }
  while (status.IsOk() && sound && sound->Queue().Pop(&chunk, 0)) {
    status = writer->WriteAudio(chunk.data(), static_cast<uint32_t>(chunk.size()));
  }
  bar.Update(writer->FramesWritten(), total, elapsed());
  bar.Finish();

  report.input = Utf8(options.input);
  report.output = Utf8(options.output);
  report.standard = format.Name();
  report.mode =
      std::string(options.pacing == PushPacing::kFast ? "fast" : "real time") +
      (options.keepClock ? ", graph clock" : ", no clock") +
      (options.modulePath.empty() ? ", registered filter" : ", module " + Utf8(options.modulePath));
  report.framesInFile = total;
  report.pushes = video.Pusher()->Counts();
  report.delivered = video.Deliveries().Count();
  report.written = writer->FramesWritten();
  report.elapsedSeconds = elapsed();
  report.latencyMs = LatencyStats(video.LatenciesMs());
  if (sound) {
    report.hasAudio = true;
    report.audioFormat = std::to_string(audio.Format().nSamplesPerSec) + " Hz, " +
                         std::to_string(audio.Format().nChannels) + " channels, " +
                         std::to_string(audio.SamplesRead()) + " samples";
    report.audioPushes = sound->Pusher()->Counts();
    report.audioDelivered = sound->Deliveries().Count();
    report.audioWritten = writer->AudioChunksWritten();
  }

  if (!status.IsOk()) return status;
  for (SourceBranch* branch : {&video, sound.get()}) {
    if (branch != nullptr && !branch->Pusher()->Result().IsOk()) return branch->Pusher()->Result();
  }
  if (!stopped.IsOk()) return stopped;
  if (report.written == 0) {
    return CaptureStatus::Failure(ExitCode::kCaptureFailed,
                                  "no frame reached the end of the graph");
  }
  for (SourceBranch* branch : {&video, sound.get()}) {
    if (branch != nullptr && branch->Grabber().ShortSamples() != 0) {
      return CaptureStatus::Failure(ExitCode::kCaptureFailed,
                                    std::to_string(branch->Grabber().ShortSamples()) +
                                        " delivered samples were shorter than their payload");
    }
  }
  return writer->Finish();
}
