/*
 * Tests the figures that DvFrameAnalysis::Analyse draws from a single DV frame: concealed video
 * blocks by code and by sequence, audio blocks full of error code, missing audio source packs,
 * recording start and end, and unreadable blocks. The tests build a clean synthetic frame, write a
 * known damage into its bytes, mostly through DvDamage, then analyse it and compare the counts. A
 * table of damages goes through the shared helper Check; the later tests call Analyse themselves,
 * for 12-bit audio, for missing packs and for blocks whose ID does not fit their place.
 */
#include "tools/dv/dv_frame_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "tests/tools/support/dv_damage.h"
#include "tools/dv/dv_pack_reader.h"

namespace {

using Damage = std::function<void(BYTE* frame, const DvFrameFormat& video)>;

// What Check should find for one case. The lists hold the nonzero counts alone; because their sums
// are compared as well, an entry left out makes the case fail. In missingPacks bit n stands for
// sequence n, so 0xC means that sequences 2 and 3 lack the pack.
struct Expected {
  uint32_t concealed;
  std::vector<std::pair<uint32_t, uint32_t>> byCode;      // code, blocks
  std::vector<std::pair<uint32_t, uint32_t>> bySequence;  // sequence, concealed blocks
  std::vector<std::pair<uint32_t, uint32_t>> audio;       // sequence, error-code blocks
  uint32_t missingPacks;                                  // bit per sequence
  bool fullyConcealed, start, end;
};

// Applies the damage to a fresh clean frame, so no case sees the damage of another, and compares
// the analysis field by field. It uses EXPECT rather than ASSERT, so one run reports all
// mismatches of a case and the cases after it still run.
void Check(const char* what, DvVideoStandard standard, const Damage& damage,
           const Expected& expected) {
  const DvFrameFormat video = DvFrameFormat::ForStandard(standard);
  std::vector<BYTE> frame = DvDamage::CleanFrame(standard);
  damage(frame.data(), video);
  DvFrameAnalysis analysis;
  DvFrameAnalysis::Analyse(frame.data(), video, &analysis);
  // All cases run inside one TEST, and two of them are both called "clean", so a failure needs the
  // case name and the standard to be traceable.
  SCOPED_TRACE(std::string(what) + ", " + video.Name());
  EXPECT_EQ(analysis.ConcealedBlocks(), expected.concealed);
  uint32_t codeSum = 0;
  for (const auto& [code, blocks] : expected.byCode) {
    EXPECT_EQ(analysis.ConcealedWithCode(code), blocks) << "code " << code;
    codeSum += blocks;
  }
  // codeSum adds up the table's numbers, not the analysis's, so this catches a case whose list is
  // incomplete: 30 blocks of code 10 and 2 of code 7 must make up the 32 concealed blocks.
  EXPECT_EQ(codeSum, expected.concealed) << "every concealed block is of a listed code";
  uint32_t sequenceSum = 0;
  for (const auto& [sequence, blocks] : expected.bySequence) {
    EXPECT_EQ(analysis.ConcealedInSequence(sequence), blocks) << "sequence " << sequence;
    sequenceSum += blocks;
  }
  EXPECT_EQ(sequenceSum, expected.concealed);
  uint32_t audioSum = 0, audioExpected = 0;
  for (uint32_t sequence = 0; sequence < video.Sequences(); ++sequence) {
    // Summed over all sequences of the frame, not just the listed ones, so error blocks reported
    // in an unexpected sequence make audioSum differ from audioExpected.
    audioSum += analysis.AudioCodeBlocks(sequence);
    EXPECT_EQ(analysis.SourcePackMissing(sequence), (expected.missingPacks >> sequence & 1) != 0)
        << "sequence " << sequence;
  }
  for (const auto& [sequence, blocks] : expected.audio) {
    EXPECT_EQ(analysis.AudioCodeBlocks(sequence), blocks) << "sequence " << sequence;
    audioExpected += blocks;
  }
  EXPECT_EQ(audioSum, audioExpected);
  EXPECT_EQ(analysis.FullyConcealed(), expected.fullyConcealed);
  EXPECT_EQ(analysis.RecordingStart(), expected.start);
  EXPECT_EQ(analysis.RecordingEnd(), expected.end);
}

// The whole-frame figures follow from the block layout: 135 video blocks a sequence give 10 * 135
// = 1350 on NTSC and 12 * 135 = 1620 on PAL, and only those two cases expect FullyConcealed.
// Channel 1 fills the 9 audio blocks of each of NTSC's first five sequences, while channel 2 lies
// in the second half, hence sequence 11 on PAL.
TEST(DvFrameAnalysis, CountsAsMediaInfoDoes) {
  constexpr int kAll = DvDamage::kAll;
  // The figures are the ones MediaInfo 23.04 prints for the same damage on ffmpeg-made frames.
  struct Case {
    const char* what;
    DvVideoStandard standard;
    Damage damage;
    Expected expected;
  };
  const auto none = [](BYTE*, const DvFrameFormat&) {};
  const Case cases[] = {
      {"clean", DvVideoStandardNtsc, none, {0, {}, {}, {}, 0, false, false, false}},
      {"clean", DvVideoStandardPal, none, {0, {}, {}, {}, 0, false, false, false}},
      {"every block STA 2",
       DvVideoStandardNtsc,
       [](BYTE* f, const DvFrameFormat& v) { DvDamage::SetSta(f, v, 2, kAll, kAll); },
       {1350,
        {{2, 1350}},
        {{0, 135},
         {5, 135},
         {9, 135},
         {1, 135},
         {2, 135},
         {3, 135},
         {4, 135},
         {6, 135},
         {7, 135},
         {8, 135}},
        {},
        0,
        true,
        false,
        false}},
      {"every block STA F",
       DvVideoStandardPal,
       [](BYTE* f, const DvFrameFormat& v) { DvDamage::SetSta(f, v, 0xF, kAll, kAll); },
       {1620,
        {{15, 1620}},
        {{0, 135},
         {1, 135},
         {2, 135},
         {3, 135},
         {4, 135},
         {5, 135},
         {6, 135},
         {7, 135},
         {8, 135},
         {9, 135},
         {10, 135},
         {11, 135}},
        {},
        0,
        true,
        false,
        false}},
      {"30 blocks of A in sequence 3, 2 of 7 in 11",
       DvVideoStandardPal,
       [](BYTE* f, const DvFrameFormat& v) {
         DvDamage::SetSta(f, v, 0xA, 3, 30);
         DvDamage::SetSta(f, v, 7, 11, 2);
       },
       {32, {{10, 30}, {7, 2}}, {{3, 30}, {11, 2}}, {}, 0, false, false, false}},
      {"one block of each code 1..F",
       DvVideoStandardNtsc,
       [](BYTE* f, const DvFrameFormat& v) {
         // The codes must rise: 11 to 15 land on the blocks that 1 to 5 marked before them, which
         // leaves codes 6 to 15 with one block each. Code 10 goes to sequence 0.
         for (uint32_t code = 1; code < 16; ++code) DvDamage::SetSta(f, v, code, code % 10, 1);
       },
       // Codes of the same sequence overwrite the same first block: 1 and B, 2 and C, ...
       {10,
        {{11, 1}, {12, 1}, {13, 1}, {14, 1}, {15, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}},
        {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}},
        {},
        0,
        false,
        false,
        false}},
      {"channel 1 all error code",
       DvVideoStandardNtsc,
       [](BYTE* f, const DvFrameFormat& v) { DvDamage::SetAudioError(f, v, 0, kAll, kAll); },
       {0, {}, {}, {{0, 9}, {1, 9}, {2, 9}, {3, 9}, {4, 9}}, 0, false, false, false}},
      {"channel 2, four blocks of the last sequence",
       DvVideoStandardPal,
       [](BYTE* f, const DvFrameFormat& v) { DvDamage::SetAudioError(f, v, 1, 11, 4); },
       {0, {}, {}, {{11, 4}}, 0, false, false, false}},
      {"a block with one good sample is no error block",
       DvVideoStandardNtsc,
       [](BYTE* f, const DvFrameFormat& v) {
         DvDamage::SetAudioError(f, v, 0, 2, 1);
         // Offset 79 is the last byte of the 80-byte block, so the analysis has to look at a block
         // to its very end before it may count it as error code.
         f[DvPackReader::AudioBlockOffset(2, 0) + 79] = 1;
       },
       {0, {}, {}, {}, 0, false, false, false}},
      {"no source pack in sequences 2 and 3",
       DvVideoStandardNtsc,
       [](BYTE* f, const DvFrameFormat& v) { DvDamage::RemoveSourcePack(f, v, 2, 4); },
       {0, {}, {}, {}, 0xC, false, false, false}},
      {"recording start",
       DvVideoStandardPal,
       [](BYTE* f, const DvFrameFormat& v) { DvDamage::SetAudioControl(f, v, true, false); },
       {0, {}, {}, {}, 0, false, true, false}},
      {"recording end",
       DvVideoStandardNtsc,
       [](BYTE* f, const DvFrameFormat& v) { DvDamage::SetAudioControl(f, v, false, true); },
       {0, {}, {}, {}, 0, false, false, true}},
  };
  for (const Case& c : cases) Check(c.what, c.standard, c.damage, c.expected);
}

