#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tools/dv/dv_tape_analysis.h"

// The tape analysis as the capture report shows it: the summary MediaInfo's DV analysis prints
// (under the JSON key "analysis"), the frames with an error or an event (the JSON "frames"), and
// the text report's summary block. Codes and DIF sequences are written as MediaInfo writes them:
// one upper-case hex digit ("A", "Dseq=A"); channels "1" and "2" are its CH1 and CH2.
class AnalysisReport {
 public:
  static nlohmann::json Summary(const DvTapeAnalysis& analysis);
  static nlohmann::json Frames(const DvTapeAnalysis& analysis);
  // Named lines for the text report ("analysis:", "concealment:", ...), in order.
  static std::vector<std::pair<std::string, std::string>> Lines(const DvTapeAnalysis& analysis);

  // "A" for 10.
  static std::string Hex(uint32_t digit);
  // The names of an entry's flags: "timecode_repeated", "timecode_jump", "recorded_jump",
  // "recording_start", "recording_end", "fully_concealed", "source_pack_missing",
  // "unreadable_blocks".
  static std::vector<std::string> FlagNames(uint32_t flags);
  // "01:00:00:00 2005-08-01 09:05:00" and the like: what a frame's metadata shows, "" if nothing.
  static std::string Where(const DvFrameMetadata& metadata);
};
