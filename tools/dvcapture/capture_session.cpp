#include "tools/dvcapture/capture_session.h"

#include "tools/dv/stream_time.h"
#include "tools/dvcapture/analysis_report.h"
#include "tools/dvcapture/host_path.h"
#include "tools/dvcapture/output_format_descriptor.h"
#include "tools/dvcapture/progress_bar.h"
#include "tools/dvcapture/stream_media_type.h"
#include "tools/dvcapture/text_file.h"

namespace {

// With the graph's clock: how long before its presentation a frame is pushed (5 ms).
constexpr REFERENCE_TIME kClockMarginTime = 50000;

}  // namespace

CaptureSession::CaptureSession(const CaptureOptions& options, std::FILE* progress,
                               CaptureInterrupt* interrupt)
    : options(options), progress(progress), interrupt(interrupt) {}

CaptureSession::~CaptureSession() {
  // An audio push thread still waiting for the tape's audio ends before its branch goes.
  if (tapeAudioSource) tapeAudioSource->Cancel();
}

CaptureStatus CaptureSession::Run() {
  CaptureStatus status = plan.Open(options);
  if (status.IsOk()) status = OpenOutput();
  if (status.IsOk()) status = StartStreaming();
  if (!status.IsOk()) {
    output.reset();  // nothing was captured: no file is left
    return status;
  }
  hasReport = true;
  outcome.Add(WriteUntilDone());
  outcome.Add(StopStreaming());
  CheckCounts();
  outcome.Add(FinishOutput());
  if (subtitles) outcome.Add(WriteSubtitles());
  FillReport();
  return outcome.Result();
}

CaptureStatus CaptureSession::OpenOutput() {
  output = std::make_unique<OutputSequence>(options, layout);
  monitor = std::make_unique<DvTapeMonitor>(layout.video, options.split.breakGapSeconds);
  analysis = std::make_unique<DvTapeAnalysis>(layout.video);
  if (!options.tapeMapPath.empty()) tapeMap = std::make_unique<TapeMap>(layout.video);
  if (options.subtitles) subtitles = std::make_unique<SrtSubtitles>(layout.video);
  return output->Open(plan.FirstFrame());
}

CaptureStatus CaptureSession::StartStreaming() {
  const DvFrameFormat& format = layout.video;
  const PushPacing pacing = options.PacingFor(reader.IsStream());
  const int64_t total = InputFrames();
  if (OutputFormatDescriptor::Of(layout.format).interleaved) {
    videoType = std::make_unique<StreamMediaType>(format, layout.dvInfo);
  } else {
    videoType = std::make_unique<StreamMediaType>(format);
  }
  if (plan.TapeAudio()) {
    // The tape's audio comes from the frames the video's push thread reads.
    tapeAudioSource = std::make_unique<DvAudioSource>(format, plan.TapeAudioFormat(), total);
  }
  FrameSource* frames = nullptr;
  if (plan.Merge()) {
    plan.Merge()->SetAudio(tapeAudioSource.get());
    frames = plan.Merge();
  } else {
    videoSource = std::make_unique<DvFrameSource>(&reader, tapeAudioSource.get());
    frames = videoSource.get();
  }
  videoBranch =
      std::make_unique<SourceBranch>(frames, PayloadSize::Fixed(format.FrameBytes()), pacing);
  const DvVideoStandard standard = format.Standard();
  CaptureStatus status =
      videoBranch->CreateFilter(&loader, options.modulePath, videoType->Get(), &standard);
  if (!status.IsOk()) return status;

  if (layout.hasAudio) {
    FrameSource* source = nullptr;
    if (plan.TapeAudio()) {
      source = tapeAudioSource.get();
    } else {
      // From a stream the video's length is known only at its end: the chunks beyond it are
      // left out as they come.
      wavSource =
          std::make_unique<PcmChunkSource>(&plan.Wav(), format, total == 0 ? INT64_MAX : total);
      source = wavSource.get();
    }
    audioType = std::make_unique<StreamMediaType>(layout.audio);
    audioBranch = std::make_unique<SourceBranch>(
        source, PayloadSize::FromDuration(layout.audio.nSamplesPerSec, layout.audio.nBlockAlign),
        pacing);
    status = audioBranch->CreateFilter(&loader, options.modulePath, audioType->Get(), nullptr);
    if (!status.IsOk()) return status;
  }

  graph = std::make_unique<CaptureGraph>();
  status =
      graph->Build(videoBranch->Filter(), videoType->Get(), videoBranch->Sink(), options.keepClock);
  if (status.IsOk() && audioBranch) {
    audioGraph = std::make_unique<CaptureGraph>();
    status = audioGraph->Build(audioBranch->Filter(), audioType->Get(), audioBranch->Sink(),
                               options.keepClock);
  }
  // With the graph's clock, the stream starts one frame time and a few milliseconds after the
  // pushing does: each frame is then pushed just before the renderer lets the one before go,
  // and waits for it only those milliseconds. Left to the graph (200 ms under Wine) the start
  // would fall anywhere within a frame time of the pushes, and at a whole frame time a push a
  // little early finds the previous frame still waiting.
  const REFERENCE_TIME clockLead = format.AverageFrameTime() + kClockMarginTime;
  if (status.IsOk()) status = graph->Run(clockLead);
  if (status.IsOk() && audioGraph) status = audioGraph->Run(clockLead);
  if (!status.IsOk()) return status;

  startTick = stream_time::Now();
  status = videoBranch->StartPushing();
  if (status.IsOk() && audioBranch) status = audioBranch->StartPushing();
  if (!status.IsOk()) return status;
  AudioSegmentSwitch* segments =
      plan.TapeAudio() ? this : nullptr;  // a private base, seen from here
  mux = std::make_unique<OutputMux>(options.split, layout, output.get(), monitor.get(),
                                    videoBranch.get(), audioBranch.get(), segments);
  mux->SetObserver(this);
  return CaptureStatus::Ok();
}

