#include "framework/media_type_record.h"

#include <gtest/gtest.h>

TEST(MediaTypeRecord, DefaultValues) {
  MediaTypeRecord record;
  EXPECT_TRUE(IsEqualGUID(record.majortype, GUID_NULL));
  EXPECT_EQ(record.bFixedSizeSamples, TRUE);
  EXPECT_EQ(record.lSampleSize, 1u);
  EXPECT_TRUE(IsPartlySpecified(&record));
}
