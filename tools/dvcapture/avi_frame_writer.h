#pragma once

#include <vector>

#include "framework/com_ptr.h"
#include "tools/dvcapture/frame_writer.h"
#include "tools/dvcapture/pending_output.h"

// Writes the frames as the video stream of an AVI file through the platform's AVIFile API: a
// 'dvsd' stream at 30000/1001 (NTSC) or 25 (PAL) frames per second, every frame a key frame;
// with an audio format, a PCM audio stream beside it. Chunks are stored in the order written,
// except that audio arriving before the first video frame waits for it.
class AviFrameWriter final : public FrameWriter {
 public:
  // `audio` null: video only.
  AviFrameWriter(std::wstring path, const DvFrameFormat& format,
                 const WAVEFORMATEX* audio = nullptr);
  ~AviFrameWriter() override;

  CaptureStatus Open() override;
  CaptureStatus WriteFrame(const BYTE* frame, uint32_t bytes) override;
  CaptureStatus WriteAudio(const BYTE* samples, uint32_t bytes) override;
  CaptureStatus Finish() override;
  int64_t FramesWritten() const override { return framesWritten; }
  // Held chunks count: they are stored at the latest when the file is finished.
  int64_t AudioChunksWritten() const override {
    return audioChunksWritten + static_cast<int64_t>(heldAudio.size());
  }

 private:
  // Keeps the AVIFile library initialised for as long as the writer's objects live.
  struct Library {
    Library() { AVIFileInit(); }
    ~Library() { AVIFileExit(); }
  };

  void Close();
  CaptureStatus AppendAudio(const BYTE* samples, uint32_t bytes);
  CaptureStatus WriteHeldAudio();

  // Declared in destruction order: the stream and file close before the library goes and
  // before the temporary file is removed.
  PendingOutput pending;
  Library library;
  const DvFrameFormat format;
  ComPtr<IAVIFile> file;
  ComPtr<IAVIStream> stream;
  const bool hasAudio;
  WAVEFORMATEX audioFormat = {};
  ComPtr<IAVIStream> audioStream;
  int64_t framesWritten = 0;
  int64_t audioChunksWritten = 0;
  int64_t audioSamplesWritten = 0;
  std::vector<std::vector<BYTE>> heldAudio;  // audio chunks that came before the first frame
};