void CaptureSession::FrameWritten(const BYTE* frame, int64_t index, const DvTapeMonitor& monitor,
                                  const std::vector<DvTapeEvent>& events, size_t file) {
  analysis->Add(frame, index);
  if (subtitles) subtitles->Add(monitor.Metadata(), file);
  if (tapeMap) {
    int64_t missing = 0;
    for (const DvTapeEvent& event : events) {
      // A gap at a recording break is where one recording ends and the next begins.
      if (event.kind == DvTapeEvent::Kind::kTimecodeGap && !event.recordingBreak &&
          event.missingFrames > 0) {
        missing += event.missingFrames;
      }
    }
    // The same rule as the report's recordings: the first frame, then each recording start.
    const bool starts = tapeMap->Recordings().empty() || monitor.StartsRecording();
    tapeMap->Add(frame, index, *analysis, starts, missing);
  }
}

CaptureStatus CaptureSession::WriteSubtitles() {
  const std::vector<OutputSequence::File>& files = output->Files();
  for (size_t k = 0; k < files.size() && k < subtitles->Files(); ++k) {
    const std::wstring path = SrtSubtitles::PathFor(files[k].path);
    std::wstring written = path;
    // --overwrite names every file the capture writes; otherwise a subtitle file of the user's
    // that has the name is kept.
    const CaptureStatus status =
        options.overwrite ? TextFile::Write("subtitles", path, subtitles->Srt(k))
                          : TextFile::WriteNew("subtitles", path, subtitles->Srt(k), &written);
    if (!status.IsOk()) return status;
    subtitlePaths.push_back(written);
  }
  return CaptureStatus::Ok();
}

std::string CaptureSession::TapeMapHtml() const {
  if (!tapeMap || !analysis) return std::string();
  return tapeMap->Html(Utf8(options.input), AnalysisReport::Lines(*analysis));
}

size_t CaptureSession::SegmentCount() const { return tapeAudioSource->SegmentCount(); }

int64_t CaptureSession::SegmentFirstFrame(size_t k) const {
  return tapeAudioSource->SegmentAt(k).firstFrame;
}

DvAudioFormat CaptureSession::SegmentFormat(size_t k) const {
  return tapeAudioSource->SegmentAt(k).format;
}

