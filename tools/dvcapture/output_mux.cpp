#include "tools/dvcapture/output_mux.h"

#include "tools/dvcapture/stream_media_type.h"

namespace {

// Why a recording begins, from the frame's events.
std::string BreakReason(const std::vector<DvTapeEvent>& events) {
  std::string reason;
  for (const DvTapeEvent& event : events) {
    if (!event.recordingBreak) continue;
    const char* what = "";
    switch (event.kind) {
      case DvTapeEvent::Kind::kTimecodeGap:
        what = "timecode break";
        break;
      case DvTapeEvent::Kind::kRecordingJump:
        what = "recording time jump";
        break;
      case DvTapeEvent::Kind::kAudioChange:
        what = "audio format change";
        break;
      case DvTapeEvent::Kind::kRecordingStart:
        what = "recording start flag";
        break;
      case DvTapeEvent::Kind::kDamagedBlocks:
        break;
    }
    if (*what == '\0') continue;
    reason += (reason.empty() ? "" : ", ") + std::string(what);
  }
  return reason;
}

}  // namespace

OutputMux::OutputMux(const SplitRules& rules, const CaptureLayout& layout, OutputSequence* output,
                     DvTapeMonitor* monitor, DeliveredStream* video, DeliveredStream* audio,
                     AudioSegmentSwitch* segments)
    : rules(rules),
      layout(layout),
      output(output),
      monitor(monitor),
      video(video),
      audio(audio),
      segments(segments) {
  events.reserve(DvTapeMonitor::kMaxEventsPerFrame);
}

int64_t OutputMux::FrameOfDelivery(int64_t taken) const {
  // The push thread publishes the frame just after its push returns, which may be a moment
  // after the frame reached the grabber.
  int64_t frame = taken;
  for (int wait = 0; !video->TakenFrame(taken, &frame) && wait < 2000; ++wait)
    Sleep(wait < 10 ? 0 : 1);
  return frame;
}

bool OutputMux::AllVideoDelivered() const {
  return videoDelivered >= video->TakenPushes() && !video->WaitForDelivery(0);
}

CaptureStatus OutputMux::Execute(const std::vector<StreamAligner::Step>& todo) {
  for (const StreamAligner::Step& step : todo) {
    CaptureStatus status = CaptureStatus::Ok();
    switch (step.kind) {
      case StreamAligner::Step::Kind::kWrite:
        status =
            output->WriteAudio(audioScratch.data(), static_cast<uint32_t>(audioScratch.size()));
        ++audioWritten;
        break;
      case StreamAligner::Step::Kind::kDrop:
        ++audioLeftOut;
        break;
      case StreamAligner::Step::Kind::kSilence:
        silence.assign(audio->FrameBytes(step.frame), 0);
        ++audioSilenced;
        if (!silence.empty()) {
          status = output->WriteAudio(silence.data(), static_cast<uint32_t>(silence.size()));
        }
        break;
    }
    if (!status.IsOk()) return status;
  }
  return CaptureStatus::Ok();
}

CaptureStatus OutputMux::PlaceAudio(bool videoEnded, bool* wrote) {
  if (audio == nullptr) return CaptureStatus::Ok();
  int64_t frame = 0;
  while (audio->TakenFrame(audioDelivered, &frame) && aligner.CanPlace(frame, videoEnded) &&
         audio->Pop(&audioScratch, 0)) {
    ++audioDelivered;
    *wrote = true;
    steps.clear();
    aligner.Place(frame, &steps);
    const CaptureStatus status = Execute(steps);
    if (!status.IsOk()) return status;
  }
  return CaptureStatus::Ok();
}

CaptureStatus OutputMux::SettleAudioBefore(int64_t end) {
  if (audio == nullptr) return CaptureStatus::Ok();
  ULONGLONG silentSince = GetTickCount64();
  for (;;) {
    bool wrote = false;
    CaptureStatus status = PlaceAudio(false, &wrote);
    if (!status.IsOk()) return status;
    if (wrote) silentSince = GetTickCount64();
    // Decided when the audio has settled every frame before the split (or ended) and every
    // chunk it took for them has been placed.
    const bool ended = audio->PushingFinished();
    const int64_t settled = audio->Settled();
    int64_t next = 0;
    const bool chunkToCome = audio->TakenFrame(audioDelivered, &next) && next < end;
    if ((settled >= end || ended) && !chunkToCome) {
      steps.clear();
      aligner.Settle(end, settled, &steps);
      return Execute(steps);
    }
    if (GetTickCount64() - silentSince > kDeliveryTimeoutMs) {
      return CaptureStatus::Failure(ExitCode::kCaptureFailed,
                                    "audio taken by the filter never reached the end of the graph");
    }
    audio->WaitForDelivery(10);
  }
}

