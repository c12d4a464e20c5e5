#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/dvcapture/capture_status.h"

// The output file while it is being written: the bytes go to a temporary name beside the final
// one ("OUTPUT.part"), and only Commit gives the file its real name, so nothing half-written is
// ever named as if it were good. A capture that ends early Keeps what it holds under the
// temporary name; otherwise (a failure before anything was captured) the destructor removes it.
//
// Neither step replaces a file that is there. Claim creates the temporary file only where no file
// is (an atomic create, never a check and then a create): when an earlier run left OUTPUT.part,
// this one writes OUTPUT.2.part (then .3.part, ...) and the earlier partial capture is left alone
// and listed by LeftAlone. Commit gives the final name only while it is free, unless replacing was
// allowed; a file that took the name meanwhile makes it ask for another name.
class PendingOutput {
 public:
  explicit PendingOutput(std::wstring finalPath);
  ~PendingOutput();
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;

  // The final name (after Commit the one the file got).
  const std::wstring& FinalPath() const { return finalPath; }
  // Empty before Claim.
  const std::wstring& TemporaryPath() const { return temporaryPath; }
  // Temporary files of earlier runs that Claim found in its way and did not touch.
  const std::vector<std::wstring>& LeftAlone() const { return leftAlone; }

  // Whether Commit may replace a file of the final name (--overwrite).
  void AllowReplacing(bool replace) { replacing = replace; }
  // Where Commit asks for a free final name when a file took the one it has since it was chosen.
  // Without it such a Commit fails and the capture stays under the temporary name.
  void OnNameTaken(std::function<std::wstring()> another) { nameTaken = std::move(another); }

  // Creates the (empty) temporary file under the first free temporary name. Fails with
  // kOutputFailed when the final path names a directory, names a read-only file to be replaced,
  // or no temporary file can be created in its place (missing directory, no permission).
  CaptureStatus Claim();
  // Renames the closed temporary file to the final name. If that fails the temporary file is
  // kept.
  CaptureStatus Commit();
  // Leaves the closed temporary file where it is, under its temporary name.
  void Keep() { committed = true; }
  // Removes the temporary file (also done by the destructor unless committed or kept).
  void Discard();

  // The n-th temporary name of `finalPath`: OUTPUT.part, then OUTPUT.2.part, OUTPUT.3.part, ...
  static std::wstring TemporaryName(const std::wstring& finalPath, int n);
  static constexpr int kMaxTemporaryNames = 1000;

 private:
  std::wstring finalPath;
  std::wstring temporaryPath;
  std::vector<std::wstring> leftAlone;
  bool replacing = false;
  std::function<std::wstring()> nameTaken;
  bool committed = false;
};
