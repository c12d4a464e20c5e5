/*
 * Turns the counts and lists of a capture into two renderings, aligned text lines and one JSON
 * object, and checks that the counts balance. Both renderings only read the members, so these must
 * be filled in before either is called. They take the dropouts through the same ordered walk over
 * tape events and skipped bytes, so both list them in the same sequence. The text shortens long
 * lists and leaves out some empty parts; the JSON carries the full lists and also the exit code,
 * the error message and the tape map.
 */
#include "tools/dvcapture/capture_report.h"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "tools/dvcapture/analysis_report.h"

namespace {

// The label is two spaces, the name padded to 15 characters and one space, so values start after
// 18 characters. A longer name pushes its value to the right, and snprintf cuts the label at 31
// characters.
void Line(std::string* text, const char* name, const std::string& value) {
  char label[32];
  std::snprintf(label, sizeof label, "  %-15s ", name);
  *text += label + value + "\n";
}

std::string Number(int64_t value) { return std::to_string(value); }

// These strings are the "kind" values of the JSON, so changing one breaks scripts that match on
// it. The text report words the same events separately, in Describe.
const char* KindName(DvTapeEvent::Kind kind) {
  switch (kind) {
    case DvTapeEvent::Kind::kTimecodeGap:
      return "timecode_gap";
    case DvTapeEvent::Kind::kDamagedBlocks:
      return "damaged_blocks";
    case DvTapeEvent::Kind::kRecordingJump:
      return "recording_jump";
    case DvTapeEvent::Kind::kAudioChange:
      return "audio_change";
    case DvTapeEvent::Kind::kRecordingStart:
      return "recording_start";
  }
  return "unknown";
}

// "frame 47 (01:00:01;16, 2005-08-01 09:05:01): timecode gap, 10 frames missing".
std::string Describe(const DvTapeEvent& event) {
  std::string text = "frame " + Number(event.frame);
  std::string where = event.timecode;
  // Either part may be empty: the comma appears only between two present parts, and with neither
  // the parentheses go too.
  if (!event.recorded.empty()) where += (where.empty() ? "" : ", ") + event.recorded;
  if (!where.empty()) text += " (" + where + ")";
  switch (event.kind) {
    case DvTapeEvent::Kind::kTimecodeGap:
      // The sign picks the wording: 10 gives "10 frames missing", -3 gives "back by 3 frames".
      return text + ": timecode gap, " +
             (event.missingFrames >= 0 ? Number(event.missingFrames) + " frames missing"
                                       : "back by " + Number(-event.missingFrames) + " frames");
    case DvTapeEvent::Kind::kDamagedBlocks:
      return text + ": " + Number(event.damagedBlocks) + " damaged DIF blocks";
    case DvTapeEvent::Kind::kRecordingJump: {
      char seconds[32];
      // The + flag prints the sign of forward jumps too, and the value is rounded to whole
      // seconds: 3600.4 becomes "+3600 s".
      std::snprintf(seconds, sizeof seconds, "%+.0f s", event.jumpSeconds);
      return text + ": recording time jumps " + seconds;
    }
    case DvTapeEvent::Kind::kAudioChange:
      return text + ": the audio format changes";
    case DvTapeEvent::Kind::kRecordingStart:
      return text + ": a recording starts";
  }
  return text;
}

// "frame 3: 1000 unreadable bytes skipped at byte 120000".
std::string Describe(const SkippedBytes& skip) {
  return "frame " + Number(skip.frame) + ": " + std::to_string(skip.bytes) +
         " unreadable bytes skipped at byte " + std::to_string(skip.offset);
}

// Calls `tape` and `bytes` for the dropouts of both lists in frame order (bytes skipped before a
// frame come before what that frame shows).
template <class Tape, class Bytes>
void InFrameOrder(const std::vector<DvTapeEvent>& events, const std::vector<SkippedBytes>& skips,
                  Tape tape, Bytes bytes) {
  // A merge of two lists that must each be in ascending frame order already; nothing is sorted
  // here.
  size_t e = 0, s = 0;
  while (e < events.size() || s < skips.size()) {
    // The size checks come first so that neither list is read past its end. On equal frames <=
    // lets the skip go first: a skip at 3 and events at 3 and 5 come out as skip 3, event 3, event
    // 5.
    if (s < skips.size() && (e == events.size() || skips[s].frame <= events[e].frame)) {
      bytes(skips[s++]);
    } else {
      tape(events[e++]);
    }
  }
}

// Shown one by one up to this many; the JSON report has them all.
constexpr size_t kDropoutLines = 20;

}  // namespace