CaptureStatus OutputMux::BeforeFrame(const std::vector<BYTE>& frame, int64_t index) {
  // Frames the video lost before this one are decided: their chunks can be left out while a
  // split waits for the audio.
  aligner.VideoComing(index);
  monitor->Look(frame.data(), index, &events);
  for (const DvTapeEvent& event : events) {
    if (!event.recordingBreak) dropouts.push_back(event);
  }
  const bool first = recordings.empty();
  const DvFrameMetadata& metadata = monitor->Metadata();
  if (first || monitor->StartsRecording()) {
    recordings.push_back(CaptureReport::Recording{index, metadata.TimecodeText(),
                                                  metadata.RecordingText(), 0,
                                                  first ? "capture start" : BreakReason(events)});
  }
  ++recordings.back().frames;

  // Every change of the tape's audio format up to this frame: the audio before it settled into
  // the file that has it, then the branch switched to the new type. The frames in between (if
  // the video lost them) have no file; their chunks are left out as any such chunk is.
  WAVEFORMATEX wave = {};
  bool switched = false;
  const CaptureStatus status = SwitchSegmentsUpTo(index, &wave, &switched);
  if (!status.IsOk()) return status;
  const WAVEFORMATEX* newAudio = switched ? &wave : nullptr;
  if (newAudio == nullptr && output->FramesInFile() == 0) return CaptureStatus::Ok();
  std::string reason;
  if (newAudio != nullptr) {
    reason = "audio format change";
  } else if (rules.atRecordingBreaks && monitor->StartsRecording()) {
    reason = "recording break (" + BreakReason(events) + ")";
  } else {
    const uint32_t audioBytes = layout.hasAudio ? layout.audio.nAvgBytesPerSec / 20 : 0;
    reason = output->LimitReached(static_cast<uint32_t>(frame.size()), audioBytes);
    if (reason.empty()) return CaptureStatus::Ok();
  }
  // The frames before this one keep their audio in their own file.
  const CaptureStatus settled = SettleAudioBefore(index);
  if (!settled.IsOk()) return settled;
  return output->Split(metadata, reason, newAudio);
}

CaptureStatus OutputMux::SwitchSegmentsUpTo(int64_t frame, WAVEFORMATEX* wave, bool* switched) {
  *switched = false;
  while (segments != nullptr && nextSegment < segments->SegmentCount() &&
         segments->SegmentFirstFrame(nextSegment) <= frame) {
    CaptureStatus status = SettleAudioBefore(segments->SegmentFirstFrame(nextSegment));
    if (status.IsOk()) status = segments->SwitchTo(nextSegment);
    if (!status.IsOk()) return status;
    const DvAudioFormat format = segments->SegmentFormat(nextSegment);
    *wave = StreamMediaType::PcmFormat(format.SamplesPerSecond(), format.Channels());
    *switched = true;
    ++nextSegment;
  }
  return CaptureStatus::Ok();
}

CaptureStatus OutputMux::SwitchRemainingSegments() {
  WAVEFORMATEX wave = {};
  bool switched = false;
  return SwitchSegmentsUpTo(INT64_MAX, &wave, &switched);
}

CaptureStatus OutputMux::WriteQueued(DWORD videoWaitMs, bool* wrote) {
  *wrote = false;
  CaptureStatus status = PlaceAudio(false, wrote);
  if (!status.IsOk()) return status;
  if (!video->Pop(&videoScratch, videoWaitMs)) return CaptureStatus::Ok();
  *wrote = true;
  const int64_t frame = FrameOfDelivery(videoDelivered++);
  status = BeforeFrame(videoScratch, frame);
  if (status.IsOk()) {
    status = output->WriteFrame(videoScratch.data(), static_cast<uint32_t>(videoScratch.size()));
  }
  if (!status.IsOk()) return status;
  if (observer != nullptr) {
    observer->FrameWritten(videoScratch.data(), frame, *monitor, events,
                           output->Files().size() - 1);
  }
  aligner.VideoWritten(frame);
  return PlaceAudio(false, wrote);
}

CaptureStatus OutputMux::Drain() {
  // Anything still queued arrived before the stop: it belongs to the output (a writer that has
  // failed refuses it, and that failure is already known).
  bool wrote = true;
  CaptureStatus written = CaptureStatus::Ok();
  while (wrote && written.IsOk()) written = WriteQueued(0, &wrote);
  // No more video: every chunk left is placed, and frames whose audio was lost get silence.
  if (written.IsOk()) written = PlaceAudio(true, &wrote);
  if (written.IsOk() && audio != nullptr) {
    steps.clear();
    aligner.Settle(INT64_MAX, audio->Settled(), &steps);
    written = Execute(steps);
  }
  return written;
}
