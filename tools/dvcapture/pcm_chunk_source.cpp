#include "tools/dvcapture/pcm_chunk_source.h"

#include "tools/dv/stream_time.h"

PcmChunkSource::PcmChunkSource(WavFileReader* reader, const DvFrameFormat& video, int64_t maxChunks)
    : reader(reader), video(video) {
  // Chunks up to the one that holds the last sample, and no more than the video has frames.
  while (chunks < maxChunks && ChunkStart(chunks) < reader->SampleCount()) ++chunks;
}

int64_t PcmChunkSource::ChunkStart(int64_t index) const {
  return index * int64_t(reader->Format().nSamplesPerSec) * video.RateDenominator() /
         video.RateNumerator();
}

REFERENCE_TIME PcmChunkSource::SampleTime(int64_t sample) const {
  return stream_time::OfSample(sample, reader->Format().nSamplesPerSec);
}

uint32_t PcmChunkSource::MaxFrameBytes() const {
  // The longest chunk has one sample more than the shortest.
  const int64_t samples = ChunkStart(1) + 1;
  return uint32_t(samples * reader->Format().nBlockAlign);
}

HRESULT PcmChunkSource::ReadFrame(BYTE* buffer, uint32_t* bytes, REFERENCE_TIME* start,
                                  REFERENCE_TIME* stop, CaptureStatus* status) {
  if (next >= chunks) return S_FALSE;
  const int64_t first = ChunkStart(next);
  const int64_t wanted = ChunkStart(next + 1) - first;
  const int64_t read = reader->ReadSamples(buffer, wanted, status);
  if (read < 0) return E_FAIL;
  if (read == 0) return S_FALSE;
  *bytes = uint32_t(read * reader->Format().nBlockAlign);
  *start = SampleTime(first);
  *stop = SampleTime(first + read);
  ++next;
  return S_OK;
}
