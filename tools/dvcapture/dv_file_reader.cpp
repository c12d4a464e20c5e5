#include "tools/dvcapture/dv_file_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "tools/dv/dv_block_damage.h"

namespace {

constexpr uint32_t kBlocksPerSequence = DvFrameFormat::kBlocksPerSequence;
constexpr size_t kLargestFrame = DvFrameFormat::kPalFrameBytes;
// A header block's ID and the DSF byte after it.
constexpr size_t kHeaderBytes = 4;

// The section type and the number inside its section of each block of a DIF sequence.
struct BlockPlace {
  BYTE section;
  BYTE number;
};

std::array<BlockPlace, kBlocksPerSequence> SequenceLayout() {
  std::array<BlockPlace, kBlocksPerSequence> places = {};
  BYTE counts[8] = {};
  for (uint32_t n = 0; n < kBlocksPerSequence; ++n) {
    const BYTE section = DvBlockDamage::ExpectedSection(n);
    places[n] = BlockPlace{section, counts[section]++};
  }
  return places;
}

const std::array<BlockPlace, kBlocksPerSequence> kLayout = SequenceLayout();

bool IsBlank(const BYTE* id) { return id[0] == 0xFF && id[1] == 0xFF && id[2] == 0xFF; }

constexpr size_t kSequenceBytes = size_t(kBlocksPerSequence) * DvFileReader::kDifBlockBytes;

// Whether a frame may begin at `data`, `left` bytes there: the part of a header block's ID that
// is there and, once it is there, the second sequence's header block in place or blank. Cheap,
// so that a search over a run of zeros or random bytes moves on at once.
bool MayBeginFrame(const BYTE* data, size_t left) {
  if ((data[0] >> 5) != 0) return false;
  if (left > 1 && (data[1] >> 4) != 0) return false;
  if (left > 2 && data[2] != 0) return false;
  if (left < kSequenceBytes + 3) return true;
  const BYTE* second = data + kSequenceBytes;
  return ((second[0] >> 5) == 0 && (second[1] >> 4) == 1 && second[2] == 0) || IsBlank(second);
}

}  // namespace

bool DvFileReader::IsHeaderBlock(const BYTE* block) {
  return (block[0] >> 5) == DvBlockDamage::kHeader && (block[1] >> 4) == 0 && block[2] == 0;
}

DvVideoStandard DvFileReader::StandardOfHeader(const BYTE* block) {
  return (block[3] & 0x80) != 0 ? DvVideoStandardPal : DvVideoStandardNtsc;
}

DvFileReader::Fit DvFileReader::Check(const BYTE* bytes, size_t available,
                                      const DvFrameFormat& video) {
  if (available < kHeaderBytes || !IsHeaderBlock(bytes) ||
      StandardOfHeader(bytes) != video.Standard()) {
    return Fit::kNone;
  }
  const uint32_t frameBlocks = video.Sequences() * kBlocksPerSequence;
  const uint32_t blocks = uint32_t(std::min<size_t>(available / kDifBlockBytes, frameBlocks));
  const uint32_t lastSequence = video.Sequences() - 1;
  // Every sequence's header block first: what shifted bytes, zeros and noise fail soonest.
  for (uint32_t b = kBlocksPerSequence; b < blocks; b += kBlocksPerSequence) {
    const BYTE* header = bytes + size_t(b) * kDifBlockBytes;
    const bool inPlace =
        (header[0] >> 5) == 0 && (header[1] >> 4) == b / kBlocksPerSequence && header[2] == 0;
    if (!inPlace && !IsBlank(header)) return Fit::kNone;
  }
  uint32_t misplaced = 0;
  const BYTE* id = bytes;
  for (uint32_t sequence = 0, b = 0; b < blocks; ++sequence) {
    const uint32_t end = std::min(b + kBlocksPerSequence, blocks);
    for (uint32_t n = 0; b < end; ++b, ++n, id += kDifBlockBytes) {
      const BlockPlace& place = kLayout[n];
      if ((id[0] >> 5) == place.section && (id[1] >> 4) == sequence && id[2] == place.number) {
        continue;
      }
      if (IsBlank(id)) continue;
      // A sequence's opening, or the frame's last sequence, out of place: shifted bytes.
      if (n == 0 || sequence == lastSequence) return Fit::kNone;
      ++misplaced;
    }
  }
  if (misplaced * 8 > blocks) return Fit::kNone;
  return available >= video.FrameBytes() ? Fit::kFrame : Fit::kCutShort;
}

