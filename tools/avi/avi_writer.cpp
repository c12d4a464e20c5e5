#include "tools/avi/avi_writer.h"

#include <algorithm>
#include <new>

#include "framework/result_macros.h"
#include "tools/avi/avi_stream_kinds.h"

static_assert(
    AviWriter::kMaxRiffs * (AviWriter::kDefaultRiffLimitBytes - (1 << 20)) >= 256ull << 30,
    "the super index holds files of 256 GiB with RIFFs that fall 1 MiB short of the limit");

namespace {

constexpr FOURCC FourCc(const char (&text)[5]) { return AviStreamKinds::FourCc(text); }

constexpr uint32_t kHasIndex = 0x10;
constexpr uint32_t kIsInterleaved = 0x100;
constexpr uint32_t kTrustChunkType = 0x800;
constexpr uint32_t kKeyFrame = 0x10;  // idx1 flag
constexpr uint32_t kDmlhBytes = 248;
constexpr uint32_t kRiffHeaderBytes = 12;           // 'RIFF' size type, and the same for a LIST
constexpr uint32_t kStandardIndexHeaderBytes = 32;  // ix## header and its fixed fields
constexpr uint32_t kStandardIndexEntryBytes = 8;
constexpr uint32_t kOldIndexEntryBytes = 16;
constexpr uint32_t kSuperIndexEntryBytes = 16;

// 'ix00' for stream 0.
FOURCC StandardIndexId(int stream) {
  return FOURCC('i') | FOURCC('x') << 8 | FOURCC('0' + stream / 10) << 16 |
         FOURCC('0' + stream % 10) << 24;
}

// A chunk with its header and pad byte.
uint64_t ChunkBytes(uint32_t data) { return 8 + uint64_t(data) + data % 2; }

// The volume has no room: what giving chunks back can help with.
bool IsNoRoom(HRESULT result) {
  return result == HRESULT_FROM_WIN32(ERROR_DISK_FULL) ||
         result == HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL);
}

bool IsVideo(const AviStreamInfo& info) {
  return info.type == FourCc("vids") || info.type == FourCc("iavs");
}

uint32_t Clamp32(uint64_t value) { return uint32_t(std::min<uint64_t>(value, 0xFFFFFFFFu)); }

}  // namespace

AviWriter::AviWriter(std::unique_ptr<AviOutputFile> file, uint64_t riffLimitBytes)
    : file(std::move(file)), riffLimitBytes(std::min(riffLimitBytes, kDefaultRiffLimitBytes)) {}

AviWriter::~AviWriter() {
  if (state == State::kOpen && file) file->Close();
}

HRESULT AviWriter::Fail(HRESULT result) {
  if (SUCCEEDED(failure)) failure = result;
  return failure;
}

