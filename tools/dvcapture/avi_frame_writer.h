#pragma once

#include "framework/com_ptr.h"
#include "tools/dvcapture/frame_writer.h"
#include "tools/dvcapture/pending_output.h"

// Writes the frames as the one video stream of an AVI file through the platform's AVIFile API:
// a 'dvsd' stream at 30000/1001 (NTSC) or 25 (PAL) frames per second, every frame a key frame.
class AviFrameWriter final : public FrameWriter {
 public:
  AviFrameWriter(std::wstring path, const DvFrameFormat& format);
  ~AviFrameWriter() override;

  CaptureStatus Open() override;
  CaptureStatus WriteFrame(const BYTE* frame, uint32_t bytes) override;
  CaptureStatus Finish() override;
  int64_t FramesWritten() const override { return framesWritten; }

 private:
  // Keeps the AVIFile library initialised for as long as the writer's objects live.
  struct Library {
    Library() { AVIFileInit(); }
    ~Library() { AVIFileExit(); }
  };

  void Close();

  // Declared in destruction order: the stream and file close before the library goes and
  // before the temporary file is removed.
  PendingOutput pending;
  Library library;
  const DvFrameFormat format;
  ComPtr<IAVIFile> file;
  ComPtr<IAVIStream> stream;
  int64_t framesWritten = 0;
};
