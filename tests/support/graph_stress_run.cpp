#include "tests/support/graph_stress_run.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_map>

#include "framework/counted_object.h"
#include "tests/support/dv_graph_rig.h"
#include "tests/support/pushed_sample.h"
#include "tests/support/test_media_types.h"
#include "tests/support/test_waits.h"

namespace {

// Frame shapes, chosen by frame index: each length has a duration of its own, so a sample of
// zeros (which keeps the length and times of the frame in the slot) can be checked as well. The
// last is the slot's full size.
constexpr LONG kLengths[] = {120000, 144000, 200000, 0x40000};
constexpr REFERENCE_TIME kDurations[] = {333333, 400000, 333367, 417083};
constexpr int kShapes = sizeof(kLengths) / sizeof(kLengths[0]);
constexpr size_t kMaxViolationTexts = 20;

// Bytes that differ from every other frame's at every 32-bit word: a sample mixing two frames,
// or carrying a dropped one, matches no frame that the slot took.
void WriteFrame(BYTE* data, long long index, LONG length) {
  const uint32_t salt = static_cast<uint32_t>(index) * 0x9E3779B9u + 0x5BD1E995u;
  const size_t words = static_cast<size_t>(length) / 4;
  for (size_t word = 0; word < words; ++word) {
    const uint32_t value = word == 0 ? static_cast<uint32_t>(index) + 1
                                     : (static_cast<uint32_t>(word) * 2654435761u) ^ salt;
    std::memcpy(data + word * 4, &value, 4);
  }
}

struct TakenFrame {
  long long index;
  LONG length;
  REFERENCE_TIME duration;
};

LONGLONG Ticks() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

double TicksToMicroseconds(LONGLONG ticks) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(ticks) * 1e6 / static_cast<double>(frequency.QuadPart);
}

// A small deterministic generator for the pauses between control calls.
struct Pauses {
  unsigned int state;
  DWORD Next(DWORD below) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % below;
  }
};

}  // namespace

