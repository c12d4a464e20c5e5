#include "tools/dvcapture/output_mux.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "tests/tools/support/scratch_directory.h"
#include "tests/tools/support/synthetic_dv_clip.h"
#include "tools/dvcapture/stream_media_type.h"

// The output side without a graph: scripted streams stand in for the branches, the real output
// sequence writes real files into a scratch directory, and each case checks which frames and
// how much audio every file got.
namespace {

const DvFrameFormat kPal = DvFrameFormat::ForStandard(DvVideoStandardPal);

// Samples in the audio chunk of frame `frame` at `rate`: a count of its own for every frame, so
// that a chunk placed beside the wrong frame shows in a file's sample count.
uint32_t ChunkSamples(int64_t frame, uint32_t rate) {
  return (rate == 48000 ? 1920 : 1280) + uint32_t(frame % 3);
}

// A branch as the mux sees it: the frames its push thread read, which of them the filter took,
// and deliveries that come only as far as the script lets them.
class ScriptedStream final : public DeliveredStream {
 public:
  // Frame i of `read` carries `read[i]` (its payload); `taken` lists the frames the filter took
  // (the others were dropped), in order.
  ScriptedStream(std::vector<std::vector<BYTE>> read, std::vector<int64_t> taken)
      : read(std::move(read)), taken(std::move(taken)) {}

  // Deliveries up to the `count`-th taken frame (exclusive) may be popped, never beyond the
  // gate (a segment not yet switched to). Lagging, each wait for a delivery lets one more come,
  // as a branch running behind the other does.
  void Allow(int64_t count) {
    allowed = std::max(allowed, std::min<int64_t>(std::min(count, gate), Taken()));
  }
  void SetGate(int64_t count) {
    gate = count;
    if (!lagging) Allow(count);
  }
  void HoldBackUntilWaited() { lagging = true; }
  int64_t Popped() const { return popped; }
  int64_t Taken() const { return int64_t(taken.size()); }

  bool Pop(std::vector<BYTE>* payload, DWORD) override {
    if (popped >= allowed) return false;
    *payload = read[size_t(taken[size_t(popped)])];
    ++popped;
    return true;
  }
  bool WaitForDelivery(DWORD) override {
    if (lagging) Allow(allowed + 1);
    return popped < allowed;
  }
  bool TakenFrame(int64_t k, int64_t* frame) const override {
    if (k >= allowed) return false;  // not pushed yet
    *frame = taken[size_t(k)];
    return true;
  }
  int64_t TakenPushes() const override { return allowed; }
  // Every frame up to the last one allowed through has settled (taken or dropped).
  int64_t Settled() const override {
    return allowed == 0 ? 0 : (allowed >= Taken() ? int64_t(read.size()) : taken[size_t(allowed)]);
  }
  bool PushingFinished() const override { return allowed >= Taken(); }
  uint32_t FrameBytes(int64_t frame) const override { return uint32_t(read[size_t(frame)].size()); }

 private:
  const std::vector<std::vector<BYTE>> read;
  const std::vector<int64_t> taken;
  int64_t allowed = 0;
  int64_t gate = INT64_MAX;
  int64_t popped = 0;
  bool lagging = false;
};

// The tape's audio segments; a segment's chunks are held back until it is switched to, and
// each switch records how much audio the mux had placed by then.
class ScriptedSegments final : public AudioSegmentSwitch {
 public:
  ScriptedSegments(std::vector<std::pair<int64_t, uint32_t>> starts, ScriptedStream* audio)
      : starts(std::move(starts)), audio(audio) {}
  size_t SegmentCount() const override { return starts.size(); }
  int64_t SegmentFirstFrame(size_t k) const override { return starts[k].first; }
  DvAudioFormat SegmentFormat(size_t k) const override {
    DvAudioFormat format;
    EXPECT_TRUE(DvAudioFormat::Create(starts[k].second, 16, false, &format));
    return format;
  }
  CaptureStatus SwitchTo(size_t k) override {
    switches.push_back({k, audio->Popped()});
    audio->SetGate(k + 1 < starts.size() ? starts[k + 1].first : INT64_MAX);
    return CaptureStatus::Ok();
  }
  // (segment, audio chunks taken off the queue when it was switched to)
  std::vector<std::pair<size_t, int64_t>> switches;

