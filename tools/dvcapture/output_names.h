#pragma once

#include <map>
#include <set>
#include <string>

#include "tools/dv/dv_frame_metadata.h"
#include "tools/dvcapture/capture_options.h"

// The names of the files of a capture. One file: OUTPUT as given. Split: BASE-001.ext,
// BASE-002.ext, ... (BASE is OUTPUT without its extension), or BASE-2005.08.01_09-05-00.ext by the
// first frame's recording date and time, or BASE-01-02-03-04.ext by its timecode; a frame without
// that metadata falls back to the sequence name. A name that exists already, or was given earlier
// in the same capture, gets a sequence suffix (BASE-2.ext for one file, BASE-001-2.ext,
// BASE-2005.08.01_09-05-00-2.ext) unless existing files may be overwritten. The temporary names
// beside them are PendingOutput's. Used by the capture's main thread.
class OutputNames {
 public:
  OutputNames(std::wstring output, bool split, FileNaming naming, bool overwrite);

  // The name of the next file, whose first frame carries `first`.
  std::wstring Next(const DvFrameMetadata& first);
  // The files from now on are named as split files are (a capture that the rules did not
  // split has to begin a new file all the same).
  void SplitFromNowOn() { split = true; }
  // A name given by Next was taken by another program before the file got it: the next free
  // name of the same stem (BASE-2.ext -> BASE-3.ext).
  std::wstring Another(const std::wstring& taken);
  // The name the file would have had if nothing were in its way (for the report: "tape.avi
  // exists, this capture is tape-2.avi"); `given` itself when it was not moved aside.
  std::wstring Wanted(const std::wstring& given) const;

  // Whether `path` is a name that a capture to `output` may write or leave: OUTPUT, BASE with
  // any split or suffix part (-001, -2005.08.01_09-05-00, -01-02-03-04, -2, ...), and any of their
  // temporary names (.part, .2.part, ...). Both are full paths; case does not count.
  static bool CouldWrite(const std::wstring& output, const std::wstring& path);

  // The name part of a frame's metadata ("2005.08.01_09-05-00", "01-02-03-04"); empty when the
  // frame lacks it.
  static std::wstring TimestampPart(const DvFrameMetadata& first);
  static std::wstring TimecodePart(const DvFrameMetadata& first);

 private:
  // The stem's name, or with -2, -3, ... (from `suffix` on) until it is free.
  std::wstring Free(const std::wstring& stem, int suffix = 2);
  bool Taken(const std::wstring& path) const;
  std::wstring Give(const std::wstring& stem, const std::wstring& name);

  const std::wstring output;
  bool split;
  const FileNaming naming;
  const bool overwrite;
  std::wstring base;       // OUTPUT without the extension
  std::wstring extension;  // with its dot
  int sequence = 0;        // files named so far
  std::set<std::wstring> given;
  std::map<std::wstring, std::wstring> stemOf;  // each given name's stem
};