bool DvFileReader::HoldsFrame(const BYTE* frame, const DvFrameFormat& video) {
  return Check(frame, video.FrameBytes(), video) == Fit::kFrame;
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
  ahead.reserve(2 * kLargestFrame);
  aheadStart = 0;
  pulled = taken = 0;
  inputEnded = shrank = countKnown = false;
  framesRead = wholeFrames = 0;
  tailBytes = 0;
  skips.clear();
  if (!stream) {
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.Get(), &size)) {
      return CaptureStatus::FromHresult(ExitCode::kBadInput, name + ": size unknown",
                                        HRESULT_FROM_WIN32(GetLastError()));
    }
    if (size.QuadPart == 0) {
      return CaptureStatus::Failure(ExitCode::kBadInput, name + ": the file is empty");
    }
    fileSize = uint64_t(size.QuadPart);
  }
  // The first frame, of either standard, is looked at, not taken; what comes before it is
  // skipped. Only a frame's worth is read ahead (an NTSC frame's until a PAL header shows), so
  // that the frames after it come straight into the caller's buffer.
  for (;;) {
    if (!Fill(DvFrameFormat::kNtscFrameBytes)) {
      return CaptureStatus::FromHresult(ExitCode::kBadInput, name + ": cannot be read",
                                        HRESULT_FROM_WIN32(GetLastError()));
    }
    if (Available() == 0) {
      return taken == 0 ? CaptureStatus::Failure(ExitCode::kBadInput, name + ": the file is empty")
                        : CaptureStatus::Failure(ExitCode::kBadInput,
                                                 name + ": not a DV stream (no DV frame in it)");
    }
    if (Available() >= kHeaderBytes && IsHeaderBlock(AheadData())) {
      const DvFrameFormat found = DvFrameFormat::ForStandard(StandardOfHeader(AheadData()));
      if (!Fill(found.FrameBytes())) {
        return CaptureStatus::FromHresult(ExitCode::kBadInput, name + ": cannot be read",
                                          HRESULT_FROM_WIN32(GetLastError()));
      }
      const Fit fit = Check(AheadData(), Available(), found);
      if (fit != Fit::kNone) {
        format = found;
        headerSecondByte = AheadData()[1];
        if (fit == Fit::kCutShort) {
          tailBytes = uint32_t(Available());
          Consume(Available());
          ReachEnd();
        }
        return CaptureStatus::Ok();
      }
    }
    // The search for the first frame knows no header byte yet: every place is looked at.
    size_t next = 1;
    while (next < Available() && !MayBeginFrame(AheadData() + next, Available() - next)) ++next;
    Skip(next);
  }
}

int64_t DvFileReader::WholeFrameCount() const {
  if (countKnown) return wholeFrames;
  if (stream) return 0;
  return std::min(frameLimit, framesRead + int64_t((fileSize - taken) / format.FrameBytes()));
}

void DvFileReader::StopAfter(int64_t frames) { frameLimit = frames; }

const BYTE* DvFileReader::PeekFrame() {
  if (!Fill(format.FrameBytes())) return nullptr;
  return Check(AheadData(), Available(), format) == Fit::kFrame ? AheadData() : nullptr;
}

bool DvFileReader::Pull(BYTE* buffer, uint32_t bytes, uint32_t* got) {
  *got = 0;
  if (!stream) bytes = uint32_t(std::min<uint64_t>(bytes, fileSize - pulled));
  // A pipe hands over what it has: read on until the piece is whole or the input ends.
  while (*got < bytes && !inputEnded) {
    DWORD read = 0;
    if (!ReadFile(file.Get(), buffer + *got, bytes - *got, &read, nullptr)) {
      const DWORD error = GetLastError();
      // The writing end of a pipe closed: the end of the stream.
      if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) {
        SetLastError(error);
        return false;
      }
      read = 0;
    }
    if (read == 0) {
      inputEnded = true;
      shrank = !stream;
      break;
    }
    *got += read;
    pulled += read;
  }
  if (!stream && pulled == fileSize) inputEnded = true;
  return true;
}

bool DvFileReader::Fill(size_t want) {
  if (Available() >= want || inputEnded) return true;
  if (aheadStart != 0) {
    // Only while stepping over bytes: the ones taken go, so the buffer stays a frame or two.
    ahead.erase(ahead.begin(), ahead.begin() + aheadStart);
    aheadStart = 0;
  }
  const size_t had = ahead.size();
  ahead.resize(want);
  uint32_t got = 0;
  const bool ok = Pull(ahead.data() + had, uint32_t(want - had), &got);
  ahead.resize(had + got);
  return ok;
}

void DvFileReader::Consume(size_t bytes) {
  aheadStart += bytes;
  taken += bytes;
  if (aheadStart == ahead.size()) {
    ahead.clear();
    aheadStart = 0;
  }
}

