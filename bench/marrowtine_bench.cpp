// The benchmark of the DV push source, every figure beside a baseline taken in the same run:
//   calls    PushFrame and FillFromSlot against plain copies of the same bytes
//   latency  push to arrival downstream at 29.97 and 25 fps, with and without the graph clock
//   cpu      CPU per delivered frame against a partner that delivers the frames itself, and
//            the floor of two copies, for 120000, 144000 and 262144-byte frames
//   idle     CPU of 1, 16, 64 running filters and 64 stopped ones against the same graphs
//            without the filter and against bare threads that sleep (and poll) the same way
//   sweep    pushes at 1x, 2x, 4x the frame rate and in a tight loop; the delivery ceiling
//   memory   per filter created, connected and running; growth over 100000 frames
// Usage: marrowtine_bench [--pid-file FILE] [--out DIR] [--quick] [SECTION...]
// CPU comes from /proc on the Linux side (through Z:): FILE holds "<Linux pid of this process>
// <pid of the wineserver>", written by script/bench after it started the program. Without it the
// CPU figures are 0. DIR receives bench.json and the raw series for the charts (*.dat).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_graph.h"
#include "bench/proc_stats.h"
#include "dv_source/dv_push_source_filter.h"
#include "dv_source/dv_push_source_pin.h"
#include "framework/com_ptr.h"
#include "framework/unique_resource.h"
#include "tests/support/pushed_sample.h"

namespace {

constexpr double kNtscPeriodMs = 1000.0 / 29.97;
constexpr double kPalPeriodMs = 40.0;
constexpr LONG kNtscFrame = 120000;

double ticksPerMs = 1.0;
double scale = 1.0;  // --quick shortens every run
std::unique_ptr<ProcStats> proc;
std::string outDir = ".";
std::string json;  // the sections, comma-separated objects

LONGLONG Now() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return now.QuadPart;
}
double Ms(LONGLONG ticks) { return static_cast<double>(ticks) / ticksPerMs; }

int Scaled(int count) { return std::max(1, static_cast<int>(count * scale)); }

// Sleeps until the QueryPerformanceCounter value `until` (to about a millisecond).
void SleepUntil(LONGLONG until) {
  const double left = Ms(until - Now());
  if (left >= 1.0) Sleep(static_cast<DWORD>(left));
}

struct Distribution {
  double median = 0, p90 = 0, p99 = 0, max = 0, mean = 0;
  size_t count = 0;
};

Distribution Summarise(std::vector<double> values) {
  Distribution d;
  d.count = values.size();
  if (values.empty()) return d;
  std::sort(values.begin(), values.end());
  double sum = 0;
  for (double value : values) sum += value;
  const size_t n = values.size();
  d.median = values[n / 2];
  d.p90 = values[std::min(n - 1, n * 90 / 100)];
  d.p99 = values[std::min(n - 1, n * 99 / 100)];
  d.max = values.back();
  d.mean = sum / static_cast<double>(n);
  return d;
}

std::string Json(const Distribution& d) {
  char text[200];
  std::snprintf(
      text, sizeof text,
      "{\"count\":%u,\"median\":%.3f,\"p90\":%.3f,\"p99\":%.3f,\"max\":%.3f,\"mean\":%.3f}",
      static_cast<unsigned>(d.count), d.median, d.p90, d.p99, d.max, d.mean);
  return text;
}

