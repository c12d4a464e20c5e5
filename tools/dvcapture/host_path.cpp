#include "tools/dvcapture/host_path.h"

#include <vector>

#include "framework/unique_resource.h"

namespace {

// Wine's export: a Unix path for a DOS one, in memory of the process heap; null on failure.
using UnixFileName = char*(CDECL*)(LPCWSTR);

UnixFileName Converter() {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<UnixFileName>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_unix_file_name")));
}

// What Wine's export hands back: a block of the process heap, freed by its owner on every path.
struct ProcessHeapTraits {
  using Value = char*;
  static char* Invalid() noexcept { return nullptr; }
  static void Close(char* block) noexcept { HeapFree(GetProcessHeap(), 0, block); }
};

}  // namespace

bool HostPath::Differs() { return Converter() != nullptr; }

std::string HostPath::Of(const std::wstring& path) {
  const UnixFileName convert = Converter();
  if (convert == nullptr || path.empty()) return std::string();
  const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return std::string();
  std::vector<wchar_t> full(length);
  if (GetFullPathNameW(path.c_str(), length, full.data(), nullptr) == 0) return std::string();
  const UniqueResource<ProcessHeapTraits> unix(convert(full.data()));
  if (!unix) return std::string();
  return std::string(unix.Get());
}
