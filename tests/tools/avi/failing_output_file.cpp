/*
 * Keeps the bytes in a shared in-memory record and lets stored settings decide which operation
 * fails. Append stops at the nearer of the capacity and an armed fault, WriteAt compares its
 * running call number with a window, and Create and Truncate return their stored failure before
 * they change anything. The Append fault is spent after one hit, while the capacity stays in
 * force.
 */
#include "tests/tools/avi/failing_output_file.h"

#include <algorithm>
#include <cstring>

void FailingOutputFile::FailAppendAt(uint64_t offset, HRESULT result) {
  faultArmed = true;
  faultOffset = offset;
  faultResult = result;
}

void FailingOutputFile::FailWriteAts(int first, int count, HRESULT result) {
  // Counted from the calls already made: after two calls, first 1 and count 1 fail the third.
  writeAtFirst = writeAtCalls + first;
  writeAtCount = count;
  writeAtFailure = result;
}

HRESULT FailingOutputFile::Create(const std::wstring& name) {
  if (FAILED(createFailure)) return createFailure;
  contents->path = name;
  contents->bytes.clear();
  contents->closed = false;
  return S_OK;
}

HRESULT FailingOutputFile::Append(const void* data, uint32_t count, uint32_t* written) {
  std::vector<BYTE>& bytes = contents->bytes;
  uint64_t limit = capacity;
  HRESULT failure = DiskFull();
  const uint64_t end = bytes.size() + uint64_t(count);
  // Starting at the offset counts as crossing, ending there does not. With 100 bytes held and a
  // fault at 120, an Append of 50 writes 20.
  if (faultArmed && bytes.size() <= faultOffset && end > faultOffset) {
    faultArmed = false;
    if (faultOffset < limit) {
      limit = faultOffset;
      failure = faultResult;
    }
  }
  // The guard keeps the subtraction from wrapping when the capacity lies below the current size.
  const uint32_t fits =
      uint32_t(std::min<uint64_t>(count, limit > bytes.size() ? limit - bytes.size() : 0));
  const BYTE* from = static_cast<const BYTE*>(data);
  bytes.insert(bytes.end(), from, from + fits);
  *written = fits;
  return fits == count ? S_OK : failure;
}

HRESULT FailingOutputFile::WriteAt(uint64_t offset, const void* data, uint32_t count) {
  ++writeAtCalls;
  if (writeAtCalls >= writeAtFirst && writeAtCalls < writeAtFirst + writeAtCount) {
    return writeAtFailure;
  }
  std::vector<BYTE>& bytes = contents->bytes;
  if (offset + count > bytes.size()) return E_INVALIDARG;  // the writer never writes past the end
  memcpy(bytes.data() + offset, data, count);
  return S_OK;
}

HRESULT FailingOutputFile::Truncate(uint64_t size) {
  if (FAILED(truncateFailure)) return truncateFailure;
  if (size > contents->bytes.size()) return E_INVALIDARG;  // only ever cut back
  contents->bytes.resize(size_t(size));
  return S_OK;
}

HRESULT FailingOutputFile::Close() {
  contents->closed = true;
  return S_OK;
}