void AddSection(const char* name, const std::string& body) {
  if (!json.empty()) json += ",\n";
  json += "\"" + std::string(name) + "\":" + body;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

FILE* OpenOut(const char* name) { return std::fopen((outDir + "\\" + name).c_str(), "w"); }

// Process and wineserver CPU over an interval, in seconds.
class CpuMeter {
 public:
  CpuMeter() { Restart(); }
  void Restart() {
    process = proc->ProcessSeconds();
    server = proc->ServerSeconds();
    started = Now();
  }
  double ProcessSeconds() const { return proc->ProcessSeconds() - process; }
  double ServerSeconds() const { return proc->ServerSeconds() - server; }
  double WallSeconds() const { return Ms(Now() - started) / 1000.0; }

 private:
  double process = 0, server = 0;
  LONGLONG started = 0;
};

// The partner's frame: filled once, then only its number (first four bytes) and times change.
class PartnerFrame {
 public:
  explicit PartnerFrame(LONG length) : length(length) { sample.SetFrame(length, 7, 0, 1); }
  IMediaSample* Next(unsigned int number, REFERENCE_TIME duration) {
    std::memcpy(sample.Data(), &number, sizeof number);
    const REFERENCE_TIME start = static_cast<REFERENCE_TIME>(number) * duration;
    sample.SetTimes(start, start + duration);
    return &sample;
  }
  const BYTE* Data() { return sample.Data(); }
  LONG Length() const { return length; }

 private:
  PushedSample sample;
  LONG length;
};

// What a paced partner saw: push times (by frame number) and how long each push took.
struct PushLog {
  std::vector<LONGLONG> pushedAt;
  std::vector<double> pushMs;
  double seconds = 0;
};

// Pushes `frames` frames into the graph, one every periodMs (0: as fast as the pushes return).
PushLog PushPaced(BenchGraph& graph, int frames, double periodMs, REFERENCE_TIME duration,
                  LONG length = kNtscFrame) {
  PartnerFrame frame(length);
  PushLog log;
  log.pushedAt.resize(static_cast<size_t>(frames));
  log.pushMs.resize(static_cast<size_t>(frames));
  const LONGLONG start = Now();
  const LONGLONG period = static_cast<LONGLONG>(periodMs * ticksPerMs);
  for (int n = 0; n < frames; ++n) {
    if (period > 0) SleepUntil(start + period * n);
    IMediaSample* sample = frame.Next(static_cast<unsigned>(n), duration);
    const LONGLONG before = Now();
    graph.Push(sample);
    const LONGLONG after = Now();
    log.pushedAt[static_cast<size_t>(n)] = before;
    log.pushMs[static_cast<size_t>(n)] = Ms(after - before);
  }
  log.seconds = Ms(Now() - start) / 1000.0;
  return log;
}

// Latencies in ms of the delivered frames, matched by the number each carried.
std::vector<double> Latencies(const BenchGraph& graph, const PushLog& log,
                              size_t firstArrival = 0) {
  std::vector<double> latencies;
  const size_t delivered = graph.Delivered();
  for (size_t i = firstArrival; i < delivered; ++i) {
    const unsigned int number = graph.FrameNumber(i);
    if (number < log.pushedAt.size())
      latencies.push_back(Ms(graph.Arrival(i) - log.pushedAt[number]));
  }
  return latencies;
}

bool Check(HRESULT result, const char* what) {
  if (SUCCEEDED(result)) return true;
  std::printf("%s failed: 0x%08lx\n", what, static_cast<unsigned long>(result));
  return false;
}

bool BuildGraph(BenchGraph& graph, const BenchGraph::Options& options) {
  const HRESULT result = graph.Build(options);
  if (FAILED(result))
    std::printf("graph not built: %s (0x%08lx)\n", graph.FailedStep().c_str(),
                static_cast<unsigned long>(result));
  return SUCCEEDED(result);
}

// --- calls: the two copies inside the filter against plain copies ---------------------------

bool MeasureCalls() {
  HRESULT created = S_OK;
  InnerUnknown* inner = CreateDvPushSourceFilter(nullptr, &created);
  if (inner == nullptr || FAILED(created)) return false;
  inner->InnerAddRef();
  DvPushSourcePin* pin = static_cast<DvPushSourceFilter*>(inner)->OutputPin();
  ComPtr<IMemAllocator> allocator;
  ComPtr<IMediaSample> output;
  ALLOCATOR_PROPERTIES request{1, FrameSlotSize, 1, 0}, actual{};
  if (FAILED(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IMemAllocator, allocator.PutVoid())) ||
      FAILED(allocator->SetProperties(&request, &actual)) || FAILED(allocator->Commit()) ||
      FAILED(allocator->GetBuffer(output.Put(), nullptr, nullptr, 0))) {
    inner->InnerRelease();
    return false;
  }
  BYTE* outputData = nullptr;
  output->GetPointer(&outputData);
  std::vector<BYTE> standIn(FrameSlotSize);
  std::printf("\n[calls] PushFrame and FillFromSlot against plain copies, median us\n");
  std::printf("%8s | %9s %9s | %12s %9s\n", "bytes", "PushFrame", "memcpy", "FillFromSlot",
              "memcpy");
  std::string body = "[";
  for (LONG size : {120000L, 144000L, 262144L}) {
    PartnerFrame frame(size);
    std::vector<double> push, fill, copyIn, copyOut;
    for (int round = 0; round < Scaled(2000); ++round) {
      IMediaSample* sample = frame.Next(static_cast<unsigned>(round), 333333);
      LONGLONG t0 = Now();
      pin->PushFrame(sample);
      LONGLONG t1 = Now();
      pin->FillFromSlot(output.Get());
      LONGLONG t2 = Now();
      std::memcpy(standIn.data(), frame.Data(), static_cast<size_t>(size));
      LONGLONG t3 = Now();
      std::memcpy(outputData, standIn.data(), static_cast<size_t>(size));
      LONGLONG t4 = Now();
      push.push_back(Ms(t1 - t0) * 1000);
      fill.push_back(Ms(t2 - t1) * 1000);
      copyIn.push_back(Ms(t3 - t2) * 1000);
      copyOut.push_back(Ms(t4 - t3) * 1000);
    }
    const double p = Summarise(push).median, f = Summarise(fill).median;
    const double ci = Summarise(copyIn).median, co = Summarise(copyOut).median;
    std::printf("%8ld | %9.2f %9.2f | %12.2f %9.2f\n", static_cast<long>(size), p, ci, f, co);
    body += Format(
        "%s{\"bytes\":%ld,\"push_us\":%.2f,\"copy_in_us\":%.2f,\"fill_us\":%.2f,\"copy_out_us\":%."
        "2f}",
        body.size() > 1 ? "," : "", static_cast<long>(size), p, ci, f, co);
  }
  AddSection("calls", body + "]");
  output.Reset();
  allocator->Decommit();
  inner->InnerRelease();
  return true;
}

// --- latency --------------------------------------------------------------------------------

struct LatencyCase {
  LatencyCase(const char* name, double periodMs, REFERENCE_TIME duration, bool clock)
      : name(name), periodMs(periodMs), duration(duration), clock(clock) {}
  const char* name;
  double periodMs;
  REFERENCE_TIME duration;
  bool clock;
  // results
  Distribution latency;
  Distribution steady;  // from the kStartDeliveries-th delivery on
  int pushes = 0;
  size_t delivered = 0;
  double startMaxMs = 0;  // the longest latency of the first kStartDeliveries deliveries
  long startDrops = 0;    // frames lost among the first kStartFrames pushed
  bool ok = false;
  std::vector<double> series;
};

