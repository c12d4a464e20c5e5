// The DV push source at scale: eight filters in real graphs of their own, each pushed into as
// fast as possible while another thread drives every control the filter has and a third
// enumerates it; and hundreds of running graphs made and released, with the process's threads
// counted before and after. Anything that blocks for more than 5 s ends the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dv_source/dv_push_source_filter.h"
#include "framework/com_ptr.h"
#include "framework/counted_object.h"
#include "framework/media_type_record.h"
#include "module/module_entry.h"
#include "tests/support/call_watchdog.h"
#include "tests/support/dv_graph_rig.h"
#include "tests/support/pushed_sample.h"
#include "tests/support/test_media_types.h"
#include "tests/support/test_waits.h"
// The thread snapshot and the working set; need the platform header first.
#include <tlhelp32.h>
#define PSAPI_VERSION 2  // QueryWorkingSetEx from kernel32, no import library of its own
#include <psapi.h>

namespace {

constexpr DWORD kBlockLimitMs = 5000;
constexpr int kFilters = 8;
constexpr DWORD kStressMs = 10000;
// Threads Wine may start or end on its own meanwhile (thread pool, services).
constexpr long kThreadSlack = 6;

// Frame shapes by push index; each length has a duration of its own, so a sample of zeros
// (output switched off) still tells which shape it carries.
constexpr LONG kLengths[] = {120000, 144000, 200000, 0x40000};
constexpr REFERENCE_TIME kDurations[] = {333333, 400000, 333367, 417083};
constexpr int kShapes = 4;

// Bytes of a frame of its own at every 32-bit word: per filter and per push index.
void WriteFrame(BYTE* data, int filter, long long index, LONG length) {
  const uint32_t salt =
      static_cast<uint32_t>(index) * 0x9E3779B9u + static_cast<uint32_t>(filter) * 0x85EBCA6Bu + 1u;
  for (size_t word = 0; word < static_cast<size_t>(length) / 4; ++word) {
    const uint32_t value = (static_cast<uint32_t>(word) * 2654435761u) ^ salt;
    std::memcpy(data + word * 4, &value, 4);
  }
}

struct TakenFrame {
  unsigned int checksum;
  LONG length;
  REFERENCE_TIME duration;
};

// A small deterministic generator for the control thread's choices and pauses.
struct Choices {
  unsigned int state;
  DWORD Next(DWORD below) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % below;
  }
};

long ProcessThreadCount() {
  UniqueFileHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  if (!snapshot) return -1;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof(entry);
  long count = 0;
  const DWORD self = GetCurrentProcessId();
  for (BOOL more = Thread32First(snapshot.Get(), &entry); more;
       more = Thread32Next(snapshot.Get(), &entry)) {
    if (entry.th32OwnerProcessID == self) ++count;
    entry.dwSize = sizeof(entry);
  }
  return count;
}

// Where the process's memory is, for the figures printed beside the checks (memory is measured,
// not asserted): what the process heaps hold in use and keep free, the committed private memory
// the address space walk finds, and how much of that is resident (the working set's answer page
// by page; a file under Z:\proc would be opened by the wineserver, and so describe it).
struct MemoryFigures {
  long long residentKiB = 0;
  long long heapBusyKiB = 0;
  long long heapFreeKiB = 0;
  long long committedPrivateKiB = 0;
};

