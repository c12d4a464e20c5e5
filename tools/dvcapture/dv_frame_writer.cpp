/*
 * Appends raw DV frames to a claimed temporary file and settles at the end whether it gets the
 * final name. Open has to succeed first, because WriteFrame and Finish both refuse to work without
 * a handle. The first write error is remembered: it blocks later writes and makes Finish settle
 * the file as incomplete, whatever the caller passes.
 */
#include "tools/dvcapture/dv_frame_writer.h"

CaptureStatus DvFrameWriter::Open() {
  const CaptureStatus claimed = pending.Claim();
  if (!claimed.IsOk()) return claimed;
  // The claimed (empty) temporary file, which is this writer's.
  file.Reset(CreateFileW(pending.TemporaryPath().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    return CaptureStatus::FromHresult(ExitCode::kOutputFailed, Where("cannot be created"),
                                      HRESULT_FROM_WIN32(GetLastError()));
  }
  return CaptureStatus::Ok();
}

CaptureStatus DvFrameWriter::WriteFrame(const BYTE* frame, uint32_t bytes) {
  if (!failure.IsOk()) return failure;
  if (!file) return CaptureStatus::Failure(ExitCode::kOutputFailed, Where("is not open"));
  DWORD written = 0;
  if (!WriteFile(file.Get(), frame, bytes, &written, nullptr) || written != bytes) {
    const DWORD error = GetLastError();
    // A short write without an error code is how a full volume shows under some systems.
    const HRESULT result = written != bytes && error == ERROR_SUCCESS
                               ? HRESULT_FROM_WIN32(ERROR_DISK_FULL)
                               : HRESULT_FROM_WIN32(error);
    failure = CaptureStatus::FromHresult(
        ExitCode::kOutputFailed,
        Where("frame " + std::to_string(framesWritten + 1) + " cannot be written"), result);
    // Cut off the part of the frame that made it, so the file ends with a whole frame.
    LARGE_INTEGER end;
    // bytesWritten counts whole frames only, so it is the offset where the broken frame began:
    // after two frames of 120000 bytes and a third that stopped midway, the file is cut back to
    // 240000.
    end.QuadPart = static_cast<LONGLONG>(bytesWritten);
    if (!SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get())) {
      failure = CaptureStatus::FromHresult(ExitCode::kOutputFailed,
                                           Where("a partly written frame cannot be cut off"),
                                           HRESULT_FROM_WIN32(GetLastError()));
    }
    return failure;
  }
  ++framesWritten;
  bytesWritten += bytes;
  return CaptureStatus::Ok();
}

CaptureStatus DvFrameWriter::Finish(bool complete) {
  if (!file) return CaptureStatus::Failure(ExitCode::kOutputFailed, Where("is not open"));
  const bool flushed = FlushFileBuffers(file.Get()) != FALSE;
  // Taken before the handle is closed, since a later call may overwrite the thread's last error.
  const HRESULT flushError = flushed ? S_OK : HRESULT_FROM_WIN32(GetLastError());
  // The file was opened with share mode 0, so the handle has to go before Settle can give the file
  // another name.
  file.Reset();
  if (!flushed && failure.IsOk()) {
    failure =
        CaptureStatus::FromHresult(ExitCode::kOutputFailed, Where("cannot be flushed"), flushError);
  }
  // Settle runs after a failure too, so the destructor does not finish the file a second time; the
  // earlier failure is still the one returned.
  const CaptureStatus settled = Settle(complete && failure.IsOk());
  return failure.IsOk() ? settled : failure;
}