// Writes the same 12-bit error bytes twice and changes only what the source pack says about the
// sample size. The two blocks count when the pack says 12-bit and do not when it says 16-bit, so
// the pack decides which error code is looked for.
TEST(DvFrameAnalysis, TwelveBitAudioHasItsOwnErrorCode) {
  const DvFrameFormat video = DvFrameFormat::ForStandard(DvVideoStandardNtsc);
  for (const bool twelveBitPack : {false, true}) {
    std::vector<BYTE> frame = DvDamage::CleanFrame(DvVideoStandardNtsc);
    if (twelveBitPack) {
      // 32 kHz (rate code 2), 12-bit (quantisation 1): data byte 4 = 0x11.
      for (uint32_t s = 0; s < video.Sequences(); ++s) {
        // The offsets count from the pack's ID byte, which stays as it is; 1 and 4 are the first
        // and the fourth data byte.
        frame[DvPackReader::SlotOffset(DvPackReader::Area::kAudio, s, 0) + 1] = 0x00;
        frame[DvPackReader::SlotOffset(DvPackReader::Area::kAudio, s, 0) + 4] = 0x11;
      }
    }
    DvDamage::SetAudioError(frame.data(), video, 0, 0, 2, /*twelveBit=*/true);
    DvFrameAnalysis analysis;
    DvFrameAnalysis::Analyse(frame.data(), video, &analysis);
    // 80 80 00 read as 16-bit words is 0x8080 0x0080 ...: no 16-bit error code.
    EXPECT_EQ(analysis.AudioCodeBlocks(0), twelveBitPack ? 2u : 0u) << twelveBitPack;
  }
}

