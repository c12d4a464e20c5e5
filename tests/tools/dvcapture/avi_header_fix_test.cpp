/*
 * Writes small AVI files with AviFrameWriter, lets AviHeaderFix::SetAudioLength change the audio
 * length on the closed file, and asks the platform's AVIFile API what length it now sees. Files it
 * cannot patch must give an output error whose message names the reason.
 */
#include "tools/dvcapture/avi_header_fix.h"

#include <gtest/gtest.h>

#include "framework/com_ptr.h"
#include "tests/tools/support/scratch_directory.h"
#include "tests/tools/support/synthetic_dv_clip.h"
#include "tools/dvcapture/avi_frame_writer.h"

namespace {

const WAVEFORMATEX kStereo48k = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};

// An AVI with one NTSC frame and, if `audio`, one chunk of `samples` sample blocks.
bool WriteAvi(const std::wstring& path, const WAVEFORMATEX* audio, uint32_t samples) {
  AviFrameWriter writer(path, DvFrameFormat::ForStandard(DvVideoStandardNtsc), audio);
  const std::vector<BYTE> frame = SyntheticDvClip::Frame(DvVideoStandardNtsc, 0);
  // Four bytes for each 16-bit stereo block. Without audio the chunk is built but not written.
  const std::vector<BYTE> chunk(samples * 4, 9);
  // The chain stops at the first failure, and its order is the one the writer needs: Open, the
  // data, then Finish.
  return writer.Open().IsOk() && writer.WriteFrame(frame.data(), uint32_t(frame.size())).IsOk() &&
         (audio == nullptr || writer.WriteAudio(chunk.data(), uint32_t(chunk.size())).IsOk()) &&
         writer.Finish().IsOk();
}

LONG AudioLength(const std::wstring& path) {
  // Remains -1 if the file or its audio stream cannot be opened, which a real length, even 0,
  // cannot be confused with.
  LONG length = -1;
  AVIFileInit();
  {
    // Both interfaces must be released before AVIFileExit, hence the scope.
    ComPtr<IAVIFile> file;
    ComPtr<IAVIStream> audio;
    if (SUCCEEDED(AVIFileOpenW(file.Put(), path.c_str(), OF_READ, nullptr)) &&
        SUCCEEDED(AVIFileGetStream(file.Get(), audio.Put(), streamtypeAUDIO, 0))) {
      length = AVIStreamLength(audio.Get());
    }
  }
  AVIFileExit();
  return length;
}

TEST(AviHeaderFix, SetsTheAudioStreamsLength) {
  ScratchDirectory scratch;
  ASSERT_TRUE(WriteAvi(scratch.File(L"a.avi"), &kStereo48k, 1601));
  EXPECT_EQ(AudioLength(scratch.File(L"a.avi")), 1601);  // the writer already set it right
  // The sound data still holds 1601 blocks; a reader reporting 777 proves that the stored length
  // was changed.
  ASSERT_TRUE(AviHeaderFix::SetAudioLength(scratch.File(L"a.avi"), 777).IsOk());
  EXPECT_EQ(AudioLength(scratch.File(L"a.avi")), 777);
}

TEST(AviHeaderFix, RefusesFilesWithoutAnAudioStream) {
  ScratchDirectory scratch;
  ASSERT_TRUE(WriteAvi(scratch.File(L"video.avi"), nullptr, 0));
  ASSERT_TRUE(SyntheticDvClip::Write(scratch.File(L"clip.dv"), DvVideoStandardNtsc, 1));
  // Three different obstacles: an AVI with video only, a raw DV file, and no file at all. The code
  // is the same for each, so only the message tells them apart.
  const struct {
    const wchar_t* name;
    const char* message;
  } cases[] = {{L"video.avi", "no audio stream header"},
               {L"clip.dv", "not an AVI file"},
               {L"missing.avi", "cannot be reopened"}};
  for (const auto& c : cases) {
    const CaptureStatus status = AviHeaderFix::SetAudioLength(scratch.File(c.name), 5);
    EXPECT_EQ(status.Code(), ExitCode::kOutputFailed) << c.message;
    EXPECT_NE(status.Message().find(c.message), std::string::npos) << status.Message();
  }
}

}  // namespace
