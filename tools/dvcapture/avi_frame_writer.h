#pragma once

#include <vector>

#include "tools/avi/avi_writer.h"
#include "tools/dvcapture/frame_writer.h"

// Writes the capture as an AVI 2.0 file of any length through the project's own writer.
//   dv2: a 'dvsd' video stream (stream 0), and with audio one stereo PCM stream, or two for a
//        4-channel recording (channels 1-2 and 3-4);
//   dv1: one interleaved 'iavs' stream, the frames untouched with their audio inside; the audio
//        samples counted are those the written frames carry (their audio source packs say).
// Every frame is a key frame. A write failure (a full disk) ends the file at the last whole
// chunk; Finish then completes it for what it holds.
class AviFrameWriter final : public FrameWriter {
 public:
  // `riffLimitBytes` below the default is for tests, to reach the AVIX segments quickly.
  AviFrameWriter(std::wstring path, const CaptureLayout& layout,
                 uint64_t riffLimitBytes = AviWriter::kDefaultRiffLimitBytes);
  ~AviFrameWriter() override { FinishAbandoned(); }

  CaptureStatus Open() override;
  CaptureStatus WriteFrame(const BYTE* frame, uint32_t bytes) override;
  CaptureStatus WriteAudio(const BYTE* samples, uint32_t bytes) override;
  CaptureStatus Finish(bool complete) override;
  int64_t FramesWritten() const override;
  int64_t AudioChunksWritten() const override;
  int64_t AudioSamplesWritten() const override;
  uint64_t FileBytes() const override { return writer.FileBytes(); }

 private:
  CaptureStatus Failed(const std::string& what, HRESULT result) const;

  const CaptureLayout layout;
  AviWriter writer;
  int audioStreams = 0;          // 0, 1 or 2 stereo streams after the video
  std::vector<BYTE> secondPair;  // 4 channels: channels 3-4 of a chunk, split off (reused)
  std::vector<BYTE> firstPair;   // and channels 1-2
  int64_t carriedSamples = 0;    // dv1: the samples (per channel) the written frames carry
};