constexpr size_t kStartDeliveries = 10;
constexpr unsigned kStartFrames = 30;

void RunLatencyCase(LatencyCase* c, int frames) {
  BenchGraph graph;
  BenchGraph::Options options;
  options.withClock = c->clock;
  options.maxSamples = static_cast<size_t>(frames) + 16;
  if (!BuildGraph(graph, options) || !Check(graph.Run(), "Run")) return;
  const PushLog log = PushPaced(graph, frames, c->periodMs, c->duration);
  Sleep(300);
  graph.Stop();
  c->pushes = frames;
  c->delivered = graph.Delivered();
  c->series = Latencies(graph, log);
  c->latency = Summarise(c->series);
  // The start of a run, where the renderer holds the first sample until the stream starts.
  const size_t start = std::min(c->series.size(), kStartDeliveries);
  for (size_t i = 0; i < start; ++i) c->startMaxMs = std::max(c->startMaxMs, c->series[i]);
  c->steady =
      Summarise(std::vector<double>(c->series.begin() + static_cast<long>(start), c->series.end()));
  c->startDrops = static_cast<long>(kStartFrames);
  for (size_t i = 0; i < c->delivered && i < c->series.size(); ++i) {
    if (graph.FrameNumber(i) < kStartFrames) --c->startDrops;
  }
  c->ok = true;
}

bool MeasureLatency() {
  const int frames = Scaled(3000);
  LatencyCase cases[] = {
      {"29.97 fps, no clock", kNtscPeriodMs, 333667, false},
      {"29.97 fps, clock", kNtscPeriodMs, 333667, true},
      {"25 fps, no clock", kPalPeriodMs, 400000, false},
      {"25 fps, clock", kPalPeriodMs, 400000, true},
  };
  std::printf(
      "\n[latency] push to arrival at the grabber, %d frames each, ms; the four graphs run "
      "at the same time\n",
      frames);
  std::vector<std::thread> threads;
  for (LatencyCase& c : cases)
    threads.emplace_back([&c, frames] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      RunLatencyCase(&c, frames);
      CoUninitialize();
    });
  for (std::thread& t : threads) t.join();
  std::printf("%-20s | %6s %6s %6s %6s | %5s | %9s %10s | %s\n", "case", "median", "p90", "p99",
              "max", "drops", "start max", "start drops", "after start: p99, max");
  std::string body = "[";
  FILE* series = OpenOut("latency.dat");
  for (size_t i = 0; i < 4; ++i) {
    LatencyCase& c = cases[i];
    if (!c.ok) return false;
    const long drops = c.pushes - static_cast<long>(c.delivered);
    std::printf("%-20s | %6.2f %6.2f %6.2f %6.2f | %5ld | %9.1f %11ld | %.2f, %.2f\n", c.name,
                c.latency.median, c.latency.p90, c.latency.p99, c.latency.max, drops, c.startMaxMs,
                c.startDrops, c.steady.p99, c.steady.max);
    body +=
        Format(
            "%s{\"case\":\"%s\",\"pushes\":%d,\"delivered\":%u,\"drops\":%ld,\"start_max_ms\":%.2f,"
            "\"start_drops\":%ld,\"latency_ms\":",
            i ? "," : "", c.name, c.pushes, static_cast<unsigned>(c.delivered), drops, c.startMaxMs,
            c.startDrops) +
        Json(c.latency) + ",\"after_start_ms\":" + Json(c.steady) + "}";
    if (series != nullptr) {
      std::sort(c.series.begin(), c.series.end());
      for (size_t k = 0; k < c.series.size(); ++k) {
        std::fprintf(series, "%.3f %.5f\n", c.series[k],
                     static_cast<double>(k + 1) / c.series.size());
      }
      std::fprintf(series, "\n\n");
    }
  }
  if (series != nullptr) std::fclose(series);
  AddSection("latency", body + "]");
  return true;
}

// --- cpu per delivered frame ----------------------------------------------------------------

struct CpuFigure {
  double processUs = 0, serverUs = 0;
  size_t delivered = 0;
};

CpuFigure CpuThroughFilter(LONG size, int frames) {
  CpuFigure figure;
  BenchGraph graph;
  BenchGraph::Options options;
  options.maxSamples = static_cast<size_t>(frames) + 16;
  if (!BuildGraph(graph, options) || !Check(graph.Run(), "Run")) return figure;
  Sleep(200);
  CpuMeter meter;
  PushPaced(graph, frames, kNtscPeriodMs, 333667, size);
  Sleep(50);
  figure.delivered = graph.Delivered();
  figure.processUs = meter.ProcessSeconds() * 1e6 / std::max<size_t>(1, figure.delivered);
  figure.serverUs = meter.ServerSeconds() * 1e6 / std::max<size_t>(1, figure.delivered);
  graph.Stop();
  return figure;
}

