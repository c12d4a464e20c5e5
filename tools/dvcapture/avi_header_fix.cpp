/*
 * Corrects the length field in the header of an AVI file's first audio stream, in place.
 * SetAudioLength opens the file, checks its RIFF signature and lets FindAudioHeader walk the chunk
 * tree to the right header, then rewrites four bytes if they differ. The file's size and its other
 * bytes stay as they were.
 */
#include "tools/dvcapture/avi_header_fix.h"

#include <cstring>
#include <vector>

#include "framework/unique_handle.h"

namespace {

constexpr DWORD kLengthOffset = 32;  // of dwLength within AVISTREAMHEADER's data

// The OVERLAPPED structure carries the 64-bit position in two halves, so no separate seek is
// needed. A short read counts as a failure.
bool ReadAt(HANDLE file, int64_t offset, void* buffer, DWORD bytes) {
  OVERLAPPED at = {};
  at.Offset = DWORD(offset);
  at.OffsetHigh = DWORD(offset >> 32);
  DWORD done = 0;
  return ReadFile(file, buffer, bytes, &done, &at) && done == bytes;
}

bool WriteAt(HANDLE file, int64_t offset, const void* buffer, DWORD bytes) {
  OVERLAPPED at = {};
  at.Offset = DWORD(offset);
  at.OffsetHigh = DWORD(offset >> 32);
  DWORD done = 0;
  return WriteFile(file, buffer, bytes, &done, &at) && done == bytes;
}

// Finds, in the chunks between `begin` and `end`, the 'strh' whose stream type is 'auds',
// descending into LIST chunks of type 'hdrl' and 'strl'. Returns the data offset or -1.
int64_t FindAudioHeader(HANDLE file, int64_t begin, int64_t end) {
  // A chunk header takes 8 bytes, so the walk stops when fewer remain before `end`.
  for (int64_t at = begin; at + 8 <= end;) {
    BYTE header[12];
    if (!ReadAt(file, at, header, 8)) return -1;
    uint32_t size = 0;
    memcpy(&size, header + 4, 4);
    const int64_t data = at + 8;
    if (memcmp(header, "LIST", 4) == 0 && ReadAt(file, data, header + 8, 4) &&
        (memcmp(header + 8, "hdrl", 4) == 0 || memcmp(header + 8, "strl", 4) == 0)) {
      // The children start after the 4-byte list type. Lists of other types are stepped over by
      // their size, without reading their contents.
      const int64_t found = FindAudioHeader(file, data + 4, data + size);
      if (found >= 0) return found;
    } else if (memcmp(header, "strh", 4) == 0 && size >= kLengthOffset + 4) {
      BYTE type[4];
      if (ReadAt(file, data, type, 4) && memcmp(type, "auds", 4) == 0) return data;
    }
    // RIFF chunks are padded to an even length that the size field leaves out: a chunk of size 5
    // advances by 8 + 5 + 1 = 14.
    at = data + size + (size & 1);
  }
  return -1;
}

}  // namespace

CaptureStatus AviHeaderFix::SetAudioLength(const std::wstring& path, uint32_t samples) {
  const std::string name = "output " + Utf8(path);
  // Share mode 0 asks for sole access, so this must run after whoever wrote the file has closed
  // it.
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    return CaptureStatus::FromHresult(ExitCode::kOutputFailed, name + ": cannot be reopened",
                                      HRESULT_FROM_WIN32(GetLastError()));
  }
  BYTE riff[12];
  if (!ReadAt(file.Get(), 0, riff, sizeof riff) || memcmp(riff, "RIFF", 4) != 0 ||
      memcmp(riff + 8, "AVI ", 4) != 0) {
    return CaptureStatus::Failure(ExitCode::kOutputFailed, name + ": not an AVI file");
  }
  uint32_t riffSize = 0;
  memcpy(&riffSize, riff + 4, 4);
  // The first chunk follows the 12-byte RIFF header. The RIFF size does not count its own first 8
  // bytes, which are added back to get the end.
  const int64_t header = FindAudioHeader(file.Get(), 12, 8 + int64_t(riffSize));
  if (header < 0) {
    return CaptureStatus::Failure(ExitCode::kOutputFailed, name + ": no audio stream header");
  }
  uint32_t length = 0;
  if (!ReadAt(file.Get(), header + kLengthOffset, &length, 4)) {
    return CaptureStatus::Failure(ExitCode::kOutputFailed, name + ": audio header unreadable");
  }
  if (length != samples && !WriteAt(file.Get(), header + kLengthOffset, &samples, 4)) {
    return CaptureStatus::FromHresult(ExitCode::kOutputFailed, name + ": audio header not written",
                                      HRESULT_FROM_WIN32(GetLastError()));
  }
  return CaptureStatus::Ok();
}
