#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "tools/dv/dv_frame_format.h"
#include "tools/dvcapture/capture_options.h"
#include "tools/dvcapture/capture_status.h"
#include "tools/dvcapture/pending_output.h"

// What the output holds besides the frames.
struct CaptureLayout {
  OutputFormat format = OutputFormat::kDv2;
  DvFrameFormat video = DvFrameFormat::ForStandard(DvVideoStandardNtsc);
  // dv2 with audio: 16-bit PCM of 2 channels (one stereo stream) or 4 (two stereo streams).
  bool hasAudio = false;
  WAVEFORMATEX audio = {};
  // dv1: the stream format block, from the first frame's packs.
  DVINFO dvInfo = {};
};

// Where the captured frames go. A writer writes under a temporary name and gives the file the
// output's name only when Finish is told the capture is complete; an incomplete capture is
// finished all the same (valid headers and indexes for what it holds) and kept under the
// temporary name. A writer destroyed before Finish (an exception on its way to main) finishes
// what it holds the same way and keeps it; one that holds no frame leaves nothing. Used by one
// thread (the capture's main thread).
class FrameWriter {
 public:
  virtual ~FrameWriter() = default;

  // The writer of `layout.format` for `path`. Nothing is created until Open.
  static std::unique_ptr<FrameWriter> Create(const std::wstring& path, const CaptureLayout& layout);

  // Creates the temporary file (never over a file that is there: see PendingOutput).
  // kOutputFailed when it cannot be written.
  virtual CaptureStatus Open() = 0;
  virtual CaptureStatus WriteFrame(const BYTE* frame, uint32_t bytes) = 0;
  // Appends PCM audio (whole sample blocks of all channels) to the audio stream(s).
  virtual CaptureStatus WriteAudio(const BYTE* samples, uint32_t bytes);
  // Completes the file; `complete` names it, otherwise it stays under the temporary name (and
  // is removed if it holds no frame). The counts below then tell what the file really holds.
  virtual CaptureStatus Finish(bool complete) = 0;
  virtual int64_t FramesWritten() const = 0;
  // Audio chunks written, and their samples (per channel).
  virtual int64_t AudioChunksWritten() const { return 0; }
  virtual int64_t AudioSamplesWritten() const { return 0; }
  // Bytes of the file so far (after Finish: all of it).
  virtual uint64_t FileBytes() const = 0;

  const PendingOutput& Output() const { return pending; }
  // Before Open: how the final name is given (see PendingOutput).
  void AllowReplacing(bool replace) { pending.AllowReplacing(replace); }
  void OnNameTaken(std::function<std::wstring()> another) {
    pending.OnNameTaken(std::move(another));
  }

 protected:
  explicit FrameWriter(std::wstring path) : pending(std::move(path)) {}
  // The last step of Finish: the name for a complete capture, the temporary one otherwise.
  CaptureStatus Settle(bool complete);
  // For the derived destructor: Finish(false) for a writer that was opened and not finished,
  // so that the frames it holds are kept as a valid file under the temporary name.
  void FinishAbandoned() noexcept;
  // "output NAME: what".
  std::string Where(const std::string& what) const;

  PendingOutput pending;  // first: the file is closed by the derived writer before it goes
  bool settled = false;   // Finish has run to its end
};
