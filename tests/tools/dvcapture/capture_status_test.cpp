/*
 * Checks the status value that carries an exit code and a message out of a capture step. The tests
 * cover the message built from an HRESULT, the UTF-8 conversion of wide text, and Guarded, which
 * runs a step and turns whatever it throws into a status. The last one does so while allocations
 * fail.
 */
#include "tools/dvcapture/capture_status.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "tests/tools/support/throwing_allocation_fault.h"

namespace {

TEST(CaptureStatus, OkAndFailuresCarryTheirCode) {
  EXPECT_TRUE(CaptureStatus::Ok().IsOk());
  EXPECT_EQ(CaptureStatus::Ok().Code(), ExitCode::kOk);
  const CaptureStatus failure = CaptureStatus::Failure(ExitCode::kOutputFailed, "disk full");
  EXPECT_FALSE(failure.IsOk());
  EXPECT_EQ(failure.Code(), ExitCode::kOutputFailed);
  EXPECT_EQ(failure.Message(), "disk full");
}

// The system's description depends on its language, so the test checks just the start, the closing
// bracket and that there is something in between. rfind with position 0 tests for a prefix.
TEST(CaptureStatus, FromHresultNamesTheCodeAndItsDescription) {
  const CaptureStatus status = CaptureStatus::FromHresult(ExitCode::kCaptureFailed, "open",
                                                          HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(status.Code(), ExitCode::kCaptureFailed);
  EXPECT_EQ(status.Message().rfind("open (0x80070002", 0), 0u) << status.Message();
  EXPECT_GT(status.Message().size(), std::string("open (0x80070002)").size()) << status.Message();
  EXPECT_EQ(status.Message().back(), ')');
}

// Where no description is found, the brackets hold the number alone.
TEST(CaptureStatus, FromHresultWithoutDescriptionKeepsTheNumber) {
  const CaptureStatus status =
      CaptureStatus::FromHresult(ExitCode::kCaptureFailed, "graph", HRESULT(0xA0001234));
  EXPECT_EQ(status.Message(), "graph (0xA0001234)");
}

// Covers characters of one, two and three bytes: U+00E4 becomes C3 A4 and U+20AC becomes E2 82 AC.
TEST(CaptureStatus, Utf8EncodesWideText) {
  EXPECT_EQ(Utf8(L""), "");
  EXPECT_EQ(Utf8(L"clip.dv"), "clip.dv");
  EXPECT_EQ(Utf8(L"Aufnahme \u00e4\u20ac.dv"), "Aufnahme \xc3\xa4\xe2\x82\xac.dv");
}

// What a boundary makes of each kind of exception: always kCaptureFailed, with its text.
TEST(CaptureStatus, GuardedTurnsWhatIsThrownIntoACaptureFailure) {
  const struct {
    void (*raise)();
    const char* message;
  } cases[] = {
      {[] { throw std::bad_alloc(); }, "step: out of memory"},
      {[] { throw std::runtime_error("the index is full"); },
       "step: internal error: the index is full"},
      {[] { throw std::string("text"); }, "step: internal error (an exception of unknown type)"},
      {[] { throw 42; }, "step: internal error (an exception of unknown type)"},
  };
  for (const auto& c : cases) {
    // Each raise throws, so the return below is not reached; it gives the lambda its CaptureStatus
    // return type.
    const CaptureStatus status = Guarded("step", [&] {
      c.raise();
      return CaptureStatus::Ok();
    });
    EXPECT_EQ(status.Code(), ExitCode::kCaptureFailed) << c.message;
    EXPECT_EQ(status.Message(), c.message);
  }
  // A failure that is returned and not thrown passes through with its code and message unchanged,
  // without the step's name in front.
  const CaptureStatus passed =
      Guarded("step", [] { return CaptureStatus::Failure(ExitCode::kBadInput, "as it was"); });
  EXPECT_EQ(passed.Code(), ExitCode::kBadInput);
  EXPECT_EQ(passed.Message(), "as it was");
}

// Even when the message itself cannot be allocated, a boundary answers and does not throw.
TEST(CaptureStatus, GuardedAnswersWhenNothingCanBeAllocated) {
  // Declared outside the block so that it is examined once the fault has ended and the checks can
  // allocate again.
  CaptureStatus status = CaptureStatus::Ok();
  {
    ThrowingAllocationFault fault;
    // The 100-character message fails to allocate inside the step, and the step's name is too long
    // to be copied without allocating. That leaves the bare "out of memory", without the usual
    // prefix.
    status = Guarded("a step whose name is too long for a string without allocation", [] {
      return CaptureStatus::Failure(ExitCode::kBadInput, std::string(100, 'x'));
    });
    EXPECT_GT(fault.Failures(), 0);
  }
  EXPECT_EQ(status.Code(), ExitCode::kCaptureFailed);
  EXPECT_EQ(status.Message(), "out of memory");
}

}  // namespace
