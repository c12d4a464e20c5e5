/*
 * Makes a synthetic tape, derives several damaged captures of it, and checks that DvMergeSource
 * puts the clean tape back together from them. For each layout the test writes one file per pass
 * while recording which blocks it damaged. From those records alone it works out the expected
 * frames, leftover damage, gaps and recapture ranges, then compares them with the merged output
 * and its report. A second test checks that Open refuses passes that do not belong with the first
 * one. The random damage has fixed seeds, so a failure repeats.
 */
#include "tools/dvcapture/dv_merge_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/tools/support/scratch_directory.h"
#include "tests/tools/support/synthetic_dv_clip.h"
#include "tests/tools/support/synthetic_tape.h"

namespace {

using Frame = std::vector<BYTE>;

// Damage a pass's copy of a frame carries.
enum class Hurt {
  kStatus,      // a video block concealed (STA 1..15)
  kErase,       // a block overwritten with 0xFF
  kAudioError,  // an audio block with a "no sample" code
  kNoKey,       // every subcode and VAUX block emptied: no timecode, no recording time
};
struct Hit {
  int frame;
  Hurt hurt;
  uint32_t block;  // frame-wide block number (kNoKey: unused)
};

// One capture of the tape: frames [first, end), less the ones missing, with its own damage:
// `randomHits` random hurts (seeded by the pass) besides the listed ones.
struct Pass {
  // Half-open: a pass of {6, 50} holds tape frames 6 to 49. Hits and random damage outside the
  // frames it holds have no effect on the file.
  int first, end;
  std::vector<int> missing;
  std::vector<Hit> hits;
  int randomHits = 0;
  // Tape frames before which the pass holds stray bytes that are no frame (a capture that
  // glitched): the reader steps over them.
  std::vector<int> strayBefore = {};
};

using Clocks = SyntheticTape::Clocks;

struct Layout {
  const char* name;
  DvVideoStandard standard;
  int tapeFrames;
  // Handed to DvMergeSource unchanged. The layouts use values both below and above the length of
  // their tape.
  size_t window;
  std::vector<Pass> passes;
  Clocks clocks = Clocks::kTimecodeAndRecorded;
};

// One video and one audio block that several passes damage in the same frame, so that no copy is
// left to repair them from.
const uint32_t kSameVideo = SyntheticTape::VideoBlock(4, 77);
const uint32_t kSameAudio = SyntheticTape::AudioBlock(7, 2);

// In the layout with the same blocks damaged, frame 26 has kSameVideo hurt in all three passes and
// kSameVideo + 1 in the second only. The first must be reported as left over, the other repaired.
// With frames 10 and 25 that makes three damaged output frames, one of them with audio damage.
const Layout kLayouts[] = {
    {"three passes each damaged elsewhere",
     DvVideoStandardNtsc,
     60,
     150,
     {{0, 60, {}, {}, 40}, {0, 60, {}, {}, 40}, {0, 60, {}, {}, 40}}},
    {"stray bytes inside the passes",
     DvVideoStandardNtsc,
     40,
     8,
     {{0, 40, {}, {}, 15, {3, 17}}, {0, 40, {7}, {}, 15, {0, 8, 39}}, {0, 40, {}, {}, 15, {20}}}},
    {"different start and end points",
     DvVideoStandardPal,
     60,
     8,
     {{6, 50, {}, {}, 20}, {0, 40, {}, {}, 20}, {3, 60, {}, {}, 20}}},
    {"frames missing, some from every pass",
     DvVideoStandardNtsc,
     60,
     8,
     {{0, 60, {12, 13, 14, 30, 31}, {}, 15},
      {0, 60, {13, 31, 45}, {}, 15},
      {0, 60, {13, 20, 31, 32}, {}, 15}}},
    {"the same blocks damaged in every pass",
     DvVideoStandardPal,
     40,
     150,
     {{0,
       40,
       {},
       {{10, Hurt::kStatus, kSameVideo},
        {25, Hurt::kAudioError, kSameAudio},
        {26, Hurt::kErase, kSameVideo}}},
      {0,
       40,
       {},
       {{10, Hurt::kErase, kSameVideo},
        {25, Hurt::kAudioError, kSameAudio},
        {26, Hurt::kStatus, kSameVideo},
        {26, Hurt::kStatus, kSameVideo + 1}}},
      {0,
       40,
       {},
       {{10, Hurt::kStatus, kSameVideo},
        {25, Hurt::kAudioError, kSameAudio},
        {26, Hurt::kStatus, kSameVideo}}}}},
    {"a frame only one pass holds, damaged, is kept",
     DvVideoStandardNtsc,
     30,
     8,
     {{0, 30, {17}, {{5, Hurt::kStatus, kSameVideo}}, 5},
      {0, 30, {5, 17}, {}, 5},
      {0, 18, {17}, {}, 5}}},
    {"copies without a readable key line up by position",
     DvVideoStandardNtsc,
     40,
     8,
     {{0, 40, {}, {{8, Hurt::kNoKey, 0}, {20, Hurt::kNoKey, 0}, {21, Hurt::kNoKey, 0}}, 10},
      {0, 40, {}, {{8, Hurt::kStatus, kSameVideo}, {33, Hurt::kNoKey, 0}}, 10}}},
    {"a single pass is its own master", DvVideoStandardPal, 20, 8, {{0, 20, {}, {}, 10}}},
    // A second of frames shares one key: the frames are told apart by their pictures.
    {"recording time without timecode, frames missing inside its seconds",
     DvVideoStandardNtsc,
     90,
     40,
     {{0, 90, {0, 30, 31, 47}, {}, 25},
      {2, 90, {29, 45, 60}, {}, 25},
      {0, 75, {30, 47, 61, 62}, {{50, Hurt::kStatus, kSameVideo}}, 25}},
     Clocks::kRecordedOnly},
    {"no clock at all: by picture and place",
     DvVideoStandardPal,
     40,
     10,
     {{3, 40, {10, 11}, {}, 15}, {0, 36, {11, 25}, {}, 15}, {1, 40, {25, 26}, {}, 15}},
     Clocks::kNone},
};

// Applies one hurt and records the blocks it damaged.
void Apply(BYTE* frame, const DvFrameFormat& video, Hurt hurt, uint32_t block,
           std::set<uint32_t>* damaged) {
  switch (hurt) {
    case Hurt::kStatus:
      // The status runs from 1 to 15 and is never 0, which would mean no error: block 29 gets 15,
      // block 30 gets 1.
      SyntheticTape::SetStatus(frame, block, BYTE(1 + block % 15));
      damaged->insert(block);
      return;
    case Hurt::kErase:
      SyntheticTape::Erase(frame, block);
      damaged->insert(block);
      return;
    case Hurt::kAudioError:
      SyntheticTape::AudioError(frame, block, 16);
      damaged->insert(block);
      return;
    case Hurt::kNoKey:
      for (uint32_t s = 0; s < video.Sequences(); ++s) {
        // Blocks 1 to 5 of each sequence are the two subcode and three VAUX blocks. Their IDs
        // stay, so the frame is still recognised, but all of them count as damaged: 50 blocks in
        // an NTSC frame.
        for (uint32_t n = 1; n < 6; ++n) {
          SyntheticTape::EraseAfterId(frame, s * 150 + n);
          damaged->insert(s * 150 + n);
        }
      }
      return;
  }
}

// A random hurt: any block but the one a reader finds frames by (the first header block).
void RandomHurt(std::mt19937* random, BYTE* frame, const DvFrameFormat& video,
                std::set<uint32_t>* damaged) {
  const uint32_t sequence = (*random)() % video.Sequences();
  // Half of the hurts are video status, a quarter audio errors and a quarter erased blocks. The
  // last kind picks blocks 1 to 149, so the header block that opens a sequence is left alone.
  switch ((*random)() % 4) {
    case 0:
    case 1:
      Apply(frame, video, Hurt::kStatus, SyntheticTape::VideoBlock(sequence, (*random)() % 135),
            damaged);
      return;
    case 2:
      Apply(frame, video, Hurt::kAudioError, SyntheticTape::AudioBlock(sequence, (*random)() % 9),
            damaged);
      return;
    default:
      Apply(frame, video, Hurt::kErase, sequence * 150 + 1 + (*random)() % 149, damaged);
      return;
  }
}

std::string CaseName(const ::testing::TestParamInfo<Layout>& info) {
  std::string name;
  // Test names may hold only letters, digits and underscores, so spaces and punctuation in a
  // layout's name become underscores.
  for (const char* p = info.param.name; *p != 0; ++p) name += std::isalnum(*p) ? *p : '_';
  return name;
}

class DvMergeSourceLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(DvMergeSourceLayout, GivesTheCleanTapeWhereAnyPassHoldsEachBlockCleanAndListsTheRest) {
  const Layout& layout = GetParam();
  const DvFrameFormat video = DvFrameFormat::ForStandard(layout.standard);
  const std::vector<Frame> tape =
      SyntheticTape::Frames(layout.standard, layout.tapeFrames, 16, layout.clocks);
  // Frames missing from every pass show only by the timecode.
  const bool timecode = layout.clocks == Clocks::kTimecodeAndRecorded;
  ScratchDirectory scratch;

