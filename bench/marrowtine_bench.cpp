// The benchmark of the DV push source, every figure beside a baseline taken in the same run:
//   calls    PushFrame and FillFromSlot against plain copies of the same bytes
//   latency  push to arrival downstream at 29.97 and 25 fps, with and without the graph clock;
//            the first second apart from the rest (where a clocked run settles)
//   clock    with the graph clock: the partner starting at eight offsets across a frame period
//            after Run, the same with a source that answers S_OK while paused, and a host
//            that starts the stream itself; the stream's start, the phase, drops, lateness
//   cpu      CPU per delivered frame against a partner that delivers the frames itself, and
//            the floor of two copies, for 120000, 144000 and 262144-byte frames
//   idle     CPU of 1, 16, 64 running filters and 64 stopped ones against the same graphs
//            without the filter and against bare threads that sleep (and poll) the same way
//   sweep    pushes at 1x, 2x, 4x the frame rate and in a tight loop; the delivery ceiling
//   memory   per filter created, connected and running; growth over 100000 frames
// Usage: marrowtine_bench [--pid-file FILE] [--out DIR] [--quick] [SECTION...]
// CPU comes from /proc on the Linux side (through Z:): FILE holds "<Linux pid of this process>
// <pid of the wineserver>", written by script/bench after it started the program. Without it the
// CPU figures are 0. DIR receives bench.json, the raw series for the charts (*.dat) and
// bench-facts.txt, the figures the performance page quotes ("key value" lines). Progress goes
// to standard error.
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
std::string json;   // the sections, comma-separated objects
std::string facts;  // "key value" lines: the figures the page's text quotes (bench-facts.txt)

void Fact(const std::string& key, double value) {
  char line[200];
  std::snprintf(line, sizeof line, "%s %.6g\n", key.c_str(), value);
  facts += line;
}