// The partner delivers itself: a sample from a memory allocator like the filter's, one copy,
// times, Receive on the same downstream pin; the filter is in the graph but stopped.
CpuFigure CpuDirect(LONG size, int frames) {
  CpuFigure figure;
  BenchGraph graph;
  BenchGraph::Options options;
  options.maxSamples = static_cast<size_t>(frames) + 16;
  if (!BuildGraph(graph, options)) return figure;
  ComPtr<IMemAllocator> allocator;
  ALLOCATOR_PROPERTIES request{1, FrameSlotSize, 1, 0}, actual{};
  if (!Check(CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IMemAllocator, allocator.PutVoid()),
             "create the allocator") ||
      !Check(allocator->SetProperties(&request, &actual), "SetProperties") ||
      !Check(allocator->Commit(), "Commit") ||
      !Check(graph.GrabberInput()->NotifyAllocator(allocator.Get(), FALSE), "NotifyAllocator") ||
      !Check(graph.RunDownstream(), "run downstream")) {
    return figure;
  }
  Sleep(200);
  PartnerFrame frame(size);
  CpuMeter meter;
  const LONGLONG start = Now();
  const LONGLONG period = static_cast<LONGLONG>(kNtscPeriodMs * ticksPerMs);
  for (int n = 0; n < frames; ++n) {
    SleepUntil(start + period * n);
    frame.Next(static_cast<unsigned>(n), 333667);
    ComPtr<IMediaSample> sample;
    if (FAILED(allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0))) continue;
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memcpy(data, frame.Data(), static_cast<size_t>(size));
    REFERENCE_TIME t0 = n * 333667LL, t1 = t0 + 333667;
    sample->SetTime(&t0, &t1);
    sample->SetSyncPoint(TRUE);
    sample->SetActualDataLength(size);
    graph.GrabberInput()->Receive(sample.Get());
  }
  Sleep(50);
  figure.delivered = graph.Delivered();
  figure.processUs = meter.ProcessSeconds() * 1e6 / std::max<size_t>(1, figure.delivered);
  figure.serverUs = meter.ServerSeconds() * 1e6 / std::max<size_t>(1, figure.delivered);
  graph.StopDownstream();
  allocator->Decommit();
  return figure;
}

double TwoCopiesUs(LONG size) {
  std::vector<BYTE> a(FrameSlotSize, 1), b(FrameSlotSize), c(FrameSlotSize);
  std::vector<double> costs;
  for (int round = 0; round < 2000; ++round) {
    a[0] = static_cast<BYTE>(round);
    const LONGLONG t0 = Now();
    std::memcpy(b.data(), a.data(), static_cast<size_t>(size));
    std::memcpy(c.data(), b.data(), static_cast<size_t>(size));
    costs.push_back(Ms(Now() - t0) * 1000);
  }
  return Summarise(costs).median;
}

bool MeasureCpu() {
  const int frames = Scaled(300);
  std::printf(
      "\n[cpu] CPU per delivered frame at 29.97 fps, %d frames, us (process + wineserver)\n",
      frames);
  std::printf("%8s | %17s | %17s | %6s | %10s\n", "bytes", "filter", "direct", "ratio",
              "two copies");
  std::string body = "[";
  for (LONG size : {120000L, 144000L, 262144L}) {
    const CpuFigure filter = CpuThroughFilter(size, frames);
    const CpuFigure direct = CpuDirect(size, frames);
    const double floor = TwoCopiesUs(size);
    const double f = filter.processUs + filter.serverUs, d = direct.processUs + direct.serverUs;
    std::printf("%8ld | %6.0f + %4.0f %4u | %6.0f + %4.0f %4u | %6.2f | %10.1f\n",
                static_cast<long>(size), filter.processUs, filter.serverUs,
                static_cast<unsigned>(filter.delivered), direct.processUs, direct.serverUs,
                static_cast<unsigned>(direct.delivered), d > 0 ? f / d : 0.0, floor);
    body += Format(
        "%s{\"bytes\":%ld,\"filter\":{\"process_us\":%.1f,\"server_us\":%.1f,\"delivered\":%u},"
        "\"direct\":{\"process_us\":%.1f,\"server_us\":%.1f,\"delivered\":%u},\"ratio\":%.3f,"
        "\"two_copies_us\":%.2f}",
        body.size() > 1 ? "," : "", static_cast<long>(size), filter.processUs, filter.serverUs,
        static_cast<unsigned>(filter.delivered), direct.processUs, direct.serverUs,
        static_cast<unsigned>(direct.delivered), d > 0 ? f / d : 0.0, floor);
  }
  AddSection("cpu_per_frame", body + "]");
  return true;
}

// --- idle -----------------------------------------------------------------------------------

struct IdleFigure {
  double processPercent = 0, serverPercent = 0;
};

