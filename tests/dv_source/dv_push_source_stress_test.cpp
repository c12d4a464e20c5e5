// The DV push source under threads: a real graph run and stopped while a partner pushes and the
// output switch flips, and many filters made and destroyed on several threads at once. The
// checks hold whatever the timing; anything that could hang ends the process after a time-out.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dv_source/dv_push_source_filter.h"
#include "framework/com_ptr.h"
#include "framework/counted_object.h"
#include "module/module_entry.h"
#include "tests/support/graph_stress_run.h"
#include "tests/support/pushed_sample.h"
#include "tests/support/test_media_types.h"
#include "tests/support/test_waits.h"

namespace {

constexpr DWORD kThreadTimeoutMs = 20000;

std::string FirstViolations(const GraphStressReport& report) {
  std::string text;
  for (const std::string& line : report.violations) text += "\n  " + line;
  return text;
}

class DvPushSourceFilterUnderThreads : public testing::TestWithParam<unsigned int> {};

TEST_P(DvPushSourceFilterUnderThreads,
       RunStopAndSwitchWhilePushingDeliverWholeFramesWithContinuousTimes) {
  GraphStressOptions options;
  options.cycles = 40;
  options.seed = GetParam();
  const GraphStressReport report = GraphStressRun(options).Run();

  EXPECT_EQ(0, report.violationCount) << FirstViolations(report);
  EXPECT_EQ(options.cycles, report.cycles);
  EXPECT_EQ(0, report.pushesNotOne);
  // Every running period delivered something, so the checks looked at real traffic.
  EXPECT_GE(report.delivered, options.cycles);
  EXPECT_EQ(report.liveObjectsBefore, report.liveObjectsAfter);
}

// Different seeds give different pauses between the control calls.
INSTANTIATE_TEST_SUITE_P(Seeds, DvPushSourceFilterUnderThreads, testing::Values(1u, 2u));

// How a thread of the lifetime test makes its filters.
enum class Creation { CreateFunction, ClassFactory };

struct LifetimeCase {
  const char* name;
  bool pushInFlight;  // a partner thread pushes while the owner works on the filter
};

class DvPushSourceFilterLifetimeUnderThreads : public testing::TestWithParam<LifetimeCase> {};

// Creates a filter either way; null on failure, with the reason in *failure.
ComPtr<IBaseFilter> MakeFilter(Creation creation, std::string* failure) {
  ComPtr<IBaseFilter> filter;
  if (creation == Creation::CreateFunction) {
    HRESULT created = S_OK;
    InnerUnknown* inner = CreateDvPushSourceFilter(nullptr, &created);
    if (inner == nullptr || FAILED(created)) {
      *failure = "CreateDvPushSourceFilter failed";
      return {};
    }
    if (FAILED(inner->InnerQueryInterface(IID_IBaseFilter, filter.PutVoid())))
      *failure = "no IBaseFilter";
    return filter;
  }
  ComPtr<IClassFactory> factory;
  if (FAILED(DllGetClassObject(CLSID_DvPushSourceFilter, IID_IClassFactory, factory.PutVoid()))) {
    *failure = "DllGetClassObject failed";
    return {};
  }
  if (FAILED(factory->CreateInstance(nullptr, IID_IBaseFilter, filter.PutVoid())))
    *failure = "CreateInstance failed";
  return filter;
}

// One filter's life on one thread: create, set up, use (with a partner thread pushing into it
// meanwhile when asked), release. Returns an empty string when everything answered as it must.
std::string LiveOneFilter(Creation creation, bool pushInFlight, int round) {
  std::string failure;
  ComPtr<IBaseFilter> filter = MakeFilter(creation, &failure);
  if (!filter) return failure.empty() ? "no filter" : failure;
  ComPtr<IDvPushSourceControl> control;
  if (FAILED(filter->QueryInterface(IID_IDvPushSourceControl, control.PutVoid())))
    return "no control interface";
  MediaTypeRecord type;
  FillDvVideoType(&type);
  if (control->SetOutputMediaType(&type) != S_OK) return "SetOutputMediaType failed";
  PushSampleCallback push = nullptr;
  void* context = nullptr;
  if (control->GetPushCallback(&push, &context) != S_OK) return "GetPushCallback failed";

  PushedSample sample(0x40000);
  std::atomic<int> pushResultsNotOne{0};
  std::atomic<bool> firstPushDone{false};
  std::thread partner;
  if (pushInFlight) {
    // The partner holds its own reference for as long as it pushes, as the contract asks.
    ComPtr<IDvPushSourceControl> partnerReference = control;
    partner = std::thread([&, partnerReference] {
      for (int index = 0; index < 4; ++index) {
        sample.SetFrame(120000, static_cast<BYTE>(round * 5 + index), index * 1000,
                        index * 1000 + 333333);
        if (push(&sample, context) != 1) ++pushResultsNotOne;
        firstPushDone.store(true);
      }
    });
  }

  // Work on the filter meanwhile: states of an unconnected filter, pins, the switch.
  std::string problem;
  while (pushInFlight && !firstPushDone.load()) Sleep(0);
  for (int pass = 0; pass < 3 && problem.empty(); ++pass) {
    if (FAILED(filter->Pause())) problem = "Pause failed";
    if (FAILED(filter->Run(0))) problem = "Run failed";
    if (filter->Stop() != S_OK) problem = "Stop failed";
    ComPtr<IEnumPins> pins;
    ComPtr<IPin> pin;
    if (FAILED(filter->EnumPins(pins.Put())) || pins->Next(1, pin.Put(), nullptr) != S_OK)
      problem = "no pin";
    if (control->SetOutputEnabled(pass % 2) != S_OK)
      problem = "SetOutputEnabled did not change the switch";
  }
  if (partner.joinable()) partner.join();
  if (pushResultsNotOne.load() != 0) problem = "a push returned something other than 1";
  if (sample.References() != 0) problem = "the filter kept a reference on a pushed sample";
  return problem;
}

TEST_P(DvPushSourceFilterLifetimeUnderThreads,
       ManyFiltersMadeAndDestroyedAtOnceLeaveNoObjectAlive) {
  constexpr int kThreads = 6;
  constexpr int kRounds = 25;
  const bool pushInFlight = GetParam().pushInFlight;
  const LONG liveAtStart = liveObjectCount;

  std::vector<std::string> problems(kThreads);
  std::vector<std::thread> threads;
  std::atomic<int> ready{0};
  FinishWithinOrAbort("making and destroying filters on several threads", kThreadTimeoutMs, [&] {
    for (int thread = 0; thread < kThreads; ++thread) {
      threads.emplace_back([&, thread] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // Start together, so creations and destructions overlap.
        ++ready;
        while (ready.load() < kThreads) Sleep(0);
        const Creation creation =
            thread % 2 == 0 ? Creation::CreateFunction : Creation::ClassFactory;
        for (int round = 0; round < kRounds && problems[thread].empty(); ++round) {
          const std::string problem = LiveOneFilter(creation, pushInFlight, round);
          if (!problem.empty())
            problems[thread] = "round " + std::to_string(round) + ": " + problem;
        }
        CoUninitialize();
      });
    }
    for (std::thread& thread : threads) thread.join();
  });

  for (int thread = 0; thread < kThreads; ++thread)
    EXPECT_EQ("", problems[thread]) << "thread " << thread;
  EXPECT_EQ(liveAtStart, liveObjectCount);
}

INSTANTIATE_TEST_SUITE_P(Cases, DvPushSourceFilterLifetimeUnderThreads,
                         testing::Values(LifetimeCase{"Idle", false},
                                         LifetimeCase{"PushInFlight", true}),
                         [](const testing::TestParamInfo<LifetimeCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
