#include "tools/dvcapture/capture_outcome.h"

#include <gtest/gtest.h>

namespace {

CaptureStatus Failure(ExitCode code) { return CaptureStatus::Failure(code, "failure"); }

// Which of two failures decides the exit code, in either order: the output's, then the user's
// interrupt, then the input's, then the filter's, then a truncated last frame.
TEST(CaptureOutcome, TheFailureThatMattersMostWins) {
  const struct {
    ExitCode first;
    ExitCode second;
    ExitCode wins;
  } cases[] = {
      {ExitCode::kOutputFailed, ExitCode::kInterrupted, ExitCode::kOutputFailed},
      {ExitCode::kOutputFailed, ExitCode::kBadInput, ExitCode::kOutputFailed},
      {ExitCode::kOutputFailed, ExitCode::kCaptureFailed, ExitCode::kOutputFailed},
      {ExitCode::kOutputFailed, ExitCode::kTruncatedInput, ExitCode::kOutputFailed},
      {ExitCode::kInterrupted, ExitCode::kBadInput, ExitCode::kInterrupted},
      {ExitCode::kInterrupted, ExitCode::kCaptureFailed, ExitCode::kInterrupted},
      {ExitCode::kInterrupted, ExitCode::kTruncatedInput, ExitCode::kInterrupted},
      {ExitCode::kBadInput, ExitCode::kCaptureFailed, ExitCode::kBadInput},
      {ExitCode::kBadInput, ExitCode::kTruncatedInput, ExitCode::kBadInput},
      {ExitCode::kCaptureFailed, ExitCode::kTruncatedInput, ExitCode::kCaptureFailed},
      {ExitCode::kTruncatedInput, ExitCode::kOk, ExitCode::kTruncatedInput},
      {ExitCode::kCaptureFailed, ExitCode::kOk, ExitCode::kCaptureFailed},
      {ExitCode::kOk, ExitCode::kOk, ExitCode::kOk},
  };
  for (const auto& c : cases) {
    for (const bool swapped : {false, true}) {
      CaptureOutcome outcome;
      outcome.Add(Failure(swapped ? c.second : c.first));
      outcome.Add(Failure(swapped ? c.first : c.second));
      EXPECT_EQ(outcome.Result().Code(), c.wins)
          << static_cast<int>(c.first) << " and " << static_cast<int>(c.second);
    }
  }
}

// Later failures of the same kind are consequences of the first: its message is the one kept.
TEST(CaptureOutcome, AmongEqualFailuresTheFirstIsKept) {
  CaptureOutcome outcome;
  outcome.Add(CaptureStatus::Failure(ExitCode::kCaptureFailed, "the graph stopped"));
  outcome.Add(CaptureStatus::Failure(ExitCode::kCaptureFailed, "frames are missing"));
  outcome.Add(CaptureStatus::Ok());
  EXPECT_EQ(outcome.Result().Message(), "the graph stopped");
}

// Complete: the file holds every frame read, which a truncated tail does not contradict.
TEST(CaptureOutcome, CompleteOnlyWithoutFailureOrWithATruncatedTail) {
  const struct {
    ExitCode code;
    bool complete;
  } cases[] = {
      {ExitCode::kOk, true},
      {ExitCode::kTruncatedInput, true},
      {ExitCode::kCaptureFailed, false},
      {ExitCode::kBadInput, false},
      {ExitCode::kInterrupted, false},
      {ExitCode::kOutputFailed, false},
  };
  for (const auto& c : cases) {
    CaptureOutcome outcome;
    outcome.Add(Failure(c.code));
    EXPECT_EQ(outcome.Complete(), c.complete) << static_cast<int>(c.code);
  }
}

}  // namespace
