/*
 * Tests DvPassMerger, which makes one DV frame out of the copies that several passes over a tape
 * gave. Each case starts from identical clean copies, damages or removes some, merges them once
 * and checks the outcome, the counters per pass and the merged bytes. A clean copy, or the only
 * one, is taken whole; otherwise the frame is put together block by block from copies that are
 * good at that place.
 */
#include "tools/dv/dv_pass_merger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "tests/tools/support/synthetic_tape.h"

namespace {

using Frame = std::vector<BYTE>;
using Damage = std::function<void(std::vector<Frame>* copies)>;

// One merge and what it should give. wholeFrom is the pass whose copy was taken whole. damagedLeft
// counts the damaged blocks still in the result, and audioLeft those of them that are audio.
// blocksGiven needs one entry per pass and is all zeros when a copy is taken whole, since that
// counts in FramesWhole instead.
struct Case {
  const char* name;
  uint32_t audioBits;  // 16 or 12; 0: a frame without sound
  size_t passes;
  Damage damage;  // applied to the copies (an empty copy: the pass lacks the frame)
  int wholeFrom;  // -1: rebuilt
  uint32_t damagedLeft, audioLeft;
  bool equalsClean;
  std::vector<int64_t> blocksGiven;
};

const uint32_t kVideo = SyntheticTape::VideoBlock(3, 40);
const uint32_t kAudio = SyntheticTape::AudioBlock(2, 4);
const uint32_t kBlocks = 10 * 150;

// Fills the nine audio blocks of each of the ten NTSC sequences with erased data but keeps their
// IDs. With every audio block like this the frame counts as silent and clean; in a frame that has
// sound, one such block is damage.
Frame WithoutSound(const Frame& frame) {
  Frame copy = frame;
  for (uint32_t s = 0; s < 10; ++s) {
    for (uint32_t j = 0; j < 9; ++j)
      SyntheticTape::EraseAfterId(copy.data(), SyntheticTape::AudioBlock(s, j));
  }
  return copy;
}

const Case kCases[] = {
    {"every copy clean: the first gives it whole",
     16,
     3,
     [](std::vector<Frame>*) {},
     0,
     0,
     0,
     true,
     {0, 0, 0}},
    {"the first clean copy gives it whole",
     16,
     3,
     [](std::vector<Frame>* c) { SyntheticTape::SetStatus((*c)[0].data(), kVideo, 7); },
     1,
     0,
     0,
     true,
     {0, 0, 0}},
    {"a pass without the frame is passed over",
     16,
     3,
     [](std::vector<Frame>* c) {
       (*c)[0].clear();
       SyntheticTape::Erase((*c)[1].data(), kVideo);
     },
     2,
     0,
     0,
     true,
     {0, 0, 0}},
    {"damage in different blocks: rebuilt clean",
     16,
     2,
     [](std::vector<Frame>* c) {
       // Pass 0 has two damaged blocks and pass 1 only one, yet pass 0 gives all its good blocks,
       // 1500 - 2 = 1498, and pass 1 just fills the two gaps. The first good copy of a block wins,
       // not the copy with the least damage overall.
       SyntheticTape::SetStatus((*c)[0].data(), kVideo, 0xA);
       SyntheticTape::Erase((*c)[1].data(), kVideo + 1);
       SyntheticTape::AudioError((*c)[0].data(), kAudio, 16);
     },
     -1,
     0,
     0,
     true,
     {kBlocks - 2, 2}},
    {"the same block in every pass: from the least damaged",
     16,
     3,
     [](std::vector<Frame>* c) {
       // Bad blocks per pass come to 3, 2 and 3, so kVideo, which no pass has good, comes from
       // pass 1. That pass also gives kVideo + 1 and kVideo + 3, where pass 0 is bad: 3 blocks,
       // and pass 0 gives the other 1497.
       for (Frame& f : *c) SyntheticTape::SetStatus(f.data(), kVideo, 2);
       SyntheticTape::SetStatus((*c)[0].data(), kVideo + 1, 2);
       SyntheticTape::SetStatus((*c)[2].data(), kVideo + 1, 2);
       SyntheticTape::SetStatus((*c)[1].data(), kVideo + 2, 2);
       SyntheticTape::SetStatus((*c)[2].data(), kVideo + 2, 2);
       SyntheticTape::SetStatus((*c)[0].data(), kVideo + 3, 2);
     },
     -1,
     1,
     0,
     false,
     {kBlocks - 3, 3, 0}},
    {"12-bit audio error code",
     12,
     2,
     [](std::vector<Frame>* c) { SyntheticTape::AudioError((*c)[0].data(), kAudio, 12); },
     1,
     0,
     0,
     true,
     {0, 0}},
    {"audio error in every pass is left and counted as audio",
     16,
     2,
     [](std::vector<Frame>* c) {
       // Both passes have the same damage, and in this tie the first one gives the block. It ends
       // up giving all 1500 blocks, but wholeFrom is still -1 because its copy was not clean.
       for (Frame& f : *c) SyntheticTape::AudioError(f.data(), kAudio, 16);
     },
     -1,
     1,
     1,
     false,
     {kBlocks, 0}},
    {"VAUX of 0xFF after its ID is damaged",
     16,
     2,
     [](std::vector<Frame>* c) { SyntheticTape::EraseAfterId((*c)[0].data(), 4); },
     1,
     0,
     0,
     true,
     {0, 0}},
    {"audio of 0xFF after its ID is damaged when the frame has sound",
     16,
     2,
     [](std::vector<Frame>* c) {
       SyntheticTape::EraseAfterId((*c)[0].data(), kAudio);
       SyntheticTape::Erase((*c)[1].data(), kVideo);
     },
     -1,
     0,
     0,
     true,
     {kBlocks - 1, 1}},
    {"a frame without sound is clean",
     0,
     2,
     [](std::vector<Frame>* c) { SyntheticTape::SetStatus((*c)[0].data(), kVideo, 1); },
     1,
     0,
     0,
     true,
     {0, 0}},
    {"the only copy is kept as it is",
     16,
     3,
     [](std::vector<Frame>* c) {
       (*c)[0].clear();
       (*c)[2].clear();
       // With nothing to compare against, the copy goes out whole in spite of its damage. Both bad
       // blocks are counted in damagedLeft, and the audio one in audioLeft too.
       SyntheticTape::SetStatus((*c)[1].data(), kVideo, 4);
       SyntheticTape::AudioError((*c)[1].data(), kAudio, 16);
     },
     1,
     2,
     1,
     false,
     {0, 0, 0}},
};

class DvPassMergerCase : public ::testing::TestWithParam<Case> {};

// Runs one case of the table on an NTSC frame. The merger is new for each case, so its counters
// reflect this single merge.
TEST_P(DvPassMergerCase, MergesTheCopiesBlockByBlock) {
  const Case& c = GetParam();
  const DvFrameFormat video = DvFrameFormat::ForStandard(DvVideoStandardNtsc);
  Frame clean = SyntheticTape::Frames(DvVideoStandardNtsc, 1, c.audioBits == 12 ? 12 : 16)[0];
  if (c.audioBits == 0) clean = WithoutSound(clean);
  std::vector<Frame> copies(c.passes, clean);
  c.damage(&copies);
  std::vector<const BYTE*> pointers;
  // Merge takes one pointer per pass, in pass order, with null for a pass that lacks the frame.
  // Leaving the entry out would shift the numbers of the passes after it.
  for (const Frame& copy : copies) pointers.push_back(copy.empty() ? nullptr : copy.data());

  DvPassMerger merger(video, c.passes);
  Frame merged(video.FrameBytes());
  DvPassMerger::Outcome outcome;
  merger.Merge(pointers.data(), merged.data(), &outcome);

  EXPECT_EQ(outcome.wholeFrom, c.wholeFrom);
  EXPECT_EQ(outcome.damagedBlocks, c.damagedLeft);
  EXPECT_EQ(outcome.damagedAudioBlocks, c.audioLeft);
  EXPECT_EQ(merged == clean, c.equalsClean);
  for (size_t k = 0; k < c.passes; ++k) {
    EXPECT_EQ(merger.FramesWhole(k), c.wholeFrom == int(k) ? 1 : 0) << "pass " << k;
    EXPECT_EQ(merger.BlocksGiven(k), c.blocksGiven[k]) << "pass " << k;
  }
  // Whatever was taken, each block of the result is one of the copies' own.
  for (uint32_t b = 0; b < kBlocks; ++b) {
    bool found = false;
    for (const Frame& copy : copies) {
      found = found ||
              (!copy.empty() && std::equal(merged.begin() + b * 80, merged.begin() + (b + 1) * 80,
                                           copy.begin() + b * 80));
    }
    ASSERT_TRUE(found) << "block " << b;
  }
}

// Test names may hold only letters, digits and underscores, so other characters of the case's
// description become '_'. Two descriptions must not become equal that way, as the names have to be
// unique.
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char* p = info.param.name; *p != 0; ++p) name += std::isalnum(*p) ? *p : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Copies, DvPassMergerCase, ::testing::ValuesIn(kCases), CaseName);

}  // namespace
