#pragma once

#include <string>

#include "tools/dvcapture/capture_status.h"

// The output file while it is being written: the bytes go to a temporary name beside the final
// one ("OUTPUT.part"), and only Commit gives the file its real name. If the capture fails or the
// program stops early, the destructor removes the temporary file, so nothing half-written is
// ever named as if it were good.
class PendingOutput {
 public:
  explicit PendingOutput(std::wstring finalPath);
  ~PendingOutput();
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  const std::wstring& FinalPath() const { return finalPath; }
  const std::wstring& TemporaryPath() const { return temporaryPath; }
  // Fails with kOutputFailed when the final path names a directory or the temporary file
  // cannot be created in its place (missing directory, no permission).
  CaptureStatus CheckWritable() const;
  // Renames the closed temporary file to the final name, replacing an older file there.
  CaptureStatus Commit();
  // Removes the temporary file (also done by the destructor unless committed).
  void Discard();

 private:
  std::wstring finalPath;
  std::wstring temporaryPath;
  bool committed = false;
};
