#include "tools/avi/avi_output_file.h"

#include <new>

#include "framework/unique_resource.h"

namespace {

HRESULT LastError() {
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// The platform's file. Appends go through the file pointer, which Truncate and WriteAt leave at
// the end; the size is tracked here so that no call is needed to ask for it.
class PlatformOutputFile final : public AviOutputFile {
 public:
  HRESULT Create(const std::wstring& path) override {
    file.Reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                           nullptr));
    if (!file) return LastError();
    size = 0;
    return S_OK;
  }

  HRESULT Append(const void* data, uint32_t bytes, uint32_t* written) override {
    DWORD done = 0;
    const BOOL ok = WriteFile(file.Get(), data, bytes, &done, nullptr);
    const HRESULT result = ok ? S_OK : LastError();
    size += done;
    *written = done;
    if (FAILED(result)) return result;
    // A short write without an error is what a full volume gives on some systems.
    return done == bytes ? S_OK : HRESULT_FROM_WIN32(ERROR_DISK_FULL);
  }

  HRESULT WriteAt(uint64_t offset, const void* data, uint32_t bytes) override {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    const BOOL ok = WriteFile(file.Get(), data, bytes, &done, &at);
    const HRESULT result =
        ok ? (done == bytes ? S_OK : HRESULT_FROM_WIN32(ERROR_DISK_FULL)) : LastError();
    // A positioned write moves the file pointer: put it back at the end for the next Append.
    return SUCCEEDED(result) ? SeekEnd() : result;
  }

  HRESULT Truncate(uint64_t bytes) override {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(bytes);
    if (!SetFilePointerEx(file.Get(), to, nullptr, FILE_BEGIN) || !SetEndOfFile(file.Get())) {
      return LastError();
    }
    size = bytes;
    return S_OK;
  }

  uint64_t Size() const override { return size; }

  HRESULT Close() override {
    if (!file) return S_OK;
    const HRESULT result = FlushFileBuffers(file.Get()) ? S_OK : LastError();
    const HANDLE handle = file.Detach();
    if (!CloseHandle(handle) && SUCCEEDED(result)) return LastError();
    return result;
  }

 private:
  HRESULT SeekEnd() {
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(size);
    return SetFilePointerEx(file.Get(), to, nullptr, FILE_BEGIN) ? S_OK : LastError();
  }

  UniqueFileHandle file;
  uint64_t size = 0;
};

}  // namespace

std::unique_ptr<AviOutputFile> AviOutputFile::ForPlatform() {
  return std::unique_ptr<AviOutputFile>(new (std::nothrow) PlatformOutputFile());
}
