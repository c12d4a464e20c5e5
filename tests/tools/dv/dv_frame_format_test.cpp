/*
 * Checks the constants that DvFrameFormat gives for NTSC and PAL and the start times it computes
 * from a frame number. Both tests run once per standard, with the expected figures taken from a
 * StandardCase.
 */
#include "tools/dv/dv_frame_format.h"

#include <gtest/gtest.h>

namespace {

// Times are in units of 100 ns and rates in frames per second as a fraction. The derived figures
// are rounded to the nearest whole: NTSC's 10000000 * 1001 / 30000 = 333666.67 becomes 333667, and
// 120000 * 8 * 30000 / 1001 = 28771228.8 bits a second becomes 28771229.
struct StandardCase {
  DvVideoStandard standard;
  const char* name;
  uint32_t frameBytes;
  uint32_t sequences;
  LONG height;
  uint32_t rateNumerator;
  uint32_t rateDenominator;
  REFERENCE_TIME averageFrameTime;
  DWORD bitRate;
};

class DvFrameFormatStandards : public testing::TestWithParam<StandardCase> {};

TEST_P(DvFrameFormatStandards, DescribesTheStandard) {
  const StandardCase& expected = GetParam();
  const DvFrameFormat format = DvFrameFormat::ForStandard(expected.standard);
  EXPECT_EQ(format.Standard(), expected.standard);
  EXPECT_STREQ(format.Name(), expected.name);
  EXPECT_EQ(format.FrameBytes(), expected.frameBytes);
  EXPECT_EQ(format.Sequences(), expected.sequences);
  EXPECT_EQ(format.Sequences() * DvFrameFormat::kBlocksPerSequence * DvFrameFormat::kDifBlockBytes,
            expected.frameBytes);
  EXPECT_EQ(format.Width(), 720);
  EXPECT_EQ(format.Height(), expected.height);
  EXPECT_EQ(format.RateNumerator(), expected.rateNumerator);
  EXPECT_EQ(format.RateDenominator(), expected.rateDenominator);
  EXPECT_EQ(format.AverageFrameTime(), expected.averageFrameTime);
  EXPECT_EQ(format.BitRate(), expected.bitRate);
}

// Start times must come from the exact rate, not from multiples of the rounded frame time: 30000 *
// 333667 would already be 10000 units, or 1 ms, past the 1001 seconds expected for NTSC.
TEST_P(DvFrameFormatStandards, FrameTimesFollowTheRateWithoutDrift) {
  const StandardCase& expected = GetParam();
  const DvFrameFormat format = DvFrameFormat::ForStandard(expected.standard);
  EXPECT_EQ(format.StartTime(0), 0);
  // After `rateNumerator` frames exactly `rateDenominator` seconds have passed.
  EXPECT_EQ(format.StartTime(expected.rateNumerator),
            REFERENCE_TIME(expected.rateDenominator) * 10000000);
  // Every frame lasts the rounded frame time or one unit less, and ends where the next starts.
  for (int64_t i = 0; i < 3000; ++i) {
    const REFERENCE_TIME duration = format.StartTime(i + 1) - format.StartTime(i);
    ASSERT_GE(duration, expected.averageFrameTime - 1) << "frame " << i;
    ASSERT_LE(duration, expected.averageFrameTime) << "frame " << i;
  }
  // Far into a long stream the times are still exact (NTSC: 278 hours in).
  EXPECT_EQ(format.StartTime(int64_t(expected.rateNumerator) * 1000),
            REFERENCE_TIME(expected.rateDenominator) * 1000 * 10000000);
}

INSTANTIATE_TEST_SUITE_P(, DvFrameFormatStandards,
                         testing::Values(StandardCase{DvVideoStandardNtsc, "NTSC", 120000, 10, 480,
                                                      30000, 1001, 333667, 28771229},
                                         StandardCase{DvVideoStandardPal, "PAL", 144000, 12, 576,
                                                      25, 1, 400000, 28800000}),
                         [](const testing::TestParamInfo<StandardCase>& info) {
                           // The name becomes part of the test's name, so it must be unique and
                           // hold only letters, digits and underscores.
                           return std::string(info.param.name);
                         });

}  // namespace
