/*
 * Opens the report file early and keeps the handle, so that Write can later fill it without
 * opening the path again. Create must succeed before Write.
 */
#include "tools/dvcapture/report_file.h"

// Call this straight after the failed call, as it reads the thread's last error.
CaptureStatus ReportFile::Failed(const char* what) const {
  return CaptureStatus::FromHresult(ExitCode::kOutputFailed, "report " + Utf8(path) + ": " + what,
                                    HRESULT_FROM_WIN32(GetLastError()));
}

CaptureStatus ReportFile::Create(const std::wstring& reportPath) {
  path = reportPath;
  // CreateFileW would report a directory only as access denied, so it gets its own message.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return CaptureStatus::Failure(ExitCode::kOutputFailed,
                                  "report " + Utf8(path) + ": is a directory");
  }
  file.Reset(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return Failed("cannot be written");
  return CaptureStatus::Ok();
}

CaptureStatus ReportFile::Write(const std::string& text) {
  if (!file) return CaptureStatus::Failure(ExitCode::kOutputFailed, "report: not created");
  LARGE_INTEGER start = {};
  DWORD written = 0;
  // Rewinding and truncating first makes a second Write replace the first. The flush brings disk
  // errors out here, while they can still be reported.
  if (!SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get()) ||
      !WriteFile(file.Get(), text.data(), DWORD(text.size()), &written, nullptr) ||
      written != text.size() || !FlushFileBuffers(file.Get())) {
    return Failed("cannot be written");
  }
  return CaptureStatus::Ok();
}
