/*
 * Checks how audio chunks are matched to video frames by number when either side has lost some.
 * Written frames and arriving chunks are reported to the aligner, which answers with steps: write
 * the chunk, drop it, or fill a frame with silence. A small text notation turns each run into one
 * line to compare.
 */
#include "tools/dvcapture/stream_aligner.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A run as text: "v3" video frame 3 written, "a3" audio chunk 3 placed, "s9:5" settle below
// frame 9 with frames below 5 settled; the steps as "w3" write, "d3" drop, "s3" silence.
std::string Steps(const std::vector<std::string>& events) {
  StreamAligner aligner;
  std::vector<StreamAligner::Step> steps;
  for (const std::string& event : events) {
    if (event[0] == 'v') aligner.VideoWritten(std::stoll(event.substr(1)));
    if (event[0] == 'a') aligner.Place(std::stoll(event.substr(1)), &steps);
    if (event[0] == 's') {
      // The number before the colon is the end of the range, the one after it the limit for
      // settling.
      const size_t colon = event.find(':');
      aligner.Settle(std::stoll(event.substr(1, colon - 1)), std::stoll(event.substr(colon + 1)),
                     &steps);
    }
  }
  std::string text;
  for (const StreamAligner::Step& step : steps) {
    const char kind = step.kind == StreamAligner::Step::Kind::kWrite
                          ? 'w'
                          : (step.kind == StreamAligner::Step::Kind::kDrop ? 'd' : 's');
    text += (text.empty() ? "" : " ") + std::string(1, kind) + std::to_string(step.frame);
  }
  return text;
}

TEST(StreamAligner, KeepsEachChunkWithItsFrameWhateverEitherBranchLost) {
  const struct {
    const char* name;
    std::vector<std::string> events;
    const char* steps;
  } cases[] = {
      {"nothing lost", {"v0", "a0", "v1", "a1", "v2", "a2"}, "w0 w1 w2"},
      {"audio lags", {"v0", "v1", "v2", "a0", "a1", "a2"}, "w0 w1 w2"},
      {"a video frame lost: its chunk goes", {"v0", "v2", "a0", "a1", "a2"}, "w0 d1 w2"},
      {"a chunk lost: its frame gets silence", {"v0", "v1", "v2", "a0", "a2"}, "w0 s1 w2"},
      {"both lost, different frames", {"v0", "v2", "v3", "a0", "a1", "a3"}, "w0 d1 s2 w3"},
      {"the last chunk lost, known at the end", {"v0", "v1", "a0", "s2:2"}, "w0 s1"},
      {"the audio ended early: no silence", {"v0", "v1", "v2", "a0", "s3:1"}, "w0"},
      {"a split settles only what is before it", {"v0", "v1", "v2", "s2:3", "a2"}, "s0 s1 w2"},
  };
  for (const auto& c : cases) EXPECT_EQ(Steps(c.events), c.steps) << c.name;
}

TEST(StreamAligner, AChunkWaitsUntilItsFrameIsDecided) {
  StreamAligner aligner;
  // No frame has been written yet, so chunk 0 can be placed only when the second argument is true.
  EXPECT_FALSE(aligner.CanPlace(0, false));
  EXPECT_TRUE(aligner.CanPlace(0, true));
  aligner.VideoWritten(2);
  EXPECT_TRUE(aligner.CanPlace(1, false));  // frame 1 is lost: frame 2 came
  EXPECT_TRUE(aligner.CanPlace(2, false));
  EXPECT_FALSE(aligner.CanPlace(3, false));
  // Frame 2 is written and still has no chunk. The CanPlace calls above only ask and change
  // nothing.
  EXPECT_EQ(aligner.Waiting(), 1u);
}

}  // namespace
