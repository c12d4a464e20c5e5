/*
 * Drives an AviFrameWriter through Open, WriteFrame, WriteAudio and Finish in a scratch directory,
 * and checks both the writer's counters and the files it leaves. The layout helpers build the
 * writer's configuration, synthetic clips supply the frames, and ReadAvi hands the finished video
 * stream back for comparison byte by byte; the audio tests open the PCM streams themselves.
 * Reading comes after Finish, or after the writer's destructor in the unfinished case. Which name
 * the file then carries is part of what is checked: the requested one after Finish(true), the same
 * with ".part" added after Finish(false) or no Finish at all.
 */
#include "tools/dvcapture/avi_frame_writer.h"

#include <gtest/gtest.h>
#include <vfw.h>  // the platform's own AVI reader, an independent judge of the first RIFF

#include "tests/tools/support/dv_audio_encoder.h"
#include "tests/tools/support/dv_pack_writer.h"
#include "tests/tools/support/scratch_directory.h"
#include "tests/tools/support/synthetic_dv_clip.h"
#include "tools/dvcapture/stream_media_type.h"

namespace {

// The audio fields keep their defaults here; the test that expects WriteAudio to be refused
// depends on this layout declaring no audio.
CaptureLayout VideoOnly(DvVideoStandard standard, OutputFormat format = OutputFormat::kDv2) {
  CaptureLayout layout;
  layout.format = format;
  layout.video = DvFrameFormat::ForStandard(standard);
  return layout;
}

// Four channels go with 32000 Hz and other counts with 48000 Hz. The derived fields must agree
// with each other: two channels give a block of 4 bytes and 192000 bytes per second, four channels
// a block of 8 bytes and 256000 bytes per second.
CaptureLayout WithAudio(DvVideoStandard standard, WORD channels) {
  CaptureLayout layout = VideoOnly(standard);
  layout.hasAudio = true;
  layout.audio.wFormatTag = WAVE_FORMAT_PCM;
  layout.audio.nChannels = channels;
  layout.audio.nSamplesPerSec = channels == 4 ? 32000 : 48000;
  layout.audio.wBitsPerSample = 16;
  layout.audio.nBlockAlign = WORD(channels * 2);
  layout.audio.nAvgBytesPerSec = layout.audio.nSamplesPerSec * layout.audio.nBlockAlign;
  return layout;
}

// The platform's AVIFile reads the first RIFF of the project's files as a plain AVI: an
// independent reader of the headers and the legacy index.
// What the platform's AVIFile API reads back from a file.
struct AviContents {
  // Stays false when the file or its video stream cannot be opened; the other members are then
  // still zeroed or empty, so tests assert this one before they rely on the rest.
  bool opened = false;
  AVISTREAMINFOW info = {};
  BITMAPINFOHEADER format = {};
  std::vector<std::vector<BYTE>> frames;
};

// Failures are reported through the result and not by an assertion, so the callers decide what a
// file that does not open means. Frames are read one at a time, in stream order, up to the length
// given in the stream header.
AviContents ReadAvi(const std::wstring& path) {
  AviContents contents;
  AVIFileInit();
  {
    // The inner scope releases both interfaces before AVIFileExit, which must come after the last
    // use of anything AVIFile handed out.
    ComPtr<IAVIFile> file;
    ComPtr<IAVIStream> stream;
    if (SUCCEEDED(AVIFileOpenW(file.Put(), path.c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr)) &&
        SUCCEEDED(AVIFileGetStream(file.Get(), stream.Put(), streamtypeVIDEO, 0))) {
      contents.opened = true;
      AVIStreamInfoW(stream.Get(), &contents.info, sizeof contents.info);
      // In and out: the capacity goes in, so a format block longer than the plain header is cut to
      // fit instead of running past the structure.
      LONG formatBytes = sizeof contents.format;
      AVIStreamReadFormat(stream.Get(), 0, &contents.format, &formatBytes);
      for (LONG i = 0; i < LONG(contents.info.dwLength); ++i) {
        LONG bytes = 0;
        // With a null buffer AVIStreamRead only reports how many bytes the sample needs; the
        // second call fetches them into a buffer of that size.
        AVIStreamRead(stream.Get(), i, 1, nullptr, 0, &bytes, nullptr);
        // A size of zero or less becomes an empty frame. Converting a negative LONG straight to
        // size_t would ask for an enormous allocation; this way the bad frame shows up as a
        // mismatch in the caller's comparison.
        std::vector<BYTE> frame(size_t(bytes > 0 ? bytes : 0));
        AVIStreamRead(stream.Get(), i, 1, frame.data(), bytes, nullptr, nullptr);
        contents.frames.push_back(std::move(frame));
      }
    }
  }
  AVIFileExit();
  return contents;
}

class AviFrameWriterStandards : public testing::TestWithParam<DvVideoStandard> {};

// Covers the whole successful path for a video-only file: the header fields first, then each
// frame's bytes against a freshly generated copy of the same index.
TEST_P(AviFrameWriterStandards, WritesADvsdStreamThatReadsBackFrameForFrame) {
  ScratchDirectory scratch;
  const DvFrameFormat format = DvFrameFormat::ForStandard(GetParam());
  AviFrameWriter writer(scratch.File(L"out.avi"), VideoOnly(GetParam()));
  ASSERT_TRUE(writer.Open().IsOk());
  for (int i = 0; i < 3; ++i) {
    const std::vector<BYTE> frame = SyntheticDvClip::Frame(GetParam(), i);
    ASSERT_TRUE(writer.WriteFrame(frame.data(), uint32_t(frame.size())).IsOk());
  }
  EXPECT_EQ(writer.FramesWritten(), 3);
  // The file is complete and under its final name only after this call, so the read below must not
  // move above it.
  ASSERT_TRUE(writer.Finish(true).IsOk());

  const AviContents avi = ReadAvi(scratch.File(L"out.avi"));
  ASSERT_TRUE(avi.opened);
  EXPECT_EQ(avi.info.fccType, streamtypeVIDEO);
  // The FourCC stands in two places, the stream header's handler and the format's compression
  // field, and both have to say the same; the second is checked below.
  EXPECT_EQ(avi.info.fccHandler, StreamMediaType::kDvsdFourCc);
  EXPECT_EQ(avi.info.dwRate, format.RateNumerator());
  EXPECT_EQ(avi.info.dwScale, format.RateDenominator());
  EXPECT_EQ(avi.info.dwLength, 3u);
  EXPECT_EQ(avi.format.biCompression, StreamMediaType::kDvsdFourCc);
  EXPECT_EQ(avi.format.biWidth, 720);
  EXPECT_EQ(avi.format.biHeight, format.Height());
  // Fatal on purpose, since the loop indexes three entries.
  ASSERT_EQ(avi.frames.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(avi.frames[size_t(i)], SyntheticDvClip::Frame(GetParam(), i)) << "frame " << i;
  }
  EXPECT_EQ(scratch.EntryCount(), 1);  // no temporary file left beside it
}

INSTANTIATE_TEST_SUITE_P(, AviFrameWriterStandards,
                         testing::Values(DvVideoStandardNtsc, DvVideoStandardPal),
                         [](const testing::TestParamInfo<DvVideoStandard>& info) {
                           // Puts PAL or NTSC into the test name in place of a bare index.
                           return std::string(info.param == DvVideoStandardPal ? "PAL" : "NTSC");
                         });

// Audio may reach the writer before the first video frame (the two branches deliver on their
// own threads); the file must read back the same either way.
class AviFrameWriterAudio : public testing::TestWithParam<bool> {};

TEST_P(AviFrameWriterAudio, WritesAPcmStreamBesideTheVideo) {
  // True writes each audio chunk ahead of the frame with the same index, false right after it.
  const bool audioLeads = GetParam();
  ScratchDirectory scratch;
  AviFrameWriter writer(scratch.File(L"out.avi"), WithAudio(DvVideoStandardPal, 2));
  ASSERT_TRUE(writer.Open().IsOk());
  std::vector<BYTE> expectedAudio;
  for (int i = 0; i < 3; ++i) {
    const std::vector<BYTE> frame = SyntheticDvClip::Frame(DvVideoStandardPal, i);
    // One PAL frame's worth of sound: 48000 / 25 = 1920 sample blocks of 4 bytes, so 7680 bytes.
    std::vector<BYTE> chunk(1920 * 4);
    // The index shifts the pattern, so swapped or repeated chunks cannot compare equal: byte 0 is
    // 0, 1 and 2 in the three chunks. Values wrap at 256.
    for (size_t b = 0; b < chunk.size(); ++b) chunk[b] = BYTE(b * 3 + size_t(i));
    if (audioLeads) {
      ASSERT_TRUE(writer.WriteAudio(chunk.data(), uint32_t(chunk.size())).IsOk());
    }
    ASSERT_TRUE(writer.WriteFrame(frame.data(), uint32_t(frame.size())).IsOk());
    if (!audioLeads) {
      ASSERT_TRUE(writer.WriteAudio(chunk.data(), uint32_t(chunk.size())).IsOk());
    }
    expectedAudio.insert(expectedAudio.end(), chunk.begin(), chunk.end());
  }
  EXPECT_EQ(writer.AudioChunksWritten(), 3);
  ASSERT_TRUE(writer.Finish(true).IsOk());

  AVIFileInit();
  {
    // Scoped for the same reason as in ReadAvi: the interfaces have to be gone before AVIFileExit.
    ComPtr<IAVIFile> file;
    ComPtr<IAVIStream> audio;
    ASSERT_EQ(AVIFileOpenW(file.Put(), scratch.File(L"out.avi").c_str(), OF_READ, nullptr), S_OK);
    ASSERT_EQ(AVIFileGetStream(file.Get(), audio.Put(), streamtypeAUDIO, 0), S_OK);
    WAVEFORMATEX format = {};
    LONG formatBytes = sizeof format;
    AVIStreamReadFormat(audio.Get(), 0, &format, &formatBytes);
    EXPECT_EQ(format.nSamplesPerSec, 48000u);
    EXPECT_EQ(format.nChannels, 2);
    // For PCM the stream length counts sample blocks, not chunks or bytes: 3 * 1920 = 5760.
    EXPECT_EQ(AVIStreamLength(audio.Get()), 3 * 1920);
    std::vector<BYTE> audioBytes(expectedAudio.size());
    LONG read = 0;
    // One read spans the three chunks and has to come back joined in writing order, 5760 * 4 =
    // 23040 bytes. The buffer is exactly that large, so a short read shows in the count checked
    // next.
    ASSERT_EQ(AVIStreamRead(audio.Get(), 0, 3 * 1920, audioBytes.data(), LONG(audioBytes.size()),
                            &read, nullptr),
              0);
    EXPECT_EQ(read, LONG(expectedAudio.size()));
    EXPECT_EQ(audioBytes, expectedAudio);
  }
  AVIFileExit();
  // The video must still be intact with an audio stream interleaved beside it.
  EXPECT_EQ(ReadAvi(scratch.File(L"out.avi")).frames.size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(AudioOrder, AviFrameWriterAudio, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "AudioFirst" : "VideoFirst");
                         });

// The refusal comes back as a status with the output error code, although the writer itself opened
// normally.
TEST(AviFrameWriter, WithoutAudioFormatRefusesAudio) {
  ScratchDirectory scratch;
  AviFrameWriter writer(scratch.File(L"out.avi"), VideoOnly(DvVideoStandardNtsc));
  ASSERT_TRUE(writer.Open().IsOk());
  const BYTE samples[4] = {};
  EXPECT_EQ(writer.WriteAudio(samples, 4).Code(), ExitCode::kOutputFailed);
}

// Destroyed before Finish (an exception on its way to main): nothing is named, and the frames
// written are kept as a finished file under the temporary name; without a frame, nothing is left.
TEST(AviFrameWriter, DestroyedUnfinishedItKeepsItsFramesAsAFinishedTemporaryFile) {
  // Zero frames and two frames take different ways out: the first must leave an empty directory,
  // the second one readable file.
  for (const int frames : {0, 2}) {
    ScratchDirectory scratch;
    const std::vector<BYTE> frame = SyntheticDvClip::Frame(DvVideoStandardNtsc, 0);
    {
      // The scope ends without Finish, so the destructor alone decides what remains on disk.
      AviFrameWriter writer(scratch.File(L"out.avi"), VideoOnly(DvVideoStandardNtsc));
      ASSERT_TRUE(writer.Open().IsOk());
      for (int k = 0; k < frames; ++k) {
        ASSERT_TRUE(writer.WriteFrame(frame.data(), uint32_t(frame.size())).IsOk());
      }
      // While writing is under way only the temporary name exists; nobody can mistake a growing
      // file for a finished one.
      EXPECT_FALSE(scratch.Exists(L"out.avi"));
      EXPECT_TRUE(scratch.Exists(L"out.avi.part"));
    }
    EXPECT_FALSE(scratch.Exists(L"out.avi"));
    EXPECT_EQ(scratch.EntryCount(), frames == 0 ? 0 : 1);
    // Nothing was kept, so there is no file to read back.
    if (frames == 0) continue;
    const AviContents contents = ReadAvi(scratch.File(L"out.avi.part"));
    ASSERT_TRUE(contents.opened);
    ASSERT_EQ(contents.frames.size(), size_t(frames));
    // Each write used the same picture, so the last frame can be compared with that one buffer. An
    // intact final frame shows that the end of the file was completed too.
    EXPECT_EQ(contents.frames[1], frame);
  }
}

// The directory "missing" does not exist and must not be created. A write after the failed Open
// has to return the same error code instead of touching an unopened file.
TEST(AviFrameWriter, OpenFailsForAPathThatCannotBeWritten) {
  ScratchDirectory scratch;
  AviFrameWriter writer(scratch.File(L"missing\\out.avi"), VideoOnly(DvVideoStandardNtsc));
  EXPECT_EQ(writer.Open().Code(), ExitCode::kOutputFailed);
  const BYTE byte = 0;
  EXPECT_EQ(writer.WriteFrame(&byte, 1).Code(), ExitCode::kOutputFailed);
  EXPECT_EQ(scratch.EntryCount(), 0);
}

TEST(AviFrameWriter, AnIncompleteCaptureIsFinishedButKeptUnderItsTemporaryName) {
  ScratchDirectory scratch;
  AviFrameWriter writer(scratch.File(L"out.avi"), VideoOnly(DvVideoStandardPal));
  ASSERT_TRUE(writer.Open().IsOk());
  for (int i = 0; i < 2; ++i) {
    const std::vector<BYTE> frame = SyntheticDvClip::Frame(DvVideoStandardPal, i);
    ASSERT_TRUE(writer.WriteFrame(frame.data(), uint32_t(frame.size())).IsOk());
  }
  // Finishing succeeds even for an incomplete capture; the argument decides the name, not whether
  // the file gets completed.
  ASSERT_TRUE(writer.Finish(false).IsOk());
  EXPECT_FALSE(scratch.Exists(L"out.avi"));
  EXPECT_EQ(ReadAvi(scratch.File(L"out.avi.part")).frames.size(), 2u);
}

// Channels 0 and 1 go to the first audio stream, channels 2 and 3 to the second, without a sample
// being lost, swapped or shifted.
TEST(AviFrameWriter, FourChannelsBecomeTwoStereoStreams) {
  ScratchDirectory scratch;
  AviFrameWriter writer(scratch.File(L"out.avi"), WithAudio(DvVideoStandardNtsc, 4));
  ASSERT_TRUE(writer.Open().IsOk());
  const std::vector<BYTE> frame = SyntheticDvClip::Frame(DvVideoStandardNtsc, 0);
  ASSERT_TRUE(writer.WriteFrame(frame.data(), uint32_t(frame.size())).IsOk());
  // 1067 blocks of four 16-bit channels; each channel's samples tell it apart.
  std::vector<int16_t> samples(1067 * 4);
  // The thousands give the channel and the rest the block: k = 22 is channel 2 of block 5 and
  // holds 2005. The largest value, 3000 + 1066, fits 16 bits.
  for (size_t k = 0; k < samples.size(); ++k) samples[k] = int16_t((k % 4) * 1000 + k / 4);
  ASSERT_TRUE(
      writer.WriteAudio(reinterpret_cast<const BYTE*>(samples.data()), uint32_t(samples.size() * 2))
          .IsOk());
  // Counts sample blocks, not single samples, and not once per output stream: four channels in two
  // streams still make 1067.
  EXPECT_EQ(writer.AudioSamplesWritten(), 1067);
  ASSERT_TRUE(writer.Finish(true).IsOk());

  AVIFileInit();
  {
    ComPtr<IAVIFile> file;
    ASSERT_EQ(AVIFileOpenW(file.Put(), scratch.File(L"out.avi").c_str(), OF_READ, nullptr), S_OK);
    // The pair number doubles as the index among the audio streams.
    for (int pair = 0; pair < 2; ++pair) {
      ComPtr<IAVIStream> audio;
      ASSERT_EQ(AVIFileGetStream(file.Get(), audio.Put(), streamtypeAUDIO, pair), S_OK) << pair;
      EXPECT_EQ(AVIStreamLength(audio.Get()), 1067);
      std::vector<int16_t> stereo(1067 * 2);
      LONG read = 0;
      ASSERT_EQ(AVIStreamRead(audio.Get(), 0, 1067, stereo.data(), LONG(stereo.size() * 2), &read,
                              nullptr),
                0);
      for (size_t k = 0; k < 1067; ++k) {
        // Example for pair 1 and block 5: stereo[10] must equal samples[22], which is 2005, and
        // the right channel beside it samples[23], which is 3005.
        ASSERT_EQ(stereo[k * 2], samples[k * 4 + size_t(pair) * 2]) << pair << " " << k;
        ASSERT_EQ(stereo[k * 2 + 1], samples[k * 4 + size_t(pair) * 2 + 1]) << pair << " " << k;
      }
    }
  }
  AVIFileExit();
}

// A type-1 file's audio is inside its frames: the writer counts what each written frame's audio
// source pack says it carries, and nothing for a frame without one.
TEST(AviFrameWriter, TypeOneCountsTheSamplesItsFramesCarry) {
  struct Case {
    DvVideoStandard standard;
    uint32_t rate;
    std::vector<uint32_t> samplesPerFrame;  // 0: a frame without audio
  };
  // The rows cover frame sizes that vary within a clip (the first adds up to 8006), a silent frame
  // between two with sound, the lower rate, and a clip without any sound.
  const Case cases[] = {
      {DvVideoStandardNtsc, 48000, {1600, 1602, 1601, 1602, 1601}},
      {DvVideoStandardPal, 48000, {1920, 0, 1944}},
      {DvVideoStandardPal, 32000, {1280, 1296}},
      {DvVideoStandardNtsc, 48000, {0, 0}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(testing::Message()
                 << (test.standard == DvVideoStandardPal ? "PAL " : "NTSC ") << test.rate << " Hz, "
                 << test.samplesPerFrame.size() << " frames");
    ScratchDirectory scratch;
    AviFrameWriter writer(scratch.File(L"out.avi"), VideoOnly(test.standard, OutputFormat::kDv1));
    ASSERT_TRUE(writer.Open().IsOk());
    const DvFrameFormat video = DvFrameFormat::ForStandard(test.standard);
    DvAudioFormat format;
    ASSERT_TRUE(DvAudioFormat::Create(test.rate, 16, false, &format));
    int64_t expected = 0;
    for (size_t k = 0; k < test.samplesPerFrame.size(); ++k) {
      std::vector<BYTE> frame = SyntheticDvClip::Frame(test.standard, int(k));
      // Has to precede the encoding: a row entry of 0 skips the encoder, and such a frame must
      // then carry no audio source pack.
      DvPackWriter::Clear(frame.data(), video);
      const uint32_t samples = test.samplesPerFrame[k];
      if (samples != 0) {
        // The sample values do not matter to the count; they only need to fill the frame's
        // channels.
        const std::vector<int16_t> pcm(samples * format.Channels(), int16_t(k + 1));
        DvAudioEncoder::Encode(frame.data(), video, format, samples, pcm.data());
      }
      ASSERT_TRUE(writer.WriteFrame(frame.data(), uint32_t(frame.size())).IsOk());
      expected += samples;
      // Checked after each frame so that a wrong count points at its frame. The PAL row at 48000
      // Hz runs 1920, 1920, 3864: the frame without audio leaves the total alone.
      EXPECT_EQ(writer.AudioSamplesWritten(), expected) << "after frame " << k;
    }
    EXPECT_EQ(writer.AudioChunksWritten(), 0) << "no audio stream beside the frames";
    ASSERT_TRUE(writer.Finish(true).IsOk());
    // Finishing must not change the total.
    EXPECT_EQ(writer.AudioSamplesWritten(), expected);
  }
}

}  // namespace