// Sequence 0 has lost its source pack and also holds three error-code blocks. With the second
// argument true, a sequence without the pack counts as nine bad audio blocks, and the three are
// already among them: 9, not 12. Sequence 1 still has its pack and stays at 0.
TEST(DvFrameAnalysis, AMissingPackCountsOnlyOnceAudioWasSeen) {
  const DvFrameFormat video = DvFrameFormat::ForStandard(DvVideoStandardPal);
  std::vector<BYTE> frame = DvDamage::CleanFrame(DvVideoStandardPal);
  DvDamage::RemoveSourcePack(frame.data(), video, 0, 1);
  DvDamage::SetAudioError(frame.data(), video, 0, 0, 3);
  DvFrameAnalysis analysis;
  DvFrameAnalysis::Analyse(frame.data(), video, &analysis);
  EXPECT_TRUE(analysis.HasSourcePack());
  EXPECT_EQ(analysis.AudioErrorBlocks(0, false), 3u);
  EXPECT_EQ(analysis.AudioErrorBlocks(0, true), 9u) << "all nine, not nine plus the three";
  EXPECT_EQ(analysis.AudioErrorBlocks(1, true), 0u);

  const std::vector<BYTE> silent = DvDamage::CleanFrame(DvVideoStandardPal, /*audio=*/false);
  // The analysis object still holds the previous frame's result, where HasSourcePack was true, so
  // Analyse has to replace old values and not merely add to them.
  DvFrameAnalysis::Analyse(silent.data(), video, &analysis);
  EXPECT_FALSE(analysis.HasSourcePack());
}

}  // namespace

namespace {

// Spoils the ID of two blocks, one by overwriting the whole block and one by changing a single
// byte. Both must count as unreadable, and neither may turn up as concealed as well.
TEST(DvFrameAnalysis, BlocksOutOfPlaceAreUnreadableAndNothingElse) {
  const DvFrameFormat video = DvFrameFormat::ForStandard(DvVideoStandardNtsc);
  std::vector<BYTE> frame = DvDamage::CleanFrame(DvVideoStandardNtsc);
  // A subcode block of 0xFF, and a video block whose ID says audio (its STA nibble stays 0).
  std::fill_n(frame.begin() + DvPackReader::BlockOffset(4, 1), DvFrameFormat::kDifBlockBytes, 0xFF);
  // The top three bits of the first byte are the section type: 0x76 gives 3, audio, where block 8
  // of a sequence is a video block, type 4.
  frame[DvPackReader::BlockOffset(7, 8)] = 0x76;
  DvFrameAnalysis analysis;
  DvFrameAnalysis::Analyse(frame.data(), video, &analysis);
  EXPECT_EQ(analysis.UnreadableBlocks(), 2u);
  EXPECT_EQ(analysis.ConcealedBlocks(), 0u);
}

}  // namespace