int AviWriter::AddStream(const AviStreamInfo& info) {
  const int index = int(streams.size());
  const bool digitsMatch =
      (info.chunkId & 0xFFFF) == (AviStreamKinds::ChunkId(index, "__") & 0xFFFF);
  if (state != State::kNew || index >= 100 || info.type == 0 || info.scale == 0 || info.rate == 0 ||
      info.format.empty() || !digitsMatch) {
    return -1;
  }
  try {
    Stream stream;
    stream.info = info;
    streams.push_back(std::move(stream));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  return index;
}

HRESULT AviWriter::Open(const std::wstring& path, uint32_t microSecondsPerFrame) {
  if (state != State::kNew) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  if (streams.empty() || !file) return E_INVALIDARG;
  this->microSecondsPerFrame = microSecondsPerFrame;
  uint32_t largestSuggested = 0;
  try {
    for (Stream& stream : streams) {
      stream.superIndex.reserve(kMaxRiffs);
      largestSuggested = std::max(largestSuggested, stream.info.suggestedBufferSize);
    }
    // Room for a RIFF of small chunks; the first RIFF's entries grow the list if they must,
    // and later RIFFs reuse it.
    riffChunks.reserve(size_t(std::min<uint64_t>(riffLimitBytes / 4096, 32768)));
    staging.Reserve(size_t(ChunkBytes(largestSuggested)));
    BuildHeader(&scratch);
  } catch (const std::bad_alloc&) {
    return Fail(E_OUTOFMEMORY);
  }
  headerBytes = scratch.Size();
  // The first RIFF must hold its headers, an empty idx1 and at least a small chunk.
  if (headerBytes + 8 + 64 > riffLimitBytes) return E_INVALIDARG;

  state = State::kOpen;
  RETURN_IF_FAILED(Fail(file->Create(path)));
  uint32_t written = 0;
  RETURN_IF_FAILED(Fail(file->Append(scratch.Data(), uint32_t(headerBytes), &written)));
  headerWritten = true;
  riffOpen = true;
  firstRiff = true;
  riffStart = 0;
  moviStart = headerBytes - kRiffHeaderBytes;
  committedEnd = headerBytes;
  return S_OK;
}

HRESULT AviWriter::WriteChunk(int stream, const BYTE* data, uint32_t bytes) {
  if (FAILED(failure)) return failure;
  if (state != State::kOpen) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  if (stream < 0 || stream >= int(streams.size()) || (data == nullptr && bytes != 0)) {
    return E_INVALIDARG;
  }
  const uint32_t blockBytes = streams[stream].info.sampleSize;
  if (blockBytes != 0 && bytes % blockBytes != 0) return E_INVALIDARG;
  // A chunk that not even an empty AVIX RIFF holds with its index.
  const uint64_t emptyRiff =
      2 * kRiffHeaderBytes + kStandardIndexHeaderBytes + kStandardIndexEntryBytes;
  if (emptyRiff + ChunkBytes(bytes) > riffLimitBytes) return E_INVALIDARG;
  try {
    return AppendChunk(stream, data, bytes);
  } catch (const std::bad_alloc&) {
    return Fail(E_OUTOFMEMORY);
  }
}

HRESULT AviWriter::AppendChunk(int stream, const BYTE* data, uint32_t bytes) {
  const uint64_t chunkBytes = ChunkBytes(bytes);
  if (committedEnd - riffStart + chunkBytes + IndexBytes(stream) > riffLimitBytes) {
    if (riffsEnded + 1 >= kMaxRiffs) return Fail(HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE));
    bool appendFailed = false;
    RETURN_IF_FAILED(Fail(EndRiff(true, &appendFailed)));
    RETURN_IF_FAILED(Fail(StartRiff()));
  }

  Stream& target = streams[stream];
  staging.Clear();
  staging.Put32(target.info.chunkId);
  staging.Put32(bytes);
  staging.PutBytes(data, bytes);
  if (bytes % 2 != 0) staging.Put8(0);
  riffChunks.push_back(ChunkEntry{committedEnd, bytes, stream});
  uint32_t written = 0;
  const HRESULT result = file->Append(staging.Data(), uint32_t(staging.Size()), &written);
  if (FAILED(result)) {
    riffChunks.pop_back();  // its bytes are cut off when the file is finished
    return Fail(result);
  }
  const uint32_t units = target.info.sampleSize != 0 ? bytes / target.info.sampleSize : 1;
  committedEnd += chunkBytes;
  ++target.chunks;
  ++target.riffChunks;
  target.units += units;
  target.riffUnits += units;
  target.largestChunk = std::max(target.largestChunk, bytes);
  return S_OK;
}

uint64_t AviWriter::IndexBytes(int stream) const {
  uint64_t bytes = 0;
  uint64_t chunks = riffChunks.size() + (stream >= 0 ? 1 : 0);
  if (firstRiff) bytes += 8 + kOldIndexEntryBytes * chunks;
  for (size_t i = 0; i < streams.size(); ++i) {
    const uint64_t count = streams[i].riffChunks + (int(i) == stream ? 1 : 0);
    if (count != 0) bytes += kStandardIndexHeaderBytes + kStandardIndexEntryBytes * count;
  }
  return bytes;
}

