/*
 * Carries captured frames and audio into an AVI file through AviWriter. Open claims a temporary
 * path, declares the streams and creates the file; WriteFrame and WriteAudio then append chunks,
 * and Finish closes the file and settles the temporary one. The stream numbers fixed in Open,
 * video 0 and audio from 1, are the ones the write and count methods use.
 */
#include "tools/dvcapture/avi_frame_writer.h"

#include <cstring>

#include "tools/avi/avi_stream_kinds.h"
#include "tools/dv/dv_audio_format.h"

AviFrameWriter::AviFrameWriter(std::wstring path, const CaptureLayout& layout,
                               uint64_t riffLimitBytes)
    : FrameWriter(std::move(path)),
      layout(layout),
      writer(AviOutputFile::ForPlatform(), riffLimitBytes) {}

CaptureStatus AviFrameWriter::Failed(const std::string& what, HRESULT result) const {
  return CaptureStatus::FromHresult(ExitCode::kOutputFailed, Where(what), result);
}

CaptureStatus AviFrameWriter::Open() {
  const CaptureStatus claimed = pending.Claim();
  if (!claimed.IsOk()) return claimed;
  const DvVideoStandard standard = layout.video.Standard();
  // The video stream is added first because WriteFrame writes to stream 0; the PCM streams added
  // after it become 1 and 2.
  writer.AddStream(layout.format == OutputFormat::kDv1
                       ? AviStreamKinds::InterleavedDv(standard, layout.dvInfo)
                       : AviStreamKinds::DvVideo(standard));
  if (layout.hasAudio) {
    const WAVEFORMATEX& wave = layout.audio;
    // Four channels become two stereo streams, as DV tools and players expect them.
    audioStreams = wave.nChannels == 4 ? 2 : 1;
    const WORD channels = audioStreams == 2 ? 2 : wave.nChannels;
    for (int stream = 1; stream <= audioStreams; ++stream) {
      writer.AddStream(AviStreamKinds::Pcm(stream, channels, wave.nSamplesPerSec));
    }
  }
  const DvFrameFormat& format = layout.video;
  // Adding half the numerator rounds the frame duration to the nearest microsecond: at 30000/1001
  // it is 33367, where plain division would give 33366.
  const uint32_t microSeconds = static_cast<uint32_t>(
      (uint64_t(1000000) * format.RateDenominator() + format.RateNumerator() / 2) /
      format.RateNumerator());
  const HRESULT result = writer.Open(pending.TemporaryPath(), microSeconds);
  if (FAILED(result)) return Failed("cannot be created", result);
  return CaptureStatus::Ok();
}

CaptureStatus AviFrameWriter::WriteFrame(const BYTE* frame, uint32_t bytes) {
  const HRESULT result = writer.WriteChunk(0, frame, bytes);
  if (FAILED(result)) {
    // The failed frame is not among those held, so + 1 gives its number counted from one.
    return Failed("frame " + std::to_string(FramesWritten() + 1) + " cannot be written", result);
  }
  if (layout.format == OutputFormat::kDv1) {
    // A frame without a readable audio source pack carries no audio a player could take.
    DvAudioFormat format;
    uint32_t samples = 0;
    // Reached only after the chunk was written, so the total does not include a frame that failed.
    if (DvAudioFormat::FromFrame(frame, layout.video, &format, &samples)) carriedSamples += samples;
  }
  return CaptureStatus::Ok();
}

CaptureStatus AviFrameWriter::WriteAudio(const BYTE* samples, uint32_t bytes) {
  if (audioStreams == 0) return FrameWriter::WriteAudio(samples, bytes);
  HRESULT result = S_OK;
  if (audioStreams == 1) {
    result = writer.WriteChunk(1, samples, bytes);
  } else {
    // Four channels a block: 1-2 go to the first stereo stream, 3-4 to the second.
    const uint32_t blocks = bytes / 8;
    // A block is four 16-bit samples, 8 bytes, and each pair takes 4 of them: 7680 bytes are 960
    // blocks and give 3840 bytes per stream. The vectors are members so that their memory can
    // serve the next chunk.
    firstPair.resize(blocks * 4);
    secondPair.resize(blocks * 4);
    for (uint32_t k = 0; k < blocks; ++k) {
      std::memcpy(&firstPair[k * 4], samples + k * 8, 4);
      std::memcpy(&secondPair[k * 4], samples + k * 8 + 4, 4);
    }
    result = writer.WriteChunk(1, firstPair.data(), blocks * 4);
    if (SUCCEEDED(result)) result = writer.WriteChunk(2, secondPair.data(), blocks * 4);
  }
  if (FAILED(result)) {
    return Failed("audio chunk " + std::to_string(AudioChunksWritten() + 1) + " cannot be written",
                  result);
  }
  return CaptureStatus::Ok();
}

CaptureStatus AviFrameWriter::Finish(bool complete) {
  const HRESULT result = writer.Finish();
  // The writer finishes before the file is settled, and a failure there makes the file count as
  // incomplete even if the caller asked for a complete one. That failure is also reported ahead of
  // the result of settling.
  const CaptureStatus settled = Settle(complete && SUCCEEDED(result));
  if (FAILED(result)) return Failed("cannot be completed", result);
  return settled;
}

int64_t AviFrameWriter::FramesWritten() const { return writer.ChunksHeld(0); }

int64_t AviFrameWriter::AudioChunksWritten() const {
  // Asks the last audio stream, whose number equals audioStreams. With two streams it is written
  // second, so a chunk counts only once both halves are in the file.
  return audioStreams == 0 ? 0 : writer.ChunksHeld(audioStreams);
}

int64_t AviFrameWriter::AudioSamplesWritten() const {
  if (layout.format == OutputFormat::kDv1) return carriedSamples;
  return audioStreams == 0 ? 0 : writer.UnitsHeld(audioStreams);
}