CaptureStatus CaptureSession::SwitchTo(size_t k) {
  // Every chunk of the old format has been delivered and the next one is held back, so the
  // audio filter is idle: its graph is stopped and let go (which leaves its pin unconnected),
  // the pin given the new type, and a new graph built around it. The video streams on.
  audioGraph.reset();
  const DvAudioFormat format = SegmentFormat(k);
  const WAVEFORMATEX wave =
      StreamMediaType::PcmFormat(format.SamplesPerSecond(), format.Channels());
  audioType = std::make_unique<StreamMediaType>(wave);
  CaptureStatus status = audioBranch->ChangeMediaType(
      audioType->Get(), PayloadSize::FromDuration(wave.nSamplesPerSec, wave.nBlockAlign));
  if (!status.IsOk()) return status;
  // Without a clock whatever --clock says: the filter's stream times go on from where the last
  // segment ended, so a new graph's renderer would hold each chunk for the running time so far.
  audioGraph = std::make_unique<CaptureGraph>();
  status = audioGraph->Build(audioBranch->Filter(), audioType->Get(), audioBranch->Sink(), false);
  if (status.IsOk()) status = audioGraph->Run();
  if (!status.IsOk()) return status;
  tapeAudioSource->ReleaseSegment(k);
  return CaptureStatus::Ok();
}

double CaptureSession::Elapsed() const {
  return stream_time::TicksToSeconds(stream_time::Now() - startTick, stream_time::TicksPerSecond());
}

CaptureStatus CaptureSession::WriteUntilDone() {
  ProgressBar bar(progress, ProgressBar::IsTerminal(progress));
  const int64_t total = InputFrames();
  const auto pushersFinished = [&] {
    return videoBranch->Pusher()->Finished() && (!audioBranch || audioBranch->Pusher()->Finished());
  };
  ULONGLONG silentSince = GetTickCount64();
  CaptureStatus status = CaptureStatus::Ok();
  for (;;) {
    if (interrupt != nullptr && interrupt->Requested()) {
      status = CaptureStatus::Failure(ExitCode::kInterrupted, "interrupted");
      break;
    }
    bool wrote = false;
    status = mux->WriteQueued(audioBranch ? 5 : 20, &wrote);
    if (!status.IsOk()) break;
    if (wrote) {
      silentSince = GetTickCount64();
      bar.Update(output->FramesWritten(), total, Elapsed(), int(output->Files().size()));
      continue;
    }
    status = graph->TakeError();
    if (status.IsOk() && audioGraph) status = audioGraph->TakeError();
    if (!status.IsOk()) break;
    if (!pushersFinished()) {
      // Once the video has all arrived, a change of the tape's audio format that no frame in
      // the file reached still has to be switched to, or its audio would wait for ever.
      if (videoBranch->Pusher()->Finished() && mux->AllVideoDelivered()) {
        status = mux->SwitchRemainingSegments();
        if (!status.IsOk()) break;
      }
      silentSince = GetTickCount64();
      continue;
    }
    // Every audio chunk the filter took must have reached the grabber too; those still on its
    // queue now can only belong to frames the video lost, and the end places them.
    if (mux->AllVideoDelivered() && (!audioBranch || audioBranch->Deliveries().Count() >=
                                                         audioBranch->Pusher()->Counts().taken)) {
      break;
    }
    if (GetTickCount64() - silentSince > kDeliveryTimeoutMs) {
      status = CaptureStatus::Failure(
          ExitCode::kCaptureFailed,
          "frames taken by the filter never reached the end of the graph (" +
              std::to_string(mux->VideoDelivered()) + " of " +
              std::to_string(videoBranch->Pusher()->Counts().taken) + " video frames delivered)");
      break;
    }
  }
  // The input's frame count is known once it has been read to its end (the reader is the video's
  // push thread's until that has finished; a merge's count is not the input's).
  const bool counted = !plan.Merge() && videoBranch->Pusher()->Finished() && reader.AtEnd();
  bar.Update(output->FramesWritten(),
             counted ? reader.WholeFrameCount() : (total == 0 ? output->FramesWritten() : total),
             Elapsed(), int(output->Files().size()));
  bar.Finish();
  return status;
}