GraphStressReport GraphStressRun::Run() {
  GraphStressReport report;
  auto violation = [&report](const std::string& text) {
    ++report.violationCount;
    if (report.violations.size() < kMaxViolationTexts) report.violations.push_back(text);
  };
  const DWORD timeout = options.callTimeoutMilliseconds;
  report.liveObjectsBefore = liveObjectCount;

  std::unique_ptr<DvGraphRig> rig = std::make_unique<DvGraphRig>();
  {
    MediaTypeRecord type;
    FillDvVideoType(&type);
    const HRESULT built = rig->Build(&type);
    if (FAILED(built)) {
      violation("the graph could not be built, step: " + rig->FailedStep());
      FinishWithinOrAbort("releasing the unbuilt graph", timeout, [&] { rig.reset(); });
      report.liveObjectsAfter = liveObjectCount;
      return report;
    }
  }

  std::atomic<bool> finish{false};
  std::atomic<bool> firstTaken{false};

  // The partner: pushes without pause; the sample's length reads tell a taken frame (the slot
  // looks at a sample only when it is free) from a dropped one.
  std::vector<std::pair<unsigned int, TakenFrame>> taken;  // partner thread only until joined
  long long pushes = 0, pushesNotOne = 0, dropped = 0;
  std::thread partner([&] {
    PushedSample sample(static_cast<size_t>(kLengths[kShapes - 1]));
    for (long long index = 0; !finish.load(); ++index) {
      const int shape = static_cast<int>(index % kShapes);
      const LONG length = kLengths[shape];
      const REFERENCE_TIME start = 1000000000LL + index * 777777LL;
      WriteFrame(sample.Data(), index, length);
      sample.SetReportedLength(length);
      sample.SetTimes(start, start + kDurations[shape]);
      const LONG readsBefore = sample.LengthReads();
      const LONG result = rig->Push(&sample);
      ++pushes;
      if (result != 1) ++pushesNotOne;
      if (sample.LengthReads() != readsBefore) {
        taken.emplace_back(FrameChecksum(sample.Data(), static_cast<size_t>(length)),
                           TakenFrame{index, length, kDurations[shape]});
        firstTaken.store(true);
      } else {
        ++dropped;
      }
    }
  });

  // The switch: off and on at irregular moments, once a frame is in the slot (before that a
  // switch change would deliver an empty slot, which has no frame length to check against).
  long long switchChanges = 0, switchFailures = 0;
  std::thread switcher([&] {
    Pauses pauses{options.seed * 7919u + 1u};
    while (!finish.load() && !firstTaken.load()) Sleep(1);
    for (LONG value = 0; !finish.load(); value = 1 - value) {
      Sleep(1 + pauses.Next(8));
      const HRESULT changed = rig->Control()->SetOutputEnabled(value);
      if (changed == S_OK) {
        ++switchChanges;
      } else {
        ++switchFailures;
      }
    }
  });

  // The control thread (this one): run, let frames flow, stop, let the partner push into the
  // stopped filter, again.
  Pauses pauses{options.seed};
  const LONGLONG begin = Ticks();
  size_t countAtStop = rig->SampleCount();
  for (;;) {
    if (options.durationMilliseconds == 0) {
      if (report.cycles >= options.cycles) break;
    } else if (TicksToMicroseconds(Ticks() - begin) >= options.durationMilliseconds * 1000.0) {
      break;
    }
    const int cycle = report.cycles + 1;
    const size_t beforeRun = rig->SampleCount();
    if (beforeRun != countAtStop) {
      violation("cycle " + std::to_string(cycle) + ": " + std::to_string(beforeRun - countAtStop) +
                " sample(s) delivered while the graph was stopped");
    }

    HRESULT ran = E_FAIL;
    const LONGLONG runStart = Ticks();
    FinishWithinOrAbort("IMediaControl::Run", timeout, [&] { ran = rig->Run(); });
    const double runMicroseconds = TicksToMicroseconds(Ticks() - runStart);
    if (runMicroseconds > report.maxRunMicroseconds) report.maxRunMicroseconds = runMicroseconds;
    if (FAILED(ran))
      violation("cycle " + std::to_string(cycle) + ": Run returned " + std::to_string(ran));

    if (!rig->WaitForSamples(beforeRun + 1, options.deliveryTimeoutMilliseconds)) {
      violation("cycle " + std::to_string(cycle) + ": nothing delivered while running");
    }
    Sleep(pauses.Next(16));

    HRESULT stopped = E_FAIL;
    const LONGLONG stopStart = Ticks();
    FinishWithinOrAbort("IMediaControl::Stop", timeout, [&] { stopped = rig->Stop(); });
    const double stopMicroseconds = TicksToMicroseconds(Ticks() - stopStart);
    if (stopMicroseconds > report.maxStopMicroseconds)
      report.maxStopMicroseconds = stopMicroseconds;
    if (stopped != S_OK)
      violation("cycle " + std::to_string(cycle) + ": Stop returned " + std::to_string(stopped));
    countAtStop = rig->SampleCount();
    ++report.cycles;
    Sleep(1 + pauses.Next(8));  // the partner keeps pushing into the stopped filter
  }
  if (rig->SampleCount() != countAtStop) violation("samples delivered after the last stop");

  finish.store(true);
  FinishWithinOrAbort("joining the partner thread", timeout, [&] { partner.join(); });
  FinishWithinOrAbort("joining the switch thread", timeout, [&] { switcher.join(); });
  if (switchFailures != 0) {
    violation(std::to_string(switchFailures) +
              " SetOutputEnabled call(s) with a new value did not return S_OK");
  }

  report.pushes = pushes;
  report.pushesNotOne = pushesNotOne;
  report.dropped = dropped;
  report.taken = static_cast<long long>(taken.size());
  report.switchChanges = switchChanges;
  if (pushesNotOne != 0)
    violation(std::to_string(pushesNotOne) + " push(es) returned something other than 1");

  // What the grabber saw, against what the slot took.
  const std::vector<GrabbedSample> samples = rig->Samples();
  report.delivered = static_cast<long long>(samples.size());
  std::unordered_map<unsigned int, TakenFrame> byChecksum;
  for (const auto& entry : taken) byChecksum.emplace(entry.first, entry.second);
  unsigned int zeroChecksums[kShapes];
  {
    std::vector<BYTE> zeros(static_cast<size_t>(kLengths[kShapes - 1]), 0);
    for (int shape = 0; shape < kShapes; ++shape) {
      zeroChecksums[shape] = FrameChecksum(zeros.data(), static_cast<size_t>(kLengths[shape]));
    }
  }

  REFERENCE_TIME expectedStart = 0;  // a new filter's output starts at 0
  long long lastFrame = -1;
  for (size_t index = 0; index < samples.size(); ++index) {
    const GrabbedSample& sample = samples[index];
    const std::string which = "sample " + std::to_string(index) + ": ";
    if (sample.timeResult != S_OK)
      violation(which + "GetTime returned " + std::to_string(sample.timeResult));
    if (sample.start != expectedStart) {
      violation(which + "starts at " + std::to_string(sample.start) +
                ", the previous one stopped at " + std::to_string(expectedStart));
    }
    expectedStart = sample.stop;
    const REFERENCE_TIME duration = sample.stop - sample.start;

    int shape = -1;
    for (int candidate = 0; candidate < kShapes; ++candidate) {
      if (kLengths[candidate] == sample.length) shape = candidate;
    }
    if (shape < 0) {
      violation(which + "length " + std::to_string(sample.length) + " is no pushed frame's length");
      continue;
    }
    if (sample.checksum == zeroChecksums[shape]) {
      ++report.deliveredZeros;
      if (duration != kDurations[shape]) {
        violation(which + "zeros of length " + std::to_string(sample.length) + " last " +
                  std::to_string(duration) + ", a frame of that length lasts " +
                  std::to_string(kDurations[shape]));
      }
      continue;
    }
    const auto found = byChecksum.find(sample.checksum);
    if (found == byChecksum.end()) {
      violation(which + "bytes are neither zeros nor any frame the slot took");
      continue;
    }
    ++report.deliveredFrames;
    const TakenFrame& frame = found->second;
    if (frame.length != sample.length || frame.duration != duration) {
      violation(which + "carries frame " + std::to_string(frame.index) + " but with length " +
                std::to_string(sample.length) + " and duration " + std::to_string(duration));
    }
    if (frame.index < lastFrame) {
      violation(which + "carries frame " + std::to_string(frame.index) + " after frame " +
                std::to_string(lastFrame));
    }
    lastFrame = frame.index;
  }

  FinishWithinOrAbort("releasing the graph", timeout, [&] { rig.reset(); });
  report.liveObjectsAfter = liveObjectCount;
  if (report.liveObjectsAfter != report.liveObjectsBefore) {
    violation("live objects: " + std::to_string(report.liveObjectsBefore) + " before, " +
              std::to_string(report.liveObjectsAfter) + " after");
  }
  return report;
}
