#include "tools/avi/avi_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/tools/avi/avi_file_check.h"
#include "tests/tools/avi/failing_output_file.h"
#include "tests/tools/avi/riff_walker.h"
#include "tools/avi/avi_stream_kinds.h"

namespace {

constexpr uint32_t kNtscMicroseconds = 33367;
constexpr uint32_t kPalMicroseconds = 40000;
constexpr uint64_t kMiB = 1 << 20;

DVINFO SomeDvInfo() {
  DVINFO info = {};
  info.dwDVAAuxSrc = 0xD1C0C000;
  info.dwDVVAuxSrc = 0xFF80FFFF;
  return info;
}

// A file of `frames` frames: per frame the video chunk, then one chunk of each audio stream
// with that frame's sample blocks (1601 and 1602 in turn, as 48 kHz falls on 30000/1001).
ExpectedAvi Plan(std::vector<AviStreamInfo> streams, int frames, uint64_t riffLimit,
                 uint32_t microSecondsPerFrame = kNtscMicroseconds) {
  ExpectedAvi plan;
  plan.streams = std::move(streams);
  plan.riffLimit = riffLimit;
  plan.microSecondsPerFrame = microSecondsPerFrame;
  for (int n = 0; n < frames; ++n) {
    for (size_t s = 0; s < plan.streams.size(); ++s) {
      const AviStreamInfo& info = plan.streams[s];
      const uint32_t bytes =
          info.sampleSize == 0 ? info.suggestedBufferSize : (1601 + n % 2) * info.sampleSize;
      plan.chunks.push_back(ExpectedChunk{int(s), bytes});
    }
  }
  return plan;
}

// The plan's first `count` chunks: what a file cut short should hold.
ExpectedAvi Prefix(const ExpectedAvi& plan, size_t count) {
  ExpectedAvi prefix = plan;
  prefix.chunks.resize(std::min(count, plan.chunks.size()));
  return prefix;
}

// A writer on an in-memory file; `disk` stays valid as long as the writer.
struct Rig {
  explicit Rig(const ExpectedAvi& plan) : streams(plan.streams.size()) {
    auto file = std::make_unique<FailingOutputFile>();
    disk = file.get();
    writer = std::make_unique<AviWriter>(std::move(file), plan.riffLimit);
    for (const AviStreamInfo& info : plan.streams) writer->AddStream(info);
  }

  // Opens and writes the plan's chunks up to the first failure; answers how many succeeded.
  size_t Write(const ExpectedAvi& plan) {
    if (FAILED(writer->Open(L"C:\\out.avi", plan.microSecondsPerFrame))) return 0;
    for (size_t k = 0; k < plan.chunks.size(); ++k) {
      const std::vector<BYTE> data = AviFileCheck::Data(k, plan.chunks[k].bytes);
      if (FAILED(writer->WriteChunk(plan.chunks[k].stream, data.data(), plan.chunks[k].bytes))) {
        return k;
      }
    }
    return plan.chunks.size();
  }

  // Chunks of every stream that the file holds.
  size_t Held() const {
    int64_t held = 0;
    for (size_t s = 0; s < streams; ++s) held += writer->ChunksHeld(int(s));
    return size_t(held);
  }