HRESULT AviWriter::StartRiff() {
  scratch.Clear();
  scratch.BeginList(FourCc("RIFF"), FourCc("AVIX"));
  scratch.BeginList(FourCc("LIST"), FourCc("movi"));  // both sizes are set when the RIFF ends
  uint32_t written = 0;
  RETURN_IF_FAILED(file->Append(scratch.Data(), uint32_t(scratch.Size()), &written));
  riffOpen = true;
  firstRiff = false;
  riffStart = committedEnd;
  moviStart = riffStart + kRiffHeaderBytes;
  committedEnd += scratch.Size();
  return S_OK;
}

HRESULT AviWriter::EndRiff(bool withOldIndex, bool* appendFailed) {
  *appendFailed = false;
  HRESULT result = E_OUTOFMEMORY;
  try {
    result = WriteRiffEnd(withOldIndex, appendFailed);
  } catch (const std::bad_alloc&) {
  }
  if (FAILED(result)) {
    // The super index entries of this RIFF (the only ones past its start) are taken back: the
    // RIFF stays open, to be ended again by Finish.
    for (Stream& stream : streams) {
      if (!stream.superIndex.empty() && stream.superIndex.back().offset >= riffStart) {
        stream.superIndex.pop_back();
      }
    }
  }
  return result;
}

HRESULT AviWriter::WriteRiffEnd(bool withOldIndex, bool* appendFailed) {
  // Chunk offsets in ix## are relative to the 'movi' fourcc, as idx1's are in the first RIFF.
  const uint64_t base = moviStart + 8;
  uint64_t end = committedEnd;
  for (size_t i = 0; i < streams.size(); ++i) {
    Stream& stream = streams[i];
    if (stream.riffChunks == 0) continue;
    scratch.Clear();
    const size_t start = scratch.BeginChunk(StandardIndexId(int(i)));
    scratch.Put16(2);  // longs per entry
    scratch.Put8(0);   // sub-type
    scratch.Put8(1);   // index of chunks
    scratch.Put32(stream.riffChunks);
    scratch.Put32(stream.info.chunkId);
    scratch.Put64(base);
    scratch.Put32(0);
    for (const ChunkEntry& chunk : riffChunks) {
      if (chunk.stream != int(i)) continue;
      scratch.Put32(uint32_t(chunk.offset + 8 - base));  // the data, after the chunk's header
      scratch.Put32(chunk.bytes);                        // bit 31 clear: a key frame
    }
    scratch.EndChunk(start);
    uint32_t written = 0;
    const HRESULT result = file->Append(scratch.Data(), uint32_t(scratch.Size()), &written);
    if (FAILED(result)) {
      *appendFailed = true;
      return result;
    }
    stream.superIndex.push_back(
        SuperIndexEntry{end, uint32_t(scratch.Size()), Clamp32(uint64_t(stream.riffUnits))});
    end += scratch.Size();
  }
  const uint64_t moviEnd = end;

  if (firstRiff && withOldIndex) {
    scratch.Clear();
    const size_t start = scratch.BeginChunk(FourCc("idx1"));
    for (const ChunkEntry& chunk : riffChunks) {
      scratch.Put32(streams[chunk.stream].info.chunkId);
      scratch.Put32(kKeyFrame);
      scratch.Put32(uint32_t(chunk.offset - base));  // the chunk's header
      scratch.Put32(chunk.bytes);
    }
    scratch.EndChunk(start);
    uint32_t written = 0;
    const HRESULT result = file->Append(scratch.Data(), uint32_t(scratch.Size()), &written);
    if (FAILED(result)) {
      *appendFailed = true;
      return result;
    }
    end += scratch.Size();
  }

  const uint32_t moviSize = uint32_t(moviEnd - base);
  const uint32_t riffSize = uint32_t(end - (riffStart + 8));
  BYTE size[4];
  for (const auto& patch :
       {std::make_pair(moviStart + 4, moviSize), std::make_pair(riffStart + 4, riffSize)}) {
    for (int i = 0; i < 4; ++i) size[i] = BYTE(patch.second >> (8 * i));
    RETURN_IF_FAILED(file->WriteAt(patch.first, size, sizeof size));
  }

  for (Stream& stream : streams) {
    if (firstRiff) stream.firstRiffChunks = stream.riffChunks;
    stream.riffChunks = 0;
    stream.riffUnits = 0;
  }
  if (firstRiff) {
    firstRiffSize = riffSize;
    firstMoviSize = moviSize;
  }
  riffChunks.clear();
  riffOpen = false;
  committedEnd = end;
  ++riffsEnded;
  return S_OK;
}

