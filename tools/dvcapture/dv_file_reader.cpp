#include "tools/dvcapture/dv_file_reader.h"

#include <cstring>

#include "tools/dv/dv_block_damage.h"

namespace {

// The blocks that open every DIF sequence: header, two subcode, three VAUX, audio, video.
constexpr uint32_t kLayoutBlocks = 8;
constexpr uint32_t kLayoutBytes = kLayoutBlocks * DvFileReader::kDifBlockBytes;

BYTE SectionOf(const BYTE* block) { return block[0] >> 5; }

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
  if (path == L"-") {
    // Standard input, owned here through a handle of its own.
    HANDLE duplicate = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), GetStdHandle(STD_INPUT_HANDLE), GetCurrentProcess(),
                         &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
      return CaptureStatus::FromHresult(ExitCode::kBadInput, name + ": no standard input",
                                        HRESULT_FROM_WIN32(GetLastError()));
    }
    file.Reset(duplicate);
  } else {
    file.Reset(CreateFileW(path.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  }
  if (!file) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return CaptureStatus::Failure(ExitCode::kBadInput, name + ": no such file");
    }
    return CaptureStatus::FromHresult(ExitCode::kBadInput, name + ": cannot be opened",
                                      HRESULT_FROM_WIN32(error));
  }
  stream = GetFileType(file.Get()) != FILE_TYPE_DISK;
  ahead.clear();
  framesRead = 0;
  tailBytes = 0;
  LARGE_INTEGER size = {};
  if (!stream) {
    if (!GetFileSizeEx(file.Get(), &size)) {
      return CaptureStatus::FromHresult(ExitCode::kBadInput, name + ": size unknown",
                                        HRESULT_FROM_WIN32(GetLastError()));
    }
    if (size.QuadPart == 0) {
      return CaptureStatus::Failure(ExitCode::kBadInput, name + ": the file is empty");
    }
  }
  // The first blocks are looked at, not taken: the first frame starts with them.
  uint32_t got = 0;
  const BYTE* layout = Peek(kLayoutBytes, &got);
  if (layout == nullptr) {
    return CaptureStatus::FromHresult(ExitCode::kBadInput, name + ": cannot be read",
                                      HRESULT_FROM_WIN32(GetLastError()));
  }
  if (got == 0) return CaptureStatus::Failure(ExitCode::kBadInput, name + ": the file is empty");
  if (got < kLayoutBytes || !HasSequenceLayout(layout)) {
    return CaptureStatus::Failure(ExitCode::kBadInput,
                                  name + ": not a DV stream (no DIF header block at the start)");
  }
  format = DvFrameFormat::ForStandard(StandardOfHeader(layout));
  wholeFrames = stream ? 0 : size.QuadPart / format.FrameBytes();
  tailBytes = stream ? 0 : static_cast<uint32_t>(size.QuadPart % format.FrameBytes());
  return CaptureStatus::Ok();
}

const BYTE* DvFileReader::PeekFrame() {
  uint32_t got = 0;
  const BYTE* frame = Peek(format.FrameBytes(), &got);
  return frame != nullptr && got == format.FrameBytes() ? frame : nullptr;
}

bool DvFileReader::ReadSome(BYTE* buffer, uint32_t bytes, uint32_t* done) {
  DWORD read = 0;
  if (!ReadFile(file.Get(), buffer, bytes, &read, nullptr)) {
    const DWORD error = GetLastError();
    *done = 0;
    // The writing end of a pipe closed: the end of the stream.
    if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) return true;
    SetLastError(error);
    return false;
  }
  *done = read;
  return true;
}

bool DvFileReader::Read(BYTE* buffer, uint32_t bytes, uint32_t* got) {
  *got = bytes < ahead.size() ? bytes : uint32_t(ahead.size());
  if (*got != 0) {
    std::memcpy(buffer, ahead.data(), *got);
    ahead.erase(ahead.begin(), ahead.begin() + *got);
  }
  // A pipe hands over what it has: read on until the frame is whole or the input ends.
  while (*got < bytes) {
    uint32_t done = 0;
    if (!ReadSome(buffer + *got, bytes - *got, &done)) return false;
    if (done == 0) return true;
    *got += done;
  }
  return true;
}

const BYTE* DvFileReader::Peek(uint32_t bytes, uint32_t* got) {
  while (ahead.size() < bytes) {
    const size_t had = ahead.size();
    ahead.resize(bytes);
    uint32_t done = 0;
    const bool ok = ReadSome(ahead.data() + had, uint32_t(bytes - had), &done);
    ahead.resize(had + done);
    if (!ok) return nullptr;
    if (done == 0) break;
  }
  *got = bytes < ahead.size() ? bytes : uint32_t(ahead.size());
  return ahead.data();
}

void DvFileReader::StopAfter(int64_t frames) {
  frameLimit = frames;
  if (!stream && wholeFrames > frames) {
    wholeFrames = frames;
    tailBytes = 0;
  }
}

HRESULT DvFileReader::ReadFrame(BYTE* frame, CaptureStatus* status) {
  if (framesRead >= frameLimit) {
    // A stream ends here for the capture, whatever follows.
    wholeFrames = framesRead;
    tailBytes = 0;
    return S_FALSE;
  }
  if (!stream && framesRead >= wholeFrames) return S_FALSE;
  // The message is only built on failure: this runs once per frame on the push thread.
  const auto where = [this] {
    return "input " + Utf8(path) + ": frame " + std::to_string(framesRead + 1);
  };
  uint32_t done = 0;
  if (!Read(frame, format.FrameBytes(), &done)) {
    const HRESULT result = HRESULT_FROM_WIN32(GetLastError());
    *status = CaptureStatus::FromHresult(ExitCode::kBadInput, where() + " cannot be read", result);
    return result;
  }
  if (stream && done < format.FrameBytes()) {
    // The end of a stream: what is left is a frame cut short, if anything.
    wholeFrames = framesRead;
    tailBytes = done;
    return S_FALSE;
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
      *status = CaptureStatus::Failure(ExitCode::kBadInput,
                                       where() + " has no " + format.Name() +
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
  if (!stream && framesRead + 1 >= wholeFrames) return true;  // the last frame: nothing to lose
  uint32_t got = 0;
  const BYTE* next = Peek(4, &got);
  if (next == nullptr) return false;
  if (got == 0) return true;  // the end of a stream
  if (got == 4 && OpensFrame(next)) return true;
  // A stream's last whole frame shows only by what follows it: less than a frame is a frame cut
  // short, as a file's tail after its last whole frame is.
  if (!stream) return false;
  next = Peek(format.FrameBytes(), &got);
  return next != nullptr && got < format.FrameBytes();
}