// CPU of `count` copies of something idle for the measured interval, in % of one core.
// Per-thread CPU by Linux thread name goes to threadsOut when given.
IdleFigure MeasureIdleInterval(double seconds, std::string* threadsOut = nullptr) {
  Sleep(1000);  // let start-up work settle
  const std::vector<ProcStats::ThreadTimes> before = proc->Threads();
  CpuMeter meter;
  Sleep(static_cast<DWORD>(seconds * 1000));
  IdleFigure figure;
  const double wall = meter.WallSeconds();
  figure.processPercent = meter.ProcessSeconds() / wall * 100;
  figure.serverPercent = meter.ServerSeconds() / wall * 100;
  if (threadsOut != nullptr) {
    // Ticks per thread name over the interval, with the number of threads of that name.
    struct Group {
      std::string name;
      int threads;
      double seconds;
    };
    std::vector<Group> groups;
    for (const ProcStats::ThreadTimes& now : proc->Threads()) {
      double then = 0;
      for (const ProcStats::ThreadTimes& old : before) {
        if (old.id == now.id) then = old.seconds;
      }
      auto found = std::find_if(groups.begin(), groups.end(),
                                [&](const Group& g) { return g.name == now.name; });
      if (found == groups.end()) {
        groups.push_back({now.name, 1, now.seconds - then});
      } else {
        ++found->threads;
        found->seconds += now.seconds - then;
      }
    }
    *threadsOut = "[";
    for (const Group& g : groups) {
      *threadsOut += Format("%s{\"name\":\"%s\",\"threads\":%d,\"percent\":%.3f}",
                            threadsOut->size() > 1 ? "," : "", g.name.c_str(), g.threads,
                            g.seconds / wall * 100);
    }
    *threadsOut += "]";
  }
  return figure;
}

// Bare threads that wait 10 ms at a time in one of the ways a poll could: Sleep(10) as the
// worker does, Sleep(10) plus one look at an event (as the command poll did before it kept its
// own flag), and the other waits with a time-out that Win32 offers, to show whether any of them
// wakes more cheaply than Sleep under Wine.
enum class IdleWait { kSleep, kSleepAndPoll, kConditionVariable, kWaitOnAddress, kEventTimeout };

IdleFigure IdleThreads(int count, IdleWait wait, double seconds) {
  std::atomic<bool> stop{false};
  UniqueHandle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  std::vector<std::thread> threads;
  for (int i = 0; i < count; ++i)
    threads.emplace_back([&] {
      SRWLOCK lock = SRWLOCK_INIT;
      CONDITION_VARIABLE never = CONDITION_VARIABLE_INIT;  // nothing signals it
      LONG word = 0;
      LONG unchanged = 0;
      while (!stop.load()) {
        switch (wait) {
          case IdleWait::kSleep:
            Sleep(10);
            break;
          case IdleWait::kSleepAndPoll:
            Sleep(10);
            WaitForSingleObject(event.Get(), 0);
            break;
          case IdleWait::kConditionVariable:
            AcquireSRWLockExclusive(&lock);
            SleepConditionVariableSRW(&never, &lock, 10, 0);
            ReleaseSRWLockExclusive(&lock);
            break;
          case IdleWait::kWaitOnAddress:
            WaitOnAddress(&word, &unchanged, sizeof word, 10);
            break;
          case IdleWait::kEventTimeout:
            WaitForSingleObject(event.Get(), 10);
            break;
        }
      }
    });
  const IdleFigure figure = MeasureIdleInterval(seconds);
  stop = true;
  for (std::thread& t : threads) t.join();
  return figure;
}

IdleFigure IdleGraphs(int count, bool withSource, bool running, bool withClock, double seconds,
                      std::string* threads, bool withGrabber = true, bool hostCalls = false) {
  std::vector<std::unique_ptr<BenchGraph>> graphs;
  BenchGraph::Options options;
  options.withGrabber = withGrabber;
  options.hostCalls = hostCalls;
  options.withSource = withSource;
  options.withClock = withClock;
  for (int i = 0; i < count; ++i) {
    graphs.emplace_back(new BenchGraph);
    if (!BuildGraph(*graphs.back(), options)) return {};
    if (running && !Check(graphs.back()->Run(), "Run")) return {};
  }
  const IdleFigure figure = MeasureIdleInterval(seconds, threads);
  for (auto& graph : graphs) graph->Stop();
  return figure;
}