  // Each pass's file, and the blocks each of its copies has damaged (by tape frame).
  std::vector<std::wstring> paths;
  std::vector<std::vector<std::set<uint32_t>>> damage(layout.passes.size());
  std::vector<std::vector<bool>> holds(layout.passes.size());
  for (size_t p = 0; p < layout.passes.size(); ++p) {
    const Pass& pass = layout.passes[p];
    // A seed of its own for each pass: the damage differs between passes but is the same in every
    // run.
    std::mt19937 random(unsigned(1000 + p));
    std::vector<Frame> copies(tape);
    damage[p].resize(tape.size());
    holds[p].assign(tape.size(), false);
    for (const Hit& hit : pass.hits)
      Apply(copies[hit.frame].data(), video, hit.hurt, hit.block, &damage[p][hit.frame]);
    for (int k = 0; k < pass.randomHits; ++k) {
      // May pick a frame the pass is missing. That copy is never written, and its damage is
      // ignored below because `holds` is false for it.
      const int frame = pass.first + int(random() % uint32_t(pass.end - pass.first));
      RandomHurt(&random, copies[frame].data(), video, &damage[p][frame]);
    }
    Frame bytes;
    for (int i = pass.first; i < pass.end; ++i) {
      // Comes before the stray bytes, so a missing frame adds nothing at all to the file.
      if (std::count(pass.missing.begin(), pass.missing.end(), i) != 0) continue;
      holds[p][i] = true;
      if (std::count(pass.strayBefore.begin(), pass.strayBefore.end(), i) != 0) {
        // 37 bytes before frame 0, 277 before frame 3: the length is never a multiple of the
        // 80-byte block, so the frames behind it are off the block grid.
        for (int k = 0; k < 37 + 80 * i; ++k) bytes.push_back(BYTE(random()));
      }
      bytes.insert(bytes.end(), copies[i].begin(), copies[i].end());
    }
    paths.push_back(scratch.File(L"pass" + std::to_wstring(p) + L".dv"));
    ASSERT_TRUE(SyntheticDvClip::WriteBytes(paths.back(), bytes));
  }

