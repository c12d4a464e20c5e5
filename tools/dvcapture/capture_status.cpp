/*
 * Turns failures into text for the user: an HRESULT becomes its hex code plus the system's
 * wording, a caught exception becomes kCaptureFailed, and Utf8 converts the wide strings that go
 * into messages.
 */
#include "tools/dvcapture/capture_status.h"

#include <cstdio>
#include <exception>
#include <new>

CaptureStatus CaptureStatus::FromHresult(ExitCode code, const std::string& what, HRESULT result) {
  char number[16];
  std::snprintf(number, sizeof number, "0x%08lX", static_cast<unsigned long>(result));
  std::string text = what + " (" + number;
  wchar_t* description = nullptr;
  // The system allocates the buffer, hence the cast and the LocalFree below; inserts such as %1
  // stay as they are because no arguments are passed.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&description), 0, nullptr);
  if (length > 0 && description != nullptr) {
    std::wstring wide(description, length);
    // System texts usually end in ".\r\n"; trimmed, E_ACCESSDENIED reads "what (0x80070005: Access
    // is denied)".
    while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ' ||
                             wide.back() == L'.')) {
      wide.pop_back();
    }
    if (!wide.empty()) text += ": " + Utf8(wide);
  }
  if (description != nullptr) LocalFree(description);
  text += ")";
  return Failure(code, text);
}

CaptureStatus CaptureStatus::FromCurrentException(const char* where) noexcept {
  try {
    try {
      // Rethrows the exception being handled to sort it by type; with none in flight this would
      // terminate the program.
      throw;
    } catch (const std::bad_alloc&) {
      return Failure(ExitCode::kCaptureFailed, std::string(where) + ": out of memory");
    } catch (const std::exception& error) {
      return Failure(ExitCode::kCaptureFailed,
                     std::string(where) + ": internal error: " + error.what());
    } catch (...) {
      return Failure(ExitCode::kCaptureFailed,
                     std::string(where) + ": internal error (an exception of unknown type)");
    }
  } catch (...) {
    // Short enough to need no allocation.
    return Failure(ExitCode::kCaptureFailed, "out of memory");
  }
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  // The first call only measures; with an explicit length no terminator is counted. A failed
  // conversion gives an empty string.
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                        bytes, nullptr, nullptr);
  }
  return result;
}