MemoryFigures MeasureMemory() {
  MemoryFigures figures;
  HANDLE heaps[64];
  const DWORD heapCount = GetProcessHeaps(64, heaps);
  for (DWORD h = 0; h < heapCount && h < 64; ++h) {
    if (!HeapLock(heaps[h])) continue;
    PROCESS_HEAP_ENTRY entry{};
    while (HeapWalk(heaps[h], &entry)) {
      if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0) {
        figures.heapBusyKiB += entry.cbData;
      } else if ((entry.wFlags & (PROCESS_HEAP_REGION | PROCESS_HEAP_UNCOMMITTED_RANGE)) == 0) {
        figures.heapFreeKiB += entry.cbData;
      }
    }
    HeapUnlock(heaps[h]);
  }
  figures.heapBusyKiB /= 1024;
  figures.heapFreeKiB /= 1024;
  MEMORY_BASIC_INFORMATION region{};
  for (const BYTE* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      figures.committedPrivateKiB += static_cast<long long>(region.RegionSize / 1024);
      std::vector<PSAPI_WORKING_SET_EX_INFORMATION> pages(region.RegionSize / 4096);
      for (size_t page = 0; page < pages.size(); ++page) {
        pages[page].VirtualAddress = static_cast<BYTE*>(region.BaseAddress) + page * 4096;
      }
      if (!pages.empty() &&
          QueryWorkingSetEx(GetCurrentProcess(), pages.data(),
                            DWORD(pages.size() * sizeof(PSAPI_WORKING_SET_EX_INFORMATION)))) {
        for (const PSAPI_WORKING_SET_EX_INFORMATION& page : pages) {
          if (page.VirtualAttributes.Valid) figures.residentKiB += 4;
        }
      }
    }
    const BYTE* next = static_cast<const BYTE*>(region.BaseAddress) + region.RegionSize;
    if (next <= at) break;
    at = next;
  }
  return figures;
}

void PrintMemory(const char* when, const MemoryFigures& figures, const MemoryFigures& base,
                 int filters) {
  const auto perFilter = [&](long long now, long long before) {
    return filters == 0 ? 0.0 : double(now - before) / filters;
  };
  std::printf(
      "%-30s KiB (per filter): heap in use %6lld (%+6.1f), heap free %6lld (%+6.1f), committed "
      "private %6lld (%+6.1f), of it resident %6lld (%+6.1f)\n",
      when, figures.heapBusyKiB, perFilter(figures.heapBusyKiB, base.heapBusyKiB),
      figures.heapFreeKiB, perFilter(figures.heapFreeKiB, base.heapFreeKiB),
      figures.committedPrivateKiB, perFilter(figures.committedPrivateKiB, base.committedPrivateKiB),
      figures.residentKiB, perFilter(figures.residentKiB, base.residentKiB));
}

// Walks every type of every pin and every pin's connection; false when an answer is wrong.
bool EnumerateFilter(IBaseFilter* filter) {
  ComPtr<IEnumPins> pins;
  if (filter->EnumPins(pins.Put()) != S_OK) return false;
  ComPtr<IPin> pin;
  int pinCount = 0;
  while (pins->Next(1, pin.Put(), nullptr) == S_OK) {
    ++pinCount;
    PIN_INFO info{};
    if (pin->QueryPinInfo(&info) != S_OK || info.pFilter != filter || info.dir != PINDIR_OUTPUT) {
      if (info.pFilter != nullptr) info.pFilter->Release();
      return false;
    }
    info.pFilter->Release();
    ComPtr<IEnumMediaTypes> types;
    if (pin->EnumMediaTypes(types.Put()) != S_OK) return false;
    AM_MEDIA_TYPE* type = nullptr;
    int typeCount = 0;
    while (types->Next(1, &type, nullptr) == S_OK) {
      ++typeCount;
      const bool video = IsEqualGUID(type->majortype, MEDIATYPE_Video) != 0;
      DeleteTypeBlock(type);
      if (!video) return false;
    }
    if (typeCount != 1) return false;
    MediaTypeRecord connected;
    if (pin->ConnectionMediaType(&connected) != S_OK) return false;
  }
  return pinCount == 1;
}

// One filter of the scale run: its graph, a spare filter that joins and leaves that graph
// behind the graph's back (its graph pointer is all QueryFilterInfo looks at), and what each of
// its threads saw. Each field is written by one thread and read after the threads are joined.
struct ScaleLane {
  int id = 0;
  std::unique_ptr<DvGraphRig> rig;
  ComPtr<IMediaControl> mediaControl;
  ComPtr<IBaseFilter> spare;
  std::vector<TakenFrame> taken;  // pusher thread
  long long pushes = 0, pushesNotOne = 0;
  std::atomic<bool> firstTaken{false};
  long long controlCalls = 0, enumerations = 0;
  std::vector<std::string> problems;  // control and enumeration threads, one each
  std::vector<std::string> enumProblems;
};