  // What the merge must give: every tape frame some pass holds, in order; clean where each
  // block is clean in one of the copies, and listed with the blocks no copy holds clean.
  struct Expected {
    int tapeFrame;
    uint32_t left = 0, audioLeft = 0;
  };
  std::vector<Expected> expected;
  std::set<int64_t> covered;  // output frames the recapture ranges must take in
  int64_t missing = 0;
  for (int i = 0; i < layout.tapeFrames; ++i) {
    // The blocks damaged in every copy of this frame. The first holder's set is taken as it is,
    // since intersecting with the empty starting set would always give nothing; each further copy
    // can only shrink it.
    std::set<uint32_t> everywhere;
    bool first = true;
    for (size_t p = 0; p < layout.passes.size(); ++p) {
      if (!holds[p][i]) continue;
      std::set<uint32_t> both;
      if (first) {
        both = damage[p][i];
      } else {
        std::set_intersection(everywhere.begin(), everywhere.end(), damage[p][i].begin(),
                              damage[p][i].end(), std::inserter(both, both.begin()));
      }
      everywhere = both;
      first = false;
    }
    // Still true when no pass holds the frame, so there is no output for it.
    if (first) {
      if (!expected.empty() && timecode) ++missing;  // in no pass, after the first frame held
      continue;
    }
    const int64_t out = int64_t(expected.size());
    // With tape frame 13 in no pass, frame 12 is output 12 and frame 14 is output 13. Both sides
    // of the gap belong in a recapture range, so 12 and 13 are entered.
    if (!expected.empty() && expected.back().tapeFrame != i - 1 && timecode) {
      covered.insert(out - 1);
      covered.insert(out);
    }
    Expected entry;
    entry.tapeFrame = i;
    entry.left = uint32_t(everywhere.size());
    for (uint32_t block : everywhere) {
      // A sequence has 6 leading blocks, then 9 groups of one audio and 15 video blocks. The audio
      // blocks are therefore 6, 22 and so on up to 134.
      const uint32_t n = block % 150;
      if (n >= 6 && (n - 6) % 16 == 0) ++entry.audioLeft;
    }
    if (entry.left != 0) covered.insert(out);
    expected.push_back(entry);
  }
  // Frames missing at the very end are no gap.
  if (timecode) {
    // The loop above counted every gap after the first held frame, including the end of the tape.
    // If the last held frame of 60 were 57, frames 58 and 59 would be taken off again here.
    for (int i = layout.tapeFrames - 1; i > expected.back().tapeFrame; --i) --missing;
  }

