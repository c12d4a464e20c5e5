/*
 * Turns a finished tape analysis into report output: JSON objects through Summary and Frames, and
 * label and value pairs for the text report through Lines. Each reads the analysis without
 * changing it and takes the number of DIF sequences from its video format to bound the
 * per-sequence tables. The small templates at the top do the shared work of leaving out zero
 * counts and naming the rest by hex digit.
 */
#include "tools/dvcapture/analysis_report.h"

#include <cstdio>

namespace {

using nlohmann::json;

// An object from hex digit to count, of the non-zero counts only.
template <typename Counts>
json ByDigit(const Counts& counts, uint32_t end) {
  // Created as an object explicitly, because a default json value is null: with no counts above
  // zero the report shows {} and not null.
  json object = json::object();
  // Both limits apply, so a table shorter than `end` is not read past its last element.
  for (uint32_t k = 0; k < end && k < counts.size(); ++k) {
    if (counts[k] != 0) object[AnalysisReport::Hex(k)] = counts[k];
  }
  return object;
}

// Index 0 is channel "1" and index 1 is channel "2"; `counts` must have at least two elements.
template <typename Counts>
json ByChannel(const Counts& counts) {
  return json{{"1", counts[0]}, {"2", counts[1]}};
}

// `  1350 "2", 10 "7"` / `27 Dseq=0, 27 Dseq=1`.
template <typename Counts>
std::string Listed(const Counts& counts, uint32_t first, uint32_t end, const char* before,
                   const char* after) {
  // The separator goes in only once something has been written, so skipped zeros leave no stray
  // commas. If the whole span is zero the result is an empty string.
  std::string text;
  for (uint32_t k = first; k < end && k < counts.size(); ++k) {
    if (counts[k] == 0) continue;
    if (!text.empty()) text += ", ";
    text += std::to_string(counts[k]) + before + AnalysisReport::Hex(k) + after;
  }
  return text;
}

// The position in this table is the bit number that FlagNames tests, so the order must follow the
// flag bits. Flags 0x09 (bits 0 and 3) give "timecode_repeated" and "recording_start".
constexpr const char* kFlagNames[] = {"timecode_repeated",   "timecode_jump",    "recorded_jump",
                                      "recording_start",     "recording_end",    "fully_concealed",
                                      "source_pack_missing", "unreadable_blocks"};

}  // namespace

std::string AnalysisReport::Hex(uint32_t digit) {
  // The mask keeps the index inside the 16 digits; a value of 16 would wrap to "0".
  return std::string(1, "0123456789ABCDEF"[digit & 0xF]);
}

std::vector<std::string> AnalysisReport::FlagNames(uint32_t flags) {
  std::vector<std::string> names;
  // The table's own length ends the loop, so a new name needs no other change here, and set bits
  // beyond the table yield no name.
  for (uint32_t bit = 0; bit < sizeof kFlagNames / sizeof kFlagNames[0]; ++bit) {
    if ((flags >> bit & 1) != 0) names.push_back(kFlagNames[bit]);
  }
  return names;
}

std::string AnalysisReport::Where(const DvFrameMetadata& metadata) {
  std::string text = metadata.TimecodeText();
  const std::string recorded = metadata.RecordingText();
  // The space is added only between two texts, so a frame with a recording time but no timecode
  // does not start with a blank.
  if (!recorded.empty()) text += (text.empty() ? "" : " ") + recorded;
  return text;
}

json AnalysisReport::Summary(const DvTapeAnalysis& analysis) {
  const DvTapeAnalysis::Totals& totals = analysis.GetTotals();
  const uint32_t sequences = analysis.Video().Sequences();
  // An explicit array, so that an analysis without ranges gives [] and not null.
  json ranges = json::array();
  for (const DvTapeAnalysis::Range& range : analysis.Ranges()) {
    // Both ends of a range belong to it, hence the + 1: frames 10 to 19 are 10 frames.
    ranges.push_back({{"first_frame", range.firstFrame},
                      {"last_frame", range.lastFrame},
                      {"frames", range.lastFrame - range.firstFrame + 1},
                      {"first_timecode", range.first.TimecodeText()},
                      {"last_timecode", range.last.TimecodeText()},
                      {"first_recorded", range.first.RecordingText()},
                      {"last_recorded", range.last.RecordingText()}});
  }
  // Rounded as MediaInfo prints it, so that the figures compare as they read.
  const double percent = double(int64_t(totals.ErrorFramesPercent() * 100.0 + 0.5)) / 100.0;
  // The percentage stays a number, cut to two decimals after adding half a unit: 1.236 becomes
  // 123.6, then 124.1, then 124, and is stored as 1.24.
  return json{
      {"frames", totals.frames},
      {"video_concealment_frames", totals.videoConcealmentFrames},
      {"video_concealment_blocks", ByDigit(totals.videoConcealmentBlocks, 16)},
      {"audio_error_frames", ByChannel(totals.audioErrorFrames)},
      {"audio_error_blocks", ByChannel(totals.audioErrorBlocks)},
      {"audio_error_blocks_by_sequence", ByDigit(totals.audioErrorBlocksBySequence, sequences)},
      {"error_frames", totals.errorFrames},
      {"error_frames_percent", percent},
      {"ranges", ranges}};
}