void Note(std::vector<std::string>* problems, const std::string& text) {
  if (problems->size() < 10) problems->push_back(text);
}

void PushLoop(ScaleLane* lane, CallWatchdog* watchdog, const std::atomic<bool>* finish) {
  const int slot = watchdog->TakeSlot();
  PushedSample sample(static_cast<size_t>(kLengths[kShapes - 1]));
  for (long long index = 0; !finish->load(); ++index) {
    const int shape = static_cast<int>(index % kShapes);
    const LONG length = kLengths[shape];
    const REFERENCE_TIME start = 500000000LL + index * 654321LL;
    WriteFrame(sample.Data(), lane->id, index, length);
    sample.SetReportedLength(length);
    sample.SetTimes(start, start + kDurations[shape]);
    const LONG readsBefore = sample.LengthReads();
    LONG result;
    {
      CallWatchdog::Watch watch(*watchdog, slot, "push");
      result = lane->rig->Push(&sample);
    }
    ++lane->pushes;
    if (result != 1) ++lane->pushesNotOne;
    if (sample.LengthReads() != readsBefore) {  // the slot looked at it: taken, not dropped
      lane->taken.push_back(
          {FrameChecksum(sample.Data(), static_cast<size_t>(length)), length, kDurations[shape]});
      lane->firstTaken.store(true);
    }
  }
}

void ControlLoop(ScaleLane* lane, CallWatchdog* watchdog, const std::atomic<bool>* finish) {
  const int slot = watchdog->TakeSlot();
  auto* problems = &lane->problems;
  Choices choices{static_cast<unsigned int>(lane->id) * 7919u + 17u};
  MediaTypeRecord video;
  FillDvVideoType(&video);
  LONG outputEnabled = 1;
  bool stopped = true;
  size_t countAtStop = lane->rig->SampleCount();
  auto checkNothingWhileStopped = [&](const char* before) {
    if (stopped && lane->rig->SampleCount() != countAtStop) {
      Note(problems, std::string("samples delivered while stopped, seen before ") + before);
    }
  };
  while (!lane->firstTaken.load() && !finish->load()) Sleep(1);  // a switch change needs a frame

  while (!finish->load()) {
    ++lane->controlCalls;
    HRESULT result = S_OK;
    switch (choices.Next(9)) {
      case 0:
      case 1: {
        checkNothingWhileStopped("Run");
        CallWatchdog::Watch watch(*watchdog, slot, "IMediaControl::Run");
        result = lane->mediaControl->Run();
        if (FAILED(result)) Note(problems, "Run returned " + std::to_string(result));
        stopped = false;
        break;
      }
      case 2: {
        checkNothingWhileStopped("Pause");
        CallWatchdog::Watch watch(*watchdog, slot, "IMediaControl::Pause");
        result = lane->mediaControl->Pause();
        if (FAILED(result)) Note(problems, "Pause returned " + std::to_string(result));
        stopped = false;
        break;
      }
      case 3: {
        {
          CallWatchdog::Watch watch(*watchdog, slot, "IMediaControl::Stop");
          result = lane->mediaControl->Stop();
        }
        if (result != S_OK) Note(problems, "Stop returned " + std::to_string(result));
        stopped = true;
        countAtStop = lane->rig->SampleCount();
        break;
      }
      case 4: {
        CallWatchdog::Watch watch(*watchdog, slot, "SetOutputEnabled");
        outputEnabled = 1 - outputEnabled;
        result = lane->rig->Control()->SetOutputEnabled(outputEnabled);
        if (result != S_OK)
          Note(problems, "SetOutputEnabled of a new value returned " + std::to_string(result));
        break;
      }
      case 5: {
        CallWatchdog::Watch watch(*watchdog, slot, "SetOutputMediaType");
        result = lane->rig->Control()->SetOutputMediaType(&video);
        if (result != S_OK) Note(problems, "SetOutputMediaType returned " + std::to_string(result));
        break;
      }
      case 6: {
        CallWatchdog::Watch watch(*watchdog, slot, "SetVideoStandard");
        const LONG standard = choices.Next(2) == 0 ? DvVideoStandardNtsc : DvVideoStandardPal;
        result = lane->rig->Control()->SetVideoStandard(standard);
        if (result != S_OK) Note(problems, "SetVideoStandard returned " + std::to_string(result));
        break;
      }
      case 7: {
        CallWatchdog::Watch watch(*watchdog, slot, "JoinFilterGraph");
        result = lane->spare->JoinFilterGraph(lane->rig->Graph(), L"spare DV push source");
        if (result == S_OK) result = lane->spare->JoinFilterGraph(nullptr, nullptr);
        if (result != S_OK) Note(problems, "JoinFilterGraph returned " + std::to_string(result));
        break;
      }
      default: {
        CallWatchdog::Watch watch(*watchdog, slot, "IMediaControl::GetState");
        OAFilterState state;
        result = lane->mediaControl->GetState(0, &state);
        if (FAILED(result)) Note(problems, "GetState returned " + std::to_string(result));
        break;
      }
    }
    Sleep(choices.Next(6));
  }

  // Leave the graph running with the switch on, so the frame in the slot can still go out.
  CallWatchdog::Watch watch(*watchdog, slot, "the last Run");
  if (outputEnabled == 0 && lane->rig->Control()->SetOutputEnabled(1) != S_OK)
    Note(problems, "last switch-on failed");
  if (FAILED(lane->mediaControl->Run())) Note(problems, "the last Run failed");
}