std::string CaptureReport::Format() const {
  std::string text = "dvcapture report\n";
  Line(&text, "input:", input + " (" + standard + ", " + Number(framesInFile) + " frames)");
  Line(&text, "output:", output + " (" + format + ")");
  Line(&text, "mode:", mode);
  Line(&text, "frames read:", Number(pushes.read));
  Line(&text, "pushed:", Number(pushes.pushed));
  Line(&text, "taken by slot:", Number(pushes.taken));
  Line(&text, "dropped:", Number(pushes.dropped));
  Line(&text, "refused:", Number(pushes.refused));
  char held[64];
  std::snprintf(held, sizeof held, "%lld (longest %.2f ms)", static_cast<long long>(pushes.held),
                pushes.longestHoldMs);
  Line(&text, "held back:", held);
  // An input that was never late gets no line here, while Json writes "late" even when it is 0.
  if (pushes.late != 0) {
    char late[96];
    std::snprintf(late, sizeof late, "%lld frames (longest %.0f ms), pushed as they came",
                  static_cast<long long>(pushes.late), pushes.longestLateMs);
    Line(&text, "input late:", late);
  }
  Line(&text, "delivered:", Number(delivered));
  Line(&text, "written:", Number(written));
  if (damagedFrames != 0) Line(&text, "damaged:", Number(damagedFrames) + " frames, kept as read");
  if (hasAudio) {
    Line(&text, "audio:", audioFormat + ", " + Number(audioSamples) + " samples written");
    Line(&text, "audio chunks:",
         "read " + Number(audioPushes.read) + ", pushed " + Number(audioPushes.pushed) +
             ", taken " + Number(audioPushes.taken) + ", dropped " + Number(audioPushes.dropped) +
             ", refused " + Number(audioPushes.refused) + ", held " + Number(audioPushes.held) +
             ", delivered " + Number(audioDelivered) + ", written " + Number(audioWritten));
  }
  // Outside the hasAudio block because a note can also explain why there is no audio at all.
  if (!audioNote.empty()) Line(&text, "audio note:", audioNote);
  for (size_t k = 0; k < files.size(); ++k) {
    const File& file = files[k];
    std::string value = file.path;
    // A lone file gets only its path, as the lines above already give its totals. The first file
    // of several leaves out why it begins, since that is simply where the capture starts.
    if (files.size() > 1) {
      value += " (" + Number(file.frames) + " frames" +
               (file.firstRecorded.empty() ? "" : ", recorded " + file.firstRecorded) +
               (k == 0 || file.began.empty() ? "" : "; begins at the " + file.began) + ")";
    }
    // Needs all three: the file is incomplete, it is the last one, and the capture as a whole is
    // incomplete.
    if (!file.complete && k + 1 == files.size() && !complete) {
      value += " (incomplete: kept under its temporary name)";
    }
    Line(&text, "file:", value);
    if (!file.movedAside.empty()) {
      Line(&text, "named aside:", file.movedAside + " was taken and is kept as it was");
    }
    for (const std::string& earlier : file.leftAlone) {
      Line(&text, "left alone:", earlier + " (an earlier capture's partial file, untouched)");
    }
  }
  if (files.size() > 1) Line(&text, "files:", Number(int64_t(files.size())));
  if (recordings.size() > 1) {
    Line(&text, "recordings:", Number(int64_t(recordings.size())));
    // With 25 recordings this prints 20 lines, and the line after the loop says "... 5 more".
    for (size_t k = 0; k < recordings.size() && k < kDropoutLines; ++k) {
      const Recording& recording = recordings[k];
      std::string where = recording.timecode;
      if (!recording.recorded.empty()) where += (where.empty() ? "" : ", ") + recording.recorded;
      Line(&text, "recording:",
           "frame " + Number(recording.firstFrame) + (where.empty() ? "" : " (" + where + ")") +
               ", " + Number(recording.frames) + " frames, " + recording.began);
    }
    if (recordings.size() > kDropoutLines) {
      Line(&text,
           "recording:", "... " + Number(int64_t(recordings.size() - kDropoutLines)) + " more");
    }
  }
  // Both lists count towards one total and share one limit of kDropoutLines lines.
  const size_t allDropouts = dropouts.size() + unreadable.size();
  Line(&text, "dropouts:", Number(int64_t(allDropouts)));
  size_t shown = 0;
  // One generic lambda serves both lists, with overload resolution picking the matching Describe.
  // The counter is captured by reference, so it runs on across the two kinds; it goes on counting
  // past the limit, but nothing more is printed.
  const auto show = [&](const auto& dropout) {
    if (shown++ < kDropoutLines) Line(&text, "dropout:", Describe(dropout));
  };
  InFrameOrder(dropouts, unreadable, show, show);
  if (allDropouts > kDropoutLines) {
    Line(&text, "dropout:", "... " + Number(int64_t(allDropouts - kDropoutLines)) + " more");
  }
  if (hasMerge) merge.AppendText(&text);
  if (analysis) {
    for (const auto& line : AnalysisReport::Lines(*analysis)) {
      Line(&text, line.first.c_str(), line.second);
    }
  }
  char value[128];
  std::snprintf(value, sizeof value, "%.3f s", elapsedSeconds);
  Line(&text, "elapsed:", value);
  std::snprintf(value, sizeof value, "median %.2f  p99 %.2f  max %.2f (%zu frames)",
                latencyMs.Median(), latencyMs.Percentile99(), latencyMs.Maximum(),
                latencyMs.Count());
  Line(&text, "latency ms:", value);
  return text;
}

