#include "tools/dvcapture/capture_plan.h"

#include "tools/dv/dv_info_block.h"
#include "tools/dvcapture/output_format_descriptor.h"
#include "tools/dvcapture/stream_media_type.h"

CaptureStatus CapturePlan::Open(const CaptureOptions& options) {
  CaptureStatus status = reader.Open(options.input);
  if (!status.IsOk()) return status;
  layout.format = options.format;
  layout.video = reader.Format();
  // --duration: the reader stops there, so every frame read is every frame asked for.
  const int64_t durationFrames =
      options.DurationFrames(layout.video.RateNumerator(), layout.video.RateDenominator());
  if (durationFrames > 0) reader.StopAfter(durationFrames);
  // The first frame says what the tape's audio is and what a type-1 stream's format block holds.
  const BYTE* frame = reader.PeekFrame();
  if (frame == nullptr) {
    if (!reader.IsStream() && reader.WholeFrameCount() != 0) {
      return CaptureStatus::FromHresult(ExitCode::kBadInput,
                                        "input " + Utf8(options.input) + ": cannot be read",
                                        HRESULT_FROM_WIN32(GetLastError()));
    }
    return CaptureStatus::Failure(
        ExitCode::kTruncatedInput,
        "input " + Utf8(options.input) + ": the last frame is truncated; there is no whole frame");
  }
  if (!options.mergePaths.empty()) {
    // The output begins where the earliest pass does: it is set up from the first merged frame.
    merge = std::make_unique<DvMergeSource>(&reader, options.input, options.mergePaths);
    status = merge->Open();
    if (!status.IsOk()) return status;
    frame = merge->FirstFrame();
  }
  firstFrame = DvFrameMetadata::FromFrame(frame, layout.video);
  const OutputFormatDescriptor& descriptor = OutputFormatDescriptor::Of(layout.format);
  if (descriptor.interleaved) layout.dvInfo = DvInfoBlock::FromFrame(frame, layout.video);

  if (!descriptor.audioApart) return CaptureStatus::Ok();
  if (!options.audioPath.empty()) {
    status = wav.Open(options.audioPath);
    if (!status.IsOk()) return status;
    layout.hasAudio = true;
    layout.audio = wav.Format();
    return CaptureStatus::Ok();
  }
  uint32_t samples = 0;
  tapeAudio = DvAudioFormat::FromFrame(frame, layout.video, &tapeAudioFormat, &samples);
  if (tapeAudio) {
    layout.hasAudio = true;
    layout.audio =
        StreamMediaType::PcmFormat(tapeAudioFormat.SamplesPerSecond(), tapeAudioFormat.Channels());
  }
  return CaptureStatus::Ok();
}
