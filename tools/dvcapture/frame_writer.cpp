/*
 * Holds what the output formats share: picking the writer from the format's descriptor, refusing
 * audio by default, and settling the temporary file at the end.
 */
#include "tools/dvcapture/frame_writer.h"

#include "tools/dvcapture/output_format_descriptor.h"

std::unique_ptr<FrameWriter> FrameWriter::Create(const std::wstring& path,
                                                 const CaptureLayout& layout) {
  return OutputFormatDescriptor::Of(layout.format).createWriter(path, layout);
}

CaptureStatus FrameWriter::WriteAudio(const BYTE*, uint32_t) {
  return CaptureStatus::Failure(ExitCode::kOutputFailed, Where("this output has no audio stream"));
}

CaptureStatus FrameWriter::Settle(bool complete) {
  // Set before Commit, so a failed commit is not followed by a second Finish from the destructor.
  settled = true;
  if (complete) return pending.Commit();
  if (FramesWritten() == 0) {
    pending.Discard();
  } else {
    pending.Keep();
  }
  return CaptureStatus::Ok();
}

std::string FrameWriter::Where(const std::string& what) const {
  return "output " + Utf8(pending.FinalPath()) + ": " + what;
}

void FrameWriter::FinishAbandoned() noexcept {
  // An empty temporary path means there is no file to finish. Finish is virtual, so this has to
  // run while the derived writer still exists.
  if (settled || pending.TemporaryPath().empty()) return;
  // Whatever fails here was a failure already; the frames written are what matters.
  Guarded("output", [this] { return Finish(false); });
}
