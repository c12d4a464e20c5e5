/*
 * Reserves a temporary file beside the output path and later renames it to the final name. Claim
 * must run first, because it sets `temporaryPath`, which Commit moves and Discard deletes. The
 * caller writes and closes the file in between. Commit sets `committed` before it tries the
 * rename, so the destructor leaves the file alone even when the rename fails.
 */
#include "tools/dvcapture/pending_output.h"

#include "framework/unique_resource.h"

namespace {

// CreateFileW with CREATE_NEW reports a taken name as ERROR_FILE_EXISTS, MoveFileExW as
// ERROR_ALREADY_EXISTS; both callers test here.
bool NameExists(DWORD error) { return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS; }

}  // namespace

PendingOutput::PendingOutput(std::wstring path) : finalPath(std::move(path)) {}

PendingOutput::~PendingOutput() {
  if (!committed) Discard();
}

std::wstring PendingOutput::TemporaryName(const std::wstring& finalPath, int n) {
  if (n <= 1) return finalPath + L".part";
  return finalPath + L"." + std::to_wstring(n) + L".part";
}

CaptureStatus PendingOutput::Claim() {
  const std::string name = "output " + Utf8(finalPath);
  const DWORD attributes = GetFileAttributesW(finalPath.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return CaptureStatus::Failure(ExitCode::kOutputFailed, name + ": is a directory");
  }
  // MoveFileExW cannot replace a read-only file, so this is found now instead of after the
  // capture. AllowReplacing must therefore be called before Claim.
  if (replacing && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    return CaptureStatus::Failure(ExitCode::kOutputFailed, name + ": the file is read-only");
  }
  for (int n = 1; n <= kMaxTemporaryNames; ++n) {
    const std::wstring candidate = TemporaryName(finalPath, n);
    UniqueFileHandle file(CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) {
      // Set only once this object has created the file, so Discard cannot delete a partial capture
      // of an earlier run.
      temporaryPath = candidate;
      return CaptureStatus::Ok();
    }
    const DWORD error = GetLastError();
    if (!NameExists(error)) {
      return CaptureStatus::FromHresult(ExitCode::kOutputFailed, name + ": cannot be written",
                                        HRESULT_FROM_WIN32(error));
    }
    // With OUTPUT.part taken, that name is listed here and the next round tries OUTPUT.2.part.
    leftAlone.push_back(candidate);
  }
  return CaptureStatus::Failure(ExitCode::kOutputFailed,
                                name + ": every temporary name up to " +
                                    Utf8(TemporaryName(finalPath, kMaxTemporaryNames)) +
                                    " is taken by earlier partial captures");
}

CaptureStatus PendingOutput::Commit() {
  // The capture is in the temporary file whatever happens now: keep it rather than lose it.
  committed = true;
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (replacing ? MOVEFILE_REPLACE_EXISTING : 0);
  for (int attempt = 0; attempt < kMaxTemporaryNames; ++attempt) {
    if (MoveFileExW(temporaryPath.c_str(), finalPath.c_str(), flags)) return CaptureStatus::Ok();
    const DWORD error = GetLastError();
    // Another attempt makes sense only for a taken name, when replacing is off and a callback can
    // supply a new one. Other errors would just repeat.
    if (!NameExists(error) || replacing || !nameTaken) {
      return CaptureStatus::FromHresult(ExitCode::kOutputFailed,
                                        "output " + Utf8(finalPath) +
                                            ": cannot be renamed into place; the capture is kept "
                                            "as " +
                                            Utf8(temporaryPath),
                                        HRESULT_FROM_WIN32(error));
    }
    // Another program took the name since it was chosen: the next free one.
    finalPath = nameTaken();
  }
  return CaptureStatus::Failure(ExitCode::kOutputFailed,
                                "output " + Utf8(finalPath) +
                                    ": no free name to rename it to; the capture is kept as " +
                                    Utf8(temporaryPath));
}

// Does not look at `committed`; only the destructor does.
void PendingOutput::Discard() {
  if (!temporaryPath.empty()) DeleteFileW(temporaryPath.c_str());
}