void EnumerateLoop(ScaleLane* lane, CallWatchdog* watchdog, const std::atomic<bool>* finish) {
  const int slot = watchdog->TakeSlot();
  auto* problems = &lane->enumProblems;
  while (!finish->load()) {
    ++lane->enumerations;
    {
      CallWatchdog::Watch watch(*watchdog, slot, "pin and type enumeration");
      if (!EnumerateFilter(lane->rig->Source())) Note(problems, "an enumeration answered wrongly");
    }
    for (IBaseFilter* filter : {lane->rig->Source(), lane->spare.Get()}) {
      CallWatchdog::Watch watch(*watchdog, slot, "QueryFilterInfo");
      FILTER_INFO info{};
      if (filter->QueryFilterInfo(&info) != S_OK) Note(problems, "QueryFilterInfo failed");
      const bool inGraph = info.pGraph != nullptr;
      const bool nameOk = inGraph ? info.achName[0] != 0 : info.achName[0] == 0;
      if (info.pGraph != nullptr && info.pGraph != static_cast<IFilterGraph*>(lane->rig->Graph())) {
        Note(problems, "QueryFilterInfo named another graph");
      }
      if (!nameOk) Note(problems, "QueryFilterInfo gave a name that does not fit its graph");
      if (filter == lane->rig->Source() && !inGraph) Note(problems, "the source lost its graph");
      if (info.pGraph != nullptr) info.pGraph->Release();
    }
    Sleep(1);
  }
}