  DvFileReader input;
  ASSERT_TRUE(input.Open(paths[0]).IsOk());
  // The first pass goes in as an open reader along with its path, the others as paths only. With a
  // single pass that list is empty.
  DvMergeSource source(&input, paths[0], std::vector<std::wstring>(paths.begin() + 1, paths.end()),
                       layout.window);
  ASSERT_TRUE(source.Open().IsOk());
  std::vector<Frame> merged;
  Frame buffer(source.MaxFrameBytes());
  CaptureStatus status = CaptureStatus::Ok();
  for (;;) {
    uint32_t bytes = 0;
    REFERENCE_TIME start = -1, stop = -1;
    const HRESULT result = source.ReadFrame(buffer.data(), &bytes, &start, &stop, &status);
    if (result == S_FALSE) break;
    ASSERT_EQ(result, S_OK) << status.Message();
    // Times follow the output frame number, so they run on without a jump where tape frames are
    // missing.
    ASSERT_EQ(start, video.StartTime(int64_t(merged.size())));
    merged.push_back(buffer);
    // Stops a merge that repeats frames or never ends.
    ASSERT_LE(merged.size(), tape.size());
  }
  const MergeReport report = source.Report();

  ASSERT_EQ(merged.size(), expected.size());
  std::vector<MergeReport::DamagedFrame> listed;
  int64_t audioFrames = 0;
  for (size_t out = 0; out < expected.size(); ++out) {
    const Expected& e = expected[out];
    // A frame with a clean copy of every block must match the tape byte for byte. For the others
    // only the report is compared, not the picture.
    if (e.left == 0) {
      EXPECT_TRUE(merged[out] == tape[e.tapeFrame]) << "output frame " << out;
    } else {
      // The two texts stay empty because they are not compared from here; the timecode is worked
      // out below.
      listed.push_back({int64_t(out), "", "", e.left, e.audioLeft});
      if (e.audioLeft != 0) ++audioFrames;
    }
  }
  ASSERT_EQ(report.framesDamaged.size(), listed.size());
  for (size_t k = 0; k < listed.size(); ++k) {
    const MergeReport::DamagedFrame& got = report.framesDamaged[k];
    EXPECT_EQ(got.frame, listed[k].frame);
    EXPECT_EQ(got.blocks, listed[k].blocks) << "frame " << got.frame;
    EXPECT_EQ(got.audioBlocks, listed[k].audioBlocks) << "frame " << got.frame;
    // Its timecode is the tape frame's own (01:00:00:00 on).
    const int labels = layout.standard == DvVideoStandardPal ? 25 : 30;
    // The output number has to be turned back into the tape frame, as the two drift apart after a
    // gap. NTSC tape frame 45 reads 01:00:01:15, PAL frame 26 reads 01:00:01:01.
    const int tc = expected[size_t(got.frame)].tapeFrame;
    char text[16];
    std::snprintf(text, sizeof text, "01:00:%02d:%02d", tc / labels, tc % labels);
    EXPECT_EQ(got.timecode, timecode ? text : "");
  }
  EXPECT_EQ(report.framesMissing, missing);
  EXPECT_EQ(report.audioFramesDamaged, audioFrames);
  // Each output frame is counted once, either as taken whole from a pass or as rebuilt. The whole
  // ones must also add up over the passes.
  EXPECT_EQ(report.framesWhole + report.framesRebuilt, int64_t(merged.size()));
  int64_t whole = 0, read = 0;
  for (size_t p = 0; p < report.passes.size(); ++p) {
    whole += report.passes[p].framesWhole;
    read += report.passes[p].framesRead;
    EXPECT_EQ(report.passes[p].framesRead, std::count(holds[p].begin(), holds[p].end(), true));
  }
  EXPECT_EQ(whole, report.framesWhole);