 private:
  const std::vector<std::pair<int64_t, uint32_t>> starts;
  ScriptedStream* const audio;
};

struct Tape {
  int frames = 10;
  std::vector<int64_t> videoTaken;  // empty: every frame
  std::vector<int64_t> audioTaken;  // empty: every frame
  // (first frame, rate) of each audio segment after the first (48 kHz).
  std::vector<std::pair<int64_t, uint32_t>> changes;
};

struct Result {
  std::vector<int64_t> frames;   // per file
  std::vector<int64_t> samples;  // per file
  std::vector<std::string> began;
  std::vector<std::pair<size_t, int64_t>> switches;
  int64_t leftOut = 0, silenced = 0;
};

std::vector<int64_t> Every(int frames) {
  std::vector<int64_t> all;
  for (int64_t i = 0; i < frames; ++i) all.push_back(i);
  return all;
}

uint32_t RateOf(const Tape& tape, int64_t frame) {
  uint32_t rate = 48000;
  for (const auto& change : tape.changes)
    if (frame >= change.first) rate = change.second;
  return rate;
}

Result Capture(const Tape& tape, const SplitRules& rules, bool audioLags) {
  ScratchDirectory scratch;
  CaptureOptions options;
  options.output = scratch.File(L"out.avi");
  options.split = rules;
  CaptureLayout layout;
  layout.format = OutputFormat::kDv2;
  layout.video = kPal;
  layout.hasAudio = true;
  layout.audio = StreamMediaType::PcmFormat(48000, 2);

  std::vector<std::vector<BYTE>> frames, chunks;
  for (int i = 0; i < tape.frames; ++i) {
    frames.push_back(SyntheticDvClip::Frame(DvVideoStandardPal, i));
    chunks.emplace_back(ChunkSamples(i, RateOf(tape, i)) * 4, BYTE(i));
  }
  ScriptedStream video(frames, tape.videoTaken.empty() ? Every(tape.frames) : tape.videoTaken);
  ScriptedStream audio(chunks, tape.audioTaken.empty() ? Every(tape.frames) : tape.audioTaken);
  std::vector<std::pair<int64_t, uint32_t>> starts = {{0, 48000}};
  starts.insert(starts.end(), tape.changes.begin(), tape.changes.end());
  ScriptedSegments segments(starts, &audio);

  OutputSequence output(options, layout);
  DvTapeMonitor monitor(kPal, rules.breakGapSeconds);
  EXPECT_TRUE(output.Open(DvFrameMetadata::FromFrame(frames[0].data(), kPal)).IsOk());
  OutputMux mux(rules, layout, &output, &monitor, &video, &audio,
                tape.changes.empty() ? nullptr : &segments);
  video.Allow(video.Taken());
  // The first segment's audio flows; a lagging branch delivers only when waited for.
  if (audioLags) audio.HoldBackUntilWaited();
  audio.SetGate(tape.changes.empty() ? INT64_MAX : tape.changes[0].first);
  bool wrote = true;
  while (wrote) EXPECT_TRUE(mux.WriteQueued(0, &wrote).IsOk());
  EXPECT_TRUE(mux.SwitchRemainingSegments().IsOk());
  audio.Allow(audio.Taken());
  EXPECT_TRUE(mux.Drain().IsOk());
  EXPECT_TRUE(output.Finish(true).IsOk());

  Result result;
  for (const OutputSequence::File& file : output.Files()) {
    result.frames.push_back(file.frames);
    result.samples.push_back(file.audioSamples);
    result.began.push_back(file.began);
  }
  result.switches = segments.switches;
  result.leftOut = mux.AudioLeftOut();
  result.silenced = mux.AudioSilenced();
  return result;
}

// The samples the chunks of frames [first, end) carry.
int64_t SamplesOf(const Tape& tape, int64_t first, int64_t end) {
  int64_t samples = 0;
  for (int64_t i = first; i < end; ++i) samples += ChunkSamples(i, RateOf(tape, i));
  return samples;
}

SplitRules Frames(int64_t count) {
  SplitRules rules;
  rules.maxFrames = count;
  return rules;
}

SplitRules Seconds(double seconds) {
  SplitRules rules;
  rules.maxSeconds = seconds;
  return rules;
}

TEST(OutputMux, SplitsWhereTheRulesSayWithEachFramesAudioInItsFile) {
  const Tape tape;
  struct Case {
    const char* what;
    SplitRules rules;
    std::vector<int64_t> frames;
    const char* began;
  } cases[] = {
      {"no rule", SplitRules(), {10}, ""},
      {"--frames 4", Frames(4), {4, 4, 2}, "frame limit"},
      {"--frames 5: an exact fit", Frames(5), {5, 5}, "frame limit"},
      {"--frames 1", Frames(1), {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, "frame limit"},
      {"--split-duration 0.2 s of PAL", Seconds(0.2), {5, 5}, "duration limit"},
      {"--split-duration 0.3 s of PAL", Seconds(0.3), {7, 3}, "duration limit"},
      {"--split-duration shorter than a frame",
       Seconds(0.01),
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
       "duration limit"},
  };
  for (const Case& c : cases) {
    for (const bool lags : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (lags ? ", audio lagging" : ""));
      const Result result = Capture(tape, c.rules, lags);
      EXPECT_EQ(result.frames, c.frames);
      int64_t first = 0;
      for (size_t k = 0; k < c.frames.size() && k < result.samples.size(); ++k) {
        EXPECT_EQ(result.samples[k], SamplesOf(tape, first, first + c.frames[k])) << "file " << k;
        if (k > 0) {
          EXPECT_EQ(result.began[k], c.began) << "file " << k;
        }
        first += c.frames[k];
      }
      EXPECT_EQ(result.leftOut, 0);
      EXPECT_EQ(result.silenced, 0);
    }
  }
}

TEST(OutputMux, KeepsEveryFileWithinTheSizeLimit) {
  Tape tape;
  tape.frames = 30;
  for (const uint64_t limit : {uint64_t(1) << 20, uint64_t(1500000), uint64_t(3) << 20}) {
    SCOPED_TRACE(limit);
    SplitRules rules;
    rules.maxBytes = limit;
    const Result result = Capture(tape, rules, true);
    int64_t frames = 0;
    for (int64_t count : result.frames) frames += count;
    EXPECT_EQ(frames, 30);
    EXPECT_GT(result.frames.size(), 1u);
    // Each file of the frames it holds: 144000 bytes each with its audio, close to the limit
    // but never over it (checked on the files themselves by the end-to-end size split).
    for (size_t k = 0; k + 1 < result.frames.size(); ++k) {
      EXPECT_LE(uint64_t(result.frames[k]) * (144000 + 7680), limit) << "file " << k;
      EXPECT_GT(uint64_t(result.frames[k] + 2) * (144000 + 7680), limit) << "file " << k;
    }
  }
}

TEST(OutputMux, LostFramesAndChunksKeepTheAudioBesideItsVideo) {
  Tape tape;
  tape.videoTaken = {0, 1, 3, 4, 5, 6, 7, 8, 9};  // frame 2 dropped by the video's filter
  tape.audioTaken = {0, 1, 2, 3, 4, 6, 7, 8, 9};  // frame 5's chunk dropped by the audio's
  const Result result = Capture(tape, Frames(4), false);
  EXPECT_EQ(result.frames, (std::vector<int64_t>{4, 4, 1}));
  // File 1: frames 0 1 3 4; file 2: 5 (silence of its chunk's length) 6 7 8; file 3: 9.
  EXPECT_EQ(result.samples[0], SamplesOf(tape, 0, 2) + SamplesOf(tape, 3, 5));
  EXPECT_EQ(result.samples[1], SamplesOf(tape, 5, 9));
  EXPECT_EQ(result.samples[2], SamplesOf(tape, 9, 10));
  EXPECT_EQ(result.leftOut, 1);
  EXPECT_EQ(result.silenced, 1);
}

TEST(OutputMux, ASplitRightAfterALostFrameDoesNotWaitForItsAudio) {
  // The file ends after frame 2; frame 3 is lost, so its chunk, still on its way when the split
  // waits for the audio, belongs to no file and is left out.
  Tape tape;
  tape.videoTaken = {0, 1, 2, 4, 5, 6, 7, 8, 9};
  for (const bool lags : {false, true}) {
    SCOPED_TRACE(lags ? "audio lagging" : "audio in step");
    const Result result = Capture(tape, Frames(3), lags);
    EXPECT_EQ(result.frames, (std::vector<int64_t>{3, 3, 3}));
    EXPECT_EQ(result.samples[0], SamplesOf(tape, 0, 3));
    EXPECT_EQ(result.samples[1], SamplesOf(tape, 4, 7));
    EXPECT_EQ(result.leftOut, 1);
  }
}

TEST(OutputMux, AnAudioFormatChangeBeginsAFileAfterTheOldAudioIsIn) {
  struct Case {
    const char* what;
    std::vector<std::pair<int64_t, uint32_t>> changes;
    SplitRules rules;
    std::vector<int64_t> frames;
  } cases[] = {
      {"48 then 32 kHz", {{4, 32000}}, SplitRules(), {4, 6}},
      {"48, 32, 48 kHz", {{3, 32000}, {7, 48000}}, SplitRules(), {3, 4, 3}},
      {"a change where --frames splits too", {{4, 32000}}, Frames(4), {4, 4, 2}},
      {"a change inside a --frames file", {{3, 32000}}, Frames(4), {3, 4, 3}},
  };
  for (const Case& c : cases) {
    for (const bool lags : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (lags ? ", audio lagging" : ""));
      Tape tape;
      tape.changes = c.changes;
      const Result result = Capture(tape, c.rules, lags);
      EXPECT_EQ(result.frames, c.frames);
      int64_t first = 0;
      for (size_t k = 0; k < c.frames.size() && k < result.samples.size(); ++k) {
        EXPECT_EQ(result.samples[k], SamplesOf(tape, first, first + c.frames[k])) << "file " << k;
        first += c.frames[k];
      }
      // Each switch came once every chunk before the change was placed.
      ASSERT_EQ(result.switches.size(), c.changes.size());
      for (size_t k = 0; k < c.changes.size(); ++k) {
        EXPECT_EQ(result.switches[k], std::make_pair(k + 1, c.changes[k].first));
      }
      int changeFiles = 0;
      for (const std::string& why : result.began) changeFiles += why == "audio format change";
      EXPECT_EQ(changeFiles, int(c.changes.size()));
    }
  }
}

TEST(OutputMux, AChangeWhoseFramesTheVideoLostIsStillSwitchedTo) {
  // Frames 4 and 5, where the audio changes, never reach the file: the switch comes at frame 6,
  // and the changed segment's chunks of the lost frames are left out.
  Tape tape;
  tape.changes = {{4, 32000}};
  tape.videoTaken = {0, 1, 2, 3, 6, 7, 8, 9};
  const Result result = Capture(tape, SplitRules(), true);
  EXPECT_EQ(result.frames, (std::vector<int64_t>{4, 4}));
  EXPECT_EQ(result.samples[0], SamplesOf(tape, 0, 4));
  EXPECT_EQ(result.samples[1], SamplesOf(tape, 6, 10));
  EXPECT_EQ(result.leftOut, 2);
  ASSERT_EQ(result.switches.size(), 1u);
}

}  // namespace