// Checks one lane's deliveries against the frames its slot took. Each delivery is the frame in
// the slot: the one delivered last (again, after a switch change) or the next one taken (its
// bytes or, switched off, zeros of its length and duration). A zero sample may fit both, so
// every position that explains the deliveries so far is kept.
std::vector<std::string> CheckDeliveries(const ScaleLane& lane,
                                         const std::vector<GrabbedSample>& samples) {
  std::vector<std::string> found;
  unsigned int zeroChecksums[kShapes];
  std::vector<BYTE> zeros(static_cast<size_t>(kLengths[kShapes - 1]), 0);
  for (int shape = 0; shape < kShapes; ++shape) {
    zeroChecksums[shape] = FrameChecksum(zeros.data(), static_cast<size_t>(kLengths[shape]));
  }
  auto zerosOf = [&](LONG length) {
    for (int shape = 0; shape < kShapes; ++shape) {
      if (kLengths[shape] == length) return zeroChecksums[shape];
    }
    return 0u;
  };

  REFERENCE_TIME expectedStart = 0;
  for (size_t index = 0; index < samples.size() && found.size() < 10; ++index) {
    if (samples[index].timeResult != S_OK || samples[index].start != expectedStart) {
      found.push_back("sample " + std::to_string(index) + " starts at " +
                      std::to_string(samples[index].start) + ", the previous one stopped at " +
                      std::to_string(expectedStart));
    }
    expectedStart = samples[index].stop;
  }

  const long long takenCount = static_cast<long long>(lane.taken.size());
  std::vector<long long> positions{-1};
  for (size_t index = 0; index < samples.size(); ++index) {
    const GrabbedSample& sample = samples[index];
    std::vector<long long> next;
    for (const long long position : positions) {
      for (long long candidate = std::max(position, 0LL);
           candidate <= position + 1 && candidate < takenCount; ++candidate) {
        const TakenFrame& frame = lane.taken[static_cast<size_t>(candidate)];
        const bool fits =
            frame.length == sample.length && frame.duration == sample.stop - sample.start &&
            (sample.checksum == frame.checksum || sample.checksum == zerosOf(frame.length));
        if (fits && std::find(next.begin(), next.end(), candidate) == next.end())
          next.push_back(candidate);
      }
    }
    if (next.empty()) {
      found.push_back("sample " + std::to_string(index) + " (length " +
                      std::to_string(sample.length) +
                      ") is neither the frame last delivered nor the next one the slot took");
      return found;
    }
    positions.swap(next);
  }
  if (std::find(positions.begin(), positions.end(), takenCount - 1) == positions.end()) {
    found.push_back("of " + std::to_string(takenCount) + " frames taken, only " +
                    std::to_string(*std::max_element(positions.begin(), positions.end()) + 1) +
                    " were delivered");
  }
  return found;
}

TEST(DvPushSourceFilterAtScale,
     EightGraphsUnderPushesAndEveryControlStayContinuousAndLeaveNothing) {
  CallWatchdog watchdog(kBlockLimitMs);
  const int mainSlot = watchdog.TakeSlot();
  std::vector<std::unique_ptr<ScaleLane>> lanes;
  for (int id = 0; id < kFilters; ++id) {
    auto lane = std::make_unique<ScaleLane>();
    lane->id = id;
    lane->rig = std::make_unique<DvGraphRig>();
    MediaTypeRecord type;
    FillDvVideoType(&type);
    CallWatchdog::Watch watch(watchdog, mainSlot, "building a graph");
    ASSERT_EQ(S_OK, lane->rig->Build(&type)) << lane->rig->FailedStep();
    ASSERT_EQ(S_OK,
              lane->rig->Graph()->QueryInterface(IID_IMediaControl, lane->mediaControl.PutVoid()));
    HRESULT created = S_OK;
    InnerUnknown* inner = CreateDvPushSourceFilter(nullptr, &created);
    ASSERT_TRUE(inner != nullptr && SUCCEEDED(created));
    ASSERT_EQ(S_OK, inner->InnerQueryInterface(IID_IBaseFilter, lane->spare.PutVoid()));
    lanes.push_back(std::move(lane));
  }

  std::atomic<bool> finishControl{false}, finishPush{false};
  std::vector<std::thread> pushers, others;
  for (auto& lane : lanes) {
    pushers.emplace_back(PushLoop, lane.get(), &watchdog, &finishPush);
    others.emplace_back(ControlLoop, lane.get(), &watchdog, &finishControl);
    others.emplace_back(EnumerateLoop, lane.get(), &watchdog, &finishControl);
  }
  Sleep(kStressMs);
  finishControl.store(true);
  for (std::thread& thread : others) thread.join();
  Sleep(200);  // the pushers go on into running graphs with the switch on
  finishPush.store(true);
  for (std::thread& thread : pushers) thread.join();

  for (auto& lane : lanes) {
    SCOPED_TRACE("filter " + std::to_string(lane->id));
    // The last frame taken goes out once the worker looks at the slot again.
    ASSERT_FALSE(lane->taken.empty());
    const unsigned int last = lane->taken.back().checksum;
    EXPECT_TRUE(WaitUntil(
        [&] {
          const size_t count = lane->rig->SampleCount();
          return count != 0 && lane->rig->Samples().back().checksum == last;
        },
        3000))
        << "the last frame taken was not delivered";
    {
      CallWatchdog::Watch watch(watchdog, mainSlot, "the final Stop");
      EXPECT_EQ(S_OK, lane->mediaControl->Stop());
    }
    const std::vector<GrabbedSample> samples = lane->rig->Samples();
    for (const std::string& problem : CheckDeliveries(*lane, samples)) ADD_FAILURE() << problem;
    for (const std::string& problem : lane->problems) ADD_FAILURE() << "control: " << problem;
    for (const std::string& problem : lane->enumProblems)
      ADD_FAILURE() << "enumeration: " << problem;
    EXPECT_EQ(0, lane->pushesNotOne);
    // Traffic of every kind really happened.
    EXPECT_GT(samples.size(), 100u);
    EXPECT_GT(lane->controlCalls, 100);
    EXPECT_GT(lane->enumerations, 100);
    std::printf(
        "filter %d: %lld pushes, %zu taken, %zu delivered, %lld control calls, %lld enumerations, "
        "stream time %.3f s\n",
        lane->id, lane->pushes, lane->taken.size(), samples.size(), lane->controlCalls,
        lane->enumerations, samples.empty() ? 0.0 : samples.back().stop / 1e7);
  }

  {
    CallWatchdog::Watch watch(watchdog, mainSlot, "releasing the graphs");
    for (auto& lane : lanes) {
      lane->mediaControl.Reset();
      lane->rig.reset();
      lane->spare.Reset();
    }
  }
  EXPECT_EQ(0, liveObjectCount);
  EXPECT_EQ(S_OK, DllCanUnloadNow());
}