bool MeasureIdle() {
  const double seconds = 10.0 * scale;
  std::printf(
      "\n[idle] CPU with nothing pushed, %% of one core over %.1f s (process + wineserver)\n",
      seconds);
  std::printf("%-38s %5s | %7s %7s %7s | %9s\n", "what", "count", "process", "server", "total",
              "per item");
  FILE* series = OpenOut("idle.dat");
  std::string body = "[";
  double nothing = 0;  // the process at rest, subtracted for the per-item figure
  auto report = [&](const char* what, const char* key, int count, const IdleFigure& f,
                    const std::string& threads) {
    const double total = f.processPercent + f.serverPercent;
    const double perItem = (total - nothing) / count;
    std::printf("%-38s %5d | %7.2f %7.2f %7.2f | %9.3f\n", what, count, f.processPercent,
                f.serverPercent, total, perItem);
    body +=
        Format(
            "%s{\"what\":\"%s\",\"count\":%d,\"process_percent\":%.3f,\"server_percent\":%.3f,"
            "\"per_item_percent\":%.4f",
            body.size() > 1 ? "," : "", key, count, f.processPercent, f.serverPercent, perItem) +
        (threads.empty() ? "" : ",\"threads\":" + threads) + "}";
    if (series != nullptr)
      std::fprintf(series, "%s %d %.3f %.3f\n", key, count, f.processPercent, f.serverPercent);
  };
  const IdleFigure rest = MeasureIdleInterval(seconds);
  report("nothing (the process at rest)", "nothing", 1, rest, "");
  nothing = rest.processPercent + rest.serverPercent;
  std::string threads;
  for (int count : {1, 16, 64}) {
    report("running graphs with the filter", "filter_running", count,
           IdleGraphs(count, true, true, false, seconds, &threads), threads);
    report("running graphs without the filter", "graph_running", count,
           IdleGraphs(count, false, true, false, seconds, &threads), threads);
  }
  report("stopped graphs with the filter", "filter_stopped", 64,
         IdleGraphs(64, true, false, false, seconds, &threads), threads);
  for (int count : {1, 16}) {
    report("running with the filter, graph clock", "filter_running_clock", count,
           IdleGraphs(count, true, true, true, seconds, &threads), threads);
    report("running without the filter, graph clock", "graph_running_clock", count,
           IdleGraphs(count, false, true, true, seconds, &threads), threads);
  }
  // The source straight into the renderer: the renderer itself then waits for the first sample.
  for (bool clock : {false, true}) {
    report(clock ? "filter -> renderer, graph clock" : "filter -> renderer, no clock",
           clock ? "filter_renderer_clock" : "filter_renderer", 16,
           IdleGraphs(16, true, true, clock, seconds, &threads, false), threads);
  }
  // Graphs made and run on a thread of a single-threaded apartment, as many hosts do.
  for (bool withSource : {true, false}) {
    IdleFigure figure;
    std::thread sta([&] {
      CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      figure = IdleGraphs(16, withSource, true, true, seconds, &threads);
      CoUninitialize();
    });
    sta.join();
    report(withSource ? "STA host, with the filter" : "STA host, without the filter",
           withSource ? "filter_sta" : "graph_sta", 16, figure, threads);
  }
  // As dvcapture runs its graph: IMediaEvent held, GetState (0) after Run.
  for (bool withSource : {true, false}) {
    report(
        withSource ? "as a host runs it, with the filter" : "as a host runs it, without the filter",
        withSource ? "filter_host" : "graph_host", 16,
        IdleGraphs(16, withSource, true, true, seconds, &threads, true, true), threads);
  }
  for (int count : {1, 16, 64}) {
    report("threads: Sleep(10)", "sleep_thread", count,
           IdleThreads(count, IdleWait::kSleep, seconds), "");
    report("threads: Sleep(10) + event poll", "sleep_poll_thread", count,
           IdleThreads(count, IdleWait::kSleepAndPoll, seconds), "");
  }
  report("threads: condition variable, 10 ms", "cv_wait_thread", 16,
         IdleThreads(16, IdleWait::kConditionVariable, seconds), "");
  report("threads: WaitOnAddress, 10 ms", "address_wait_thread", 16,
         IdleThreads(16, IdleWait::kWaitOnAddress, seconds), "");
  report("threads: event wait, 10 ms", "event_wait_thread", 16,
         IdleThreads(16, IdleWait::kEventTimeout, seconds), "");
  if (series != nullptr) std::fclose(series);
  AddSection("idle", body + "]");
  return true;
}

// --- push-rate sweep and ceiling ------------------------------------------------------------

struct RateFigure {
  double pushesPerSecond = 0, deliveredPerSecond = 0, slowPushes = 0;
  Distribution latency;
};

RateFigure SweepOne(double periodMs, double seconds) {
  RateFigure figure;
  BenchGraph graph;
  BenchGraph::Options options;
  const int frames =
      periodMs > 0 ? static_cast<int>(seconds * 1000 / periodMs) : static_cast<int>(seconds * 2000);
  options.maxSamples = static_cast<size_t>(frames) + 16;
  if (!BuildGraph(graph, options) || !Check(graph.Run(), "Run")) return figure;
  Sleep(200);
  // The tight loop runs for the given time rather than a number of pushes.
  PushLog log;
  if (periodMs > 0) {
    log = PushPaced(graph, frames, periodMs, 333667);
  } else {
    PartnerFrame frame(kNtscFrame);
    const LONGLONG start = Now(), end = start + static_cast<LONGLONG>(seconds * 1000 * ticksPerMs);
    for (unsigned n = 0; n < static_cast<unsigned>(frames) && Now() < end; ++n) {
      IMediaSample* sample = frame.Next(n, 333667);
      const LONGLONG before = Now();
      graph.Push(sample);
      log.pushedAt.push_back(before);
      log.pushMs.push_back(Ms(Now() - before));
    }
    log.seconds = Ms(Now() - start) / 1000.0;
  }
  Sleep(50);
  graph.Stop();
  figure.pushesPerSecond = log.pushedAt.size() / log.seconds;
  figure.deliveredPerSecond = graph.Delivered() / log.seconds;
  figure.latency = Summarise(Latencies(graph, log));
  for (double ms : log.pushMs) figure.slowPushes += ms >= 0.9 ? 1 : 0;
  return figure;
}

// The partner pushes as soon as the previous frame arrived (after waitMs more).
RateFigure CeilingOne(int waitMs, double seconds) {
  RateFigure figure;
  BenchGraph graph;
  BenchGraph::Options options;
  options.maxSamples = static_cast<size_t>(seconds * 5000);
  if (!BuildGraph(graph, options) || !Check(graph.Run(), "Run")) return figure;
  Sleep(200);
  PartnerFrame frame(kNtscFrame);
  PushLog log;
  const LONGLONG start = Now(), end = start + static_cast<LONGLONG>(seconds * 1000 * ticksPerMs);
  for (unsigned n = 0; Now() < end && n < options.maxSamples; ++n) {
    IMediaSample* sample = frame.Next(n, 333667);
    log.pushedAt.push_back(Now());
    graph.Push(sample);
    if (WaitForSingleObject(graph.ArrivalEvent(), 1000) != WAIT_OBJECT_0) break;
    if (waitMs > 0) Sleep(static_cast<DWORD>(waitMs));
  }
  log.seconds = Ms(Now() - start) / 1000.0;
  graph.Stop();
  figure.pushesPerSecond = log.pushedAt.size() / log.seconds;
  figure.deliveredPerSecond = graph.Delivered() / log.seconds;
  figure.latency = Summarise(Latencies(graph, log));
  return figure;
}

