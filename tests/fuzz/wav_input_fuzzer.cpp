// libFuzzer target: a WAV file as the capture program reads it for its audio. WavFileReader
// opens it, and PcmChunkSource reads it to its end in chunks of one video frame (NTSC and PAL
// cadences, each read anew) into a buffer of exactly MaxFrameBytes, as the push thread's
// sample is. The reader's promises are checked: a refusal is kBadInput with a message, the
// format it accepts is 16-bit PCM of a rate and channel count a capture carries, no chunk is
// larger than its buffer, the samples read add up to SampleCount, no handle is left open.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "tests/fuzz/native/memory_files.h"
#include "tools/dvcapture/pcm_chunk_source.h"
#include "tools/dvcapture/wav_file_reader.h"

namespace {

void ReadToTheEnd(const DvFrameFormat& video) {
  WavFileReader reader;
  const CaptureStatus opened = reader.Open(L"input.wav");
  if (!opened.IsOk()) {
    FUZZ_CHECK(opened.Code() == ExitCode::kBadInput, "Open refused the input");
    FUZZ_CHECK(!opened.Message().empty(), "Open refused without a message");
    return;
  }
  const WAVEFORMATEX& format = reader.Format();
  FUZZ_CHECK(format.wFormatTag == WAVE_FORMAT_PCM && format.wBitsPerSample == 16, "not 16-bit PCM");
  FUZZ_CHECK(format.nChannels >= 1 && format.nChannels <= 8, "channel count out of range");
  FUZZ_CHECK(format.nSamplesPerSec >= 8000 && format.nSamplesPerSec <= 192000, "rate out of range");
  FUZZ_CHECK(format.nBlockAlign == format.nChannels * 2, "block align inconsistent");
  FUZZ_CHECK(format.nAvgBytesPerSec == format.nSamplesPerSec * format.nBlockAlign,
             "byte rate inconsistent");
  FUZZ_CHECK(format.cbSize == 0, "extra format bytes");
  FUZZ_CHECK(reader.SampleCount() >= 0, "negative sample count");

  PcmChunkSource source(&reader, video, INT64_MAX);
  std::vector<BYTE> buffer(source.MaxFrameBytes());
  int64_t samples = 0;
  for (int64_t chunk = 0;; ++chunk) {
    FUZZ_CHECK(chunk <= source.FrameCount(), "more chunks than the source said");
    uint32_t bytes = 0;
    REFERENCE_TIME start = 0, stop = 0;
    CaptureStatus status = CaptureStatus::Ok();
    const HRESULT result = source.ReadFrame(buffer.data(), &bytes, &start, &stop, &status);
    if (result == S_FALSE) break;
    if (FAILED(result)) {
      FUZZ_CHECK(status.Code() == ExitCode::kBadInput && !status.Message().empty(),
                 "a read failure without its status");
      return;
    }
    FUZZ_CHECK(bytes <= buffer.size(), "a chunk larger than the push sample");
    FUZZ_CHECK(bytes % format.nBlockAlign == 0, "a chunk of part of a sample block");
    FUZZ_CHECK(start <= stop, "a chunk that ends before it starts");
    samples += bytes / format.nBlockAlign;
  }
  FUZZ_CHECK(samples == reader.SampleCount(), "the chunks do not add up to the samples");
  FUZZ_CHECK(reader.SamplesRead() == reader.SampleCount(), "SamplesRead is not SampleCount");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryFiles::Set(L"input.wav", data, size, MemoryFiles::Kind::kDisk);
  ReadToTheEnd(DvFrameFormat::ForStandard(DvVideoStandardNtsc));
  ReadToTheEnd(DvFrameFormat::ForStandard(DvVideoStandardPal));
  MemoryFiles::Clear();
  FUZZ_CHECK(MemoryFiles::OpenHandles() == 0, "a handle was left open");
  return 0;
}