void AviWriter::GiveBack(uint64_t bytes) {
  uint64_t freed = 0;
  while (!riffChunks.empty() && freed < bytes) {
    const ChunkEntry chunk = riffChunks.back();
    riffChunks.pop_back();
    Stream& stream = streams[chunk.stream];
    // Its bytes, and what its index entries would have taken.
    freed += ChunkBytes(chunk.bytes) + kStandardIndexEntryBytes +
             (firstRiff ? kOldIndexEntryBytes : 0) +
             (stream.riffChunks == 1 ? kStandardIndexHeaderBytes : 0);
    const uint32_t units = stream.info.sampleSize != 0 ? chunk.bytes / stream.info.sampleSize : 1;
    --stream.chunks;
    --stream.riffChunks;
    stream.units -= units;
    stream.riffUnits -= units;
    committedEnd = chunk.offset;
  }
}

HRESULT AviWriter::EndLastRiff() {
  bool withOldIndex = true;
  for (;;) {
    if (file->Size() != committedEnd) RETURN_IF_FAILED(file->Truncate(committedEnd));
    if (!riffOpen) return S_OK;
    if (riffChunks.empty() && !firstRiff) {
      // An AVIX RIFF left without chunks goes: nothing would index it.
      RETURN_IF_FAILED(file->Truncate(riffStart));
      committedEnd = riffStart;
      riffOpen = false;
      return S_OK;
    }
    bool appendFailed = false;
    const HRESULT result = EndRiff(withOldIndex, &appendFailed);
    if (SUCCEEDED(result)) return S_OK;
    if (!appendFailed || !IsNoRoom(result)) return result;
    Fail(result);  // the file ends well, but with fewer chunks than were written
    if (riffChunks.empty()) {
      withOldIndex = false;  // not even an empty idx1 fits: the first RIFF ends without it
      continue;
    }
    // What reached the file of the indexes tells how much room there was.
    const uint64_t reached = file->Size() - committedEnd;
    const uint64_t needed = IndexBytes();
    GiveBack(needed > reached ? needed - reached : 1);
  }
}

HRESULT AviWriter::Finish() {
  if (state == State::kFinished) return failure;
  if (state == State::kNew) {
    return FAILED(failure) ? failure : HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
  }
  state = State::kFinished;
  if (headerWritten) {
    try {
      const HRESULT ended = EndLastRiff();
      Fail(ended);
      // The header even after a failed end, so that the RIFFs that did end are found.
      BuildHeader(&scratch);
      Fail(scratch.Size() == headerBytes
               ? file->WriteAt(0, scratch.Data(), uint32_t(scratch.Size()))
               : E_UNEXPECTED);
    } catch (const std::bad_alloc&) {
      Fail(E_OUTOFMEMORY);
    }
  }
  Fail(file->Close());
  return failure;
}

int AviWriter::MainStream() const {
  for (size_t i = 0; i < streams.size(); ++i) {
    if (IsVideo(streams[i].info)) return int(i);
  }
  return 0;
}

uint32_t AviWriter::SuggestedBufferSize(const Stream& stream) const {
  return std::max(stream.info.suggestedBufferSize, stream.largestChunk);
}

uint32_t AviWriter::MaxBytesPerSecond() const {
  uint64_t bytes = 0;
  for (const Stream& stream : streams) {
    const uint64_t unitBytes =
        stream.info.sampleSize != 0 ? stream.info.sampleSize : SuggestedBufferSize(stream);
    bytes += (unitBytes * stream.info.rate + stream.info.scale - 1) / stream.info.scale;
  }
  return Clamp32(bytes);
}

