#include "tools/dvcapture/tape_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/support/dv_damage.h"
#include "tools/dv/dv_tape_analysis.h"

namespace {

size_t Occurrences(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

// Feeds `frames` clean frames with a running timecode to an analysis and a map; `damaged` says
// which frames get ten concealed blocks, `starts` which begin a recording.
struct Tape {
  Tape(DvVideoStandard standard, int64_t frames, bool (*damaged)(int64_t),
       bool (*starts)(int64_t) = nullptr)
      : video(DvFrameFormat::ForStandard(standard)), analysis(video), map(video) {
    std::vector<BYTE> clean = DvDamage::CleanFrame(standard), broken = clean;
    DvDamage::SetSta(broken.data(), video, 7, 0, 10);
    const int64_t perSecond = standard == DvVideoStandardPal ? 25 : 30;
    for (int64_t index = 0; index < frames; ++index) {
      std::vector<BYTE>& frame = damaged(index) ? broken : clean;
      const int64_t seconds = index / perSecond;
      DvDamage::SetTimecode(frame.data(), video, uint32_t(seconds / 3600 % 24),
                            uint32_t(seconds / 60 % 60), uint32_t(seconds % 60),
                            uint32_t(index % perSecond));
      analysis.Add(frame.data(), index);
      map.Add(frame.data(), index, analysis, starts != nullptr && starts(index), 0);
    }
  }
  DvFrameFormat video;
  DvTapeAnalysis analysis;
  TapeMap map;
};

TEST(TapeMap, SpotsJoinDamageLessThanHalfASecondApartAndLastAtMostTenSeconds) {
  // NTSC: 14 frames is half a second. Damage at 0-2, 14 (12 after 2: joined), 30 (16 after 14).
  const Tape nearby(DvVideoStandardNtsc, 60,
                    [](int64_t i) { return i <= 2 || i == 14 || i == 30; });
  ASSERT_EQ(nearby.map.Spots().size(), 2u);
  EXPECT_EQ(nearby.map.Spots()[0].firstFrame, 0);
  EXPECT_EQ(nearby.map.Spots()[0].lastFrame, 14);
  EXPECT_EQ(nearby.map.Spots()[0].damagedFrames, 4);
  EXPECT_EQ(nearby.map.Spots()[1].firstFrame, 30);
  EXPECT_EQ(nearby.map.Spots()[1].first.TimecodeText(), "00:00:01:00");
  EXPECT_EQ(nearby.map.Spots()[1].What(), "1 frame, video concealed up to 0.7 %");

  // PAL, damage in every frame for 25 s: spots of 10, 10 and 5 s.
  const Tape everywhere(DvVideoStandardPal, 625, [](int64_t) { return true; });
  ASSERT_EQ(everywhere.map.Spots().size(), 3u);
  EXPECT_EQ(everywhere.map.Spots()[1].firstFrame, 250);
  EXPECT_EQ(everywhere.map.Spots()[2].damagedFrames, 125);
}

TEST(TapeMap, RecordingsBeginAtTheFirstFrameAndAtEachStart) {
  const Tape tape(
      DvVideoStandardPal, 100, [](int64_t) { return false; },
      [](int64_t i) { return i == 40 || i == 41 || i == 90; });
  std::vector<std::pair<int64_t, int64_t>> recordings;
  for (const TapeMap::Recording& recording : tape.map.Recordings()) {
    recordings.emplace_back(recording.firstFrame, recording.frames);
    EXPECT_EQ(recording.thumbnail.rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u)
        << "a PNG inline";
  }
  EXPECT_EQ(recordings,
            (std::vector<std::pair<int64_t, int64_t>>{{0, 40}, {40, 1}, {41, 49}, {90, 10}}));
  const std::string page = tape.map.Html("tape", {});
  EXPECT_EQ(Occurrences(page, "data-recording=\""), 4u);
  EXPECT_EQ(Occurrences(page, "data-spot=\""), 0u);
}

TEST(TapeMap, A90MinuteTapeDamagedEverySecondMakesABoundedPage) {
  // 90 minutes of NTSC, a damaged frame every second: every spot is listed, but the timeline's
  // marks stay within its bins and only the first spots carry a thumbnail.
  const int64_t frames = 90 * 60 * 30000 / 1001;
  const Tape tape(DvVideoStandardNtsc, frames, [](int64_t i) { return i % 30 == 0; });
  const size_t spots = size_t((frames + 29) / 30);
  EXPECT_EQ(tape.map.Spots().size(), spots);
  const std::string page = tape.map.Html("tape", {});
  EXPECT_EQ(Occurrences(page, "data-spot=\""), spots);
  EXPECT_EQ(Occurrences(page, "<img"), 1 + TapeMap::kMaxSpotThumbnails);
  EXPECT_LE(Occurrences(page, "<rect"), 2 + 4 * TapeMap::kMaxBins);
  EXPECT_GT(Occurrences(page, "<rect"), TapeMap::kMaxBins / 2) << "the damage is marked";
  EXPECT_LT(page.size(), size_t(4) << 20);
  EXPECT_EQ(tape.map.Json()["spots"].size(), spots);
}

}  // namespace
