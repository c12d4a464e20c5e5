#include "tools/dvcapture/dv_file_reader.h"

namespace {

// Section types, the top three bits of a DIF block's first byte.
enum SectionType : BYTE { kHeader = 0, kSubcode = 1, kVaux = 2, kAudio = 3, kVideo = 4 };
constexpr BYTE kSequenceLayout[8] = {kHeader, kSubcode, kSubcode, kVaux,
                                     kVaux,   kVaux,    kAudio,   kVideo};
constexpr uint32_t kLayoutBytes = sizeof kSequenceLayout * DvFileReader::kDifBlockBytes;

BYTE SectionOf(const BYTE* block) { return block[0] >> 5; }

// Reads exactly `bytes` bytes; false on a short read or an error.
bool ReadExactly(HANDLE file, BYTE* buffer, uint32_t bytes) {
  DWORD done = 0;
  return ReadFile(file, buffer, bytes, &done, nullptr) != FALSE && done == bytes;
}

}  // namespace

bool DvFileReader::IsHeaderBlock(const BYTE* block) {
  return SectionOf(block) == kHeader && (block[1] >> 4) == 0 && block[2] == 0;
}

bool DvFileReader::HasSequenceLayout(const BYTE* blocks) {
  for (uint32_t i = 0; i < sizeof kSequenceLayout; ++i) {
    if (SectionOf(blocks + i * kDifBlockBytes) != kSequenceLayout[i]) return false;
  }
  return IsHeaderBlock(blocks);
}

DvVideoStandard DvFileReader::StandardOfHeader(const BYTE* block) {
  return (block[3] & 0x80) != 0 ? DvVideoStandardPal : DvVideoStandardNtsc;
}

CaptureStatus DvFileReader::Open(const std::wstring& inputPath) {
  path = inputPath;
  const std::string name = "input " + Utf8(path);
  file.Reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return CaptureStatus::Failure(ExitCode::kBadInput, name + ": no such file");
    }
    return CaptureStatus::FromHresult(ExitCode::kBadInput, name + ": cannot be opened",
                                      HRESULT_FROM_WIN32(error));
  }
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file.Get(), &size)) {
    return CaptureStatus::FromHresult(ExitCode::kBadInput, name + ": size unknown",
                                      HRESULT_FROM_WIN32(GetLastError()));
  }
  if (size.QuadPart == 0) {
    return CaptureStatus::Failure(ExitCode::kBadInput, name + ": the file is empty");
  }

  BYTE layout[kLayoutBytes];
  if (size.QuadPart < kLayoutBytes || !ReadExactly(file.Get(), layout, kLayoutBytes) ||
      !HasSequenceLayout(layout)) {
    return CaptureStatus::Failure(ExitCode::kBadInput,
                                  name + ": not a DV stream (no DIF header block at the start)");
  }
  format = DvFrameFormat::ForStandard(StandardOfHeader(layout));
  wholeFrames = size.QuadPart / format.FrameBytes();
  tailBytes = static_cast<uint32_t>(size.QuadPart % format.FrameBytes());
  framesRead = 0;

  LARGE_INTEGER start = {};
  if (!SetFilePointerEx(file.Get(), start, nullptr, FILE_BEGIN)) {
    return CaptureStatus::FromHresult(ExitCode::kBadInput, name + ": cannot be read",
                                      HRESULT_FROM_WIN32(GetLastError()));
  }
  return CaptureStatus::Ok();
}

HRESULT DvFileReader::ReadFrame(BYTE* frame, CaptureStatus* status) {
  if (framesRead >= wholeFrames) return S_FALSE;
  // The message is only built on failure: this runs once per frame on the push thread.
  const auto where = [this] {
    return "input " + Utf8(path) + ": frame " + std::to_string(framesRead + 1);
  };
  if (!ReadExactly(file.Get(), frame, format.FrameBytes())) {
    const DWORD error = GetLastError();
    const HRESULT result = error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
    *status = CaptureStatus::FromHresult(ExitCode::kBadInput, where() + " cannot be read", result);
    return result;
  }
  if (!HasSequenceLayout(frame) || StandardOfHeader(frame) != format.Standard()) {
    *status = CaptureStatus::Failure(ExitCode::kBadInput, where() + " is not a " + format.Name() +
                                                              " DV frame (no DIF sequence start)");
    return E_FAIL;
  }
  ++framesRead;
  return S_OK;
}
