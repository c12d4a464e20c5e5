#pragma once

#include <string>

#include "tools/dvcapture/capture_status.h"

// The output file while it is being written: the bytes go to a temporary name beside the final
// one ("OUTPUT.part"), and only Commit gives the file its real name, so nothing half-written is
// ever named as if it were good. A capture that ends early Keeps what it holds under the
// temporary name; otherwise (a failure before anything was captured) the destructor removes it.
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
  // Renames the closed temporary file to the final name, replacing an older file there. If
  // that fails the temporary file is kept.
  CaptureStatus Commit();
  // Leaves the closed temporary file where it is, under its temporary name.
  void Keep() { committed = true; }
  // Removes the temporary file (also done by the destructor unless committed or kept).
  void Discard();

 private:
  std::wstring finalPath;
  std::wstring temporaryPath;
  bool committed = false;
};