// Builds a rig with the video type, runs it and gets one frame through.
std::unique_ptr<DvGraphRig> RunningRig(PushedSample* sample, std::string* failure) {
  auto rig = std::make_unique<DvGraphRig>();
  MediaTypeRecord type;
  FillDvVideoType(&type);
  if (FAILED(rig->Build(&type))) {
    *failure = "build: " + rig->FailedStep();
  } else if (FAILED(rig->Run())) {
    *failure = "Run failed";
  } else if (rig->Push(sample) != 1) {
    *failure = "push failed";
  }
  return rig;
}

TEST(DvPushSourceFilterAtScale,
     ManyRunningGraphsReleasedStoppedOrNotLeaveNoWorkerThreadAndALoopDoesNotGrow) {
  constexpr int kGraphs = 200;
  constexpr int kCycles = 50;
  CallWatchdog watchdog(kBlockLimitMs);
  const int slot = watchdog.TakeSlot();
  PushedSample sample;
  sample.SetFrame(144000, 7, 0, 333333);
  const long threadsBefore = ProcessThreadCount();
  ASSERT_GT(threadsBefore, 0);

  std::vector<std::unique_ptr<DvGraphRig>> rigs;
  for (int index = 0; index < kGraphs; ++index) {
    CallWatchdog::Watch watch(watchdog, slot, "building and running a graph");
    std::string failure;
    rigs.push_back(RunningRig(&sample, &failure));
    ASSERT_EQ("", failure) << "graph " << index;
  }
  for (int index = 0; index < kGraphs; ++index) {
    ASSERT_TRUE(rigs[index]->WaitForSamples(1, 3000)) << "graph " << index << " delivered nothing";
  }
  // Every running filter has a worker of its own: the count sees them.
  const long threadsRunning = ProcessThreadCount();
  EXPECT_GE(threadsRunning, threadsBefore + kGraphs);
  {
    // Half of them are let go while running, without a Stop.
    CallWatchdog::Watch watch(watchdog, slot, "releasing the running graphs");
    for (int index = 0; index < kGraphs; index += 2) rigs[index]->ReleaseWithoutStop();
    rigs.clear();
  }
  const long threadsAfter = ProcessThreadCount();
  EXPECT_LE(threadsAfter, threadsBefore + kThreadSlack);
  EXPECT_EQ(0, liveObjectCount);

  long threadsMost = 0;
  for (int cycle = 0; cycle < kCycles; ++cycle) {
    CallWatchdog::Watch watch(watchdog, slot, "a create, run and release cycle");
    std::string failure;
    std::unique_ptr<DvGraphRig> rig = RunningRig(&sample, &failure);
    ASSERT_EQ("", failure) << "cycle " << cycle;
    ASSERT_TRUE(rig->WaitForSamples(1, 3000)) << "cycle " << cycle;
    if (cycle % 2 == 1) rig->ReleaseWithoutStop();
    rig.reset();
    ASSERT_EQ(0, liveObjectCount) << "cycle " << cycle;
    threadsMost = std::max(threadsMost, ProcessThreadCount());
  }
  EXPECT_LE(threadsMost, threadsAfter + kThreadSlack);
  EXPECT_EQ(S_OK, DllCanUnloadNow());
  std::printf(
      "threads: %ld before, %ld with %d graphs running, %ld after their release, at most %ld in %d "
      "cycles\n",
      threadsBefore, threadsRunning, kGraphs, threadsAfter, threadsMost, kCycles);
}

