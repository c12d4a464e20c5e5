/*
 * Ranks failures and keeps the gravest: Add replaces the kept status only on a strictly higher
 * rank, so a truncated input (1) gives way to a failed output (5), never the reverse.
 */
#include "tools/dvcapture/capture_outcome.h"

int CaptureOutcome::Rank(ExitCode code) {
  switch (code) {
    case ExitCode::kOk:
      return 0;
    case ExitCode::kTruncatedInput:
      return 1;
    case ExitCode::kCaptureFailed:
      return 2;
    case ExitCode::kBadInput:
      return 3;
    case ExitCode::kInterrupted:
      return 4;
    case ExitCode::kOutputFailed:
      return 5;
    case ExitCode::kUsage:
      return 6;
  }
  return 6;
}

void CaptureOutcome::Add(const CaptureStatus& status) {
  if (Rank(status.Code()) > Rank(result.Code())) result = status;
}

bool CaptureOutcome::Complete() const {
  return result.IsOk() || result.Code() == ExitCode::kTruncatedInput;
}
