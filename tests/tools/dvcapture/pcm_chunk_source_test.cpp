/*
 * Runs synthetic WAV files through the chunk source, which cuts audio into pieces that each last
 * one video frame. A helper writes the file, opens it and reads until the source stops; the tests
 * then compare sizes, times and samples. They cover a frame rate with a fractional block count,
 * one with a whole count, and audio longer than the video.
 */
#include "tools/dvcapture/pcm_chunk_source.h"

#include <gtest/gtest.h>

#include "tests/tools/support/scratch_directory.h"
#include "tests/tools/support/synthetic_dv_clip.h"
#include "tests/tools/support/synthetic_wav.h"

namespace {

struct Chunk {
  uint32_t bytes;
  REFERENCE_TIME start, stop;
  std::vector<BYTE> data;
};

// All chunks of a WAV file of `samples` blocks cut beside `standard` video of `frames` frames.
std::vector<Chunk> ReadChunks(DWORD rate, WORD channels, int64_t samples, DvVideoStandard standard,
                              int64_t frames, int64_t* count = nullptr) {
  ScratchDirectory scratch;
  std::vector<Chunk> chunks;
  if (!SyntheticDvClip::WriteBytes(scratch.File(L"a.wav"),
                                   SyntheticWav::Pcm16(rate, channels, samples))) {
    // A failed setup gives an empty list and leaves `count` untouched, so callers check the list's
    // size before indexing it.
    return chunks;
  }
  WavFileReader reader;
  if (!reader.Open(scratch.File(L"a.wav")).IsOk()) return chunks;
  PcmChunkSource source(&reader, DvFrameFormat::ForStandard(standard), frames);
  if (count != nullptr) *count = source.FrameCount();
  std::vector<BYTE> buffer(source.MaxFrameBytes());
  CaptureStatus status = CaptureStatus::Ok();
  Chunk chunk;
  while (source.ReadFrame(buffer.data(), &chunk.bytes, &chunk.start, &chunk.stop, &status) ==
         S_OK) {
    // The buffer has room for the largest chunk, so only the first `bytes` bytes belong to this
    // one.
    chunk.data.assign(buffer.begin(), buffer.begin() + chunk.bytes);
    chunks.push_back(chunk);
  }
  return chunks;
}

TEST(PcmChunkSource, NtscChunksLastOneFrameAndMeetExactly) {
  int64_t count = 0;
  // 30030 blocks at 48 kHz are exactly 18.75 NTSC frames of 1601.6 blocks.
  const std::vector<Chunk> chunks = ReadChunks(48000, 2, 30030, DvVideoStandardNtsc, 100, &count);
  ASSERT_EQ(chunks.size(), 19u);
  EXPECT_EQ(count, 19);
  std::vector<BYTE> all;
  for (size_t i = 0; i < chunks.size(); ++i) {
    const Chunk& chunk = chunks[i];
    // The last chunk is left out: it holds only the remaining 0.75 frame and has no successor to
    // meet.
    if (i + 1 < chunks.size()) {
      EXPECT_TRUE(chunk.bytes == 1601 * 4 || chunk.bytes == 1602 * 4) << "chunk " << i;
      EXPECT_EQ(chunk.stop, chunks[i + 1].start) << "chunk " << i;
    }
    all.insert(all.end(), chunk.data.begin(), chunk.data.end());
  }
  EXPECT_EQ(chunks[0].start, 0);
  // Five frames are exactly 8008 blocks, so chunk 5 starts at tick 1668333. Five chunks of 1601
  // blocks would start it too early.
  EXPECT_EQ(chunks[5].start, 5 * 48000 * 1001 / 30000 * 10000000LL / 48000);
  EXPECT_EQ(chunks.back().stop, 30030 * 10000000LL / 48000);
  EXPECT_EQ(all, SyntheticWav::Samples(30030, 2));  // every sample, in order, once
}

TEST(PcmChunkSource, PalChunksHoldAFrameTimeOfSamples) {
  const std::vector<Chunk> chunks = ReadChunks(44100, 1, 44100, DvVideoStandardPal, 100);
  ASSERT_EQ(chunks.size(), 25u);
  for (const Chunk& chunk : chunks) {
    // 44100 / 25 is 1764 blocks of one 16-bit channel, and a frame lasts 400000 ticks of 100 ns.
    EXPECT_EQ(chunk.bytes, 1764u * 2);
    EXPECT_EQ(chunk.stop - chunk.start, 400000);
  }
}

TEST(PcmChunkSource, StopsAtTheVideosLength) {
  const std::vector<Chunk> chunks = ReadChunks(48000, 2, 48000 * 2, DvVideoStandardPal, 10);
  // The audio would fill 50 frames; the limit of 10 ends it at 10 * 400000 ticks.
  ASSERT_EQ(chunks.size(), 10u);
  EXPECT_EQ(chunks.back().stop, 4000000);
}

}  // namespace
