#pragma once

#include <set>
#include <string>

#include "tools/dv/dv_frame_metadata.h"
#include "tools/dvcapture/capture_options.h"

// The names of the files of a capture. One file: OUTPUT as given. Split: BASE-001.ext,
// BASE-002.ext, ... (BASE is OUTPUT without its extension), or BASE-2005.08.01_09-05-00.ext by the
// first frame's recording date and time, or BASE-01-02-03-04.ext by its timecode; a frame without
// that metadata falls back to the sequence name. A name that exists already, or was given earlier
// in the same capture, gets a sequence suffix (BASE-2005.08.01_09-05-00-2.ext) unless existing
// files may be overwritten. Used by the capture's main thread.
class OutputNames {
 public:
  OutputNames(std::wstring output, bool split, FileNaming naming, bool overwrite);

  // The name of the next file, whose first frame carries `first`.
  std::wstring Next(const DvFrameMetadata& first);
  // The files from now on are named as split files are (a capture that the rules did not
  // split has to begin a new file all the same).
  void SplitFromNowOn() { split = true; }

  // The name part of a frame's metadata ("2005.08.01_09-05-00", "01-02-03-04"); empty when the
  // frame lacks it.
  static std::wstring TimestampPart(const DvFrameMetadata& first);
  static std::wstring TimecodePart(const DvFrameMetadata& first);

 private:
  // `name`, or with -2, -3, ... until it is free.
  std::wstring Free(const std::wstring& stem);
  bool Taken(const std::wstring& path) const;

  const std::wstring output;
  bool split;
  const FileNaming naming;
  const bool overwrite;
  std::wstring base;       // OUTPUT without the extension
  std::wstring extension;  // with its dot
  int sequence = 0;        // files named so far
  std::set<std::wstring> given;
};
