// What a frame costs on its way through the DV push source:
//  1. PushFrame and FillFromSlot per frame, each next to a plain memcpy of the bytes it copies,
//     measured in the same run on the same buffers (samples of the platform's memory allocator).
//  2. Push-to-delivery latency through a real graph (source -> Sample Grabber -> Null Renderer,
//     no clock), from the partner's push to the sample's arrival at the grabber.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dv_source/dv_push_source_filter.h"
#include "dv_source/dv_push_source_pin.h"
#include "framework/com_ptr.h"
#include "tests/support/dv_graph_rig.h"
#include "tests/support/pushed_sample.h"
#include "tests/support/test_media_types.h"

namespace {

// 262144 is the slot size itself, the longest frame PushFrame accepts; one byte more would make it
// return E_FAIL and end the cost run.
constexpr LONG kFrameSizes[] = {120000, 144000, 262144};
constexpr int kCostRounds = 3000;
constexpr int kLatencyFrames = 80;

double ticksPerMicrosecond = 1.0;

LONGLONG Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}

double Microseconds(LONGLONG ticks) { return static_cast<double>(ticks) / ticksPerMicrosecond; }

struct Summary {
  double min, median, p90, max, mean;
};

// Takes its own copy because it sorts, so callers keep their order. The list must not be empty.
// With 80 values the median is values[40], the upper of the two middle ones, and p90 is
// values[72].
Summary Summarise(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  double sum = 0;
  for (double value : values) sum += value;
  const size_t n = values.size();
  return Summary{values.front(), values[n / 2], values[n * 9 / 10], values.back(), sum / static_cast<double>(n)};
}

// One sample from a platform memory allocator of one 0x40000-byte buffer, kept for the run.
struct AllocatorSample {
  ComPtr<IMemAllocator> allocator;
  ComPtr<IMediaSample> sample;

  bool Create() {
    if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                                allocator.PutVoid()))) {
      return false;
    }
    // One slot-sized buffer, alignment 1, no prefix. The order matters: the properties are set
    // before Commit, and GetBuffer fails until the allocator is committed.
    ALLOCATOR_PROPERTIES request{1, FrameSlotSize, 1, 0}, actual{};
    return SUCCEEDED(allocator->SetProperties(&request, &actual)) && SUCCEEDED(allocator->Commit()) &&
           SUCCEEDED(allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0));
  }
  ~AllocatorSample() {
    // The sample goes back before Decommit, since an allocator cannot finish decommitting while a
    // buffer is out.
    sample.Reset();
    if (allocator) allocator->Decommit();
  }
  // Valid only after Create has succeeded, as it uses the sample unchecked.
  BYTE* Data() {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    return data;
  }
};

// The cost of a QueryPerformanceCounter pair, subtracted from every timed call.
double TimerOverhead() {
  std::vector<double> pairs;
  for (int round = 0; round < 2000; ++round) {
    const LONGLONG start = Now();
    // The difference is taken before push_back runs, so growth of the vector stays out of the
    // timed pair.
    pairs.push_back(Microseconds(Now() - start));
  }
  return Summarise(pairs).median;
}