bool MeasureSweep() {
  const double seconds = 10.0 * scale;
  std::printf("\n[sweep] push rate against delivery, %.1f s each\n", seconds);
  std::printf("%-24s | %9s %11s %11s | %7s %7s %7s\n", "partner", "pushes/s", "delivered/s",
              "slow pushes", "median", "p99", "max");
  FILE* series = OpenOut("sweep.dat");
  std::string body = "[";
  auto report = [&](const char* what, double rateKey, const RateFigure& f) {
    std::printf("%-24s | %9.1f %11.1f %11.0f | %7.2f %7.2f %7.2f\n", what, f.pushesPerSecond,
                f.deliveredPerSecond, f.slowPushes, f.latency.median, f.latency.p99, f.latency.max);
    body += Format(
                "%s{\"partner\":\"%s\",\"pushes_per_s\":%.2f,\"delivered_per_s\":%.2f,\"slow_"
                "pushes\":%.0f,"
                "\"latency_ms\":",
                body.size() > 1 ? "," : "", what, f.pushesPerSecond, f.deliveredPerSecond,
                f.slowPushes) +
            Json(f.latency) + "}";
    if (series != nullptr) {
      std::fprintf(series, "\"%s\" %.2f %.2f %.2f\n", what, rateKey, f.pushesPerSecond,
                   f.deliveredPerSecond);
    }
  };
  report("1x (29.97/s)", 1, SweepOne(kNtscPeriodMs, seconds));
  report("2x", 2, SweepOne(kNtscPeriodMs / 2, seconds));
  report("4x", 4, SweepOne(kNtscPeriodMs / 4, seconds));
  report("tight loop", 0, SweepOne(0, seconds));
  report("after arrival", -1, CeilingOne(0, seconds));
  report("after arrival + 1 ms", -2, CeilingOne(1, seconds));
  report("after arrival + 2 ms", -3, CeilingOne(2, seconds));
  if (series != nullptr) std::fclose(series);
  AddSection("sweep", body + "]");
  return true;
}

// --- memory ---------------------------------------------------------------------------------

// Private committed bytes of the process, by walking its address space.
double CommittedKib() {
  SIZE_T total = 0;
  MEMORY_BASIC_INFORMATION info;
  for (BYTE* at = nullptr; VirtualQuery(at, &info, sizeof info) == sizeof info;
       at = static_cast<BYTE*>(info.BaseAddress) + info.RegionSize) {
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) total += info.RegionSize;
    if (static_cast<BYTE*>(info.BaseAddress) + info.RegionSize < at) break;
  }
  return static_cast<double>(total) / 1024.0;
}

struct GrowthRun {
  BenchGraph* graph;
  PartnerFrame* frame;
  unsigned target;
  std::atomic<unsigned> next{1};
};

// On the worker thread, inside the delivery of the previous frame: the slot is free, so the
// next frame is pending when the worker looks again.
void PushNext(void* context) {
  auto* run = static_cast<GrowthRun*>(context);
  const unsigned n = run->next.load();
  if (n >= run->target) return;
  run->next.store(n + 1);
  run->graph->Push(run->frame->Next(n, 333667));
}