void DvFileReader::Skip(size_t bytes) {
  if (bytes == 0) return;
  if (!skips.empty() && skips.back().frame == framesRead &&
      skips.back().offset + skips.back().bytes == taken) {
    skips.back().bytes += bytes;
  } else {
    SkippedBytes skipped;
    skipped.offset = taken;
    skipped.bytes = bytes;
    skipped.frame = framesRead;
    skips.push_back(skipped);
  }
  Consume(bytes);
}

size_t DvFileReader::FindHeader(const BYTE* data, size_t from, size_t size) const {
  // Byte 1 of a header block is the same in every frame of a stream (sequence 0 and fixed
  // bits), and rare elsewhere: memchr finds the candidates, the whole ID confirms them.
  for (size_t at = from + 1; at <= size;) {
    const void* hit = std::memchr(data + at, headerSecondByte, size - at);
    const size_t second = hit != nullptr ? size_t(static_cast<const BYTE*>(hit) - data) : size;
    if (second == size) {
      // A header may begin in the last byte.
      return MayBeginFrame(data + size - 1, 1) ? size - 1 : size;
    }
    const size_t start = second - 1;
    if (MayBeginFrame(data + start, size - start)) return start;
    at = second + 1;
  }
  return size;
}

void DvFileReader::ReachEnd() {
  countKnown = true;
  wholeFrames = framesRead;
}

HRESULT DvFileReader::ReadFrame(BYTE* frame, CaptureStatus* status) {
  if (countKnown) return S_FALSE;
  if (framesRead >= frameLimit) {
    // The input ends here for the capture, whatever follows.
    tailBytes = 0;
    ReachEnd();
    return S_FALSE;
  }
  // The message is only built on failure: this runs once per frame on the push thread.
  const auto where = [this] {
    return "input " + Utf8(path) + ": frame " + std::to_string(framesRead + 1);
  };
  const uint32_t frameBytes = format.FrameBytes();
  const auto readFailure = [&] {
    const HRESULT result = HRESULT_FROM_WIN32(GetLastError());
    *status = CaptureStatus::FromHresult(ExitCode::kBadInput, where() + " cannot be read", result);
    return result;
  };
  if (Available() == 0 && !inputEnded) {
    // The usual way: the frame straight into the caller's buffer, checked where it lies.
    uint32_t got = 0;
    if (!Pull(frame, frameBytes, &got)) return readFailure();
    if (got == frameBytes && Check(frame, got, format) == Fit::kFrame) {
      taken += frameBytes;
      ++framesRead;
      return S_OK;
    }
    // Not a frame where one should begin: the bytes are sorted out below.
    ahead.assign(frame, frame + got);
    aheadStart = 0;
  }
  for (;;) {
    if (!Fill(frameBytes)) return readFailure();
    if (shrank && Available() < frameBytes) {
      *status = CaptureStatus::Failure(ExitCode::kBadInput,
                                       where() + " cannot be read: the file ended after " +
                                           std::to_string(Available()) + " of its " +
                                           std::to_string(frameBytes) + " bytes (it shrank)");
      return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
    }
    const size_t available = Available();
    if (available == 0) {
      ReachEnd();
      return S_FALSE;
    }
    const Fit fit = Check(AheadData(), available, format);
    if (fit == Fit::kFrame) {
      std::memcpy(frame, AheadData(), frameBytes);
      Consume(frameBytes);
      ++framesRead;
      return S_OK;
    }
    if (fit == Fit::kCutShort) {
      tailBytes = uint32_t(available);
      Consume(available);
      ReachEnd();
      return S_FALSE;
    }
    if (available >= kHeaderBytes && IsHeaderBlock(AheadData()) &&
        StandardOfHeader(AheadData()) != format.Standard()) {
      // Frames of the other standard cannot go into this capture, and are not garbage either.
      const DvFrameFormat other = DvFrameFormat::ForStandard(StandardOfHeader(AheadData()));
      if (!Fill(other.FrameBytes())) return readFailure();
      if (Check(AheadData(), Available(), other) != Fit::kNone) {
        *status = CaptureStatus::Failure(
            ExitCode::kBadInput, where() + ": the stream goes on in " + other.Name() + " at byte " +
                                     std::to_string(taken) + "; a capture holds " + format.Name() +
                                     " frames only");
        return E_FAIL;
      }
    }
    // No frame here: on to the next place a header block may begin. Bytes that may begin one
    // stay ahead until more of the input shows what they are.
    Skip(FindHeader(AheadData(), 1, Available()));
  }
}
