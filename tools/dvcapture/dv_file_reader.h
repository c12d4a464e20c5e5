#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/unique_resource.h"
#include "tools/dv/dv_frame_format.h"
#include "tools/dvcapture/capture_status.h"

// Reads a raw DV stream (a sequence of DIF blocks of 80 bytes, one frame after another) frame by
// frame. The standard comes from the stream itself: the DSF bit of the first frame's header
// block says 525/60 (NTSC, 120000-byte frames) or 625/50 (PAL, 144000-byte frames). The input
// is a file, or a stream that can only be read on (a pipe, a FIFO, "-" for standard input), whose
// length is known only at its end.
//
// Used by one thread at a time (the partner's push thread once capture runs).
class DvFileReader {
 public:
  static constexpr uint32_t kDifBlockBytes = 80;

  DvFileReader() = default;
  DvFileReader(const DvFileReader&) = delete;
  DvFileReader& operator=(const DvFileReader&) = delete;

  // Opens the file ("-": standard input) and reads the first frame's header. Fails with
  // kBadInput when the file is missing or unreadable, empty, or does not start like a DV frame.
  // A truncated last frame is not a failure here: see HasTruncatedTail.
  CaptureStatus Open(const std::wstring& path);

  const DvFrameFormat& Format() const { return format; }
  // Whether the input is a stream read on to its end, of a length not known ahead.
  bool IsStream() const { return stream; }
  // Reads no more than `frames` whole frames (--duration): as far as the capture is concerned the
  // input ends there, and what lies beyond it (a frame cut short too) is never read.
  void StopAfter(int64_t frames);

  // Whole frames in the file; for a stream, 0 until its end, then the frames it held.
  int64_t WholeFrameCount() const { return wholeFrames; }
  // Bytes after the last whole frame (a frame cut short), 0 for a clean stream (for a stream
  // from a pipe, known at its end).
  uint32_t TailBytes() const { return tailBytes; }
  bool HasTruncatedTail() const { return tailBytes != 0; }
  // Whole frames read so far.
  int64_t FramesRead() const { return framesRead; }
  // The next frame's bytes without taking it (null when fewer than a frame's bytes are left or
  // reading fails): the first frame, read before the capture starts, tells about the tape.
  const BYTE* PeekFrame();

  // Reads the next whole frame into `frame`, which holds Format().FrameBytes() bytes. Returns
  // S_OK with a frame, S_FALSE at the end of the whole frames, and a failure (`status` says
  // which) when the file cannot be read, ends early (it shrank since it was opened), or the
  // frame has no header block of the stream's standard and the next frame does not start where
  // it should, so that frame boundaries are lost. A frame damaged otherwise is returned as it is.
  HRESULT ReadFrame(BYTE* frame, CaptureStatus* status);

  // Whether `block` (at least 4 bytes) is a DIF header block: section type 0, sequence 0,
  // block number 0.
  static bool IsHeaderBlock(const BYTE* block);
  // Whether the 8 blocks at `blocks` have the section types that open every DIF sequence:
  // header, 2 subcode, 3 VAUX, audio, video.
  static bool HasSequenceLayout(const BYTE* blocks);
  // The standard named by the DSF bit of a header block.
  static DvVideoStandard StandardOfHeader(const BYTE* block);

 private:
  // Whether `block` is a header block of this stream's standard.
  bool OpensFrame(const BYTE* block) const;
  // One read of the input; `done` 0 at its end. False when reading fails.
  bool ReadSome(BYTE* buffer, uint32_t bytes, uint32_t* done);
  // Up to `bytes` bytes into `buffer`, the ones looked ahead at first; fewer only at the end of
  // the input. False when reading fails.
  bool Read(BYTE* buffer, uint32_t bytes, uint32_t* got);
  // The next `bytes` bytes without taking them (fewer at the end), or null when reading fails.
  const BYTE* Peek(uint32_t bytes, uint32_t* got);
  // Whether the frame after the one just read opens with a header block (or there is no whole
  // frame after it).
  bool NextFrameInPlace();

  std::wstring path;
  UniqueFileHandle file;
  bool stream = false;
  std::vector<BYTE> ahead;  // bytes read from the input but not yet taken
  DvFrameFormat format = DvFrameFormat::ForStandard(DvVideoStandardNtsc);
  int64_t wholeFrames = 0;
  uint32_t tailBytes = 0;
  int64_t framesRead = 0;
  int64_t frameLimit = INT64_MAX;  // StopAfter's
};
