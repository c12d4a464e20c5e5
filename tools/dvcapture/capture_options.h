#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/dvcapture/capture_status.h"
#include "tools/dvcapture/partner_pusher.h"

// What the capture writes, with the names DV users know from other capture tools.
enum class OutputFormat {
  kRaw,  // the DV stream as it came, frame after frame (.dv)
  kDv1,  // type-1 AVI: one interleaved 'iavs' stream, the frames untouched, audio inside (.avi)
  kDv2,  // type-2 AVI: a 'dvsd' video stream and the tape's audio as PCM streams (.avi)
};

// "raw", "dv1", "dv2".
const char* OutputFormatName(OutputFormat format);

// How the files of a split capture are named.
enum class FileNaming {
  kSequence,   // BASE-001.avi, BASE-002.avi, ...
  kTimestamp,  // by the first frame's recording date and time: BASE-2005.08.01_09-05-00.avi
  kTimecode,   // by the first frame's timecode: BASE-01-02-03-04.avi
};

// Where a capture is cut into files; all zero / false: one file.
struct SplitRules {
  bool atRecordingBreaks = false;  // --autosplit
  double breakGapSeconds = 1.0;    // --autosplit-gap
  uint64_t maxBytes = 0;           // --size (MiB on the command line); 0 no limit
  int64_t maxFrames = 0;           // --frames
  double maxSeconds = 0.0;         // --split-duration
  bool Splits() const {
    return atRecordingBreaks || maxBytes != 0 || maxFrames != 0 || maxSeconds != 0.0;
  }
};

// The command line of dvcapture (see Usage). Arguments arrive as UTF-16 from the platform and
// are parsed as UTF-8, so that paths outside the ANSI code page survive.
class CaptureOptions {
 public:
  std::wstring input;
  std::wstring output;
  OutputFormat format = OutputFormat::kDv2;
  std::wstring modulePath;  // empty: create the filter through COM by its CLSID
  std::wstring audioPath;   // empty: the tape's own audio (dv2)
  // --merge: further captures of the same tape, merged with INPUT frame by frame.
  std::vector<std::wstring> mergePaths;
  // --fast, --realtime; unset: chosen by the input (see PacingFor).
  std::optional<PushPacing> pacing;
  SplitRules split;
  // --duration: capture only this much of the input from its start, in seconds (0: all of it).
  double durationSeconds = 0.0;
  FileNaming naming = FileNaming::kSequence;
  bool overwrite = false;    // the capture may replace files of its names (never a .part)
  std::wstring reportPath;   // --report: the report as JSON too
  std::wstring tapeMapPath;  // --tape-map: the tape map page
  bool subtitles = false;    // --subtitles: NAME.srt beside each output file
  bool keepClock = false;
  bool quiet = false;
  bool help = false;
  bool version = false;  // --version: print "dvcapture VERSION"

  // How frames are pushed from an input that is a stream (a pipe, standard input) or a file.
  // A stream is a live feed: real time, following it through its stalls. A file goes as fast as
  // delivery allows unless --realtime asks to play it as a live feed at the stream's rate.
  PushPacing PacingFor(bool streamInput) const;

  // `arguments` without the program name. kUsage with the reason for a bad command line;
  // `options` is left as it was then.
  static CaptureStatus Parse(const std::vector<std::wstring>& arguments, CaptureOptions* options);
  static std::string Usage();
  // --duration in whole frames of a stream of `rateNumerator`/`rateDenominator` frames per
  // second: the fewest frames that last at least that long (2 s of NTSC: 60 frames); 0 without
  // --duration (the whole input).
  int64_t DurationFrames(uint32_t rateNumerator, uint32_t rateDenominator) const;
  // "dvcapture 1.0.0", from the build's project version.
  static std::string VersionLine();
  // --duration's TIME: seconds ("90", "12.5") or HH:MM:SS ("00:01:30"); false for anything else.
  static bool ParseTime(const std::string& text, double* seconds);
};
