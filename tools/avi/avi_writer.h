#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tools/avi/avi_byte_buffer.h"
#include "tools/avi/avi_output_file.h"

// What one stream of an AVI file is: its stream header fields and its format block.
struct AviStreamInfo {
  FOURCC type = 0;     // 'vids', 'auds' or 'iavs'
  FOURCC handler = 0;  // 'dvsd' for DV, 0 for PCM
  FOURCC chunkId = 0;  // data chunk id: '00dc', '01wb', '02wb', ... (two digits: the stream)
  uint32_t scale = 1;  // time base: rate / scale units per second (frames, or sample blocks)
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
  // RIFFs a file can have: each stream's super index has room for one entry per RIFF. 260 RIFFs
  // of nearly 1 GiB hold more than 256 GiB; a chunk that would need one more fails with
  // HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE).
  static constexpr int kMaxRiffs = 260;

  // `riffLimitBytes` below the default is for tests, to reach AVIX segments in a few megabytes;
  // above it, the default is used (index offsets inside a RIFF are 32-bit, and old readers of
  // the first RIFF use signed 32-bit offsets).
  explicit AviWriter(std::unique_ptr<AviOutputFile> file,
                     uint64_t riffLimitBytes = kDefaultRiffLimitBytes);
  ~AviWriter();
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  // Before Open: the streams, in order. Returns the stream's index, or -1 for a info it refuses
  // (after Open, more than 100 streams, no type, rate, scale or format, or a chunk id whose
  // two digits are not the index the stream would get).
  int AddStream(const AviStreamInfo& info);
  // Opens the file at `path` (wide: any name) and writes the headers with room for the indexes.
  // `microSecondsPerFrame` goes into avih (40000 for 25/1, 33367 for 30000/1001). E_INVALIDARG
  // without streams or when the RIFF limit cannot hold the headers; a failure to create or
  // write the file is the writer's failure.
  HRESULT Open(const std::wstring& path, uint32_t microSecondsPerFrame);
  // Appends one data chunk of stream `stream`: a video frame, or `bytes` of PCM (whole blocks;
  // its duration is bytes / sampleSize units). Fails after an earlier failure, with that result.
  // E_INVALIDARG (not a failure of the writer: nothing is written) for an unknown stream, PCM
  // bytes that are not whole blocks, or a chunk that no RIFF of the limit could hold;
  // HRESULT_FROM_WIN32(ERROR_INVALID_STATE) before Open or after Finish.
  HRESULT WriteChunk(int stream, const BYTE* data, uint32_t bytes);
  // Completes the file (indexes, sizes, lengths, frame counts) and closes it. The first failure
  // of the writer's life is returned (a write's, or the finishing's own); the file is valid for
  // what it holds in either case unless the very headers cannot be written, or a partly
  // written chunk cannot be cut off (a failed Truncate).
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
  // Where the index of one RIFF's chunks of a stream (its ix## chunk) is.
  struct SuperIndexEntry {
    uint64_t offset;    // of the ix## chunk's header
    uint32_t bytes;     // the chunk with its header
    uint32_t duration;  // of the indexed chunks, in the stream's units
  };
  // A data chunk of the RIFF being written, in file order.
  struct ChunkEntry {
    uint64_t offset;  // of the chunk's header
    uint32_t bytes;   // of its data, without the pad
    int stream;
  };
  struct Stream {
    AviStreamInfo info;
    int64_t chunks = 0;  // in the file, every RIFF
    int64_t units = 0;
    int64_t firstRiffChunks = 0;  // set when the first RIFF ends
    uint32_t largestChunk = 0;
    uint32_t riffChunks = 0;  // in the RIFF being written
    int64_t riffUnits = 0;
    std::vector<SuperIndexEntry> superIndex;  // one per ended RIFF holding chunks of the stream
  };
  enum class State { kNew, kOpen, kFinished };

  HRESULT Fail(HRESULT result);
  HRESULT AppendChunk(int stream, const BYTE* data, uint32_t bytes);
  // Bytes that ending the current RIFF appends (each stream's ix##, and idx1 in the first),
  // with one more chunk of `stream` (-1: as it is).
  uint64_t IndexBytes(int stream = -1) const;
  HRESULT StartRiff();
  // Appends the current RIFF's indexes and sets its sizes. `appendFailed` tells whether an
  // Append (not a size patch) failed; the RIFF stays open then, with all its chunk entries.
  HRESULT EndRiff(bool withOldIndex, bool* appendFailed);
  HRESULT WriteRiffEnd(bool withOldIndex, bool* appendFailed);
  // Finish's end of the last RIFF: cuts a partly written chunk off and gives chunks back
  // from the end until the indexes fit.
  HRESULT EndLastRiff();
  void GiveBack(uint64_t bytes);
  void BuildHeader(AviByteBuffer* header) const;
  int MainStream() const;
  uint32_t MaxBytesPerSecond() const;
  uint32_t SuggestedBufferSize(const Stream& stream) const;

  // Used by one thread only, as the class says: no lock.
  std::unique_ptr<AviOutputFile> file;
  const uint64_t riffLimitBytes;
  HRESULT failure = S_OK;
  State state = State::kNew;
  bool headerWritten = false;
  uint32_t microSecondsPerFrame = 0;
  std::vector<Stream> streams;
  size_t headerBytes = 0;  // the first RIFF's headers up to and with the 'movi' list header
  // The RIFF being written.
  bool riffOpen = false;
  bool firstRiff = true;
  uint64_t riffStart = 0;  // offset of its 'RIFF' header
  uint64_t moviStart = 0;  // offset of its 'LIST' 'movi' header
  std::vector<ChunkEntry> riffChunks;
  int riffsEnded = 0;
  // End of the last whole data chunk or ended RIFF: what a failure cuts the file back to.
  uint64_t committedEnd = 0;
  uint32_t firstRiffSize = 0;  // the size fields of the first RIFF and its 'movi', for the header
  uint32_t firstMoviSize = 0;
  AviByteBuffer staging;  // one chunk as it is appended: header, data, pad
  AviByteBuffer scratch;  // indexes, RIFF headers, the file header
};
