#pragma once

#include <cstdint>
#include <string>

#include "framework/unique_resource.h"
#include "tools/dvcapture/capture_status.h"

// Reads the samples of a WAV file with 16-bit PCM audio (plain or extensible format), block by
// block. Used by one thread at a time (the audio push thread once capture runs).
class WavFileReader {
 public:
  WavFileReader() = default;
  WavFileReader(const WavFileReader&) = delete;
  WavFileReader& operator=(const WavFileReader&) = delete;

  // Opens the file and finds its format and data chunks. Fails with kBadInput when the file is
  // missing, empty, not a RIFF WAVE file, or holds anything but 16-bit PCM.
  CaptureStatus Open(const std::wstring& path);

  // The format as plain PCM (an extensible header is reduced to it); cbSize 0.
  const WAVEFORMATEX& Format() const { return format; }
  // Whole sample blocks (one sample of every channel) in the data chunk.
  int64_t SampleCount() const { return samples; }
  int64_t SamplesRead() const { return samplesRead; }

  // Reads up to `count` blocks into `buffer` (count * nBlockAlign bytes). Returns how many
  // blocks were read (0 at the end), or -1 when the file cannot be read (`status` says why).
  int64_t ReadSamples(BYTE* buffer, int64_t count, CaptureStatus* status);

 private:
  std::wstring path;
  UniqueFileHandle file;
  WAVEFORMATEX format = {};
  int64_t samples = 0;
  int64_t samplesRead = 0;
};