namespace {
// A true result does not mean that nothing was lost: 100 pushed, 98 taken and 2 dropped add up
// once 98 are delivered and written. The read count is not compared.
bool AddUp(const PushCounts& pushes, int64_t delivered, int64_t written) {
  return pushes.pushed == pushes.taken + pushes.dropped + pushes.refused &&
         delivered == pushes.taken && written == delivered;
}
}  // namespace

// The audio counts are checked only with audio, as they mean nothing without it.
bool CaptureReport::CountsAddUp() const {
  return AddUp(pushes, delivered, written) &&
         (!hasAudio || AddUp(audioPushes, audioDelivered, audioWritten));
}

// Builds the document in memory and prints it once at the end. The library's default object type
// keeps its keys sorted, so the order of the assignments here does not show in the output.
std::string CaptureReport::Json() const {
  using nlohmann::json;
  // Used for video frames and audio chunks alike, which gives both "counts" objects the same keys.
  // It captures nothing: its parameters hide the members of the same names.
  const auto counts = [](const PushCounts& pushes, int64_t delivered, int64_t written) {
    return json{{"read", pushes.read},       {"pushed", pushes.pushed},   {"taken", pushes.taken},
                {"dropped", pushes.dropped}, {"refused", pushes.refused}, {"held", pushes.held},
                {"late", pushes.late},       {"delivered", delivered},    {"written", written}};
  };
  json document = {
      {"input", input},
      {"output", output},
      {"format", format},
      {"standard", standard},
      {"mode", mode},
      {"frames_in_input", framesInFile},
      {"counts", counts(pushes, delivered, written)},
      {"latency_ms",
       {{"median", latencyMs.Median()},
        {"p99", latencyMs.Percentile99()},
        {"max", latencyMs.Maximum()},
        {"frames", latencyMs.Count()}}},
      {"elapsed_seconds", elapsedSeconds},
      {"complete", complete},
      {"exit_code", exitCode},
  };
  // Optional values are left out rather than written empty, so a script has to test for the key.
  // The lists further down are written even when they are empty.
  if (!inputHostPath.empty()) document["input_host_path"] = inputHostPath;
  if (!outputHostPath.empty()) document["output_host_path"] = outputHostPath;
  if (!error.empty()) document["error"] = error;
  if (hasAudio) {
    document["audio"] = {{"format", audioFormat},
                         {"samples", audioSamples},
                         {"counts", counts(audioPushes, audioDelivered, audioWritten)}};
  }
  if (!audioNote.empty()) document["audio_note"] = audioNote;
  // Created as arrays explicitly: a default-constructed json is null, and an empty list would then
  // print as null instead of [].
  json fileList = json::array();
  json leftAlone = json::array();
  for (const File& file : files) {
    json entry = {{"path", file.path},
                  {"frames", file.frames},
                  {"audio_samples", file.audioSamples},
                  {"first_timecode", file.firstTimecode},
                  {"first_recorded", file.firstRecorded},
                  {"bytes", file.bytes},
                  {"complete", file.complete},
                  {"began", file.began}};
    if (!file.hostPath.empty()) entry["host_path"] = file.hostPath;
    if (!file.movedAside.empty()) entry["moved_aside_from"] = file.movedAside;
    if (!file.subtitles.empty()) entry["subtitles"] = file.subtitles;
    fileList.push_back(entry);
    // Partial files of all outputs go into one flat list, which does not say which output each was
    // in the way of.
    for (const std::string& earlier : file.leftAlone) leftAlone.push_back(earlier);
  }
  document["files"] = fileList;
  document["left_alone"] = leftAlone;
  json dropoutList = json::array();
  // No limit applies here, unlike in the text.
  InFrameOrder(
      dropouts, unreadable,
      [&](const DvTapeEvent& event) {
        // Each tape event has the same keys whatever its kind, so "kind" tells which number
        // matters: "missing_frames" for a timecode gap, "jump_seconds" for a recording jump,
        // "damaged_blocks" for damage.
        dropoutList.push_back({{"kind", KindName(event.kind)},
                               {"frame", event.frame},
                               {"timecode", event.timecode},
                               {"recorded", event.recorded},
                               {"missing_frames", event.missingFrames},
                               {"jump_seconds", event.jumpSeconds},
                               {"damaged_blocks", event.damagedBlocks}});
      },
      [&](const SkippedBytes& skip) {
        // Skipped bytes carry a place in the input instead of a timecode, so scripts must look at
        // "kind" before they read the other keys.
        dropoutList.push_back({{"kind", "unreadable_bytes"},
                               {"frame", skip.frame},
                               {"offset", skip.offset},
                               {"bytes", skip.bytes}});
      });
  document["dropouts"] = dropoutList;
  json recordingList = json::array();
  for (const Recording& recording : recordings) {
    recordingList.push_back({{"frame", recording.firstFrame},
                             {"timecode", recording.timecode},
                             {"recorded", recording.recorded},
                             {"frames", recording.frames},
                             {"began", recording.began}});
  }
  document["recordings"] = recordingList;
  if (hasMerge) document["merge"] = merge.Json();
  // The pointer is null when no analysis was made, and then both keys are missing. This top-level
  // "frames" holds per-frame details, unlike the "frames" counts inside "files", "recordings" and
  // "latency_ms".
  if (analysis) {
    document["analysis"] = AnalysisReport::Summary(*analysis);
    document["frames"] = AnalysisReport::Frames(*analysis);
  }
  if (tapeMap) document["tape_map"] = tapeMap->Json();
  // Paths and metadata are UTF-8 already; anything that is not comes out replaced, not thrown.
  return document.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}
