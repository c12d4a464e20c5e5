// The capture program's readers against hostile input: DV and WAV files with bit flips in their
// headers and cut at any offset of their first frames. Every case ends with a file read to its end
// or a clear refusal (the input's exit code and a message), never a crash or a hang. The seed is
// fixed; MARROWTINE_FUZZ_ITERATIONS asks for more random cases. The cases at the end came from
// the coverage-guided fuzzing of script/fuzz; they stay here so that the suite keeps them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "framework/unique_resource.h"
#include "tests/tools/support/fed_pipe.h"
#include "tests/tools/support/scratch_directory.h"
#include "tests/tools/support/synthetic_dv_clip.h"
#include "tests/tools/support/synthetic_wav.h"
#include "tools/dvcapture/dv_file_reader.h"
#include "tools/dvcapture/wav_file_reader.h"

namespace {

int RandomCases() {
  const char* text = std::getenv("MARROWTINE_FUZZ_ITERATIONS");
  return text != nullptr ? std::atoi(text) : 300;
}

// Opens and reads the whole file; fails the test on anything but an end or a clear refusal.
void ReadDvToTheEnd(const std::wstring& path, const std::string& what) {
  DvFileReader reader;
  const CaptureStatus opened = reader.Open(path);
  if (!opened.IsOk()) {
    EXPECT_EQ(opened.Code(), ExitCode::kBadInput) << what;
    EXPECT_FALSE(opened.Message().empty()) << what;
    return;
  }
  std::vector<BYTE> frame(reader.Format().FrameBytes());
  const int64_t most = reader.WholeFrameCount();
  for (int64_t i = 0; i <= most; ++i) {
    CaptureStatus status = CaptureStatus::Ok();
    const HRESULT result = reader.ReadFrame(frame.data(), &status);
    if (result == S_OK) continue;
    if (FAILED(result)) {
      EXPECT_EQ(status.Code(), ExitCode::kBadInput) << what;
      EXPECT_FALSE(status.Message().empty()) << what;
    }
    return;
  }
  ADD_FAILURE() << what << ": more frames than the file holds";
}

void ReadWavToTheEnd(const std::wstring& path, const std::string& what) {
  WavFileReader reader;
  const CaptureStatus opened = reader.Open(path);
  if (!opened.IsOk()) {
    EXPECT_EQ(opened.Code(), ExitCode::kBadInput) << what;
    EXPECT_FALSE(opened.Message().empty()) << what;
    return;
  }
  std::vector<BYTE> buffer(size_t(1602) * reader.Format().nBlockAlign);
  for (int64_t read = 0; read <= reader.SampleCount();) {
    CaptureStatus status = CaptureStatus::Ok();
    const int64_t got = reader.ReadSamples(buffer.data(), 1602, &status);
    if (got < 0) {
      EXPECT_EQ(status.Code(), ExitCode::kBadInput) << what;
      return;
    }
    if (got == 0) return;
    read += got;
  }
  ADD_FAILURE() << what << ": more samples than the file holds";
}

TEST(InputFuzz, DvFilesCutAtAnyOffsetOfTheirFirstFrames) {
  ScratchDirectory scratch;
  const std::vector<BYTE> clip = SyntheticDvClip::Frames(DvVideoStandardNtsc, 3);
  const std::wstring path = scratch.File(L"cut.dv");
  // Every offset of the first sequence's opening blocks, then a stride over two frames.
  for (size_t cut = 0; cut < 2 * clip.size() / 3; cut += cut < 800 ? 1 : 997) {
    ASSERT_TRUE(
        SyntheticDvClip::WriteBytes(path, std::vector<BYTE>(clip.begin(), clip.begin() + cut)));
    ReadDvToTheEnd(path, "cut at " + std::to_string(cut));
  }
}

TEST(InputFuzz, DvFilesWithBitFlipsInTheirHeaders) {
  ScratchDirectory scratch;
  std::mt19937 random(20261224);
  const std::wstring path = scratch.File(L"flipped.dv");
  for (int n = 0; n < RandomCases(); ++n) {
    std::vector<BYTE> clip =
        SyntheticDvClip::Frames(n % 2 ? DvVideoStandardPal : DvVideoStandardNtsc, 3);
    const int flips = 1 + int(random() % 8);
    for (int f = 0; f < flips; ++f) {
      // Mostly the blocks that say what the stream is; now and then anywhere in the frames.
      const size_t at = random() % 4 != 0 ? random() % 640 : random() % clip.size();
      clip[at] ^= BYTE(1u << (random() % 8));
    }
    ASSERT_TRUE(SyntheticDvClip::WriteBytes(path, clip));
    ReadDvToTheEnd(path, "case " + std::to_string(n));
  }
}

TEST(InputFuzz, WavFilesCutAndFlipped) {
  ScratchDirectory scratch;
  const std::vector<BYTE> wav = SyntheticWav::Pcm16(48000, 2, 4000);
  const std::wstring path = scratch.File(L"fuzz.wav");
  for (size_t cut = 0; cut < 200; ++cut) {
    ASSERT_TRUE(
        SyntheticDvClip::WriteBytes(path, std::vector<BYTE>(wav.begin(), wav.begin() + cut)));
    ReadWavToTheEnd(path, "cut at " + std::to_string(cut));
  }
  std::mt19937 random(424242);
  for (int n = 0; n < RandomCases(); ++n) {
    std::vector<BYTE> flipped = wav;
    const int flips = 1 + int(random() % 6);
    for (int f = 0; f < flips; ++f) flipped[random() % 64] ^= BYTE(1u << (random() % 8));
    ASSERT_TRUE(SyntheticDvClip::WriteBytes(path, flipped));
    ReadWavToTheEnd(path, "case " + std::to_string(n));
  }
}

// How a reading of a DV input went: the frames it gave, what the last ReadFrame returned, and
// the tail it saw at the end.
struct DvReading {
  int frames = 0;
  HRESULT end = S_OK;
  std::string message;
  uint32_t tailBytes = 0;
  std::vector<SkippedBytes> skips;
};

DvReading ReadAll(DvFileReader* reader) {
  DvReading reading;
  std::vector<BYTE> frame(reader->Format().FrameBytes());
  CaptureStatus status = CaptureStatus::Ok();
  while ((reading.end = reader->ReadFrame(frame.data(), &status)) == S_OK && reading.frames < 100) {
    ++reading.frames;
  }
  reading.message = status.Message();
  reading.tailBytes = reader->TailBytes();
  reading.skips = reader->Skips();
  return reading;
}

// The bytes as standard input ("-"), a pipe fed by another thread, as `... | dvcapture -` is.
DvReading ReadFromStandardInput(const std::vector<BYTE>& bytes) {
  FedPipe pipe(bytes);
  if (pipe.ReadEnd() == nullptr) {
    ADD_FAILURE() << "CreatePipe failed";
    return DvReading();
  }
  DvReading result;
  const HANDLE standardInput = GetStdHandle(STD_INPUT_HANDLE);
  SetStdHandle(STD_INPUT_HANDLE, pipe.ReadEnd());
  DvFileReader reader;
  const CaptureStatus opened = reader.Open(L"-");
  SetStdHandle(STD_INPUT_HANDLE, standardInput);
  if (opened.IsOk()) {
    result = ReadAll(&reader);
  } else {
    ADD_FAILURE() << opened.Message();
  }
  return result;
}

// Found by script/fuzz: a last whole frame without its header block, then a frame cut short
// that starts with no header either. From a file the damaged frame was kept and the tail
// reported; from a pipe the reader looked only at the 4 bytes after the frame, found no header
// and stopped with "frames cannot be told apart", as if a whole frame followed. A frame without
// its header block is no frame now, and neither is a piece without one: both are stepped over,
// alike from a file and from a pipe.
TEST(InputFuzz, ADamagedLastFrameReadsAlikeFromAFileAndFromAPipe) {
  ScratchDirectory scratch;
  const std::wstring path = scratch.File(L"damaged_last.dv");
  const std::vector<BYTE> next = SyntheticDvClip::Frame(DvVideoStandardNtsc, 2);
  for (const size_t tail : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(5000)}) {
    std::vector<BYTE> bytes = SyntheticDvClip::Frames(DvVideoStandardNtsc, 2);
    std::fill(bytes.begin() + 120000, bytes.begin() + 120080, BYTE(0xFF));  // frame 2's header
    // The cut frame from its first subcode block on: no header block where it starts.
    bytes.insert(bytes.end(), next.begin() + 80, next.begin() + 80 + tail);
    ASSERT_TRUE(SyntheticDvClip::WriteBytes(path, bytes));
    DvFileReader reader;
    ASSERT_TRUE(reader.Open(path).IsOk());
    const DvReading file = ReadAll(&reader);
    const DvReading pipe = ReadFromStandardInput(bytes);
    for (const DvReading* reading : {&file, &pipe}) {
      const char* from = reading == &file ? "file" : "pipe";
      EXPECT_EQ(reading->frames, 1) << from << ", tail " << tail << ": " << reading->message;
      EXPECT_EQ(reading->end, S_FALSE) << from << ", tail " << tail;
      EXPECT_EQ(reading->tailBytes, 0u) << from << ", tail " << tail;
      ASSERT_EQ(reading->skips.size(), 1u) << from << ", tail " << tail;
      EXPECT_EQ(reading->skips[0].offset, 120000u) << from << ", tail " << tail;
      EXPECT_EQ(reading->skips[0].bytes, 120000u + tail) << from << ", tail " << tail;
      EXPECT_EQ(reading->skips[0].frame, 1) << from << ", tail " << tail;
    }
  }
}

