#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"

// The file an AviWriter writes: sequential appends, writes at an earlier offset (header
// patches), and cutting the file back. Every operation answers an HRESULT from the platform's
// error (HRESULT_FROM_WIN32(ERROR_DISK_FULL) and the like); a short write is a failure. Tests
// replace it with a double that fails where they want.
class AviOutputFile {
 public:
  virtual ~AviOutputFile() = default;

  // Creates (or replaces) the file at `path`.
  virtual HRESULT Create(const std::wstring& path) = 0;
  // Appends at the end; on failure `written` says how many of the bytes reached the file.
  virtual HRESULT Append(const void* data, uint32_t bytes, uint32_t* written) = 0;
  // Overwrites bytes already in the file.
  virtual HRESULT WriteAt(uint64_t offset, const void* data, uint32_t bytes) = 0;
  // Cuts the file to `bytes` bytes; the next Append goes there.
  virtual HRESULT Truncate(uint64_t bytes) = 0;
  // The end of the file, where the next Append goes.
  virtual uint64_t Size() const = 0;
  virtual HRESULT Close() = 0;

  // The platform's file (CreateFileW, any Unicode name).
  static std::unique_ptr<AviOutputFile> ForPlatform();
};
