/*
 * Renders the merge's results twice from the same fields: AppendText makes aligned lines for
 * people, Json a tree for programs. Both only read the struct, so the counts and lists have to be
 * filled in beforehand. The text shortens the lists of damaged frames and recapture ranges, while
 * the JSON carries every entry.
 */
#include "tools/dvcapture/merge_report.h"

#include <cstdio>

namespace {

void Line(std::string* text, const char* name, const std::string& value) {
  char label[32];
  // Two spaces, the name padded to 15 and one more space put each value at column 18. A name
  // longer than 15 characters would push its value out of line.
  std::snprintf(label, sizeof label, "  %-15s ", name);
  *text += label + value + "\n";
}

std::string Number(int64_t value) { return std::to_string(value); }

// Shown one by one up to this many; the JSON report has them all.
constexpr size_t kListLines = 20;

}  // namespace

// Appends to `text`, so lines already in it stay. The passes are all listed; only the two lists
// further down are capped.
void MergeReport::AppendText(std::string* text) const {
  for (const Pass& pass : passes) {
    Line(text, "merge pass:",
         pass.path + ": " + Number(pass.framesRead) + " frames read, " + Number(pass.framesWhole) +
             " given whole, " + Number(pass.blocksGiven) + " blocks given");
  }
  Line(text, "merged:",
       Number(framesWhole) + " frames whole, " + Number(framesRebuilt) + " rebuilt from blocks, " +
           Number(int64_t(framesDamaged.size())) + " still damaged, " + Number(framesMissing) +
           " missing from every pass");
  // Audio is counted apart from the frames above, as frames and, in brackets, as blocks. Both
  // summary lines are printed even when all their counts are zero.
  Line(text, "merged audio:",
       Number(audioFramesRebuilt) + " frames rebuilt (" + Number(audioBlocksRebuilt) +
           " blocks), " + Number(audioFramesDamaged) + " frames still damaged (" +
           Number(audioBlocksDamaged) + " blocks)");
  for (size_t k = 0; k < framesDamaged.size() && k < kListLines; ++k) {
    const DamagedFrame& frame = framesDamaged[k];
    std::string where = frame.timecode;
    // The comma goes in only when a timecode came first. With both texts the line shows
    // "(timecode, recorded)", with one just that one, and with neither the brackets are left out
    // too.
    if (!frame.recorded.empty()) where += (where.empty() ? "" : ", ") + frame.recorded;
    Line(text, "still damaged:",
         "frame " + Number(frame.frame) + (where.empty() ? "" : " (" + where + ")") + ": " +
             Number(frame.blocks) + " blocks (" + Number(frame.audioBlocks) + " audio)");
  }
  // With 25 damaged frames, 20 are listed and this line says "... 5 more"; with exactly 20 it is
  // not printed.
  if (framesDamaged.size() > kListLines) {
    Line(text,
         "still damaged:", "... " + Number(int64_t(framesDamaged.size() - kListLines)) + " more");
  }
  // Same cap as for the damaged frames, counted separately. The first and last frame numbers are
  // both part of the range.
  for (size_t k = 0; k < recapture.size() && k < kListLines; ++k) {
    const Range& range = recapture[k];
    Line(text, "recapture:",
         range.from + " - " + range.to + " (frames " + Number(range.firstFrame) + "-" +
             Number(range.lastFrame) + ": " + Number(range.damagedFrames) + " damaged, " +
             Number(range.missingFrames) + " missing)");
  }
  if (recapture.size() > kListLines) {
    Line(text, "recapture:", "... " + Number(int64_t(recapture.size() - kListLines)) + " more");
  }
}

nlohmann::json MergeReport::Json() const {
  using nlohmann::json;
  // Made an array explicitly: a default json value is null, so an empty list would otherwise come
  // out as null and not as [].
  json passList = json::array();
  for (const Pass& pass : passes) {
    passList.push_back({{"path", pass.path},
                        {"frames_read", pass.framesRead},
                        {"frames_whole", pass.framesWhole},
                        {"blocks_given", pass.blocksGiven}});
  }
  // A frame without a timecode or recording time keeps both keys, with "" as the value.
  json damaged = json::array();
  for (const DamagedFrame& frame : framesDamaged) {
    damaged.push_back({{"frame", frame.frame},
                       {"timecode", frame.timecode},
                       {"recorded", frame.recorded},
                       {"blocks", frame.blocks},
                       {"audio_blocks", frame.audioBlocks}});
  }
  json ranges = json::array();
  for (const Range& range : recapture) {
    ranges.push_back({{"from", range.from},
                      {"to", range.to},
                      {"first_frame", range.firstFrame},
                      {"last_frame", range.lastFrame},
                      {"damaged_frames", range.damagedFrames},
                      {"missing_frames", range.missingFrames}});
  }
  // Each element is a pair that starts with a string, which makes the library build an object.
  // Here frames_damaged is the list itself, so a reader gets the count from its length, whereas
  // frames_missing is a plain number.
  return json{{"passes", passList},
              {"frames_whole", framesWhole},
              {"frames_rebuilt", framesRebuilt},
              {"frames_damaged", damaged},
              {"frames_missing", framesMissing},
              {"audio_frames_rebuilt", audioFramesRebuilt},
              {"audio_blocks_rebuilt", audioBlocksRebuilt},
              {"audio_frames_damaged", audioFramesDamaged},
              {"audio_blocks_damaged", audioBlocksDamaged},
              {"recapture", ranges}};
}