// Found while building the WAV fuzzer: the step over a chunk was summed in 32 bits, so a chunk
// of 0xFFFFFFFF bytes (odd, so padded to 4 GiB) stepped 0 bytes and its contents were read as
// the file's chunks. A chunk that says it is larger than the file ends the search.
TEST(InputFuzz, AChunkOfFourGibibytesIsSteppedOverWhole) {
  ScratchDirectory scratch;
  const std::wstring path = scratch.File(L"huge_chunk.wav");
  std::vector<BYTE> junk = {'J', 'U', 'N', 'K', 0xFF, 0xFF, 0xFF, 0xFF};
  for (const std::vector<BYTE>& inner :
       {SyntheticWav::FormatChunk(WAVE_FORMAT_PCM, 2, 48000, 16),
        SyntheticWav::Chunk("data", SyntheticWav::Samples(100, 2))}) {
    junk.insert(junk.end(), inner.begin(), inner.end());
  }
  ASSERT_TRUE(SyntheticDvClip::WriteBytes(path, SyntheticWav::Riff({junk})));
  WavFileReader reader;
  const CaptureStatus opened = reader.Open(path);
  EXPECT_EQ(opened.Code(), ExitCode::kBadInput);
  EXPECT_NE(opened.Message().find("no format chunk"), std::string::npos) << opened.Message();
}

}  // namespace