CaptureStatus CaptureSession::StopStreaming() {
  for (SourceBranch* branch : {videoBranch.get(), audioBranch.get()}) {
    if (branch != nullptr) branch->Pusher()->Cancel();
  }
  videoBranch->Pusher()->Join(INFINITE);
  // The video's push thread feeds the tape's audio: no more comes now.
  if (tapeAudioSource) tapeAudioSource->Cancel();
  if (audioBranch) audioBranch->Pusher()->Join(INFINITE);
  CaptureStatus stopped = graph->Stop();
  if (audioGraph) {
    const CaptureStatus audioStopped = audioGraph->Stop();
    if (stopped.IsOk()) stopped = audioStopped;
  }
  outcome.Add(mux->Drain());
  for (SourceBranch* branch : {videoBranch.get(), audioBranch.get()}) {
    if (branch != nullptr) outcome.Add(branch->Pusher()->Result());
  }
  return stopped;
}

void CaptureSession::CheckCounts() {
  const std::string name = "input " + Utf8(options.input);
  if (reader.HasTruncatedTail()) {
    outcome.Add(CaptureStatus::Failure(
        ExitCode::kTruncatedInput,
        name + ": the last frame is truncated (" + std::to_string(reader.TailBytes()) + " of " +
            std::to_string(layout.video.FrameBytes()) + " bytes); the " +
            std::to_string(reader.WholeFrameCount()) + " whole frames before it were captured"));
  }
  const int64_t read = videoBranch->Pusher()->Counts().read;
  if (output->FramesWritten() < read) {
    // Whatever the reason found above or below: success is only ever claimed for a file that
    // holds every frame read.
    outcome.Add(CaptureStatus::Failure(
        ExitCode::kCaptureFailed, std::to_string(read - output->FramesWritten()) + " of the " +
                                      std::to_string(read) + " frames read are not in the file"));
  }
  if (plan.TapeAudio() && mux->AudioChunksWritten() < tapeAudioSource->ChunksTaken()) {
    // The tape's sound counts as its pictures do.
    outcome.Add(CaptureStatus::Failure(
        ExitCode::kCaptureFailed,
        std::to_string(tapeAudioSource->ChunksTaken() - mux->AudioChunksWritten()) + " of the " +
            std::to_string(tapeAudioSource->ChunksTaken()) +
            " frames' audio read from the tape are not in the files"));
  }
  if (output->FramesWritten() == 0) {
    outcome.Add(
        CaptureStatus::Failure(ExitCode::kCaptureFailed, "no frame reached the end of the graph"));
  }
  for (SourceBranch* branch : {videoBranch.get(), audioBranch.get()}) {
    if (branch == nullptr) continue;
    const bool audio = branch == audioBranch.get();
    const PushCounts& counts = branch->Pusher()->Counts();
    const int64_t lost = counts.dropped + counts.refused;
    if (lost != 0) {
      outcome.Add(CaptureStatus::Failure(
          ExitCode::kCaptureFailed,
          std::to_string(lost) + (audio ? " audio chunks" : " frames") +
              " read were not captured (dropped or refused by the filter: pushed while the "
              "previous one was pending); try --fast"));
    }
    // A delivery the grabber's callback could not take (it threw, and caught it).
    outcome.Add(branch->Grabber().Result());
    if (branch->Grabber().ShortSamples() != 0) {
      outcome.Add(CaptureStatus::Failure(ExitCode::kCaptureFailed,
                                         std::to_string(branch->Grabber().ShortSamples()) +
                                             " delivered samples were shorter than their payload"));
    }
  }
}

CaptureStatus CaptureSession::FinishOutput() { return output->Finish(outcome.Complete()); }

