/*
 * Writes a text to a file in one go, either over an existing file or under the first free name.
 * The two entry points differ in how they open the file; Put takes over the handle, writes the
 * text and turns a failed open or write into a kOutputFailed status.
 */
#include "tools/dvcapture/text_file.h"

#include "framework/unique_resource.h"

namespace {

// `path` with `.N` before its extension.
std::wstring Numbered(const std::wstring& path, int n) {
  const size_t dot = path.find_last_of(L'.');
  const size_t slash = path.find_last_of(L"/\\");
  // A dot counts only after the last slash: tape.srt with 2 becomes tape.2.srt, while
  // my.tapes/clip has no extension and becomes my.tapes/clip.2.
  const bool hasExtension =
      dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
  const std::wstring stem = hasExtension ? path.substr(0, dot) : path;
  const std::wstring extension = hasExtension ? path.substr(dot) : std::wstring();
  return stem + L"." + std::to_wstring(n) + extension;
}

CaptureStatus Put(const char* what, const std::wstring& path, HANDLE handle,
                  const std::string& text) {
  UniqueFileHandle file(handle);
  DWORD written = 0;
  // For a text of 4 GiB or more the cast drops the high bits, and the comparison with the full
  // size then reports a failure.
  if (!file || !WriteFile(file.Get(), text.data(), DWORD(text.size()), &written, nullptr) ||
      written != text.size()) {
    return CaptureStatus::FromHresult(ExitCode::kOutputFailed,
                                      std::string(what) + " " + Utf8(path) + ": cannot be written",
                                      HRESULT_FROM_WIN32(GetLastError()));
  }
  return CaptureStatus::Ok();
}

}  // namespace

CaptureStatus TextFile::WriteNew(const char* what, const std::wstring& path,
                                 const std::string& text, std::wstring* written) {
  for (int n = 1; n < 10000; ++n) {
    const std::wstring name = n == 1 ? path : Numbered(path, n);
    // Created only if no file has the name, in one step: nothing is replaced.
    const HANDLE handle = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only a taken name leads to the next number. After another error, such as a missing folder,
    // Put gets the invalid handle and reports it.
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) continue;
    *written = name;
    return Put(what, name, handle, text);
  }
  return CaptureStatus::Failure(ExitCode::kOutputFailed,
                                std::string(what) + " " + Utf8(path) + ": every name is taken");
}

CaptureStatus TextFile::Write(const char* what, const std::wstring& path, const std::string& text) {
  return Put(what, path,
             CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr),
             text);
}