// The sequence of the memory probe: 64 graphs, one frame each, stopped and released; then 64
// more. Nothing of the module may stay alive after a batch (no object, no worker thread, the
// module free to unload). The memory figures printed tell heap kept for reuse from a leak: a
// second batch that ends where the first did has reused what the first left.
TEST(DvPushSourceFilterAtScale, StoppedAndReleasedBatchesOfGraphsLeaveNothingOfTheModuleAlive) {
  constexpr int kGraphs = 64;
  constexpr int kBatches = 3;
  CallWatchdog watchdog(kBlockLimitMs);
  const int slot = watchdog.TakeSlot();
  PushedSample sample;
  sample.SetFrame(120000, 7, 0, 333667);
  const long threadsBefore = ProcessThreadCount();
  ASSERT_GT(threadsBefore, 0);
  const MemoryFigures before = MeasureMemory();
  PrintMemory("before", before, before, 0);
  for (int batch = 1; batch <= kBatches; ++batch) {
    std::vector<std::unique_ptr<DvGraphRig>> rigs;
    for (int index = 0; index < kGraphs; ++index) {
      CallWatchdog::Watch watch(watchdog, slot, "building and running a graph");
      std::string failure;
      rigs.push_back(RunningRig(&sample, &failure));
      ASSERT_EQ("", failure) << "batch " << batch << ", graph " << index;
    }
    for (int index = 0; index < kGraphs; ++index) {
      ASSERT_TRUE(rigs[index]->WaitForSamples(1, 3000))
          << "batch " << batch << ", graph " << index << " delivered nothing";
    }
    const std::string running = "batch " + std::to_string(batch) + ": running";
    PrintMemory(running.c_str(), MeasureMemory(), before, kGraphs);
    {
      CallWatchdog::Watch watch(watchdog, slot, "stopping and releasing the graphs");
      for (std::unique_ptr<DvGraphRig>& rig : rigs) EXPECT_EQ(S_OK, rig->Stop());
      rigs.clear();
    }
    EXPECT_EQ(0, liveObjectCount) << "batch " << batch;
    EXPECT_EQ(S_OK, DllCanUnloadNow()) << "batch " << batch;
    // Every worker has ended by the time its filter is released.
    EXPECT_LE(ProcessThreadCount(), threadsBefore + kThreadSlack) << "batch " << batch;
    Sleep(1000);
    const std::string released = "batch " + std::to_string(batch) + ": released, 1 s later";
    PrintMemory(released.c_str(), MeasureMemory(), before, kGraphs);
  }
  std::printf("threads: %ld before, %ld after\n", threadsBefore, ProcessThreadCount());
}

}  // namespace
