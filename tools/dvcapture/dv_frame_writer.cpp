#include "tools/dvcapture/dv_frame_writer.h"

CaptureStatus DvFrameWriter::Open() {
  const CaptureStatus writable = pending.CheckWritable();
  if (!writable.IsOk()) return writable;
  file.Reset(CreateFileW(pending.TemporaryPath().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    return CaptureStatus::FromHresult(ExitCode::kOutputFailed,
                                      "output " + Utf8(pending.FinalPath()) + ": cannot be created",
                                      HRESULT_FROM_WIN32(GetLastError()));
  }
  return CaptureStatus::Ok();
}

CaptureStatus DvFrameWriter::WriteFrame(const BYTE* frame, uint32_t bytes) {
  if (!file) return CaptureStatus::Failure(ExitCode::kOutputFailed, "output is not open");
  DWORD written = 0;
  if (!WriteFile(file.Get(), frame, bytes, &written, nullptr) || written != bytes) {
    return CaptureStatus::FromHresult(ExitCode::kOutputFailed,
                                      "output " + Utf8(pending.FinalPath()) + ": frame " +
                                          std::to_string(framesWritten + 1) + " cannot be written",
                                      HRESULT_FROM_WIN32(GetLastError()));
  }
  ++framesWritten;
  return CaptureStatus::Ok();
}

CaptureStatus DvFrameWriter::Finish() {
  if (!file) return CaptureStatus::Failure(ExitCode::kOutputFailed, "output is not open");
  file.Reset();
  return pending.Commit();
}
