/*
 * Checks the hand-over of tape audio from the thread that reads video to the one that reads audio.
 * Take receives whole DV frames, ReadFrame gives their samples back as timed chunks, and Close
 * lets the reader end once the queue is empty. A change of audio format begins a new segment,
 * whose chunks are held until ReleaseSegment is called for it or Cancel ends the reading. Tests
 * without a reader thread call Close before reading, as ReadFrame would otherwise wait.
 */
#include "tools/dvcapture/dv_audio_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/tools/support/dv_audio_encoder.h"
#include "tests/tools/support/synthetic_dv_clip.h"
#include "tools/dv/stream_time.h"

namespace {

const DvFrameFormat kPal = DvFrameFormat::ForStandard(DvVideoStandardPal);

DvAudioFormat Format(uint32_t rate) {
  DvAudioFormat format;
  EXPECT_TRUE(DvAudioFormat::Create(rate, 16, false, &format));
  return format;
}

// A PAL frame carrying `samples` stereo samples of `format`, sample k of channel c being
// base + 2k + c.
std::vector<BYTE> FrameWithAudio(const DvAudioFormat& format, uint32_t samples, int16_t base) {
  std::vector<BYTE> frame = SyntheticDvClip::Frame(DvVideoStandardPal, 0);
  std::vector<int16_t> pcm(samples * 2);
  for (size_t k = 0; k < pcm.size(); ++k) pcm[k] = int16_t(base + int(k));
  DvAudioEncoder::Encode(frame.data(), kPal, format, samples, pcm.data());
  return frame;
}

struct Chunk {
  std::vector<int16_t> samples;
  REFERENCE_TIME start = 0, stop = 0;
};

// Reads chunks until the source ends.
std::vector<Chunk> ReadAll(DvAudioSource* source) {
  std::vector<Chunk> chunks;
  std::vector<BYTE> buffer(source->MaxFrameBytes());
  for (;;) {
    Chunk chunk;
    uint32_t bytes = 0;
    CaptureStatus status = CaptureStatus::Ok();
    // Any result but S_OK ends the loop, so the end and a failure look alike here; the tests tell
    // them apart by the number of chunks.
    if (source->ReadFrame(buffer.data(), &bytes, &chunk.start, &chunk.stop, &status) != S_OK) {
      return chunks;
    }
    // Copied out because the next read reuses the buffer. A chunk of 1920 stereo samples is 7680
    // bytes and becomes 3840 values.
    chunk.samples.assign(reinterpret_cast<int16_t*>(buffer.data()),
                         reinterpret_cast<int16_t*>(buffer.data() + bytes));
    chunks.push_back(chunk);
  }
}

// The chunks differ in length, as 48 kHz tape audio may. Times must come from the running sample
// total: the second chunk spans samples 1920 to 3841, so its start equals the first one's stop
// exactly and rounding cannot build up.
TEST(DvAudioSource, GivesEachFramesOwnSamplesWithTimesThatMeet) {
  const DvAudioFormat format = Format(48000);
  DvAudioSource source(kPal, format, 10);
  const uint32_t counts[] = {1920, 1921, 1919};
  for (int i = 0; i < 3; ++i)
    source.Take(FrameWithAudio(format, counts[i], int16_t(i * 100)).data());
  source.Close();
  const std::vector<Chunk> chunks = ReadAll(&source);
  ASSERT_EQ(chunks.size(), 3u);
  int64_t before = 0;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(chunks[size_t(i)].samples.size(), counts[i] * 2) << i;
    // Value 5 is the second channel of the third sample; in the second chunk it is 105, which
    // shows the chunk came from its own frame.
    EXPECT_EQ(chunks[size_t(i)].samples[5], int16_t(i * 100 + 5));
    EXPECT_EQ(chunks[size_t(i)].start, stream_time::OfSample(before, 48000));
    before += counts[i];
    EXPECT_EQ(chunks[size_t(i)].stop, stream_time::OfSample(before, 48000));
  }
  EXPECT_EQ(source.SamplesTaken(), before);
  EXPECT_EQ(source.ChunksTaken(), 3);
}

TEST(DvAudioSource, AFrameWithoutAudioKeepsItsPlaceAsSilence) {
  const DvAudioFormat format = Format(48000);
  DvAudioSource source(kPal, format, 10);
  source.Take(FrameWithAudio(format, 1920, 7).data());
  source.Take(SyntheticDvClip::Frame(DvVideoStandardPal, 1).data());  // no audio source pack
  source.Close();
  const std::vector<Chunk> chunks = ReadAll(&source);
  ASSERT_EQ(chunks.size(), 2u);
  // A PAL frame at 48000 Hz lasts 48000 / 25 = 1920 samples. Silence of that length keeps later
  // audio in step with the video, and it does not begin a new segment.
  EXPECT_EQ(chunks[1].samples, std::vector<int16_t>(1920 * 2, 0));
  EXPECT_EQ(source.SilencedFrames(), 1);
  EXPECT_EQ(source.SegmentCount(), 1u);
}

