/*
 * Opens a WAV file and hands out its 16-bit PCM samples in order. Open walks the RIFF chunks up to
 * the data chunk, keeps the format met on the way and leaves the file pointer at the first sample;
 * ReadSamples reads on from there without seeking. Open must therefore succeed before the first
 * read, and nothing else may move the pointer. A sample here is one value for every channel,
 * nBlockAlign bytes together.
 */
#include "tools/dvcapture/wav_file_reader.h"

#include <cstring>

namespace {

// KSDATAFORMAT_SUBTYPE_PCM {00000001-0000-0010-8000-00AA00389B71}: the PCM subformat of an
// extensible WAV header (the same GUID as MEDIASUBTYPE_PCM).
constexpr WORD kFormatExtensible = 0xFFFE;

constexpr DWORD kMinRate = 8000;
constexpr DWORD kMaxRate = 192000;
// At both upper limits a second takes 192000 * 8 * 2 = 3072000 bytes, or 122880 for a frame of
// 1/25 s.
constexpr WORD kMaxChannels = 8;

// A short read counts as a failure, so this returns false at the end of the file although ReadFile
// itself succeeds.
bool ReadExactly(HANDLE file, void* buffer, DWORD bytes) {
  DWORD done = 0;
  return ReadFile(file, buffer, bytes, &done, nullptr) != FALSE && done == bytes;
}

bool Seek(HANDLE file, int64_t offset, DWORD method) {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  return SetFilePointerEx(file, distance, nullptr, method) != FALSE;
}

uint32_t Little32(const BYTE* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

}  // namespace

CaptureStatus WavFileReader::Open(const std::wstring& inputPath) {
  path = inputPath;
  const std::string name = "audio " + Utf8(path);
  const auto bad = [&name](const char* why) {
    return CaptureStatus::Failure(ExitCode::kBadInput, name + ": " + why);
  };
  file.Reset(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return bad("no such file");
    return CaptureStatus::FromHresult(ExitCode::kBadInput, name + ": cannot be opened",
                                      HRESULT_FROM_WIN32(error));
  }
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file.Get(), &size)) {
    return CaptureStatus::FromHresult(ExitCode::kBadInput, name + ": size unknown",
                                      HRESULT_FROM_WIN32(GetLastError()));
  }
  if (size.QuadPart == 0) return bad("the file is empty");

  BYTE riff[12];
  if (!ReadExactly(file.Get(), riff, sizeof riff) || memcmp(riff, "RIFF", 4) != 0 ||
      memcmp(riff + 8, "WAVE", 4) != 0) {
    return bad("not a WAV file (no RIFF WAVE header)");
  }
  bool haveFormat = false;
  // Offset in the file, kept in step by hand: a 16-byte format chunk right after the RIFF header
  // moves it from 12 to 20 and then to 36.
  int64_t position = 12;
  for (;;) {
    BYTE header[8];
    // Seeking past the end succeeds, so a chunk that claims more than the file holds also ends the
    // walk here.
    if (!ReadExactly(file.Get(), header, sizeof header)) {
      return bad(haveFormat ? "no data chunk" : "no format chunk");
    }
    const uint32_t chunkBytes = Little32(header + 4);
    position += 8;
    if (memcmp(header, "fmt ", 4) == 0) {
      BYTE block[40] = {};
      const DWORD wanted = chunkBytes < sizeof block ? chunkBytes : DWORD(sizeof block);
      if (chunkBytes < 16 || !ReadExactly(file.Get(), block, wanted))
        return bad("format chunk cut short");
      // These 16 bytes are the fields up to wBitsPerSample. cbSize comes after them and is absent
      // from a 16-byte chunk, so it is set separately.
      memcpy(&format, block, 16);
      format.cbSize = 0;
      if (format.wFormatTag == kFormatExtensible) {
        // The extensible header is 40 bytes long and ends with the subformat GUID at offset 24.
        if (chunkBytes < 40 || memcmp(block + 24, &MEDIASUBTYPE_PCM, sizeof(GUID)) != 0) {
          return bad("the audio is not PCM");
        }
        format.wFormatTag = WAVE_FORMAT_PCM;
      }
      if (format.wFormatTag != WAVE_FORMAT_PCM) return bad("the audio is not PCM");
      if (format.wBitsPerSample != 16) return bad("the audio is not 16-bit PCM");
      if (format.nChannels == 0 || format.nSamplesPerSec == 0 ||
          format.nBlockAlign != format.nChannels * 2) {
        return bad("the PCM format is inconsistent");
      }
      // A frame's worth of audio travels in one sample of the filter (at most 256 KiB).
      if (format.nSamplesPerSec < kMinRate || format.nSamplesPerSec > kMaxRate ||
          format.nChannels > kMaxChannels) {
        return bad(
            "the sample rate or channel count is not one a capture carries (8000 to "
            "192000 Hz, 1 to 8 channels)");
      }
      // Worked out from the checked fields, so a wrong rate in the header is not passed on.
      format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
      haveFormat = true;
    } else if (memcmp(header, "data", 4) == 0) {
      if (!haveFormat) return bad("the data chunk comes before the format chunk");
      // A data chunk cut short (or of unknown size) holds what the file has.
      const int64_t available = size.QuadPart - position;
      const int64_t bytes = chunkBytes < available ? int64_t(chunkBytes) : available;
      // Rounds down, which drops an incomplete last sample: 10 bytes of stereo hold 2 samples of 4
      // bytes.
      samples = bytes / format.nBlockAlign;
      samplesRead = 0;
      return CaptureStatus::Ok();
    }
    // Chunks are padded to even sizes; in 64 bits, or the pad of a chunk of 0xFFFFFFFF bytes
    // would wrap the step to 0 and its contents would be read as chunks.
    position += int64_t(chunkBytes) + (chunkBytes & 1);
    if (!Seek(file.Get(), position, FILE_BEGIN)) return bad("cannot be read");
  }
}

// Returns the number of samples read, cut to what is left, 0 at the end, or -1 with `status` set
// when the read fails. Otherwise `status` is left untouched.
int64_t WavFileReader::ReadSamples(BYTE* buffer, int64_t count, CaptureStatus* status) {
  if (count > samples - samplesRead) count = samples - samplesRead;
  if (count <= 0) return 0;
  // Fits a DWORD, because Open limits the samples to the chunk's 32-bit size.
  const DWORD bytes = DWORD(count * format.nBlockAlign);
  if (!ReadExactly(file.Get(), buffer, bytes)) {
    *status =
        CaptureStatus::FromHresult(ExitCode::kBadInput, "audio " + Utf8(path) + ": cannot be read",
                                   HRESULT_FROM_WIN32(GetLastError()));
    return -1;
  }
  samplesRead += count;
  return count;
}