void AviWriter::BuildHeader(AviByteBuffer* out) const {
  const Stream& main = streams[MainStream()];
  out->Clear();
  const size_t riff = out->BeginList(FourCc("RIFF"), FourCc("AVI "));
  const size_t hdrl = out->BeginList(FourCc("LIST"), FourCc("hdrl"));

  const size_t avih = out->BeginChunk(FourCc("avih"));
  out->Put32(microSecondsPerFrame);
  out->Put32(MaxBytesPerSecond());
  out->Put32(0);  // padding granularity
  out->Put32(kHasIndex | kIsInterleaved | kTrustChunkType);
  out->Put32(Clamp32(uint64_t(main.firstRiffChunks)));  // old readers see the first RIFF only
  out->Put32(0);                                        // initial frames
  out->Put32(uint32_t(streams.size()));
  uint32_t suggested = 0;
  for (const Stream& stream : streams) suggested = std::max(suggested, SuggestedBufferSize(stream));
  out->Put32(suggested);
  out->Put32(uint32_t(main.info.width));
  out->Put32(uint32_t(main.info.height));
  out->PutZeros(16);
  out->EndChunk(avih);

  for (const Stream& stream : streams) {
    const AviStreamInfo& info = stream.info;
    const size_t strl = out->BeginList(FourCc("LIST"), FourCc("strl"));
    const size_t strh = out->BeginChunk(FourCc("strh"));
    out->Put32(info.type);
    out->Put32(info.handler);
    out->Put32(0);  // flags
    out->Put16(0);  // priority
    out->Put16(0);  // language
    out->Put32(0);  // initial frames
    out->Put32(info.scale);
    out->Put32(info.rate);
    out->Put32(0);                                // start
    out->Put32(Clamp32(uint64_t(stream.units)));  // the whole file's length
    out->Put32(SuggestedBufferSize(stream));
    out->Put32(0xFFFFFFFFu);  // quality: default
    out->Put32(info.sampleSize);
    out->Put16(0);  // frame rectangle: left, top, right, bottom
    out->Put16(0);
    out->Put16(uint16_t(info.width));
    out->Put16(uint16_t(info.height));
    out->EndChunk(strh);

    const size_t strf = out->BeginChunk(FourCc("strf"));
    out->PutBytes(info.format.data(), info.format.size());
    out->EndChunk(strf);

    // The super index, always with room for kMaxRiffs entries so that the header keeps its size.
    const size_t indx = out->BeginChunk(FourCc("indx"));
    out->Put16(4);  // longs per entry
    out->Put8(0);   // sub-type
    out->Put8(0);   // index of indexes
    out->Put32(uint32_t(stream.superIndex.size()));
    out->Put32(info.chunkId);
    out->PutZeros(12);
    for (const SuperIndexEntry& entry : stream.superIndex) {
      out->Put64(entry.offset);
      out->Put32(entry.bytes);
      out->Put32(entry.duration);
    }
    out->PutZeros(kSuperIndexEntryBytes * (kMaxRiffs - stream.superIndex.size()));
    out->EndChunk(indx);
    out->EndChunk(strl);
  }

  const size_t odml = out->BeginList(FourCc("LIST"), FourCc("odml"));
  const size_t dmlh = out->BeginChunk(FourCc("dmlh"));
  out->Put32(Clamp32(uint64_t(main.chunks)));  // the whole file's frames
  out->PutZeros(kDmlhBytes - 4);
  out->EndChunk(dmlh);
  out->EndChunk(odml);
  out->EndChunk(hdrl);

  out->Patch32(riff + 4, firstRiffSize);  // set when the first RIFF ends; 0 until then
  const size_t movi = out->BeginList(FourCc("LIST"), FourCc("movi"));
  out->Patch32(movi + 4, firstMoviSize);
}

int64_t AviWriter::ChunksHeld(int stream) const {
  return stream >= 0 && stream < int(streams.size()) ? streams[stream].chunks : 0;
}

int64_t AviWriter::UnitsHeld(int stream) const {
  return stream >= 0 && stream < int(streams.size()) ? streams[stream].units : 0;
}

uint64_t AviWriter::FileBytes() const { return file ? file->Size() : 0; }
