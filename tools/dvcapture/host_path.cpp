#include "tools/dvcapture/host_path.h"

#include <vector>

namespace {

// Wine's export: a Unix path for a DOS one, in memory of the process heap; null on failure.
using UnixFileName = char*(CDECL*)(LPCWSTR);

UnixFileName Converter() {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
}

}  // namespace

bool HostPath::Differs() { return Converter() != nullptr; }

std::string HostPath::Of(const std::wstring& path) {
  const UnixFileName convert = Converter();
  if (convert == nullptr || path.empty()) return std::string();
  const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return std::string();
  std::vector<wchar_t> full(length);
  if (GetFullPathNameW(path.c_str(), length, full.data(), nullptr) == 0) return std::string();
  char* unix = convert(full.data());
  if (unix == nullptr) return std::string();
  std::string converted(unix);
  HeapFree(GetProcessHeap(), 0, unix);
  return converted;
}
