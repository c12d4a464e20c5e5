#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/unique_resource.h"
#include "tools/dv/dv_frame_format.h"
#include "tools/dvcapture/capture_status.h"
#include "tools/dvcapture/skipped_bytes.h"

// Reads a raw DV stream (a sequence of DIF blocks of 80 bytes, one frame after another) frame by
// frame. The standard comes from the stream itself: the DSF bit of the first frame's header
// block says 525/60 (NTSC, 120000-byte frames) or 625/50 (PAL, 144000-byte frames). The input
// is a file, or a stream that can only be read on (a pipe, a FIFO, "-" for standard input);
// both are read alike, once, front to back.
//
// Only frames are taken: a frame is a header block of the stream's standard whose DIF blocks
// carry the sequence and block numbers of their places (see HoldsFrame). Bytes that hold no frame
// (inserted garbage, a frame that lost a piece, a run of zeros) are stepped over to the next
// frame start, found byte by byte, and recorded in Skips(); a frame damaged on the tape whose
// blocks are still in their places is returned as it is.
//
// Used by one thread at a time (the partner's push thread once capture runs; any other thread
// once that one has stopped reading).
class DvFileReader {
 public:
  static constexpr uint32_t kDifBlockBytes = 80;

  DvFileReader() = default;
  DvFileReader(const DvFileReader&) = delete;
  DvFileReader& operator=(const DvFileReader&) = delete;

  // Opens the file ("-": standard input) and finds the first frame (bytes before it are
  // skipped). Fails with kBadInput when the file is missing or unreadable, empty, or holds no
  // DV frame. A first frame cut short by the end of the input is not a failure here: see
  // HasTruncatedTail.
  CaptureStatus Open(const std::wstring& path);

  const DvFrameFormat& Format() const { return format; }
  // Whether the input is a stream read on to its end, of a length not known ahead.
  bool IsStream() const { return stream; }
  // Reads no more than `frames` whole frames (--duration): as far as the capture is concerned the
  // input ends there, and what lies beyond it (a frame cut short, bytes to skip) is never read.
  void StopAfter(int64_t frames);
  // Whether the input's end has been reached, so that the counts below are final.
  bool AtEnd() const { return countKnown; }
  // Whole frames in the input once AtEnd(). Before that, for a stream 0; for a file the frames
  // read plus those the rest of the file can hold (no more than StopAfter's): the count of a
  // clean file, and more than there are when bytes are still to be skipped.
  int64_t WholeFrameCount() const;
  // Bytes of a frame cut short by the end of the input (a header block in place and fewer than a
  // frame's bytes after it), 0 for none; known once AtEnd().
  uint32_t TailBytes() const { return tailBytes; }
  bool HasTruncatedTail() const { return tailBytes != 0; }
  // Whole frames read so far.
  int64_t FramesRead() const { return framesRead; }
  // The runs of bytes stepped over so far, in input order; adjacent ones are merged.
  const std::vector<SkippedBytes>& Skips() const { return skips; }
  // The next frame's bytes without taking it (null when no whole frame follows or reading
  // fails): the first frame, read before the capture starts, tells about the tape.
  const BYTE* PeekFrame();

  // Reads the next whole frame into `frame`, which holds Format().FrameBytes() bytes, stepping
  // over bytes that hold no frame. Returns S_OK with a frame, S_FALSE at the end of the input
  // (TailBytes and Skips say what was left), and a failure (`status` says which) when the input
  // cannot be read, a file ends before its size (it shrank since it was opened), or the stream
  // goes on in the other standard.
  HRESULT ReadFrame(BYTE* frame, CaptureStatus* status);

  // Whether `block` (at least 4 bytes) is a DIF header block: section type 0, sequence 0,
  // block number 0.
  static bool IsHeaderBlock(const BYTE* block);
  // The standard named by the DSF bit of a header block.
  static DvVideoStandard StandardOfHeader(const BYTE* block);
  // Whether the FrameBytes() bytes at `frame` are a frame of `video`: a header block of its
  // standard, and every DIF block's ID either in place (the section type, sequence number and
  // block number of its position) or blank (0xFF, where a deck lost the block), with
  //   - every sequence's header block in place or blank,
  //   - every block of the last sequence in place or blank,
  //   - at most one block in eight neither.
  // Bytes shifted by an insertion or a loss put IDs out of place from there to the end, so a
  // frame that lost or gained bytes is no frame; zeros and random bytes never are either.
  static bool HoldsFrame(const BYTE* frame, const DvFrameFormat& video);

 private:
  enum class Fit { kNone, kFrame, kCutShort };
  // What the `available` bytes at `bytes` are for `video`: a whole frame, the start of one cut
  // short (fewer than a frame's bytes, the blocks there as HoldsFrame wants them), or neither.
  static Fit Check(const BYTE* bytes, size_t available, const DvFrameFormat& video);

  // Up to `bytes` bytes of the input straight into `buffer`; fewer only at its end (for a file:
  // its size at Open, or an early end that sets `shrank`). False when reading fails.
  bool Pull(BYTE* buffer, uint32_t bytes, uint32_t* got);
  // Reads on until `want` bytes are ahead or the input ends. False when reading fails.
  bool Fill(size_t want);
  size_t Available() const { return ahead.size() - aheadStart; }
  const BYTE* AheadData() const { return ahead.data() + aheadStart; }
  void Consume(size_t bytes);
  // Steps over `bytes` bytes ahead, recorded as skipped before the next frame.
  void Skip(size_t bytes);
  // Where a header block of the stream may begin in data[from, size): the first such place, or
  // `size` when none (a header begun in the last bytes counts).
  size_t FindHeader(const BYTE* data, size_t from, size_t size) const;
  // The end of the input has been reached: the counts become final.
  void ReachEnd();

  std::wstring path;
  UniqueFileHandle file;
  bool stream = false;
  uint64_t fileSize = 0;    // a file's size at Open
  uint64_t pulled = 0;      // bytes read from the input
  uint64_t taken = 0;       // bytes of the input taken as frames or skipped
  bool inputEnded = false;  // the input has no more bytes
  bool shrank = false;      // a file ended before its size
  // Bytes read from the input but not yet taken: [aheadStart, size). Empty while the frames
  // come in place, which are read straight into the caller's buffer.
  std::vector<BYTE> ahead;
  size_t aheadStart = 0;
  DvFrameFormat format = DvFrameFormat::ForStandard(DvVideoStandardNtsc);
  // Byte 1 of the first frame's header block (sequence 0 and the bits a deck keeps constant):
  // what the search for the next frame start looks for first.
  BYTE headerSecondByte = 0;
  bool countKnown = false;
  int64_t wholeFrames = 0;
  uint32_t tailBytes = 0;
  int64_t framesRead = 0;
  int64_t frameLimit = INT64_MAX;  // StopAfter's
  std::vector<SkippedBytes> skips;
};
