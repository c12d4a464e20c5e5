/*
 * Yields one DV stream built from several passes over a tape and keeps the account of what could
 * not be recovered. Open sets up the readers, the aligner, the merger and the monitor, then merges
 * the first frame early; ReadFrame hands that frame out first and afterwards merges on demand.
 * Each merge takes the same path: the aligner fills `copies`, the merger builds the frame from
 * them, and Count updates the report from the outcome and the monitor's events. `index` numbers
 * the merged frames and so gives them their stream times.
 */
#include "tools/dvcapture/dv_merge_source.h"

#include <cstring>
#include <memory>

DvMergeSource::DvMergeSource(DvFileReader* input, const std::wstring& inputPath,
                             const std::vector<std::wstring>& further, size_t window)
    : input(input), window(window) {
  paths.push_back(inputPath);
  paths.insert(paths.end(), further.begin(), further.end());
}

CaptureStatus DvMergeSource::Open() {
  // `all`, `names` and `paths` share one index per pass, with the input at 0, and `report.passes`
  // follows the same order; Report relies on it when it asks for figures by k.
  std::vector<DvFileReader*> all = {input};
  std::vector<std::string> names = {"input " + Utf8(paths[0])};
  for (size_t k = 1; k < paths.size(); ++k) {
    auto reader = std::make_unique<DvFileReader>();
    const CaptureStatus status = reader->Open(paths[k]);
    if (!status.IsOk()) {
      return CaptureStatus::Failure(status.Code(),
                                    "--merge " + Utf8(paths[k]) + ": " + status.Message());
    }
    all.push_back(reader.get());
    names.push_back("--merge " + Utf8(paths[k]));
    readers.push_back(std::move(reader));
  }
  const DvFrameFormat& video = input->Format();
  aligner = std::make_unique<PassAligner>(all, names, window);
  merger = std::make_unique<DvPassMerger>(video, all.size());
  monitor = std::make_unique<DvTapeMonitor>(video);
  copies.resize(all.size());
  events.reserve(DvTapeMonitor::kMaxEventsPerFrame);
  for (size_t k = 0; k < paths.size(); ++k) report.passes.push_back({Utf8(paths[k])});

  CaptureStatus status = aligner->Start();
  if (!status.IsOk()) return status;
  first.resize(video.FrameBytes());
  // This frame is counted here, so `index` is already 1 when streaming starts; `firstPending` lets
  // ReadFrame make up for that.
  const HRESULT result = MergeNext(first.data(), &status);
  if (result == S_FALSE) {
    return CaptureStatus::Failure(ExitCode::kTruncatedInput, "the passes hold no whole frame");
  }
  if (result != S_OK) return status;
  firstPending = true;
  return CaptureStatus::Ok();
}

HRESULT DvMergeSource::MergeNext(BYTE* merged, CaptureStatus* status) {
  const HRESULT result = aligner->Next(copies.data(), status);
  // At the end or on a failure nothing is counted, so `index` and the report cover merged frames
  // only.
  if (result != S_OK) return result;
  DvPassMerger::Outcome outcome;
  merger->Merge(copies.data(), merged, &outcome);
  Count(outcome, merged);
  return S_OK;
}

void DvMergeSource::Count(const DvPassMerger::Outcome& outcome, const BYTE* merged) {
  const int64_t frame = index++;
  // Every merged frame adds to exactly one of these two counts, so their sum equals `index`.
  if (outcome.wholeFrom >= 0) {
    ++report.framesWhole;
  } else {
    ++report.framesRebuilt;
  }
  if (outcome.audioRebuilt) ++report.audioFramesRebuilt;
  report.audioBlocksRebuilt += outcome.audioBlocksRebuilt;
  if (outcome.damagedAudioBlocks != 0) {
    ++report.audioFramesDamaged;
    report.audioBlocksDamaged += outcome.damagedAudioBlocks;
  }

  // Frames missing from every pass show as a timecode gap inside one recording (at a frame that
  // begins a new recording, the tape breaks: no frame was lost).
  monitor->Look(merged, frame, &events);
  int64_t missing = 0;
  for (const DvTapeEvent& event : events) {
    if (event.kind == DvTapeEvent::Kind::kTimecodeGap && event.missingFrames > 0 &&
        !monitor->StartsRecording()) {
      missing = event.missingFrames;
    }
  }
  report.framesMissing += missing;

  const DvFrameMetadata& metadata = monitor->Metadata();
  const bool damaged = outcome.damagedBlocks != 0;
  if (damaged) {
    report.framesDamaged.push_back({frame, metadata.TimecodeText(), metadata.RecordingText(),
                                    outcome.damagedBlocks, outcome.damagedAudioBlocks});
  }
  const std::string timecode = metadata.TimecodeText();
  const std::string before = lastTimecode;
  // Updated before the early return below, so that clean frames refresh it too: a range that opens
  // at a gap needs the timecode of the frame just before it.
  lastTimecode = timecode;
  if (!damaged && missing == 0) {
    rangeOpen = false;
    return;
  }
  // A gap takes in the frame before it, so that the range names the timecodes around it.
  const int64_t begin = missing != 0 && frame > 0 ? frame - 1 : frame;
  // Damage at frame 10 and a gap at 11 give begin 10, which extends the open range to 10-11. If
  // frame 11 is clean instead and the gap comes at 12, begin is 11 and a new range 11-12 is added.
  if (!rangeOpen || report.recapture.empty() || report.recapture.back().lastFrame + 1 < begin) {
    MergeReport::Range range;
    range.firstFrame = begin;
    range.from = begin == frame ? timecode : before;
    report.recapture.push_back(range);
  }
  MergeReport::Range& range = report.recapture.back();
  range.lastFrame = frame;
  range.to = timecode;
  range.damagedFrames += damaged ? 1 : 0;
  range.missingFrames += missing;
  rangeOpen = true;
}

HRESULT DvMergeSource::ReadFrame(BYTE* buffer, uint32_t* bytes, REFERENCE_TIME* start,
                                 REFERENCE_TIME* stop, CaptureStatus* status) {
  const DvFrameFormat& format = input->Format();
  // Worked out before MergeNext advances `index`: the first call gives 1 - 1 = 0, the second gives
  // 1 although `index` is 2 by the time the times are set.
  const int64_t frame = index - (firstPending ? 1 : 0);
  HRESULT result = S_OK;
  if (firstPending) {
    std::memcpy(buffer, first.data(), format.FrameBytes());
    firstPending = false;
  } else {
    result = MergeNext(buffer, status);
  }
  if (result != S_OK) {
    // The end of the passes and a failed merge both close the audio source, as no further frame
    // reaches it from here.
    if (audio != nullptr) audio->Close();
    return result;
  }
  if (audio != nullptr) audio->Take(buffer);
  *bytes = format.FrameBytes();
  *start = format.StartTime(frame);
  *stop = format.StartTime(frame + 1);
  return S_OK;
}

MergeReport DvMergeSource::Report() const {
  // The aligner and the merger keep the per-pass figures, so they are read into a copy at each
  // call and the stored report stays untouched.
  MergeReport copy = report;
  for (size_t k = 0; k < copy.passes.size(); ++k) {
    copy.passes[k].framesRead = aligner ? aligner->FramesRead(k) : 0;
    copy.passes[k].framesWhole = merger ? merger->FramesWhole(k) : 0;
    copy.passes[k].blocksGiven = merger ? merger->BlocksGiven(k) : 0;
  }
  return copy;
}
