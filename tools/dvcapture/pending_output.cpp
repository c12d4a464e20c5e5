#include "tools/dvcapture/pending_output.h"

#include "framework/unique_resource.h"

PendingOutput::PendingOutput(std::wstring path)
    : finalPath(std::move(path)), temporaryPath(finalPath + L".part") {}

PendingOutput::~PendingOutput() {
  if (!committed) Discard();
}

CaptureStatus PendingOutput::CheckWritable() const {
  const std::string name = "output " + Utf8(finalPath);
  const DWORD attributes = GetFileAttributesW(finalPath.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return CaptureStatus::Failure(ExitCode::kOutputFailed, name + ": is a directory");
  }
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return CaptureStatus::Failure(ExitCode::kOutputFailed, name + ": the file is read-only");
  }
  UniqueFileHandle probe(CreateFileW(temporaryPath.c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!probe) {
    return CaptureStatus::FromHresult(ExitCode::kOutputFailed, name + ": cannot be written",
                                      HRESULT_FROM_WIN32(GetLastError()));
  }
  return CaptureStatus::Ok();
}

CaptureStatus PendingOutput::Commit() {
  if (!MoveFileExW(temporaryPath.c_str(), finalPath.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const HRESULT error = HRESULT_FROM_WIN32(GetLastError());
    // The capture is in the temporary file: keep it there rather than lose it.
    committed = true;
    return CaptureStatus::FromHresult(
        ExitCode::kOutputFailed,
        "output " + Utf8(finalPath) + ": cannot be renamed into place; the capture is kept as " +
            Utf8(temporaryPath),
        error);
  }
  committed = true;
  return CaptureStatus::Ok();
}

void PendingOutput::Discard() { DeleteFileW(temporaryPath.c_str()); }