// Progress goes to standard error, so that the table on standard output stays clean.
void Progress(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Progress(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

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

// Pushes `frames` frames into the graph, one every periodMs (0: as fast as the pushes return),
// the first at the QueryPerformanceCounter value startAt (0: at once).
PushLog PushPaced(BenchGraph& graph, int frames, double periodMs, REFERENCE_TIME duration,
                  LONG length = kNtscFrame, LONGLONG startAt = 0) {
  PartnerFrame frame(length);
  PushLog log;
  log.pushedAt.resize(static_cast<size_t>(frames));
  log.pushMs.resize(static_cast<size_t>(frames));
  const LONGLONG start = startAt != 0 ? startAt : Now();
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
  Progress("[calls] the two copies inside the filter against memcpy");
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
    const std::string key = Format("calls_%ld", static_cast<long>(size));
    Fact(key + "_push_us", p);
    Fact(key + "_copy_in_us", ci);
    Fact(key + "_fill_us", f);
    Fact(key + "_copy_out_us", co);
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

// Latency of every pushed frame by its number, in ms; -1 for a frame that never arrived.
std::vector<double> LatencyByFrame(const BenchGraph& graph, const PushLog& log) {
  std::vector<double> byFrame(log.pushedAt.size(), -1.0);
  const size_t delivered = graph.Delivered();
  for (size_t i = 0; i < delivered; ++i) {
    const unsigned int number = graph.FrameNumber(i);
    if (number < byFrame.size()) byFrame[number] = Ms(graph.Arrival(i) - log.pushedAt[number]);
  }
  return byFrame;
}

// The start of a run and its steady state: the frames pushed in the first second (where the
// renderer of a clocked graph holds the first sample until the stream starts) and the rest.
struct RunSplit {
  double startMaxMs = 0;  // the longest latency among the first second's delivered frames
  long startDrops = 0;    // frames of the first second that never arrived
  Distribution steady;    // latency of the later frames that arrived
  long steadyPushes = 0;
  long steadyDrops = 0;
  std::vector<unsigned> steadyDropped;  // their numbers
};

RunSplit SplitRun(const std::vector<double>& byFrame, double periodMs) {
  RunSplit split;
  const size_t firstSecond = static_cast<size_t>(std::ceil(1000.0 / periodMs));
  std::vector<double> steady;
  for (size_t n = 0; n < byFrame.size(); ++n) {
    const bool dropped = byFrame[n] < 0;
    if (n < firstSecond) {
      if (dropped)
        ++split.startDrops;
      else
        split.startMaxMs = std::max(split.startMaxMs, byFrame[n]);
      continue;
    }
    ++split.steadyPushes;
    if (dropped) {
      ++split.steadyDrops;
      split.steadyDropped.push_back(static_cast<unsigned>(n));
    } else {
      steady.push_back(byFrame[n]);
    }
  }
  split.steady = Summarise(steady);
  return split;
}

std::string Json(const RunSplit& s) {
  std::string dropped = "[";
  for (unsigned n : s.steadyDropped) dropped += Format("%s%u", dropped.size() > 1 ? "," : "", n);
  return Format(
             "{\"start_max_ms\":%.2f,\"start_drops\":%ld,\"steady_pushes\":%ld,"
             "\"steady_drops\":%ld,\"steady_dropped_frames\":%s],\"steady_ms\":",
             s.startMaxMs, s.startDrops, s.steadyPushes, s.steadyDrops, dropped.c_str()) +
         Json(s.steady) + "}";
}

// One run's series for the latency chart: push time (s) and latency (ms) of each frame that
// arrived, then (a block of its own) the push time of each frame that did not.
void WriteSeries(FILE* series, const PushLog& log, const std::vector<double>& byFrame) {
  if (series == nullptr) return;
  for (size_t n = 0; n < byFrame.size(); ++n) {
    if (byFrame[n] >= 0)
      std::fprintf(series, "%.4f %.3f\n", Ms(log.pushedAt[n] - log.pushedAt[0]) / 1000, byFrame[n]);
  }
  std::fprintf(series, "\n\n");
  bool any = false;
  for (size_t n = 0; n < byFrame.size(); ++n) {
    if (byFrame[n] < 0) {
      std::fprintf(series, "%.4f\n", Ms(log.pushedAt[n] - log.pushedAt[0]) / 1000);
      any = true;
    }
  }
  if (!any) std::fprintf(series, "-1\n");  // an empty block would end gnuplot's plot
  std::fprintf(series, "\n\n");
}

struct LatencyCase {
  LatencyCase(const char* name, const char* key, double periodMs, REFERENCE_TIME duration,
              bool clock)
      : name(name), key(key), periodMs(periodMs), duration(duration), clock(clock) {}
  const char* name;
  const char* key;  // for bench-facts.txt
  double periodMs;
  REFERENCE_TIME duration;
  bool clock;
  // results
  Distribution latency;
  RunSplit split;
  int pushes = 0;
  size_t delivered = 0;
  bool ok = false;
  PushLog log;
  std::vector<double> byFrame;
};

void RunLatencyCase(LatencyCase* c, int frames) {
  BenchGraph graph;
  BenchGraph::Options options;
  options.withClock = c->clock;
  options.maxSamples = static_cast<size_t>(frames) + 16;
  if (!BuildGraph(graph, options) || !Check(graph.Run(), "Run")) return;
  c->log = PushPaced(graph, frames, c->periodMs, c->duration);
  Sleep(300);
  graph.Stop();
  c->pushes = frames;
  c->delivered = graph.Delivered();
  c->latency = Summarise(Latencies(graph, c->log));
  c->byFrame = LatencyByFrame(graph, c->log);
  c->split = SplitRun(c->byFrame, c->periodMs);
  c->ok = true;
}

bool MeasureLatency() {
  const int frames = Scaled(3000);
  LatencyCase cases[] = {
      {"29.97 fps, no clock", "ntsc", kNtscPeriodMs, 333667, false},
      {"29.97 fps, clock", "ntsc_clock", kNtscPeriodMs, 333667, true},
      {"25 fps, no clock", "pal", kPalPeriodMs, 400000, false},
      {"25 fps, clock", "pal_clock", kPalPeriodMs, 400000, true},
  };
  Progress("[latency] 4 graphs at once, %d frames each (about %.0f s)", frames,
           frames * kPalPeriodMs / 1000);
  std::printf(
      "\n[latency] push to arrival at the grabber, %d frames each, ms; the four graphs run "
      "at the same time; the partner starts pushing as Run returns\n",
      frames);
  std::vector<std::thread> threads;
  for (LatencyCase& c : cases)
    threads.emplace_back([&c, frames] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      RunLatencyCase(&c, frames);
      CoUninitialize();
    });
  for (std::thread& t : threads) t.join();
  std::printf("%-20s | %6s %6s %6s %6s %5s | %9s %6s | %-27s\n", "case", "median", "p90", "p99",
              "max", "drops", "1st s max", "drops", "after the first second:");
  std::printf("%-20s | %34s | %16s | %6s %6s %6s %5s\n", "", "", "", "p50", "p99", "max", "drops");
  std::string body = "[";
  FILE* series = OpenOut("latency.dat");
  for (size_t i = 0; i < 4; ++i) {
    LatencyCase& c = cases[i];
    if (!c.ok) return false;
    const long drops = c.pushes - static_cast<long>(c.delivered);
    const RunSplit& s = c.split;
    std::printf("%-20s | %6.2f %6.2f %6.2f %6.2f %5ld | %9.1f %6ld | %6.2f %6.2f %6.2f %5ld\n",
                c.name, c.latency.median, c.latency.p90, c.latency.p99, c.latency.max, drops,
                s.startMaxMs, s.startDrops, s.steady.median, s.steady.p99, s.steady.max,
                s.steadyDrops);
    body += Format(
                "%s{\"case\":\"%s\",\"pushes\":%d,\"delivered\":%u,\"drops\":%ld,"
                "\"latency_ms\":",
                i ? "," : "", c.name, c.pushes, static_cast<unsigned>(c.delivered), drops) +
            Json(c.latency) + ",\"split\":" + Json(s) + "}";
    const std::string key = std::string("latency_") + c.key;
    Fact(key + "_p50", c.latency.median);
    Fact(key + "_p99", c.latency.p99);
    Fact(key + "_max", c.latency.max);
    Fact(key + "_mean", c.latency.mean);
    Fact(key + "_drops", drops);
    Fact(key + "_start_max", s.startMaxMs);
    Fact(key + "_start_drops", s.startDrops);
    Fact(key + "_steady_p50", s.steady.median);
    Fact(key + "_steady_p99", s.steady.p99);
    Fact(key + "_steady_max", s.steady.max);
    Fact(key + "_steady_drops", s.steadyDrops);
    WriteSeries(series, c.log, c.byFrame);
  }
  Fact("latency_frames", frames);
  if (series != nullptr) std::fclose(series);
  AddSection("latency", body + "]");
  return true;
}

// --- clock: what the start of a clocked run sets for the rest of it --------------------------
//
// With the graph's clock the renderer presents sample n at the stream's start plus its stream
// time, and the stream times continue from sample to sample whatever the pushes do. So the
// releases come on a grid fixed by the stream's start, the pushes on the partner's own grid,
// and the offset between the two, taken modulo the frame period, is what every later frame
// waits in the slot. A run starts the partner at eight offsets against Run's return; a
// ninth, "aligned", host starts the stream itself (the graph's IMediaFilter::Run with a start
// of its choosing) and pushes each frame 2 ms before a release.

constexpr double kAlignMarginMs = 2.0;

struct ClockRun {
  const char* standard = "";
  double periodMs = 0;
  REFERENCE_TIME duration = 0;
  double offsetMs = 0;  // first push after Run returned
  bool aligned = false;
  bool cues = false;  // the source answers S_OK while paused (CueingDvPushSourceFilter)
  // results
  bool ok = false;
  double leadMs = 0;   // the stream's start after Run returned (after RunAt, for aligned)
  double phaseMs = 0;  // (stream start - first push) modulo the period: the model's lateness
  RunSplit split;
  double modelMs = 0;  // first second's longest latency minus its drops times the period
};

void RunClockCase(ClockRun* c, int frames) {
  BenchGraph graph;
  BenchGraph::Options options;
  options.withClock = true;
  options.sourceCues = c->cues;
  options.maxSamples = static_cast<size_t>(frames) + 16;
  if (!BuildGraph(graph, options)) return;
  const LONGLONG period = static_cast<LONGLONG>(c->periodMs * ticksPerMs);
  LONGLONG streamStart = 0, firstPush = 0, ran = 0;  // QueryPerformanceCounter
  if (!c->aligned) {
    // A source that can cue lets the graph run its filters only once the first sample has
    // reached the renderer, so the stream's start is read after the pushes.
    if (!Check(graph.Run(), "Run")) return;
    ran = Now();
    firstPush = ran + static_cast<LONGLONG>(c->offsetMs * ticksPerMs);
  } else {
    // The graph takes its clock when it pauses.
    if (!Check(graph.Pause(), "Pause")) return;
    REFERENCE_TIME clockNow = 0;
    if (!Check(graph.ClockTime(&clockNow), "clock time")) return;
    const LONGLONG readAt = Now();
    constexpr REFERENCE_TIME kLead = 2000000;  // 200 ms: time for the graph to pause and run
    if (!Check(graph.RunAt(clockNow + kLead), "Run at a chosen start")) return;
    streamStart = readAt + static_cast<LONGLONG>(kLead / 10000.0 * ticksPerMs);
    c->leadMs = Ms(streamStart - Now());
    // Frame 0 (stream time 0) waits in the renderer for the start; each later frame is pushed
    // while the one before waits, just before it is released.
    firstPush = streamStart - period - static_cast<LONGLONG>(kAlignMarginMs * ticksPerMs);
  }
  const PushLog log =
      PushPaced(graph, frames, c->periodMs, c->duration, kNtscFrame, std::max(firstPush, Now()));
  if (!c->aligned) {
    REFERENCE_TIME streamTime = 0;
    if (!Check(graph.SourceStreamTime(&streamTime), "stream time")) return;
    streamStart = Now() - static_cast<LONGLONG>(streamTime / 10000.0 * ticksPerMs);
    c->leadMs = Ms(streamStart - ran);
  }
  Sleep(300);
  graph.Stop();
  double phase = std::fmod(Ms(streamStart - log.pushedAt[0]), c->periodMs);
  if (phase < 0) phase += c->periodMs;
  c->phaseMs = phase;
  c->split = SplitRun(LatencyByFrame(graph, log), c->periodMs);
  c->modelMs = c->split.startMaxMs - c->split.startDrops * c->periodMs;
  c->ok = true;
}

bool MeasureClock() {
  const double seconds = 60.0 * scale;
  std::vector<ClockRun> runs;
  for (int standard = 0; standard < 2; ++standard) {
    const double periodMs = standard == 0 ? kNtscPeriodMs : kPalPeriodMs;
    // Eight offsets with the filter as it is, eight with a source that can cue, one aligned.
    for (int k = 0; k <= 16; ++k) {
      ClockRun run;
      run.standard = standard == 0 ? "NTSC" : "PAL";
      run.periodMs = periodMs;
      run.duration = standard == 0 ? 333667 : 400000;
      run.offsetMs = k < 16 ? periodMs * (k % 8) / 8 : 0;
      run.cues = k >= 8 && k < 16;
      run.aligned = k == 16;
      runs.push_back(run);
    }
  }
  Progress("[clock] %u graphs with the graph clock at once, %.0f s each",
           static_cast<unsigned>(runs.size()), seconds);
  std::vector<std::thread> threads;
  for (ClockRun& run : runs)
    threads.emplace_back([&run, seconds] {
      CoInitializeEx(nullptr, COINIT_MULTITHREADED);
      RunClockCase(&run, static_cast<int>(seconds * 1000 / run.periodMs));
      CoUninitialize();
    });
  for (std::thread& t : threads) t.join();

  std::printf(
      "\n[clock] graph clock: the partner starts pushing at an offset after Run returns, %.0f s "
      "each, ms; %u graphs at once. lead: the stream's start after Run returned; phase: (start - "
      "first push) mod period, the model's steady lateness; model: first second's longest "
      "latency - its drops x period. cue: a variant of the filter that answers S_OK while paused "
      "(the filter says VFW_S_CANT_CUE); aligned: the host starts the stream itself\n",
      seconds, static_cast<unsigned>(runs.size()));
  std::printf("%-4s %-4s %-7s | %6s %6s | %7s %5s %6s | %6s %6s %6s %5s\n", "", "", "offset",
              "lead", "phase", "1st max", "drops", "model", "p50", "p99", "max", "drops");
  std::string body = "[";
  FILE* series = OpenOut("clock.dat");
  double leadMin = 1e9, leadMax = 0;
  long steadyDrops = 0, startDropsMin = 1000, startDropsMax = 0, steadyPushes = 0;
  double cueP50Min = 1e9, cueP50Max = 0;
  long cueDrops = 0, cueStartDropsMin = 1000, cueStartDropsMax = 0;
  for (const ClockRun& r : runs) {
    if (!r.ok) return false;
    const RunSplit& s = r.split;
    char offset[16];
    if (r.aligned)
      std::snprintf(offset, sizeof offset, "aligned");
    else
      std::snprintf(offset, sizeof offset, "%.1f", r.offsetMs);
    std::printf("%-4s %-4s %-7s | %6.1f %6.1f | %7.1f %5ld %6.1f | %6.2f %6.2f %6.2f %5ld\n",
                r.standard, r.cues ? "cue" : "", offset, r.leadMs, r.phaseMs, s.startMaxMs,
                s.startDrops, r.modelMs, s.steady.median, s.steady.p99, s.steady.max,
                s.steadyDrops);
    body += Format(
                "%s{\"standard\":\"%s\",\"offset_ms\":%.2f,\"aligned\":%s,\"lead_ms\":%.2f,"
                "\"cues\":%s,\"phase_ms\":%.2f,\"model_ms\":%.2f,\"split\":",
                body.size() > 1 ? "," : "", r.standard, r.offsetMs, r.aligned ? "true" : "false",
                r.leadMs, r.cues ? "true" : "false", r.phaseMs, r.modelMs) +
            Json(s) + "}";
    if (series != nullptr && !r.aligned) {
      std::fprintf(series, "%s%s %.3f %.3f %.3f %.3f %.3f %ld\n", r.standard, r.cues ? "_cue" : "",
                   r.offsetMs, r.phaseMs, s.steady.median, s.steady.p99, r.modelMs, s.steadyDrops);
    }
    if (r.cues) {
      cueP50Min = std::min(cueP50Min, s.steady.median);
      cueP50Max = std::max(cueP50Max, s.steady.median);
      cueDrops += s.steadyDrops;
      cueStartDropsMin = std::min(cueStartDropsMin, s.startDrops);
      cueStartDropsMax = std::max(cueStartDropsMax, s.startDrops);
      continue;
    }
    const std::string key = std::string("clock_") + (r.standard[0] == 'N' ? "ntsc" : "pal");
    if (r.aligned) {
      Fact(key + "_aligned_start_drops", s.startDrops);
      Fact(key + "_aligned_p50", s.steady.median);
      Fact(key + "_aligned_p99", s.steady.p99);
      Fact(key + "_aligned_max", s.steady.max);
      Fact(key + "_aligned_drops", s.steadyDrops);
      continue;
    }
    leadMin = std::min(leadMin, r.leadMs);
    leadMax = std::max(leadMax, r.leadMs);
    startDropsMin = std::min(startDropsMin, s.startDrops);
    startDropsMax = std::max(startDropsMax, s.startDrops);
    steadyDrops += s.steadyDrops;
    steadyPushes += s.steadyPushes;
  }
  if (series != nullptr) std::fclose(series);
  Fact("clock_seconds", seconds);
  Fact("clock_runs", 16);
  Fact("clock_cue_p50_min", cueP50Min);
  Fact("clock_cue_p50_max", cueP50Max);
  Fact("clock_cue_steady_drops", cueDrops);
  Fact("clock_cue_start_drops_min", cueStartDropsMin);
  Fact("clock_cue_start_drops_max", cueStartDropsMax);
  Fact("clock_lead_min", leadMin);
  Fact("clock_lead_max", leadMax);
  Fact("clock_start_drops_min", startDropsMin);
  Fact("clock_start_drops_max", startDropsMax);
  Fact("clock_steady_drops", steadyDrops);
  Fact("clock_steady_pushes", steadyPushes);
  double p50Min = 1e9, p50Max = 0;
  for (const ClockRun& r : runs) {
    if (r.aligned || r.cues) continue;
    p50Min = std::min(p50Min, r.split.steady.median);
    p50Max = std::max(p50Max, r.split.steady.median);
  }
  Fact("clock_p50_min", p50Min);
  Fact("clock_p50_max", p50Max);
  AddSection("clock", body + "]");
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
    Progress("[cpu] %ld-byte frames: through the filter, then delivered directly (%.0f s each)",
             static_cast<long>(size), frames * kNtscPeriodMs / 1000);
    const CpuFigure filter = CpuThroughFilter(size, frames);
    const CpuFigure direct = CpuDirect(size, frames);
    const double floor = TwoCopiesUs(size);
    const double f = filter.processUs + filter.serverUs, d = direct.processUs + direct.serverUs;
    std::printf("%8ld | %6.0f + %4.0f %4u | %6.0f + %4.0f %4u | %6.2f | %10.1f\n",
                static_cast<long>(size), filter.processUs, filter.serverUs,
                static_cast<unsigned>(filter.delivered), direct.processUs, direct.serverUs,
                static_cast<unsigned>(direct.delivered), d > 0 ? f / d : 0.0, floor);
    const std::string key = Format("cpu_%ld", static_cast<long>(size));
    Fact(key + "_filter_us", f);
    Fact(key + "_direct_us", d);
    Fact(key + "_extra_us", f - d);
    Fact(key + "_ratio", d > 0 ? f / d : 0.0);
    Fact(key + "_two_copies_us", floor);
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
  Progress("[idle] 29 rows of %.0f s each (about %.0f minutes)", seconds + 1,
           29 * (seconds + 1) / 60);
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
    std::fflush(stdout);
    Fact(Format("idle_%s_%d_total", key, count), total);
    Fact(Format("idle_%s_%d_per_item", key, count), perItem);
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
  Progress("[sweep] 7 partners, %.0f s each", seconds);
  std::printf("\n[sweep] push rate against delivery, %.1f s each\n", seconds);
  std::printf("%-24s | %9s %11s %11s | %7s %7s %7s\n", "partner", "pushes/s", "delivered/s",
              "slow pushes", "median", "p99", "max");
  FILE* series = OpenOut("sweep.dat");
  std::string body = "[";
  auto report = [&](const char* what, double rateKey, const RateFigure& f) {
    const std::string key = rateKey > 0    ? Format("sweep_%gx", rateKey)
                            : rateKey == 0 ? std::string("sweep_tight")
                                           : Format("sweep_after_%g", -rateKey - 1);
    Fact(key + "_pushes_per_s", f.pushesPerSecond);
    Fact(key + "_delivered_per_s", f.deliveredPerSecond);
    Fact(key + "_p50", f.latency.median);
    Fact(key + "_p99", f.latency.p99);
    Fact(key + "_slow_pushes", f.slowPushes);
    std::fflush(stdout);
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
  Progress("[memory] 64 filters, 64 graphs with and without it, then 100000 frames");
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
    Fact("memory_created_resident_kib", rss);
    Fact("memory_created_committed_kib", com);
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
    const std::string key = withSource ? "memory_with_filter" : "memory_without_filter";
    Fact(key + "_built_resident_kib", rssBuilt);
    Fact(key + "_running_resident_kib", rssRun);
    Fact(key + "_running_committed_kib", comRun);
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
    Fact("memory_growth_frames", static_cast<double>(delivered - early));
    Fact("memory_growth_resident_kib", static_cast<double>(rssLate - rssEarly));
    Fact("memory_growth_committed_kib", comLate - comEarly);
    Fact("memory_growth_frames_per_s", delivered / seconds);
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
          "usage: marrowtine_bench [--pid-file FILE] [--out DIR] [--quick] [calls latency clock "
          "cpu idle sweep memory]\n");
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
  } const all[] = {{"calls", MeasureCalls},  {"latency", MeasureLatency}, {"clock", MeasureClock},
                   {"cpu", MeasureCpu},      {"idle", MeasureIdle},       {"sweep", MeasureSweep},
                   {"memory", MeasureMemory}};
  for (const auto& section : all) {
    if (!Wanted(sections, section.name)) continue;
    if (!section.run()) {
      std::printf("section %s failed\n", section.name);
      ok = false;
    }
    std::fflush(stdout);
  }
  if (FILE* out = OpenOut("bench-facts.txt")) {
    std::fputs(facts.c_str(), out);
    std::fclose(out);
  }
  if (FILE* out = OpenOut("bench.json")) {
    std::fprintf(out, "{\"bits\":%d,\"quick\":%s,\n%s\n}\n", static_cast<int>(sizeof(void*) * 8),
                 scale < 1 ? "true" : "false", json.c_str());
    std::fclose(out);
  }
  CoUninitialize();
  return ok ? 0 : 1;
}
