#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tools/avi/avi_output_file.h"

// What one stream of an AVI file is: its stream header fields and its format block.
struct AviStreamSpec {
  FOURCC type = 0;       // 'vids', 'auds' or 'iavs'
  FOURCC handler = 0;    // 'dvsd' for DV, 0 for PCM
  FOURCC chunkId = 0;    // data chunk id: '00dc', '01wb', '02wb', ... (two digits: the stream)
  uint32_t scale = 1;    // time base: rate / scale units per second (frames, or sample blocks)
  uint32_t rate = 1;
  uint32_t sampleSize = 0;  // 0: one unit per chunk (video); block align for PCM
  uint32_t suggestedBufferSize = 0;
  LONG width = 0;  // frame rectangle; 0 for audio
  LONG height = 0;
  std::vector<BYTE> format;  // the strf chunk: BITMAPINFOHEADER, WAVEFORMATEX or DVINFO
};

// Writes an AVI 2.0 (OpenDML) file of any length with plain Win32 file I/O and 64-bit offsets:
// a first RIFF 'AVI ' that old readers read as AVI 1.0 (with its idx1), then RIFF 'AVIX'
// continuations, each at most `riffLimitBytes`, with a standard index (ix##) per stream and
// segment, and a super index (indx) per stream in the header.
//
// Every write and seek is checked. After the first failure the writer takes no more chunks, and
// Finish still leaves a valid file of the whole chunks that reached it: it cuts a partly written
// chunk off, writes the indexes and the headers, and if the volume has no room left for them,
// gives chunks back from the end until they fit. What the file holds is then told by
// ChunksHeld and UnitsHeld.
//
// Used by one thread (the capture's main thread).
class AviWriter {
 public:
  static constexpr uint64_t kDefaultRiffLimitBytes = 1ull << 30;

  // `riffLimitBytes` below the default is for tests, to reach AVIX segments in a few megabytes.
  explicit AviWriter(std::unique_ptr<AviOutputFile> file,
                     uint64_t riffLimitBytes = kDefaultRiffLimitBytes);
  ~AviWriter();
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  // Before Open: the streams, in order. Returns the stream's index.
  int AddStream(const AviStreamSpec& spec);
  // Opens the file at `path` (wide: any name) and writes the headers with room for the indexes.
  // `microSecondsPerFrame` goes into avih (40000 for 25/1, 33367 for 30000/1001).
  HRESULT Open(const std::wstring& path, uint32_t microSecondsPerFrame);
  // Appends one data chunk of stream `stream`: a video frame, or `bytes` of PCM (whole blocks;
  // its duration is bytes / sampleSize units). Fails after an earlier failure, with that result.
  HRESULT WriteChunk(int stream, const BYTE* data, uint32_t bytes);
  // Completes the file (indexes, sizes, lengths, frame counts) and closes it. The first failure
  // of the writer's life is returned (a write's, or the finishing's own); the file is valid for
  // what it holds in either case unless the very headers cannot be written.
  HRESULT Finish();

  // The first failure so far, S_OK while none.
  HRESULT Failure() const { return failure; }
  // Chunks of `stream` in the file (after Finish: what it really holds).
  int64_t ChunksHeld(int stream) const;
  // Their duration in the stream's units: frames for video, sample blocks for PCM.
  int64_t UnitsHeld(int stream) const;
  // Bytes of the file.
  uint64_t FileBytes() const;

 private:
  // (the implementer's: segments, pending index entries, the header's reserved index room)
  std::unique_ptr<AviOutputFile> file;
  const uint64_t riffLimitBytes;
  HRESULT failure = S_OK;
};
