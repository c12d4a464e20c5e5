/*
 * Runs whole captures: a synthetic clip is written to a scratch directory, CaptureSession pushes
 * it through the built module, and the status, the report and the output file are compared with
 * what went in. Captures run at full speed except where timing or an interruption is the subject.
 * Failures are checked for what they leave on disk as well: nothing new after a bad input, output
 * folder or module, and a .part file after an interruption.
 */
#include "tools/dvcapture/capture_session.h"

#include <gtest/gtest.h>
#include <vfw.h>  // the platform's own AVI reader, an independent judge of the first RIFF

#include <algorithm>
#include <thread>

#include "tests/tools/support/scratch_directory.h"
#include "tests/tools/support/synthetic_dv_clip.h"
#include "tests/tools/support/synthetic_wav.h"

#ifndef MARROWTINE_MODULE_PATH
#error the test build must define MARROWTINE_MODULE_PATH, the path of the built module
#endif

namespace {

// The output's ending picks the format: "out.dv" gives raw, "out.avi" gives dv2. The length check
// comes first so that size() - 3 cannot wrap around on a short name. The comparison is
// case-sensitive, so ".DV" would give dv2.
CaptureOptions FastOptions(const std::wstring& input, const std::wstring& output) {
  CaptureOptions options;
  options.input = input;
  options.output = output;
  const bool raw = output.size() > 3 && output.compare(output.size() - 3, 3, L".dv") == 0;
  options.format = raw ? OutputFormat::kRaw : OutputFormat::kDv2;
  options.modulePath = MARROWTINE_MODULE_PATH;
  options.pacing = PushPacing::kFast;
  options.quiet = true;
  return options;
}

class CaptureSessionStandards : public testing::TestWithParam<DvVideoStandard> {};

// Raw output has to equal the clip byte for byte, with all 12 frames read, taken, written and
// timed. This runs once for each video standard.
TEST_P(CaptureSessionStandards, FastCaptureToDvGivesTheInputBack) {
  ScratchDirectory scratch;
  ASSERT_TRUE(SyntheticDvClip::Write(scratch.File(L"in.dv"), GetParam(), 12));
  CaptureSession session(FastOptions(scratch.File(L"in.dv"), scratch.File(L"out.dv")), nullptr,
                         nullptr);
  const CaptureStatus status = session.Run();
  ASSERT_TRUE(status.IsOk()) << status.Message();
  EXPECT_EQ(SyntheticDvClip::ReadBytes(scratch.File(L"out.dv")),
            SyntheticDvClip::Frames(GetParam(), 12));
  const CaptureReport& report = session.Report();
  EXPECT_EQ(report.pushes.read, 12);
  EXPECT_EQ(report.pushes.taken, 12);
  EXPECT_EQ(report.pushes.dropped, 0);
  EXPECT_EQ(report.written, 12);
  EXPECT_TRUE(report.CountsAddUp());
  EXPECT_EQ(report.latencyMs.Count(), 12u);
  // The input and the finished output, with no .part file left beside them.
  EXPECT_EQ(scratch.EntryCount(), 2);
}

// The empty prefix keeps the suite's name as it is, and the generator ends each test name in PAL
// or NTSC instead of an index. GoogleTest requires such names to be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(, CaptureSessionStandards,
                         testing::Values(DvVideoStandardNtsc, DvVideoStandardPal),
                         [](const testing::TestParamInfo<DvVideoStandard>& info) {
                           return std::string(info.param == DvVideoStandardPal ? "PAL" : "NTSC");
                         });

// A PAL frame lasts 40 ms, so the tenth is due after 9 * 0.04 = 0.36 s; the bound is that and not
// the full 0.4 s. There is no upper bound, since a busy machine may take longer.
TEST(CaptureSession, RealTimeCaptureTakesTheStreamsDurationAndDropsNothing) {
  ScratchDirectory scratch;
  ASSERT_TRUE(SyntheticDvClip::Write(scratch.File(L"in.dv"), DvVideoStandardPal, 10));
  CaptureOptions options = FastOptions(scratch.File(L"in.dv"), scratch.File(L"out.avi"));
  options.pacing = PushPacing::kRealTime;
  CaptureSession session(options, nullptr, nullptr);
  ASSERT_TRUE(session.Run().IsOk());
  const CaptureReport& report = session.Report();
  EXPECT_EQ(report.pushes.dropped, 0);
  EXPECT_EQ(report.written, 10);
  EXPECT_TRUE(report.CountsAddUp());
  EXPECT_GE(report.elapsedSeconds, 0.36);  // the tenth frame goes at 0.36 s
  EXPECT_TRUE(scratch.Exists(L"out.avi"));
}

