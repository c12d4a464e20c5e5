/*
 * Checks how CaptureReport renders itself as text and as JSON, and when CountsAddUp accepts its
 * numbers. The tests start from one balanced report, change the fields they are about, then look
 * for whole lines in Format() or for keys in the parsed Json(). No capture runs here, as the
 * reports are filled in by hand. The last test attaches a tape analysis computed from four
 * synthetic frames, one of them with errors.
 */
#include "tools/dvcapture/capture_report.h"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "tests/tools/support/dv_damage.h"

namespace {

// A balanced report without audio: 90 frames read and pushed, 88 taken plus 2 dropped, then 88
// delivered and 88 written. The tests that break a single count rely on this balance, so a number
// changed here must keep it. Each call builds a new report, so one test's changes cannot reach
// another.
CaptureReport GoodReport() {
  CaptureReport report;
  report.input = "clip.dv";
  report.output = "out.avi";
  report.format = "dv2";
  report.standard = "NTSC";
  CaptureReport::File file;
  file.path = "out.avi";
  file.frames = 88;
  file.complete = true;
  report.files.push_back(file);
  report.mode = "real time, no clock";
  report.framesInFile = 90;
  report.pushes.read = 90;
  report.pushes.pushed = 90;
  report.pushes.taken = 88;
  report.pushes.dropped = 2;
  // Being held is not a separate fate of a push: 88 taken and 2 dropped already make up the 90
  // pushed, so these 3 stay out of the sum.
  report.pushes.held = 3;
  report.pushes.longestHoldMs = 7.25;
  report.delivered = 88;
  report.written = 88;
  // The fourth decimal is there to be rounded away: the text shows 3.003 s.
  report.elapsedSeconds = 3.0034;
  // With three values the median is the middle one, 2.00, while p99 and the maximum both fall on
  // 12.50.
  report.latencyMs = LatencyStats({1.0, 2.0, 12.5});
  return report;
}

// The expected strings run up to the newline, so anything added after a value fails the match. The
// file line therefore has to end right after the path for a single complete file, although its
// frame count is set. The refused count is not set by GoodReport and still has to appear, as 0.
TEST(CaptureReport, FormatListsEveryCountOnItsOwnLine) {
  const std::string text = GoodReport().Format();
  for (const char* line :
       {"  input:          clip.dv (NTSC, 90 frames)\n", "  output:         out.avi (dv2)\n",
        "  file:           out.avi\n", "  mode:           real time, no clock\n",
        "  frames read:    90\n", "  pushed:         90\n", "  taken by slot:  88\n",
        "  dropped:        2\n", "  refused:        0\n", "  held back:      3 (longest 7.25 ms)\n",
        "  delivered:      88\n", "  written:        88\n", "  elapsed:        3.003 s\n",
        "  latency ms:     median 2.00  p99 12.50  max 12.50 (3 frames)\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "in:\n" << text;
  }
}

// Each case breaks one link of the chain. 91 pushed matches neither the 90 read nor the 88 taken
// plus 2 dropped, 87 delivered falls short of the 88 taken, and 87 written falls short of the 88
// delivered.
TEST(CaptureReport, CountsAddUpOnlyWhenEveryPushAndFrameIsAccountedFor) {
  EXPECT_TRUE(GoodReport().CountsAddUp());
  const struct {
    const char* name;
    void (*change)(CaptureReport*);
  } broken[] = {
      {"a push unaccounted", [](CaptureReport* r) { r->pushes.pushed = 91; }},
      {"a taken frame not delivered", [](CaptureReport* r) { r->delivered = 87; }},
      {"a delivered frame not written", [](CaptureReport* r) { r->written = 87; }},
  };
  for (const auto& b : broken) {
    // A fresh report for each case keeps the breaks apart. Were 87 delivered carried into the last
    // case, 87 written would agree with it and the case would prove nothing about that link.
    CaptureReport report = GoodReport();
    b.change(&report);
    EXPECT_FALSE(report.CountsAddUp()) << b.name;
  }
}

TEST(CaptureReport, AudioCountsAreShownAndMustAddUpToo) {
  CaptureReport report = GoodReport();
  report.hasAudio = true;
  report.audioFormat = "48000 Hz, 16-bit, 2 channels, from the tape";
  // Matches the 90 NTSC frames: 90 * 1001 / 30000 is 3.003 s, and at 48000 Hz that makes 144144
  // samples.
  report.audioSamples = 144144;
  report.audioPushes.read = 90;
  report.audioPushes.pushed = 90;
  report.audioPushes.taken = 90;
  report.audioDelivered = 90;
  report.audioWritten = 90;
  const std::string text = report.Format();
  EXPECT_NE(text.find("  audio:          48000 Hz, 16-bit, 2 channels, from the tape, 144144 "
                      "samples written\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("  audio chunks:   read 90, pushed 90, taken 90, dropped 0, refused 0, "
                      "held 0, delivered 90, written 90\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(report.CountsAddUp());
  // The video counts still balance, so the false result can come from the audio chain alone.
  report.audioWritten = 89;
  EXPECT_FALSE(report.CountsAddUp());
  // Without hasAudio the word must not occur anywhere in the text, not even in a line of zeros.
  EXPECT_EQ(GoodReport().Format().find("audio"), std::string::npos);
}

// The path is printed as it is given, so the test sets the .part name itself; the report adds the
// note in brackets. Damaged frames count as kept, which is why they get a line of their own and do
// not disturb the other counts.
TEST(CaptureReport, AnIncompleteCaptureSaysWhatItKept) {
  CaptureReport report = GoodReport();
  report.complete = false;
  report.files[0].path = "out.avi.part";
  report.files[0].complete = false;
  report.damagedFrames = 2;
  const std::string text = report.Format();
  EXPECT_NE(
      text.find("  file:           out.avi.part (incomplete: kept under its temporary name)\n"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("  damaged:        2 frames, kept as read\n"), std::string::npos) << text;
}

// Dropouts come from two lists, the tape events and the unreadable byte ranges, and are reported
// as one list in frame order. The skipped bytes at frame 40 must land between the timecode gap at
// 30 and the damaged blocks at 50, which makes 3 dropouts in both renderings.
TEST(CaptureReport, SplitFilesAndDropoutsAreListedInTextAndJson) {
  CaptureReport report = GoodReport();
  report.files[0].firstRecorded = "2005-08-01 09:05:00";
  report.files[0].firstTimecode = "01:00:00:00";
  // A copy of the first file, so whatever is not overwritten below, such as the first timecode,
  // stays the same.
  CaptureReport::File second = report.files[0];
  second.path = "out-2.avi";
  second.frames = 2;
  // With no recorded time the text leaves that part out and gives the frame count and the reason
  // the file begins.
  second.firstRecorded = "";
  second.began = "recording break (recording time jump)";
  report.files.push_back(second);
  DvTapeEvent gap = {
      DvTapeEvent::Kind::kTimecodeGap, 30, "01:00:01:15", "2005-08-01 09:05:01", 10, 0.0, 0, false};
  DvTapeEvent damage = {DvTapeEvent::Kind::kDamagedBlocks, 50, "", "", 0, 0.0, 100, false};
  report.dropouts = {gap, damage};
  // The recordings line up with the files: 88 frames from frame 0, then 2 frames from frame 88.
  report.recordings = {{0, "01:00:00:00", "2005-08-01 09:05:00", 88, "capture start"},
                       {88, "", "2006-01-02 10:00:00", 2, "recording time jump"}};
  SkippedBytes skipped;
  skipped.offset = 4800000;
  skipped.bytes = 1000;
  skipped.frame = 40;
  report.unreadable = {skipped};
  const std::string text = report.Format();
  // The three dropout lines form one expected string, so their order is checked along with their
  // wording.
  for (const char* line :
       {"  file:           out.avi (88 frames, recorded 2005-08-01 09:05:00)\n",
        "  file:           out-2.avi (2 frames; begins at the recording break (recording time "
        "jump))\n",
        "  files:          2\n", "  dropouts:       3\n",
        "  dropout:        frame 30 (01:00:01:15, 2005-08-01 09:05:01): timecode gap, 10 frames "
        "missing\n  dropout:        frame 40: 1000 unreadable bytes skipped at byte 4800000\n"
        "  dropout:        frame 50: 100 damaged DIF blocks\n",
        "  recordings:     2\n",
        "  recording:      frame 88 (2006-01-02 10:00:00), 2 frames, recording time jump\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << "in:\n" << text;
  }
  const nlohmann::json json = nlohmann::json::parse(report.Json());
  EXPECT_EQ(json["counts"]["written"], 88);
  EXPECT_EQ(json["latency_ms"]["p99"], 12.5);
  // The size is asserted before indexing, because reading past the end of a const JSON array is
  // undefined behaviour.
  ASSERT_EQ(json["files"].size(), 2u);
  EXPECT_EQ(json["files"][0]["first_timecode"], "01:00:00:00");
  EXPECT_EQ(json["files"][1]["path"], "out-2.avi");
  ASSERT_EQ(json["dropouts"].size(), 3u);
  EXPECT_EQ(json["dropouts"][0]["kind"], "timecode_gap");
  EXPECT_EQ(json["dropouts"][0]["frame"], 30);
  EXPECT_EQ(json["dropouts"][0]["missing_frames"], 10);
  EXPECT_EQ(json["dropouts"][1]["kind"], "unreadable_bytes");
  EXPECT_EQ(json["dropouts"][1]["frame"], 40);
  EXPECT_EQ(json["dropouts"][1]["offset"], 4800000);
  EXPECT_EQ(json["dropouts"][1]["bytes"], 1000);
  EXPECT_EQ(json["dropouts"][2]["damaged_blocks"], 100);
  ASSERT_EQ(json["recordings"].size(), 2u);
  EXPECT_EQ(json["recordings"][1]["frame"], 88);
  EXPECT_EQ(json["recordings"][1]["frames"], 2);
  EXPECT_EQ(json["files"][1]["began"], "recording break (recording time jump)");
  EXPECT_EQ(json["exit_code"], 0);
}

// Host paths appear beside the paths as given where they differ (under Wine), and not at all
// where they do not (on Windows).
TEST(CaptureReport, JsonGivesHostPathsOnlyWhereTheyDiffer) {
  CaptureReport report = GoodReport();
  report.input = "Z:\\tapes\\clip.dv";
  report.inputHostPath = "/tapes/clip.dv";
  report.outputHostPath = "/tapes/out.avi";
  report.files[0].hostPath = "/tapes/out.avi";
  nlohmann::json json = nlohmann::json::parse(report.Json());
  EXPECT_EQ(json["input"], "Z:\\tapes\\clip.dv");
  EXPECT_EQ(json["input_host_path"], "/tapes/clip.dv");
  EXPECT_EQ(json["output_host_path"], "/tapes/out.avi");
  EXPECT_EQ(json["files"][0]["path"], "out.avi");
  EXPECT_EQ(json["files"][0]["host_path"], "/tapes/out.avi");

  // GoodReport sets no host paths, and then the keys are absent altogether, not present with empty
  // values.
  json = nlohmann::json::parse(GoodReport().Json());
  EXPECT_FALSE(json.contains("input_host_path"));
  EXPECT_FALSE(json.contains("output_host_path"));
  EXPECT_FALSE(json["files"][0].contains("host_path"));
}

// The byte 0xFF cannot occur in UTF-8, and nlohmann's dump() throws on such text by default, so
// Json() has to deal with it before or while writing. The check covers both the writing and the
// parsing.
TEST(CaptureReport, JsonSurvivesTextThatIsNotUtf8) {
  CaptureReport report = GoodReport();
  report.input = "clip\xff.dv";
  EXPECT_NO_THROW(nlohmann::json::parse(report.Json()));
}

}  // namespace

namespace {

// The analysis is optional: without it the JSON has neither "analysis" nor "frames" and the text
// has no analysis line. With it, totals cover all four frames, while the "frames" list holds just
// the one with errors.
TEST(CaptureReport, TheAnalysisIsReportedWhenThereIsOne) {
  CaptureReport report = GoodReport();
  const nlohmann::json without = nlohmann::json::parse(report.Json());
  EXPECT_FALSE(without.contains("analysis"));
  EXPECT_FALSE(without.contains("frames"));
  EXPECT_EQ(report.Format().find("analysis:"), std::string::npos);

  const DvFrameFormat video = DvFrameFormat::ForStandard(DvVideoStandardNtsc);
  auto analysis = std::make_shared<DvTapeAnalysis>(video);
  // The timecodes run from 01:00:00:00 to 01:00:00:03 without a jump, so they form a single range.
  // Frame 2 alone gets 30 blocks of status 0xA in sequence 3, so 1 frame in 4 has errors, which is
  // 25 %.
  for (int index = 0; index < 4; ++index) {
    std::vector<BYTE> frame = DvDamage::CleanFrame(DvVideoStandardNtsc);
    DvDamage::SetTimecode(frame.data(), video, 1, 0, 0, uint32_t(index));
    if (index == 2) DvDamage::SetSta(frame.data(), video, 0xA, 3, 30);
    analysis->Add(frame.data(), index);
  }
  report.analysis = analysis;
  const nlohmann::json with = nlohmann::json::parse(report.Json());
  EXPECT_EQ(with["analysis"]["frames"], 4);
  EXPECT_EQ(with["analysis"]["video_concealment_blocks"], nlohmann::json({{"A", 30}}));
  EXPECT_EQ(with["analysis"]["error_frames_percent"], 25.0);
  EXPECT_EQ(with["analysis"]["audio_error_blocks"], nlohmann::json({{"1", 0}, {"2", 0}}));
  ASSERT_EQ(with["analysis"]["ranges"].size(), 1u);
  EXPECT_EQ(with["analysis"]["ranges"][0]["last_timecode"], "01:00:00:03");
  ASSERT_EQ(with["frames"].size(), 1u);
  EXPECT_EQ(with["frames"][0]["frame"], 2);
  EXPECT_EQ(with["frames"][0]["video_concealment_by_sequence"], nlohmann::json({{"3", 30}}));
  const std::string text = report.Format();
  EXPECT_NE(text.find("  analysis:       4 frames, 1 with errors (25.00 %)\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("  concealment:    1 frames, 30 blocks (30 \"A\")\n"), std::string::npos);
}

}  // namespace