void CaptureSession::FillReport() {
  report.input = Utf8(options.input);
  report.output = Utf8(options.output);
  if (options.input != L"-") report.inputHostPath = HostPath::Of(options.input);
  report.outputHostPath = HostPath::Of(options.output);
  report.format = OutputFormatName(layout.format);
  report.standard = layout.video.Name();
  report.mode =
      std::string(PushPacingName(options.PacingFor(reader.IsStream()))) +
      (options.keepClock ? ", graph clock" : ", no clock") +
      (options.modulePath.empty() ? ", registered filter" : ", module " + Utf8(options.modulePath));
  report.framesInFile = reader.WholeFrameCount();
  report.recordings = mux->Recordings();
  report.dropouts = mux->Dropouts();
  report.analysis = analysis;
  report.tapeMap = tapeMap;
  for (const DvTapeEvent& event : report.dropouts) {
    if (event.kind == DvTapeEvent::Kind::kDamagedBlocks) ++report.damagedFrames;
  }
  // The push thread has ended: the reader's skips are final. (A merge reads the input beside its
  // other passes: its skips are no places in the output.)
  if (!plan.Merge()) report.unreadable = reader.Skips();
  report.pushes = videoBranch->Pusher()->Counts();
  report.delivered = videoBranch->Deliveries().Count();
  report.written = output->FramesWritten();
  report.elapsedSeconds = Elapsed();
  report.latencyMs = LatencyStats(videoBranch->LatenciesMs());
  if (audioBranch) {
    report.hasAudio = true;
    const WAVEFORMATEX& wave = layout.audio;
    report.audioFormat = plan.TapeAudio() ? plan.TapeAudioFormat().Name() + ", from the tape"
                                          : std::to_string(wave.nSamplesPerSec) + " Hz, " +
                                                std::to_string(wave.nChannels) + " channels, " +
                                                Utf8(options.audioPath);
    report.audioPushes = audioBranch->Pusher()->Counts();
    report.audioDelivered = audioBranch->Deliveries().Count();
    report.audioWritten = output->AudioChunksWritten();
    report.audioSamples = output->AudioSamplesWritten();
    const int64_t leftOut = mux->AudioLeftOut(), silenced = mux->AudioSilenced();
    if (leftOut != 0 || silenced != 0) {
      report.audioNote = "kept in step with the video: " + std::to_string(leftOut) +
                         " chunks of frames not in the file left out, " + std::to_string(silenced) +
                         " frames whose audio was lost given silence";
    } else if (plan.TapeAudio() && tapeAudioSource->SegmentCount() > 1) {
      report.audioNote = "the tape's audio changes format " +
                         std::to_string(tapeAudioSource->SegmentCount() - 1) +
                         " times: each change begins a new file";
    } else if (plan.TapeAudio() && tapeAudioSource->SilencedFrames() != 0) {
      report.audioNote = std::to_string(tapeAudioSource->SilencedFrames()) +
                         " frames without readable audio were given silence";
    }
  } else if (OutputFormatDescriptor::Of(layout.format).audioApart) {
    report.audioNote = "none on the tape (the first frame carries no audio)";
  }
  report.complete = outcome.Complete();
  for (const OutputSequence::File& file : output->Files()) {
    CaptureReport::File entry;
    entry.path = Utf8(file.path);
    entry.hostPath = HostPath::Of(file.path);
    entry.frames = file.frames;
    entry.audioSamples = file.audioSamples;
    entry.firstTimecode = file.firstTimecode;
    entry.firstRecorded = file.firstRecorded;
    entry.bytes = file.bytes;
    entry.complete = file.complete;
    entry.began = file.began;
    entry.movedAside = Utf8(file.movedAside);
    for (const std::wstring& earlier : file.leftAlone) entry.leftAlone.push_back(Utf8(earlier));
    const size_t k = report.files.size();
    if (k < subtitlePaths.size()) entry.subtitles = Utf8(subtitlePaths[k]);
    report.files.push_back(entry);
  }
  if (plan.Merge()) {
    report.hasMerge = true;
    report.merge = plan.Merge()->Report();
    if (tapeMap) {
      std::vector<TapeMap::Recapture> ranges;
      for (const MergeReport::Range& range : report.merge.recapture) {
        ranges.push_back({range.firstFrame, range.lastFrame, range.from, range.to,
                          std::to_string(range.damagedFrames) + " frames still damaged, " +
                              std::to_string(range.missingFrames) + " missing from every pass"});
      }
      tapeMap->SetRecapture(std::move(ranges));
    }
  }
  report.exitCode = static_cast<int>(outcome.Result().Code());
}
