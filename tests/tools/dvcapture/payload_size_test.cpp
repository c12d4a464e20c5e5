/*
 * Checks how the byte count of a sample's payload is found: a fixed size is capped by the room
 * given, and an audio size is worked back from the sample's start and stop times.
 */
#include "tools/dvcapture/payload_size.h"

#include <gtest/gtest.h>

#include "tools/dvcapture/frame_sample.h"

namespace {

ComPtr<FrameSample> TimedSample(REFERENCE_TIME start, REFERENCE_TIME stop) {
  ComPtr<FrameSample> sample = FrameSample::Create(16);
  sample->SetTime(&start, &stop);
  return sample;
}

TEST(PayloadSize, FixedSizeIsKeptWhenTheSampleHoldsIt) {
  const PayloadSize size = PayloadSize::Fixed(120000);
  ComPtr<FrameSample> sample = TimedSample(0, 1);
  uint32_t bytes = 0;
  EXPECT_TRUE(size.Measure(sample.Get(), 262144, &bytes));
  EXPECT_EQ(bytes, 120000u);
  EXPECT_FALSE(size.Measure(sample.Get(), 1000, &bytes));
  EXPECT_EQ(bytes, 1000u);
  EXPECT_EQ(size.FixedBytes(), 120000u);
}

TEST(PayloadSize, AudioSizeComesBackExactlyFromRoundedDownTimes) {
  // Chunks stamped as the audio source stamps them: floor(sample * 10^7 / rate).
  for (const uint32_t rate : {8000u, 22050u, 44100u, 48000u, 96000u}) {
    const PayloadSize size = PayloadSize::FromDuration(rate, 4);
    int64_t first = 0;
    for (int64_t samples = 1; samples < 4000; samples += 37) {
      const REFERENCE_TIME start = first * 10000000 / rate;
      const REFERENCE_TIME stop = (first + samples) * 10000000 / rate;
      uint32_t bytes = 0;
      // At 22050 Hz the first block ends at tick 453, cut down from 453.5. 453 * 22050 / 10^7
      // gives 0.9989 blocks, so the count has to be rounded to reach 1.
      ASSERT_TRUE(size.Measure(TimedSample(start, stop).Get(), 262144, &bytes));
      ASSERT_EQ(bytes, uint32_t(samples * 4)) << rate << " Hz, " << samples << " samples";
      // Both times come from this running total, so each chunk starts on the tick where the last
      // one stopped.
      first += samples;
    }
  }
}

TEST(PayloadSize, AudioWithoutTimesHasNoSize) {
  ComPtr<FrameSample> sample = FrameSample::Create(16);
  // The 7 shows that a failed Measure still writes its output.
  uint32_t bytes = 7;
  EXPECT_FALSE(PayloadSize::FromDuration(48000, 4).Measure(sample.Get(), 262144, &bytes));
  EXPECT_EQ(bytes, 0u);
}

}  // namespace
