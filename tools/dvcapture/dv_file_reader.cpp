#include "tools/dvcapture/dv_file_reader.h"

#include "tools/dv/dv_block_damage.h"

namespace {

// The blocks that open every DIF sequence: header, two subcode, three VAUX, audio, video.
constexpr uint32_t kLayoutBlocks = 8;
constexpr uint32_t kLayoutBytes = kLayoutBlocks * DvFileReader::kDifBlockBytes;

BYTE SectionOf(const BYTE* block) { return block[0] >> 5; }

// Reads exactly `bytes` bytes; false on a short read or an error.
bool ReadExactly(HANDLE file, BYTE* buffer, uint32_t bytes) {
  DWORD done = 0;
  return ReadFile(file, buffer, bytes, &done, nullptr) != FALSE && done == bytes;
}

}  // namespace

bool DvFileReader::IsHeaderBlock(const BYTE* block) {
  return SectionOf(block) == DvBlockDamage::kHeader && (block[1] >> 4) == 0 && block[2] == 0;
}

bool DvFileReader::HasSequenceLayout(const BYTE* blocks) {
  for (uint32_t i = 0; i < kLayoutBlocks; ++i) {
    if (SectionOf(blocks + i * kDifBlockBytes) != DvBlockDamage::ExpectedSection(i)) return false;
  }
  return IsHeaderBlock(blocks);
}

DvVideoStandard DvFileReader::StandardOfHeader(const BYTE* block) {
  return (block[3] & 0x80) != 0 ? DvVideoStandardPal : DvVideoStandardNtsc;
}

CaptureStatus DvFileReader::Open(const std::wstring& inputPath) {
  path = inputPath;
  const std::string name = "input " + Utf8(path);
  file.Reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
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
  DWORD done = 0;
  if (!ReadFile(file.Get(), frame, format.FrameBytes(), &done, nullptr)) {
    const HRESULT result = HRESULT_FROM_WIN32(GetLastError());
    *status = CaptureStatus::FromHresult(ExitCode::kBadInput, where() + " cannot be read", result);
    return result;
  }
  if (done != format.FrameBytes()) {
    *status = CaptureStatus::Failure(
        ExitCode::kBadInput, where() + " cannot be read: the file ended after " +
                                 std::to_string(done) + " of its " +
                                 std::to_string(format.FrameBytes()) + " bytes (it shrank)");
    return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
  }
  if (!OpensFrame(frame)) {
    // Damage on the tape is kept as it came, as long as the next frame is where it must be.
    if (!NextFrameInPlace()) {
      *status = CaptureStatus::Failure(
          ExitCode::kBadInput, where() + " has no " + format.Name() +
                                   " DIF header, and none follows it: the stream's frames "
                                   "cannot be told apart from here on");
      return E_FAIL;
    }
  }
  ++framesRead;
  return S_OK;
}

bool DvFileReader::OpensFrame(const BYTE* block) const {
  return IsHeaderBlock(block) && StandardOfHeader(block) == format.Standard();
}

bool DvFileReader::NextFrameInPlace() {
  if (framesRead + 1 >= wholeFrames) return true;  // the last whole frame: nothing to lose
  BYTE next[4];
  DWORD done = 0;
  const bool read = ReadFile(file.Get(), next, sizeof next, &done, nullptr) && done == sizeof next;
  LARGE_INTEGER back;
  back.QuadPart = -static_cast<LONGLONG>(done);
  SetFilePointerEx(file.Get(), back, nullptr, FILE_CURRENT);
  return read && OpensFrame(next);
}