bool MeasureMemory() {
  constexpr int kCount = 64;
  std::printf("\n[memory] per filter (KiB, resident / private committed), %d of each\n", kCount);
  std::string body = "{";
  {
    const long rss0 = proc->ResidentKib();
    const double com0 = CommittedKib();
    std::vector<InnerUnknown*> filters;
    for (int i = 0; i < kCount; ++i) {
      HRESULT created = S_OK;
      InnerUnknown* inner = CreateDvPushSourceFilter(nullptr, &created);
      if (inner == nullptr) break;
      inner->InnerAddRef();
      filters.push_back(inner);
    }
    const double rss = static_cast<double>(proc->ResidentKib() - rss0) / kCount;
    const double com = (CommittedKib() - com0) / kCount;
    for (InnerUnknown* inner : filters) inner->InnerRelease();
    std::printf("%-36s %9.1f %9.1f\n", "created (filter alone)", rss, com);
    body += Format("\"created\":{\"resident_kib\":%.1f,\"committed_kib\":%.1f}", rss, com);
  }
  for (bool withSource : {false, true}) {
    const long rss0 = proc->ResidentKib();
    const double com0 = CommittedKib();
    std::vector<std::unique_ptr<BenchGraph>> graphs;
    BenchGraph::Options options;
    options.withSource = withSource;
    for (int i = 0; i < kCount; ++i) {
      graphs.emplace_back(new BenchGraph);
      if (!BuildGraph(*graphs.back(), options)) return false;
    }
    const double rssBuilt = static_cast<double>(proc->ResidentKib() - rss0) / kCount;
    const double comBuilt = (CommittedKib() - com0) / kCount;
    for (auto& graph : graphs) graph->Run();
    Sleep(1000);
    const double rssRun = static_cast<double>(proc->ResidentKib() - rss0) / kCount;
    const double comRun = (CommittedKib() - com0) / kCount;
    for (auto& graph : graphs) graph->Stop();
    graphs.clear();
    const char* what = withSource ? "graph with the filter" : "graph without the filter";
    std::printf("%-36s %9.1f %9.1f\n", Format("%s, built", what).c_str(), rssBuilt, comBuilt);
    std::printf("%-36s %9.1f %9.1f\n", Format("%s, running", what).c_str(), rssRun, comRun);
    body += Format(
        ",\"%s\":{\"built_resident_kib\":%.1f,\"built_committed_kib\":%.1f,"
        "\"running_resident_kib\":%.1f,\"running_committed_kib\":%.1f}",
        withSource ? "graph_with_filter" : "graph_without_filter", rssBuilt, comBuilt, rssRun,
        comRun);
  }
  {
    const unsigned target = static_cast<unsigned>(Scaled(100000));
    BenchGraph graph;
    BenchGraph::Options options;
    if (!BuildGraph(graph, options)) return false;
    PartnerFrame frame(kNtscFrame);
    GrowthRun run{&graph, &frame, target};
    graph.SetArrivalHook(&PushNext, &run);
    if (!Check(graph.Run(), "Run")) return false;
    const LONGLONG start = Now();
    graph.Push(frame.Next(0, 333667));
    long rssEarly = 0;
    double comEarly = 0;
    const unsigned early = std::min(2000u, target / 2);
    while (graph.Delivered() < target && Ms(Now() - start) < 600000) {
      if (rssEarly == 0 && graph.Delivered() >= early) {
        rssEarly = proc->ResidentKib();
        comEarly = CommittedKib();
      }
      Sleep(20);
    }
    const double seconds = Ms(Now() - start) / 1000.0;
    const size_t delivered = graph.Delivered();
    const long rssLate = proc->ResidentKib();
    const double comLate = CommittedKib();
    graph.Stop();
    graph.SetArrivalHook(nullptr, nullptr);
    std::printf(
        "growth from frame %u to frame %u: resident %+ld KiB, committed %+.0f KiB (%.0f "
        "frames/s)\n",
        early, static_cast<unsigned>(delivered), rssLate - rssEarly, comLate - comEarly,
        delivered / seconds);
    body += Format(
        ",\"growth\":{\"from_frame\":%u,\"to_frame\":%u,\"resident_kib\":%ld,\"committed_kib\":%."
        "0f,"
        "\"frames_per_s\":%.1f}",
        early, static_cast<unsigned>(delivered), rssLate - rssEarly, comLate - comEarly,
        delivered / seconds);
  }
  AddSection("memory", body + "}");
  return true;
}

bool ReadPids(const char* file, int* pid, int* server) {
  // script/bench writes the file right after starting this program.
  for (int tries = 0; tries < 200; ++tries) {
    if (FILE* f = std::fopen(file, "r")) {
      const int read = std::fscanf(f, "%d %d", pid, server);
      std::fclose(f);
      if (read == 2) return true;
    }
    Sleep(50);
  }
  return false;
}

bool Wanted(const std::vector<std::string>& sections, const char* name) {
  return sections.empty() || std::find(sections.begin(), sections.end(), name) != sections.end();
}

}  // namespace

int main(int argc, char** argv) {
  int pid = 0, server = 0;
  std::vector<std::string> sections;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--pid-file" && i + 1 < argc) {
      if (!ReadPids(argv[++i], &pid, &server)) std::fprintf(stderr, "no pids in %s\n", argv[i]);
    } else if (arg == "--out" && i + 1 < argc) {
      outDir = argv[++i];
    } else if (arg == "--quick") {
      scale = 0.1;
    } else if (arg[0] != '-') {
      sections.push_back(arg);
    } else {
      std::fprintf(
          stderr,
          "usage: marrowtine_bench [--pid-file FILE] [--out DIR] [--quick] [calls latency cpu "
          "idle sweep memory]\n");
      return 2;
    }
  }
  proc.reset(new ProcStats(pid, server));
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  ticksPerMs = static_cast<double>(frequency.QuadPart) / 1000.0;
  std::printf("marrowtine_bench (%d-bit), Linux pid %d, wineserver %d%s\n",
              static_cast<int>(sizeof(void*) * 8), pid, server, scale < 1 ? ", quick" : "");
  std::fflush(stdout);
  bool ok = true;
  struct {
    const char* name;
    bool (*run)();
  } const all[] = {{"calls", MeasureCalls}, {"latency", MeasureLatency}, {"cpu", MeasureCpu},
                   {"idle", MeasureIdle},   {"sweep", MeasureSweep},     {"memory", MeasureMemory}};
  for (const auto& section : all) {
    if (!Wanted(sections, section.name)) continue;
    if (!section.run()) {
      std::printf("section %s failed\n", section.name);
      ok = false;
    }
    std::fflush(stdout);
  }
  if (FILE* out = OpenOut("bench.json")) {
    std::fprintf(out, "{\"bits\":%d,\"quick\":%s,\n%s\n}\n", static_cast<int>(sizeof(void*) * 8),
                 scale < 1 ? "true" : "false", json.c_str());
    std::fclose(out);
  }
  CoUninitialize();
  return ok ? 0 : 1;
}
