#include "tools/dvcapture/text_file.h"

#include "framework/unique_resource.h"

CaptureStatus TextFile::Write(const char* what, const std::wstring& path, const std::string& text) {
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  DWORD written = 0;
  if (!file || !WriteFile(file.Get(), text.data(), DWORD(text.size()), &written, nullptr) ||
      written != text.size()) {
    return CaptureStatus::FromHresult(ExitCode::kOutputFailed,
                                      std::string(what) + " " + Utf8(path) + ": cannot be written",
                                      HRESULT_FROM_WIN32(GetLastError()));
  }
  return CaptureStatus::Ok();
}