// A tape recorded on two camcorders: 48 kHz, then 32 kHz, then 48 kHz again. Nothing is lost at
// a change: each segment's first chunk waits until the capture lets the segment flow, and its
// times go on from where the last segment's ended.
TEST(DvAudioSource, AFormatChangeBeginsASegmentWhoseChunksWaitUntilReleased) {
  const DvAudioFormat format = Format(48000);
  DvAudioSource source(kPal, format, 10);
  source.Take(FrameWithAudio(format, 1920, 1).data());
  source.Take(FrameWithAudio(format, 1920, 2).data());
  source.Take(FrameWithAudio(Format(32000), 1280, 3).data());
  source.Take(FrameWithAudio(format, 1920, 4).data());
  source.Close();
  // Segments are known as soon as the frames are taken, before anything is read. Going back to 48
  // kHz begins a third one and does not rejoin the first.
  ASSERT_EQ(source.SegmentCount(), 3u);
  EXPECT_EQ(source.SegmentAt(0).firstFrame, 0);
  EXPECT_EQ(source.SegmentAt(1).firstFrame, 2);
  EXPECT_EQ(source.SegmentAt(1).format, Format(32000));
  EXPECT_EQ(source.SegmentAt(2).firstFrame, 3);
  EXPECT_EQ(source.SegmentAt(2).format, format);

  // The reader thread alone touches this until it is joined; meanwhile the test watches the atomic
  // count.
  std::vector<Chunk> chunks;
  std::atomic<int> read{0};
  std::thread reader([&] {
    std::vector<BYTE> buffer(source.MaxFrameBytes());
    for (;;) {
      Chunk chunk;
      uint32_t bytes = 0;
      CaptureStatus status = CaptureStatus::Ok();
      if (source.ReadFrame(buffer.data(), &bytes, &chunk.start, &chunk.stop, &status) != S_OK)
        return;
      chunk.samples.assign(reinterpret_cast<int16_t*>(buffer.data()),
                           reinterpret_cast<int16_t*>(buffer.data() + bytes));
      chunks.push_back(chunk);
      ++read;
    }
  });
  // Polls for up to 500 * 10 ms, or 5 s, and returns the count reached, so a stalled reader shows
  // up as a failed check and not as an endless wait.
  const auto waitFor = [&](int count) {
    for (int k = 0; k < 500 && read.load() < count; ++k) Sleep(10);
    return read.load();
  };
  EXPECT_EQ(waitFor(2), 2);
  // That a chunk is held can be seen only by giving it time to arrive. The checks here are EXPECT,
  // so the releases and the join are still reached after a failure.
  Sleep(100);
  EXPECT_EQ(read.load(), 2) << "the 32-kHz chunk travelled before its segment was released";
  // The first segment flowed without a release; the later ones are released one at a time, by
  // index.
  source.ReleaseSegment(1);
  EXPECT_EQ(waitFor(3), 3);
  Sleep(100);
  EXPECT_EQ(read.load(), 3) << "the 48-kHz chunk travelled before its segment was released";
  source.ReleaseSegment(2);
  reader.join();

  ASSERT_EQ(chunks.size(), 4u);
  EXPECT_EQ(chunks[2].samples.size(), 1280u * 2);
  EXPECT_EQ(chunks[2].samples[0], 3);
  // 3840 samples at 48000 Hz end at 80 ms. The 32-kHz chunk adds 1280 / 32000 = 40 ms and the last
  // one another 40, so the times are 80, 120 and 160 ms. Each chunk's length has to be worked out
  // at its own rate.
  const REFERENCE_TIME firstEnd = stream_time::OfSample(3840, 48000);
  EXPECT_EQ(chunks[1].stop, firstEnd);
  EXPECT_EQ(chunks[2].start, firstEnd);
  EXPECT_EQ(chunks[2].stop, firstEnd + stream_time::OfSample(1280, 32000));
  EXPECT_EQ(chunks[3].start, chunks[2].stop);
  EXPECT_EQ(chunks[3].stop, chunks[2].stop + stream_time::OfSample(1920, 48000));
  EXPECT_EQ(source.SamplesTaken(), 1920 * 3 + 1280);
}

// The second segment is not released, so the reader gets the first chunk and then blocks. Cancel
// has to wake it, or the join would hang, and the held chunk is not delivered.
TEST(DvAudioSource, CancellingEndsAReaderHeldAtASegment) {
  const DvAudioFormat format = Format(48000);
  DvAudioSource source(kPal, format, 10);
  source.Take(FrameWithAudio(format, 1920, 1).data());
  source.Take(FrameWithAudio(Format(32000), 1280, 2).data());
  std::vector<Chunk> chunks;
  source.Close();  // the video's end does not give up a segment
  std::thread reader([&] { chunks = ReadAll(&source); });
  Sleep(80);
  source.Cancel();
  reader.join();
  EXPECT_EQ(chunks.size(), 1u);
}

TEST(DvAudioSource, AReaderWaitsForTheVideoThreadAndEndsWhenClosed) {
  const DvAudioFormat format = Format(48000);
  DvAudioSource source(kPal, format, 10);
  std::vector<Chunk> chunks;
  std::thread reader([&] { chunks = ReadAll(&source); });
  Sleep(80);  // the reader is waiting by now
  source.Take(FrameWithAudio(format, 1920, 1).data());
  // Time for the reader to fetch the chunk and wait again, so that Close has to wake a waiting
  // reader and not just be noticed on the next call.
  Sleep(80);
  source.Close();
  reader.join();
  EXPECT_EQ(chunks.size(), 1u);
}

}  // namespace