// The input is four whole NTSC frames of 120000 bytes and a tail of 5000. The status is a failure,
// yet the four frames are written in full under the final name, not the temporary one.
TEST(CaptureSession, TruncatedLastFrameKeepsTheWholeFramesAndSaysSo) {
  ScratchDirectory scratch;
  ASSERT_TRUE(SyntheticDvClip::Write(scratch.File(L"in.dv"), DvVideoStandardNtsc, 4, 5000));
  CaptureSession session(FastOptions(scratch.File(L"in.dv"), scratch.File(L"out.dv")), nullptr,
                         nullptr);
  const CaptureStatus status = session.Run();
  EXPECT_EQ(status.Code(), ExitCode::kTruncatedInput);
  EXPECT_NE(status.Message().find("truncated (5000 of 120000 bytes)"), std::string::npos)
      << status.Message();
  EXPECT_EQ(SyntheticDvClip::ReadBytes(scratch.File(L"out.dv")),
            SyntheticDvClip::Frames(DvVideoStandardNtsc, 4));
}

// All cases share one directory, so a single count after the loop shows whether any of them left a
// file behind. None of these runs yields a report either.
TEST(CaptureSession, BadInputsLeaveNoOutput) {
  ScratchDirectory scratch;
  ASSERT_TRUE(SyntheticDvClip::WriteBytes(scratch.File(L"empty.dv"), {}));
  // Longer than a whole frame of either standard (120000 or 144000 bytes), so it is the content
  // that gets it refused and not its length.
  ASSERT_TRUE(
      SyntheticDvClip::WriteBytes(scratch.File(L"text.dv"), std::vector<BYTE>(200000, 'x')));
  // No whole frame, just 9000 bytes of one: this counts as truncated input and not as bad input,
  // but still gives no output.
  ASSERT_TRUE(SyntheticDvClip::Write(scratch.File(L"short.dv"), DvVideoStandardPal, 0, 9000));
  ASSERT_TRUE(SyntheticDvClip::Write(scratch.File(L"good.dv"), DvVideoStandardPal, 2));
  const struct {
    const wchar_t* input;
    const wchar_t* output;
    ExitCode code;
  } cases[] = {
      {L"missing.dv", L"out.avi", ExitCode::kBadInput},
      {L"empty.dv", L"out.avi", ExitCode::kBadInput},
      {L"text.dv", L"out.dv", ExitCode::kBadInput},
      {L"short.dv", L"out.avi", ExitCode::kTruncatedInput},
      {L"good.dv", L"no-such-folder\\out.avi", ExitCode::kOutputFailed},
  };
  for (const auto& c : cases) {
    CaptureSession session(FastOptions(scratch.File(c.input), scratch.File(c.output)), nullptr,
                           nullptr);
    EXPECT_EQ(session.Run().Code(), c.code) << Utf8(c.input);
    EXPECT_FALSE(session.HasReport());
  }
  EXPECT_EQ(scratch.EntryCount(), 4);  // just the inputs
}

// Ten PAL frames last 0.4 s, which is 19200 samples at 48000 Hz, while the WAV file holds 43200.
// The surplus must be neither written nor counted as missing, so the audio comes to ten chunks, as
// many as there are video frames.
TEST(CaptureSession, AudioGoesThroughASecondFilterIntoTheAvi) {
  ScratchDirectory scratch;
  ASSERT_TRUE(SyntheticDvClip::Write(scratch.File(L"in.dv"), DvVideoStandardPal, 10));
  // Half a second more audio than video: only the video's length is captured.
  ASSERT_TRUE(SyntheticDvClip::WriteBytes(scratch.File(L"in.wav"),
                                          SyntheticWav::Pcm16(48000, 2, 48000 * 9 / 10)));
  CaptureOptions options = FastOptions(scratch.File(L"in.dv"), scratch.File(L"out.avi"));
  options.audioPath = scratch.File(L"in.wav");
  CaptureSession session(options, nullptr, nullptr);
  const CaptureStatus status = session.Run();
  ASSERT_TRUE(status.IsOk()) << status.Message();
  const CaptureReport& report = session.Report();
  EXPECT_TRUE(report.hasAudio);
  EXPECT_EQ(report.audioPushes.taken, 10);
  EXPECT_EQ(report.audioWritten, 10);
  EXPECT_TRUE(report.CountsAddUp());

  AVIFileInit();
  {
    // The inner block releases both interfaces before AVIFileExit, which must come after the last
    // use of the library's objects.
    ComPtr<IAVIFile> file;
    ComPtr<IAVIStream> audio;
    ASSERT_EQ(AVIFileOpenW(file.Put(), scratch.File(L"out.avi").c_str(), OF_READ, nullptr), S_OK);
    ASSERT_EQ(AVIFileGetStream(file.Get(), audio.Put(), streamtypeAUDIO, 0), S_OK);
    const LONG samples = AVIStreamLength(audio.Get());
    EXPECT_EQ(samples, 19200);  // 0.4 s
    // One sample is 4 bytes, two channels of 16 bits, so 19200 samples need 76800 bytes.
    std::vector<BYTE> bytes(size_t(samples) * 4);
    LONG bytesRead = 0, samplesRead = 0;
    ASSERT_EQ(AVIStreamRead(audio.Get(), 0, samples, bytes.data(), LONG(bytes.size()), &bytesRead,
                            &samplesRead),
              0);
    EXPECT_EQ(samplesRead, samples);
    EXPECT_EQ(bytes, SyntheticWav::Samples(19200, 2));
  }
  AVIFileExit();
}

