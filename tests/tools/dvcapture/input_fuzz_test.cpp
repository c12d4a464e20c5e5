// The capture program's readers against hostile input: DV and WAV files with bit flips in their
// headers and cut at any offset of their first frames. Every case ends with a file read to its end
// or a clear refusal (the input's exit code and a message), never a crash or a hang. The seed is
// fixed; MARROWTINE_FUZZ_ITERATIONS asks for more random cases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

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

}  // namespace
