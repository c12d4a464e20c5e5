#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/avi/avi_output_file.h"

// An AviOutputFile in memory that fails where a test wants: a volume that is full at some size
// (room comes back when the file is cut), a fault at one offset, failing WriteAt, Truncate or
// Create calls. A failing Append writes the bytes that fit, as a real full volume does.
class FailingOutputFile final : public AviOutputFile {
 public:
  static HRESULT DiskFull() { return HRESULT_FROM_WIN32(ERROR_DISK_FULL); }

  // The file cannot grow past `bytes`: Appends beyond fail with DiskFull().
  void SetCapacity(uint64_t bytes) { capacity = bytes; }
  // The one Append that crosses `offset` writes up to it and fails with `result`; later
  // Appends succeed.
  void FailAppendAt(uint64_t offset, HRESULT result = DiskFull());
  // WriteAt calls number `first` to `first + count - 1` (1: the next one) fail with `result`.
  void FailWriteAts(int first, int count, HRESULT result);
  void FailTruncates(HRESULT result) { truncateFailure = result; }
  void FailCreate(HRESULT result) { createFailure = result; }

  // What the file holds; shared, so that a test can look at it after the writer that owns the
  // file is gone.
  struct Contents {
    std::vector<BYTE> bytes;
    std::wstring path;
    bool closed = false;
  };
  std::shared_ptr<const Contents> Shared() const { return contents; }
  const std::vector<BYTE>& Bytes() const { return contents->bytes; }
  const std::wstring& Path() const { return contents->path; }
  bool Closed() const { return contents->closed; }

  HRESULT Create(const std::wstring& path) override;
  HRESULT Append(const void* data, uint32_t count, uint32_t* written) override;
  HRESULT WriteAt(uint64_t offset, const void* data, uint32_t count) override;
  HRESULT Truncate(uint64_t size) override;
  uint64_t Size() const override { return contents->bytes.size(); }
  HRESULT Close() override;

 private:
  const std::shared_ptr<Contents> contents = std::make_shared<Contents>();
  uint64_t capacity = UINT64_MAX;
  bool faultArmed = false;
  uint64_t faultOffset = 0;
  HRESULT faultResult = S_OK;
  int writeAtCalls = 0;
  int writeAtFirst = 0;
  int writeAtCount = 0;
  HRESULT writeAtFailure = S_OK;
  HRESULT truncateFailure = S_OK;
  HRESULT createFailure = S_OK;
};