  std::set<int64_t> inRanges;
  // The ranges include their last frame. Flattened into a set, they may be split or joined in any
  // way, but a frame too many or too few fails.
  for (const MergeReport::Range& range : report.recapture) {
    for (int64_t f = range.firstFrame; f <= range.lastFrame; ++f) inRanges.insert(f);
  }
  EXPECT_EQ(inRanges, covered);
}

INSTANTIATE_TEST_SUITE_P(Passes, DvMergeSourceLayout, ::testing::ValuesIn(kLayouts), CaseName);

TEST(DvMergeSource, RefusesPassesOfAnotherTapeBeforeReadingOn) {
  ScratchDirectory scratch;
  const std::vector<Frame> tape = SyntheticTape::Frames(DvVideoStandardNtsc, 80);
  // Writes tape frames [first, end) as a pass and returns its path. It uses EXPECT because the
  // ASSERT macros cannot be used in a function that returns a value.
  const auto write = [&](const wchar_t* name, int first, int end) {
    Frame bytes;
    for (int i = first; i < end; ++i) bytes.insert(bytes.end(), tape[i].begin(), tape[i].end());
    EXPECT_TRUE(SyntheticDvClip::WriteBytes(scratch.File(name), bytes));
    return scratch.File(name);
  };
  // The main pass holds frames 0 to 19. The overlapping one shares 5 to 19 with it, while the one
  // from elsewhere starts at 50 and shares no frame with either.
  const std::wstring main = write(L"main.dv", 0, 20), overlapping = write(L"overlap.dv", 5, 25),
                     elsewhere = write(L"elsewhere.dv", 50, 80);
  ASSERT_TRUE(SyntheticDvClip::Write(scratch.File(L"pal.dv"), DvVideoStandardPal, 3));
  // One pass that fits must not excuse another that does not, so the third case is refused
  // although its first pass is fine alone.
  const struct {
    std::vector<std::wstring> passes;
    bool refused;
  } cases[] = {
      {{overlapping}, false},
      {{elsewhere}, true},
      {{overlapping, elsewhere}, true},
      {{scratch.File(L"pal.dv")}, true},
      {{scratch.File(L"missing.dv")}, true},
  };
  for (const auto& c : cases) {
    DvFileReader input;
    // A new reader for each case, so that no case starts from a position an earlier merge left
    // behind.
    ASSERT_TRUE(input.Open(main).IsOk());
    DvMergeSource source(&input, main, c.passes, 10);
    const CaptureStatus status = source.Open();
    EXPECT_EQ(!status.IsOk(), c.refused) << Utf8(c.passes.back()) << ": " << status.Message();
    if (c.refused) {
      EXPECT_EQ(status.Code(), ExitCode::kBadInput) << status.Message();
    }
  }
}

}  // namespace