// 50 PAL frames take two seconds and the request comes after half a second, so some frames but not
// all should be written. The exact number depends on timing, hence the loose bounds and the
// comparison against report.written.
TEST(CaptureSession, AnInterruptionFinishesWhatWasCapturedUnderTheTemporaryName) {
  ScratchDirectory scratch;
  ASSERT_TRUE(SyntheticDvClip::Write(scratch.File(L"in.dv"), DvVideoStandardPal, 50));
  CaptureOptions options = FastOptions(scratch.File(L"in.dv"), scratch.File(L"out.dv"));
  options.pacing = PushPacing::kRealTime;  // two seconds of frames
  CaptureInterrupt interrupt;
  CaptureSession session(options, nullptr, &interrupt);
  std::thread stopper([&interrupt] {
    Sleep(500);
    interrupt.Request();
  });
  const CaptureStatus status = session.Run();
  // Joined before the checks, because an ASSERT returns from the test, and destroying a thread
  // that is still joinable ends the process.
  stopper.join();
  EXPECT_EQ(status.Code(), ExitCode::kInterrupted);
  const CaptureReport& report = session.Report();
  EXPECT_FALSE(report.complete);
  EXPECT_GT(report.written, 0);
  EXPECT_LT(report.written, 50);
  EXPECT_FALSE(scratch.Exists(L"out.dv"));
  const std::vector<BYTE> kept = SyntheticDvClip::ReadBytes(scratch.File(L"out.dv.part"));
  const std::vector<BYTE> all = SyntheticDvClip::Frames(DvVideoStandardPal, 50);
  // Whole frames only, 144000 bytes each in PAL. The sizes must agree first, since std::equal
  // below reads as many bytes from the clip as were kept.
  ASSERT_EQ(kept.size(), size_t(report.written) * 144000);
  EXPECT_TRUE(std::equal(kept.begin(), kept.end(), all.begin()));
}

// The video input is good, so the failure has to come from the audio file. The DV clip serves as
// both, which is why one entry remains.
TEST(CaptureSession, BadAudioFileLeavesNoOutput) {
  ScratchDirectory scratch;
  ASSERT_TRUE(SyntheticDvClip::Write(scratch.File(L"in.dv"), DvVideoStandardPal, 2));
  CaptureOptions options = FastOptions(scratch.File(L"in.dv"), scratch.File(L"out.avi"));
  options.audioPath = scratch.File(L"in.dv");  // not a WAV file
  CaptureSession session(options, nullptr, nullptr);
  const CaptureStatus status = session.Run();
  EXPECT_EQ(status.Code(), ExitCode::kBadInput);
  EXPECT_NE(status.Message().find("not a WAV file"), std::string::npos) << status.Message();
  EXPECT_EQ(scratch.EntryCount(), 1);
}

TEST(CaptureSession, AMissingModuleFailsWithoutOutput) {
  ScratchDirectory scratch;
  ASSERT_TRUE(SyntheticDvClip::Write(scratch.File(L"in.dv"), DvVideoStandardNtsc, 2));
  CaptureOptions options = FastOptions(scratch.File(L"in.dv"), scratch.File(L"out.avi"));
  // Nothing was written at this path. The input is good, so the failure counts as one of the
  // capture and not of the input.
  options.modulePath = scratch.File(L"Marrowtine.ax");
  CaptureSession session(options, nullptr, nullptr);
  const CaptureStatus status = session.Run();
  EXPECT_EQ(status.Code(), ExitCode::kCaptureFailed) << status.Message();
  EXPECT_EQ(scratch.EntryCount(), 1);
}

}  // namespace