json AnalysisReport::Frames(const DvTapeAnalysis& analysis) {
  const uint32_t sequences = analysis.Video().Sequences();
  json frames = json::array();
  for (const DvTapeAnalysis::Entry& entry : analysis.Entries()) {
    // Zero counts are left out of the digit tables, but the keys themselves stay, so a reader
    // finds the same fields in each frame's object.
    frames.push_back(
        {{"frame", entry.frame},
         {"timecode", entry.metadata.TimecodeText()},
         {"recorded", entry.metadata.RecordingText()},
         {"video_concealed_blocks", entry.concealed},
         {"video_concealment", ByDigit(entry.concealedByCode, 16)},
         {"video_concealment_by_sequence", ByDigit(entry.concealedBySequence, sequences)},
         {"audio_error_blocks", ByChannel(entry.audioErrors)},
         {"audio_error_blocks_by_sequence", ByDigit(entry.audioErrorsBySequence, sequences)},
         {"flags", FlagNames(entry.flags)}});
  }
  return frames;
}

// Labels can repeat, with one "range:" line for each range and one "audio errors:" line for each
// channel that has errors, so the result is a list of pairs in printing order and not a map.
std::vector<std::pair<std::string, std::string>> AnalysisReport::Lines(
    const DvTapeAnalysis& analysis) {
  const DvTapeAnalysis::Totals& totals = analysis.GetTotals();
  const uint32_t sequences = analysis.Video().Sequences();
  std::vector<std::pair<std::string, std::string>> lines;
  char percent[32];
  std::snprintf(percent, sizeof percent, "%.2f %%", totals.ErrorFramesPercent());
  lines.emplace_back("analysis:", std::to_string(totals.frames) + " frames, " +
                                      std::to_string(totals.errorFrames) + " with errors (" +
                                      percent + ")");
  if (totals.videoConcealmentFrames != 0) {
    int64_t blocks = 0;
    for (int64_t count : totals.videoConcealmentBlocks) blocks += count;
    lines.emplace_back("concealment:",
                       std::to_string(totals.videoConcealmentFrames) + " frames, " +
                           std::to_string(blocks) + " blocks (" +
                           Listed(totals.videoConcealmentBlocks, 1, 16, " \"", "\"") + ")");
  }
  for (uint32_t channel = 0; channel < DvTapeAnalysis::kChannels; ++channel) {
    if (totals.audioErrorFrames[channel] == 0) continue;
    std::array<int64_t, DvTapeAnalysis::kMaxSequences> ofChannel{};
    for (uint32_t sequence = 0; sequence < sequences; ++sequence) {
      // The first half of the sequences belongs to CH1 and the second to CH2: of 10, sequences 0
      // to 4 and 5 to 9. The other channel's entries stay zero, so Listed skips them while the
      // index still gives the true sequence number.
      if ((sequence < sequences / 2 ? 0u : 1u) == channel) {
        ofChannel[sequence] = totals.audioErrorBlocksBySequence[sequence];
      }
    }
    lines.emplace_back("audio errors:",
                       "CH" + std::to_string(channel + 1) + " " +
                           std::to_string(totals.audioErrorFrames[channel]) + " frames, " +
                           std::to_string(totals.audioErrorBlocks[channel]) + " blocks (" +
                           Listed(ofChannel, 0, sequences, " Dseq=", "") + ")");
  }
  for (const DvTapeAnalysis::Range& range : analysis.Ranges()) {
    std::string value =
        "frames " + std::to_string(range.firstFrame) + "-" + std::to_string(range.lastFrame);
    const std::string timecode = range.first.TimecodeText();
    // The range's first frame decides whether the pair of timecodes is shown; the recording times
    // below follow the same rule.
    if (!timecode.empty()) value += ", " + timecode + " - " + range.last.TimecodeText();
    const std::string recorded = range.first.RecordingText();
    if (!recorded.empty()) value += ", " + recorded + " - " + range.last.RecordingText();
    lines.emplace_back("range:", value);
  }
  return lines;
}