  const size_t streams;
  FailingOutputFile* disk = nullptr;
  std::unique_ptr<AviWriter> writer;
};

// Chunks and units of each stream in `plan`, and what the writer says it holds, side by side.
void ExpectHeld(const AviWriter& writer, const ExpectedAvi& plan) {
  for (size_t s = 0; s < plan.streams.size(); ++s) {
    int64_t chunks = 0, units = 0;
    for (const ExpectedChunk& chunk : plan.chunks) {
      if (chunk.stream != int(s)) continue;
      ++chunks;
      units += AviFileCheck::Units(plan.streams[s], chunk.bytes);
    }
    EXPECT_EQ(writer.ChunksHeld(int(s)), chunks) << "stream " << s;
    EXPECT_EQ(writer.UnitsHeld(int(s)), units) << "stream " << s;
  }
}

// Where the pieces of a finished file are.
struct Layout {
  std::vector<uint64_t> chunkStarts;  // data chunks in file order
  std::vector<uint64_t> chunkEnds;    // with the pad
  std::vector<uint64_t> riffStarts;
  std::vector<size_t> riffFirstChunk;  // number of the first data chunk of each RIFF
  std::vector<uint64_t> indexStarts;   // ix## chunks, in file order
  uint64_t idx1 = 0;
  uint64_t headerEnd = 0;  // where the first data chunk goes
};

// The layout of the file written without failures: a failing file follows it up to the failure.
Layout CleanLayout(const ExpectedAvi& plan) {
  Rig clean(plan);
  Layout layout;
  EXPECT_EQ(clean.Write(plan), plan.chunks.size());
  EXPECT_EQ(clean.writer->Finish(), S_OK);
  const RiffWalker walker(clean.disk->Bytes());
  EXPECT_TRUE(walker.Ok()) << walker.Error();
  for (const RiffChunk& riff : walker.Riffs()) {
    layout.riffStarts.push_back(riff.offset);
    layout.riffFirstChunk.push_back(layout.chunkStarts.size());
    const RiffChunk* movi =
        riff.Child(AviStreamKinds::FourCc("LIST"), AviStreamKinds::FourCc("movi"));
    if (movi == nullptr) continue;
    if (layout.headerEnd == 0) layout.headerEnd = movi->offset + 12;
    for (const RiffChunk& chunk : movi->children) {
      if ((chunk.id & 0xFFFF) == ('i' | 'x' << 8)) {
        layout.indexStarts.push_back(chunk.offset);
      } else {
        layout.chunkStarts.push_back(chunk.offset);
        layout.chunkEnds.push_back(chunk.offset + 8 + chunk.size + chunk.size % 2);
      }
    }
    if (const RiffChunk* idx1 = riff.Child(AviStreamKinds::FourCc("idx1"))) {
      layout.idx1 = idx1->offset;
    }
  }
  return layout;
}

std::vector<AviStreamInfo> VideoAndSound() {
  return {AviStreamKinds::DvVideo(DvVideoStandardNtsc), AviStreamKinds::Pcm(1, 2, 48000)};
}

TEST(AviWriter, WritesTheStructureOfEveryStreamKind) {
  const struct {
    const char* name;
    std::vector<AviStreamInfo> streams;
    int frames;
    uint64_t riffLimit;
    uint32_t microseconds;
    int minimumRiffs;
  } cases[] = {
      {"video only",
       {AviStreamKinds::DvVideo(DvVideoStandardNtsc)},
       40,
       kMiB,
       kNtscMicroseconds,
       4},
      {"video and one PCM stream", VideoAndSound(), 40, kMiB, kNtscMicroseconds, 4},
      {"video and two PCM streams, one of odd-sized chunks",
       {AviStreamKinds::DvVideo(DvVideoStandardPal), AviStreamKinds::Pcm(1, 2, 48000),
        AviStreamKinds::Pcm(2, 1, 48000, 8)},
       40,
       3 * kMiB / 2,
       kPalMicroseconds,
       4},
      {"type-1 only",
       {AviStreamKinds::InterleavedDv(DvVideoStandardPal, SomeDvInfo())},
       30,
       kMiB,
       kPalMicroseconds,
       4},
      {"one RIFF at the default limit", VideoAndSound(), 12, AviWriter::kDefaultRiffLimitBytes,
       kNtscMicroseconds, 1},
      {"no chunks", VideoAndSound(), 0, kMiB, kNtscMicroseconds, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ExpectedAvi plan = Plan(c.streams, c.frames, c.riffLimit, c.microseconds);
    Rig rig(plan);
    ASSERT_EQ(rig.Write(plan), plan.chunks.size());
    EXPECT_EQ(rig.writer->Finish(), S_OK);
    EXPECT_TRUE(rig.disk->Closed());
    EXPECT_EQ(rig.disk->Path(), L"C:\\out.avi");
    EXPECT_EQ(rig.writer->FileBytes(), rig.disk->Bytes().size());
    const AviFileCheck::Report report = AviFileCheck::Check(rig.disk->Bytes(), plan);
    EXPECT_EQ(report.problems, "");
    EXPECT_GE(report.riffs, c.minimumRiffs);
    ExpectHeld(*rig.writer, plan);
  }
}

TEST(AviWriter, FillsEveryRiffUpToTheLimitWithItsIndexes) {
  // 100-byte frames, whose index entries (24 bytes in the first RIFF) add up to more than a
  // frame, and a limit that the first RIFF meets exactly with fifty of them, idx1 and ix00.
  AviStreamInfo video = AviStreamKinds::DvVideo(DvVideoStandardNtsc);
  video.suggestedBufferSize = 100;
  const uint64_t headerEnd = CleanLayout(Plan({video}, 1, kMiB)).headerEnd;
  const uint64_t chunks = 50;
  const uint64_t limit = headerEnd + chunks * 108 + (8 + 16 * chunks) + (32 + 8 * chunks);
  const ExpectedAvi plan = Plan({video}, 400, limit);
  const Layout at = CleanLayout(plan);
  ASSERT_GE(at.riffStarts.size(), 3u);
  EXPECT_EQ(at.riffFirstChunk[1], chunks);
  EXPECT_EQ(at.riffStarts[1], limit);  // the first RIFF is exactly at the limit
  // An AVIX RIFF: its headers, then as many chunks as fit with their ix00 entries.
  const uint64_t perAvix = (limit - 24 - 32) / (108 + 8);
  EXPECT_EQ(at.riffFirstChunk[2] - at.riffFirstChunk[1], perAvix);
  Rig rig(plan);
  ASSERT_EQ(rig.Write(plan), plan.chunks.size());
  ASSERT_EQ(rig.writer->Finish(), S_OK);
  EXPECT_EQ(AviFileCheck::Check(rig.disk->Bytes(), plan).problems, "");
}

TEST(AviWriter, LeavesAValidFileOfTheWholeChunksAfterAFailure) {
  const ExpectedAvi plan = Plan(VideoAndSound(), 32, kMiB);
  const Layout at = CleanLayout(plan);
  ASSERT_GE(at.riffStarts.size(), 4u);
  ASSERT_EQ(at.chunkStarts.size(), plan.chunks.size());
  const long firstRiff = long(at.riffFirstChunk[1]);  // the chunks of the first RIFF
  const size_t third = at.riffFirstChunk[2];          // the first chunk of the third RIFF
  const long byRoom = -1;
  const struct {
    const char* name;
    bool volumeFull;  // false: a fault at one place, with room after it
    uint64_t offset;
    long whole;  // the chunks the file must hold; byRoom: as many as the volume has room for
    int riffs;   // 0: any number
  } cases[] = {
      {"inside a chunk header", false, at.chunkStarts[3] + 3, 3, 1},
      {"inside frame data", false, at.chunkStarts[4] + 8 + 5000, 4, 1},
      {"between two chunks", false, at.chunkStarts[5], 5, 1},
      {"inside a chunk of an AVIX RIFF", false, at.chunkStarts[third + 1] + 1000, long(third) + 1,
       3},
      {"inside the first RIFF's ix00", false, at.indexStarts[0] + 20, firstRiff, 1},
      {"inside idx1", false, at.idx1 + 100, firstRiff, 1},
      {"inside the header of the second RIFF", false, at.riffStarts[1] + 10, firstRiff, 1},
      {"volume full inside the first RIFF", true, at.chunkStarts[6] + 700, byRoom, 1},
      {"volume full inside an AVIX RIFF", true, at.chunkStarts[third + 3] + 50, byRoom, 3},
      {"volume full after the last chunk", true, at.chunkEnds.back() + 30, byRoom, 0},
      {"volume full where an AVIX RIFF's only chunk leaves no room for its index", true,
       at.chunkEnds[third] + 20, long(third), 2},
      {"volume full before the first chunk", true, at.headerEnd + 8, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(plan);
    if (c.volumeFull) {
      rig.disk->SetCapacity(c.offset);
    } else {
      rig.disk->FailAppendAt(c.offset);
    }
    const size_t accepted = rig.Write(plan);
    if (accepted < plan.chunks.size()) {
      EXPECT_EQ(rig.writer->Failure(), FailingOutputFile::DiskFull());
      // Refused from now on, with the same result, and nothing more reaches the file.
      const size_t size = rig.disk->Bytes().size();
      const std::vector<BYTE> frame = AviFileCheck::Data(0, 120000);
      EXPECT_EQ(rig.writer->WriteChunk(0, frame.data(), 120000), FailingOutputFile::DiskFull());
      EXPECT_EQ(rig.disk->Bytes().size(), size);
    } else {
      EXPECT_EQ(rig.writer->Failure(), S_OK);  // the volume fills while finishing
    }
    EXPECT_EQ(rig.writer->Finish(), FailingOutputFile::DiskFull());
    const size_t held = rig.Held();
    if (c.whole != byRoom) {
      EXPECT_EQ(held, size_t(c.whole));
    }
    if (!c.volumeFull) {
      EXPECT_EQ(accepted, size_t(c.whole));
    }
    EXPECT_LE(held, accepted);
    const ExpectedAvi kept = Prefix(plan, held);
    const AviFileCheck::Report report = AviFileCheck::Check(rig.disk->Bytes(), kept);
    EXPECT_EQ(report.problems, "");
    if (c.riffs != 0) {
      EXPECT_EQ(report.riffs, c.riffs);
    }
    ExpectHeld(*rig.writer, kept);
    if (c.volumeFull) {
      // Within the volume, and nothing given back that fits: with one chunk more the finished
      // file would be too big.
      EXPECT_LE(rig.disk->Bytes().size(), c.offset);
      const ExpectedAvi more = Prefix(plan, held + 1);
      Rig bigger(more);
      bigger.Write(more);
      ASSERT_EQ(bigger.writer->Finish(), S_OK);
      EXPECT_GT(bigger.disk->Bytes().size(), c.offset) << "a chunk was given back that fits";
    }
  }
}

TEST(AviWriter, EndsTheRiffAtFinishWhenASizePatchFailedOnTheWay) {
  const ExpectedAvi plan = Plan(VideoAndSound(), 24, kMiB);
  Rig rig(plan);
  // The first WriteAt is the size patch of the first RIFF when the second one begins.
  rig.disk->FailWriteAts(1, 1, E_ACCESSDENIED);
  const size_t accepted = rig.Write(plan);
  EXPECT_EQ(rig.writer->Failure(), E_ACCESSDENIED);
  EXPECT_EQ(rig.writer->Finish(), E_ACCESSDENIED);
  EXPECT_EQ(rig.Held(), accepted);
  const AviFileCheck::Report report =
      AviFileCheck::Check(rig.disk->Bytes(), Prefix(plan, accepted));
  EXPECT_EQ(report.problems, "");
  EXPECT_EQ(report.riffs, 1);
}

TEST(AviWriter, ReturnsTheFirstFailureWhenFinishingFailsToo) {
  const ExpectedAvi plan = Plan(VideoAndSound(), 24, kMiB);
  const uint64_t insideAChunk = CleanLayout(plan).chunkStarts[4] + 100;
  // A single RIFF, so that no WriteAt comes before Finish.
  const ExpectedAvi small = Plan(VideoAndSound(), 3, kMiB);
  const struct {
    const char* name;
    const ExpectedAvi& plan;
    std::function<void(FailingOutputFile*)> arm;
    HRESULT first;
  } cases[] = {
      {"a fault, then every WriteAt fails", plan,
       [insideAChunk](FailingOutputFile* disk) {
         disk->FailAppendAt(insideAChunk);
         disk->FailWriteAts(1, 1000, E_ACCESSDENIED);
       },
       FailingOutputFile::DiskFull()},
      {"a fault inside a chunk, then the cut fails", plan,
       [insideAChunk](FailingOutputFile* disk) {
         disk->FailAppendAt(insideAChunk);
         disk->FailTruncates(E_ACCESSDENIED);
       },
       FailingOutputFile::DiskFull()},
      {"the header patch fails: the finishing's own failure", small,
       [](FailingOutputFile* disk) { disk->FailWriteAts(3, 1, E_ACCESSDENIED); }, E_ACCESSDENIED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig(c.plan);
    c.arm(rig.disk);
    rig.Write(c.plan);
    EXPECT_EQ(rig.writer->Finish(), c.first);
    EXPECT_TRUE(rig.disk->Closed());
    EXPECT_EQ(rig.writer->Finish(), c.first);  // a second Finish changes nothing
  }
}

TEST(AviWriter, RefusesChunksOnceTheSuperIndexIsFull) {
  // RIFFs of four 4000-byte chunks: the super index fills after about a thousand.
  AviStreamInfo video = AviStreamKinds::DvVideo(DvVideoStandardNtsc);
  video.suggestedBufferSize = 4000;
  const ExpectedAvi plan = Plan({video}, 4 * AviWriter::kMaxRiffs + 40, 16 * 1024);
  Rig rig(plan);
  const size_t accepted = rig.Write(plan);
  EXPECT_EQ(rig.writer->Failure(), HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE));
  EXPECT_EQ(rig.writer->Finish(), HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE));
  EXPECT_EQ(rig.Held(), accepted);
  const AviFileCheck::Report report =
      AviFileCheck::Check(rig.disk->Bytes(), Prefix(plan, accepted));
  EXPECT_EQ(report.problems, "");
  EXPECT_EQ(report.riffs, AviWriter::kMaxRiffs);
}

TEST(AviWriter, RefusesCallsOutOfPlaceWithoutFailing) {
  const ExpectedAvi plan = Plan(VideoAndSound(), 2, kMiB);
  Rig rig(plan);
  AviWriter& writer = *rig.writer;
  const std::vector<BYTE> data = AviFileCheck::Data(0, 120000);
  EXPECT_EQ(writer.WriteChunk(0, data.data(), 120000), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));

  // Stream infos it refuses: a chunk id for another position, no format, no rate.
  AviStreamInfo wrongDigits = AviStreamKinds::Pcm(1, 2, 48000);
  EXPECT_EQ(writer.AddStream(wrongDigits), -1);  // stream 2 would be '02wb'
  AviStreamInfo noFormat = AviStreamKinds::Pcm(2, 2, 48000);
  noFormat.format.clear();
  EXPECT_EQ(writer.AddStream(noFormat), -1);
  AviStreamInfo noRate = AviStreamKinds::Pcm(2, 2, 48000);
  noRate.rate = 0;
  EXPECT_EQ(writer.AddStream(noRate), -1);

  ASSERT_EQ(writer.Open(L"C:\\out.avi", kNtscMicroseconds), S_OK);
  EXPECT_EQ(writer.Open(L"C:\\out.avi", kNtscMicroseconds),
            HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
  EXPECT_EQ(writer.AddStream(AviStreamKinds::Pcm(2, 2, 48000)), -1);  // after Open
  EXPECT_EQ(writer.WriteChunk(2, data.data(), 4), E_INVALIDARG);      // no such stream
  EXPECT_EQ(writer.WriteChunk(-1, data.data(), 4), E_INVALIDARG);
  EXPECT_EQ(writer.WriteChunk(1, data.data(), 6), E_INVALIDARG);  // 1.5 sample blocks
  EXPECT_EQ(writer.WriteChunk(0, nullptr, 10), E_INVALIDARG);
  const std::vector<BYTE> huge(kMiB);
  EXPECT_EQ(writer.WriteChunk(0, huge.data(), uint32_t(huge.size())), E_INVALIDARG);
  EXPECT_EQ(writer.Failure(), S_OK);

  // The writer goes on as if nothing happened.
  for (size_t k = 0; k < plan.chunks.size(); ++k) {
    const std::vector<BYTE> chunk = AviFileCheck::Data(k, plan.chunks[k].bytes);
    ASSERT_EQ(writer.WriteChunk(plan.chunks[k].stream, chunk.data(), plan.chunks[k].bytes), S_OK);
  }
  EXPECT_EQ(writer.Finish(), S_OK);
  EXPECT_EQ(AviFileCheck::Check(rig.disk->Bytes(), plan).problems, "");
  EXPECT_EQ(writer.WriteChunk(0, data.data(), 120000), HRESULT_FROM_WIN32(ERROR_INVALID_STATE));
}

TEST(AviWriter, RefusesToOpenWhatCannotBeWritten) {
  {
    AviWriter writer(std::make_unique<FailingOutputFile>());
    EXPECT_EQ(writer.Open(L"C:\\out.avi", kNtscMicroseconds), E_INVALIDARG);  // no stream
  }
  {
    // A limit that not even the headers fit in.
    AviWriter writer(std::make_unique<FailingOutputFile>(), 4096);
    writer.AddStream(AviStreamKinds::DvVideo(DvVideoStandardNtsc));
    EXPECT_EQ(writer.Open(L"C:\\out.avi", kNtscMicroseconds), E_INVALIDARG);
  }
  {
    auto file = std::make_unique<FailingOutputFile>();
    file->FailCreate(HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    AviWriter writer(std::move(file));
    writer.AddStream(AviStreamKinds::DvVideo(DvVideoStandardNtsc));
    EXPECT_EQ(writer.Open(L"C:\\none\\out.avi", kNtscMicroseconds),
              HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    const std::vector<BYTE> frame(120000);
    EXPECT_EQ(writer.WriteChunk(0, frame.data(), 120000), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(writer.Finish(), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
  }
}

TEST(AviWriter, ClosesWithoutFinishingWhenDestroyed) {
  auto file = std::make_unique<FailingOutputFile>();
  const std::shared_ptr<const FailingOutputFile::Contents> contents = file->Shared();
  size_t written = 0;
  {
    AviWriter writer(std::move(file), kMiB);
    writer.AddStream(AviStreamKinds::DvVideo(DvVideoStandardNtsc));
    ASSERT_EQ(writer.Open(L"C:\\out.avi", kNtscMicroseconds), S_OK);
    const std::vector<BYTE> frame = AviFileCheck::Data(0, 120000);
    ASSERT_EQ(writer.WriteChunk(0, frame.data(), 120000), S_OK);
    written = contents->bytes.size();
    EXPECT_FALSE(contents->closed);
  }
  EXPECT_TRUE(contents->closed);
  EXPECT_EQ(contents->bytes.size(), written);  // no index: the program finishes explicitly
}

}  // namespace
