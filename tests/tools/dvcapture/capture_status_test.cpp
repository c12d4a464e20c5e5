#include "tools/dvcapture/capture_status.h"

#include <gtest/gtest.h>

namespace {

TEST(CaptureStatus, OkAndFailuresCarryTheirCode) {
  EXPECT_TRUE(CaptureStatus::Ok().IsOk());
  EXPECT_EQ(CaptureStatus::Ok().Code(), ExitCode::kOk);
  const CaptureStatus failure = CaptureStatus::Failure(ExitCode::kOutputFailed, "disk full");
  EXPECT_FALSE(failure.IsOk());
  EXPECT_EQ(failure.Code(), ExitCode::kOutputFailed);
  EXPECT_EQ(failure.Message(), "disk full");
}

TEST(CaptureStatus, FromHresultNamesTheCodeAndItsDescription) {
  const CaptureStatus status = CaptureStatus::FromHresult(ExitCode::kCaptureFailed, "open",
                                                          HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(status.Code(), ExitCode::kCaptureFailed);
  EXPECT_EQ(status.Message().rfind("open (0x80070002", 0), 0u) << status.Message();
  EXPECT_GT(status.Message().size(), std::string("open (0x80070002)").size()) << status.Message();
  EXPECT_EQ(status.Message().back(), ')');
}

TEST(CaptureStatus, FromHresultWithoutDescriptionKeepsTheNumber) {
  const CaptureStatus status =
      CaptureStatus::FromHresult(ExitCode::kCaptureFailed, "graph", HRESULT(0xA0001234));
  EXPECT_EQ(status.Message(), "graph (0xA0001234)");
}

TEST(CaptureStatus, Utf8EncodesWideText) {
  EXPECT_EQ(Utf8(L""), "");
  EXPECT_EQ(Utf8(L"clip.dv"), "clip.dv");
  EXPECT_EQ(Utf8(L"Aufnahme \u00e4\u20ac.dv"), "Aufnahme \xc3\xa4\xe2\x82\xac.dv");
}

}  // namespace