// Calls the pin directly, with no graph and no worker thread, so pushes and fills alternate
// strictly on this thread and never contend for the slot lock.
bool MeasureCosts() {
  HRESULT created = S_OK;
  InnerUnknown* inner = CreateDvPushSourceFilter(nullptr, &created);
  if (inner == nullptr || FAILED(created)) return false;
  // This reference keeps the filter, and with it the pin, alive during the rounds; each return
  // below gives it back.
  inner->InnerAddRef();
  auto* filter = static_cast<DvPushSourceFilter*>(inner);
  DvPushSourcePin* pin = filter->OutputPin();

  AllocatorSample pushed, output;
  if (!pushed.Create() || !output.Create()) {
    std::printf("the platform's memory allocator is not available\n");
    inner->InnerRelease();
    return false;
  }
  std::vector<BYTE> slotStandIn(FrameSlotSize);
  const double overhead = TimerOverhead();

  std::printf("Per-frame cost, median of %d rounds in microseconds (timer pair of %.3f us subtracted)\n",
              kCostRounds, overhead);
  std::printf("%8s | %9s %14s %6s | %12s %14s %6s\n", "bytes", "PushFrame", "memcpy(bytes)", "ratio",
              "FillFromSlot", "memcpy(262144)", "ratio");
  for (LONG size : kFrameSizes) {
    BYTE* source = pushed.Data();
    // The byte pattern wraps at 256: index 37 gives 259, stored as 3.
    for (LONG index = 0; index < size; ++index) source[index] = static_cast<BYTE>(index * 7);
    pushed.sample->SetActualDataLength(size);
    std::vector<double> pushCosts, fillCosts, pushCopies, fillCopies;
    for (int round = 0; round < kCostRounds; ++round) {
      // PushFrame takes a frame only when GetTime succeeds, so the sample needs times. Round 2
      // runs from 666666 to 999999.
      REFERENCE_TIME start = round * 333333LL, stop = start + 333333;
      pushed.sample->SetTime(&start, &stop);

      LONGLONG before = Now();
      const HRESULT pushedResult = pin->PushFrame(pushed.sample.Get());
      LONGLONG after = Now();
      pushCosts.push_back(Microseconds(after - before) - overhead);

      before = Now();
      // The fill also clears the pending flag. Without it the next push would sleep 1 ms and
      // return S_FALSE instead of copying.
      const HRESULT filledResult = pin->FillFromSlot(output.sample.Get());
      after = Now();
      fillCosts.push_back(Microseconds(after - before) - overhead);
      // Compared with S_OK rather than tested with FAILED: S_FALSE from PushFrame means that no
      // frame was taken, so its time would not be that of a copy.
      if (pushedResult != S_OK || filledResult != S_OK) {
        std::printf("unexpected results: push 0x%08lx, fill 0x%08lx\n", static_cast<unsigned long>(pushedResult),
                    static_cast<unsigned long>(filledResult));
        inner->InnerRelease();
        return false;
      }

      // The same copies done plainly: sample -> slot (frame bytes), slot -> sample (whole slot).
      before = Now();
      std::memcpy(slotStandIn.data(), source, static_cast<size_t>(size));
      after = Now();
      pushCopies.push_back(Microseconds(after - before) - overhead);
      before = Now();
      // FillFromSlot copies the whole slot whatever the frame length, so this baseline is the same
      // size in every row.
      std::memcpy(output.Data(), slotStandIn.data(), FrameSlotSize);
      after = Now();
      fillCopies.push_back(Microseconds(after - before) - overhead);
    }
    const double push = Summarise(pushCosts).median, pushCopy = Summarise(pushCopies).median;
    const double fill = Summarise(fillCosts).median, fillCopy = Summarise(fillCopies).median;
    std::printf("%8ld | %9.2f %14.2f %6.2f | %12.2f %14.2f %6.2f\n", static_cast<long>(size), push, pushCopy,
                push / pushCopy, fill, fillCopy, fill / fillCopy);
  }
  inner->InnerRelease();
  return true;
}

bool MeasureLatency() {
  std::printf("\nPush-to-delivery latency through source -> Sample Grabber -> Null Renderer, no clock;\n"
              "%d frames per size, pushed at random phases of the worker's 10-ms poll, in milliseconds\n",
              kLatencyFrames);
  std::printf("%8s | %7s %7s %7s %7s %7s\n", "bytes", "min", "median", "p90", "max", "mean");
  // A fixed seed repeats the same delays on every run; it carries on from one frame size to the
  // next.
  DWORD seed = 12345;
  for (LONG size : kFrameSizes) {
    MediaTypeRecord type;
    FillDvVideoType(&type);
    DvGraphRig rig;
    if (FAILED(rig.Build(&type))) {
      std::printf("graph not built: %s\n", rig.FailedStep().c_str());
      return false;
    }
    if (FAILED(rig.Run())) return false;
    PushedSample sample;
    std::vector<double> latencies;
    for (int index = 0; index < kLatencyFrames; ++index) {
      // Unsigned arithmetic wraps at 32 bits. The first step turns 12345 into 3554416254, whose
      // upper half, 54236, modulo 12 gives a sleep of 8 ms.
      seed = seed * 1103515245u + 12345u;
      // Delays of 0 to 11 ms span the worker's whole poll interval, so pushes do not lock onto one
      // phase of it.
      Sleep((seed >> 16) % 12);
      const REFERENCE_TIME start = index * 333333LL;
      sample.SetFrame(size, static_cast<BYTE>(index), start, start + 333333);
      const LONGLONG pushedAt = Now();
      // The push entry returns 1 for a dropped frame too, so the sample count is what confirms
      // delivery. Waiting here also means the slot is empty again before the next push.
      if (rig.Push(&sample) != 1 || !rig.WaitForSamples(static_cast<size_t>(index) + 1, 2000)) {
        std::printf("frame %d of %ld bytes was not delivered\n", index, static_cast<long>(size));
        return false;
      }
      latencies.push_back(Microseconds(rig.Samples()[static_cast<size_t>(index)].arrival - pushedAt) / 1000.0);
    }
    rig.Stop();
    const Summary latency = Summarise(latencies);
    std::printf("%8ld | %7.2f %7.2f %7.2f %7.2f %7.2f\n", static_cast<long>(size), latency.min, latency.median,
                latency.p90, latency.max, latency.mean);
  }
  return true;
}

}  // namespace

int main() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  ticksPerMicrosecond = static_cast<double>(frequency.QuadPart) / 1e6;
  std::printf("push_deliver_bench (%d-bit)\n\n", static_cast<int>(sizeof(void*) * 8));
  // A failed cost run skips the latency run and gives exit code 1. Both functions release their
  // COM objects before returning, hence before CoUninitialize.
  const bool ok = MeasureCosts() && MeasureLatency();
  CoUninitialize();
  return ok ? 0 : 1;
}
