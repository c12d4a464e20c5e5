#include "tools/dvcapture/partner_pusher.h"

#include <utility>

#include "tools/dv/stream_time.h"
#include "tools/dvcapture/timed_wait.h"

namespace {
// A frame dropped in fast mode is retried at most this often (each drop costs about 1 ms).
constexpr int kFastRetryLimit = 1000;
// Real time: how many frame times a frame may wait for its predecessor's delivery, as in a
// capture device's buffer of that many frames.
constexpr int64_t kRealTimeBufferFrames = 4;
// Following a source: how close two pushes on its schedule may come, in tenths of a frame time.
constexpr LONGLONG kSoonestTenths = 9;

using stream_time::Now;
}  // namespace

const char* PushPacingName(PushPacing pacing) {
  switch (pacing) {
    case PushPacing::kRealTime:
      return "real time";
    case PushPacing::kFast:
      return "fast";
    case PushPacing::kFollowSource:
      return "real time, following the input";
  }
  return "?";
}

PartnerPusher::PartnerPusher(FrameSource* source, PushSampleCallback push, void* context,
                             DeliveryCounter* deliveries, PushPacing pacing,
                             DWORD deliveryTimeoutMs)
    : source(source),
      push(push),
      context(context),
      deliveries(deliveries),
      pacing(pacing),
      deliveryTimeoutMs(deliveryTimeoutMs),
      cancelEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  ticksPerSecond = stream_time::TicksPerSecond();
  InitializeConditionVariable(&pushed);
}

PartnerPusher::~PartnerPusher() {
  if (thread) {
    Cancel();
    Join(INFINITE);
  }
}

CaptureStatus PartnerPusher::Start() {
  sample = FrameSample::Create(source->MaxFrameBytes());
  if (pacing == PushPacing::kFast) ahead = FrameSample::Create(source->MaxFrameBytes());
  if (!cancelEvent) {
    return CaptureStatus::FromHresult(ExitCode::kCaptureFailed, "push thread",
                                      HRESULT_FROM_WIN32(GetLastError()));
  }
  if (!sample || (pacing == PushPacing::kFast && !ahead)) {
    return CaptureStatus::FromHresult(ExitCode::kCaptureFailed, "push thread", E_OUTOFMEMORY);
  }
  // A count not known ahead (a stream from a pipe) is 0: the log then grows as it goes.
  takenTicks.reserve(static_cast<size_t>(source->FrameCount() > 0 ? source->FrameCount() : 0));
  thread.Reset(CreateThread(nullptr, 0, &PartnerPusher::ThreadMain, this, 0, nullptr));
  if (!thread) {
    return CaptureStatus::FromHresult(ExitCode::kCaptureFailed, "push thread cannot start",
                                      HRESULT_FROM_WIN32(GetLastError()));
  }
  return CaptureStatus::Ok();
}

void PartnerPusher::Cancel() {
  cancelled.store(true, std::memory_order_release);
  SetEvent(cancelEvent.Get());
}

bool PartnerPusher::Join(DWORD timeoutMs) {
  if (!thread) return true;
  return WaitForSingleObject(thread.Get(), timeoutMs) == WAIT_OBJECT_0;
}

DWORD WINAPI PartnerPusher::ThreadMain(void* self) {
  auto* pusher = static_cast<PartnerPusher*>(self);
  // A thread's entry point: what Run throws (out of memory reading the source, say) ends the
  // pushing as a failure instead of the process.
  const CaptureStatus run = Guarded("push thread", [pusher] {
    pusher->Run();
    return CaptureStatus::Ok();
  });
  if (!run.IsOk()) pusher->result = run;
  pusher->finished = true;
  pusher->SignalPush();
  return 0;
}

void PartnerPusher::SignalPush() {
  bool anyone = false;
  {
    // Under the lock, so that a waiter that has just found nothing is asleep before this looks.
    auto held = pushLock.Lock();
    anyone = pushSleepers != 0;
  }
  if (anyone) WakeAllConditionVariable(&pushed);
}

bool PartnerPusher::WaitForPushAfter(int64_t taken, DWORD timeoutMs) {
  auto held = pushLock.Lock();
  return WaitFor(
      pushLock, pushed, timeoutMs, [&] { return TakenPushes() > taken || Finished(); },
      &pushSleepers);
}

void PartnerPusher::Run() {
  if (pacing == PushPacing::kFast) {
    RunFast();
    return;
  }
  // Stream time 0 is due at this tick; only kFollowSource moves it.
  LONGLONG startTick = Now();
  for (;;) {
    if (Cancelled()) return;
    CaptureStatus readStatus = CaptureStatus::Ok();
    FrameRead frame;
    const HRESULT read = ReadInto(sample.Get(), &frame, &readStatus);
    if (read == S_FALSE) return;
    if (FAILED(read)) {
      result = readStatus;
      return;
    }
    Stamp(sample.Get(), frame);
    const REFERENCE_TIME start = frame.start, stop = frame.stop;
    if (pacing == PushPacing::kRealTime) {
      if (!WaitUntil(startTick + TicksOf(start))) return;
      HoldWhileInFlight(startTick + TicksOf(start + kRealTimeBufferFrames * (stop - start)));
    } else if (pacing == PushPacing::kFollowSource) {
      if (!WaitUntil(FollowSource(start, stop, &startTick))) return;
      // A source that can wait is never pushed into a busy slot: the frame waits for the
      // previous one's delivery as long as a delivery may take.
      HoldWhileInFlight(Now() + TicksOf(REFERENCE_TIME(deliveryTimeoutMs) * 10000));
    }
    const bool goOn = PushFrame(sample.Get());
    settled.store(counts.read, std::memory_order_release);
    if (!goOn) return;
  }
}

void PartnerPusher::RunFast() {
  CaptureStatus readStatus = CaptureStatus::Ok();
  FrameRead frame;
  HRESULT read = Cancelled() ? S_FALSE : ReadInto(sample.Get(), &frame, &readStatus);
  while (read == S_OK) {
    Stamp(sample.Get(), frame);
    const bool goOn = PushFrame(sample.Get());
    settled.store(counts.read, std::memory_order_release);
    if (!goOn) return;
    // The next frame is read while this one is on its way; a frame read after a cancel would
    // never be pushed, so none is.
    read = Cancelled() ? S_FALSE : ReadInto(ahead.Get(), &frame, &readStatus);
    // A delivery that never comes stops the thread first, as it did before that read.
    if (!AwaitDelivery()) return;
    std::swap(sample, ahead);
  }
  if (FAILED(read)) result = readStatus;
}

HRESULT PartnerPusher::ReadInto(FrameSample* into, FrameRead* frame, CaptureStatus* status) {
  return source->ReadFrame(into->Data(), &frame->bytes, &frame->start, &frame->stop, status);
}

void PartnerPusher::Stamp(FrameSample* into, const FrameRead& frame) {
  frameBytes.Append(size_t(counts.read), frame.bytes);
  ++counts.read;
  into->SetActualDataLength(static_cast<LONG>(frame.bytes));
  REFERENCE_TIME start = frame.start, stop = frame.stop;
  into->SetTime(&start, &stop);
}

bool PartnerPusher::AwaitDelivery() {
  if (deliveries->WaitUntilAtLeast(counts.taken, deliveryTimeoutMs)) return true;
  result = CaptureStatus::Failure(
      ExitCode::kCaptureFailed,
      "frame " + std::to_string(counts.read) + " was taken but never reached the end of the graph");
  return false;
}

LONGLONG PartnerPusher::FollowSource(REFERENCE_TIME start, REFERENCE_TIME stop,
                                     LONGLONG* anchorTick) {
  const LONGLONG now = Now();
  const LONGLONG due = *anchorTick + TicksOf(start);
  const LONGLONG frameTicks = TicksOf(stop - start);
  if (now <= due) {
    // On time. A push that came late (a busy machine) is caught up with no faster than at nine
    // tenths of a frame time per frame, so that the schedule keeps its rate without a burst.
    const LONGLONG soonest = lastPushTick + frameTicks * kSoonestTenths / 10;
    return lastPushTick != 0 && soonest > due ? soonest : due;
  }
  // Late: pushed now, but never closer to the previous push than a frame time.
  const LONGLONG from =
      lastPushTick != 0 && lastPushTick + frameTicks > now ? lastPushTick + frameTicks : now;
  *anchorTick = from - TicksOf(start);
  const double lateMs = stream_time::TicksToMs(now - due, ticksPerSecond);
  ++counts.late;
  if (lateMs > counts.longestLateMs) counts.longestLateMs = lateMs;
  return from;
}

bool PartnerPusher::TakenFrame(int64_t taken, int64_t* frame) const {
  if (taken >= takenPublished.load(std::memory_order_acquire)) return false;
  *frame = takenFrames.At(size_t(taken));
  return true;
}

uint32_t PartnerPusher::FrameBytes(int64_t frame) const {
  const bool logged = frame < Settled() && size_t(frame) < PublishedLog<uint32_t>::kCapacity;
  return logged ? frameBytes.At(size_t(frame)) : 0;
}

bool PartnerPusher::WaitUntil(LONGLONG due) {
  for (;;) {
    const LONGLONG left = due - Now();
    if (left <= 0) return true;
    // Whole milliseconds in the wait, the last fraction by yielding.
    const DWORD ms = static_cast<DWORD>(left * 1000 / ticksPerSecond);
    if (WaitForSingleObject(cancelEvent.Get(), ms) == WAIT_OBJECT_0) return false;
    if (ms == 0) Sleep(0);
  }
}

LONGLONG PartnerPusher::TicksOf(REFERENCE_TIME streamTime) const {
  return stream_time::TicksOf(streamTime, ticksPerSecond);
}

void PartnerPusher::HoldWhileInFlight(LONGLONG untilTick) {
  if (deliveries->Count() >= counts.taken) return;
  const LONGLONG heldFrom = Now();
  if (untilTick > heldFrom) {
    const DWORD limitMs = static_cast<DWORD>((untilTick - heldFrom) * 1000 / ticksPerSecond + 1);
    deliveries->WaitUntilAtLeast(counts.taken, limitMs);
  }
  const double heldMs = stream_time::TicksToMs(Now() - heldFrom, ticksPerSecond);
  ++counts.held;
  if (heldMs > counts.longestHoldMs) counts.longestHoldMs = heldMs;
}

bool PartnerPusher::PushFrame(FrameSample* frame) {
  for (int attempt = 0;; ++attempt) {
    const uint32_t readsBefore = frame->TimeReadCount();
    const LONGLONG pushTick = Now();
    lastPushTick = pushTick;
    const LONG answer = push(frame, context);
    ++counts.pushed;
    if (answer == 0) {
      ++counts.refused;
      return true;  // the frame is lost; the next one may still go through
    }
    if (answer != 1) {
      result = CaptureStatus::FromHresult(ExitCode::kCaptureFailed, "the push entry failed",
                                          static_cast<HRESULT>(answer));
      return false;
    }
    if (frame->TimeReadCount() != readsBefore) {
      // Past the log's capacity (hundreds of hours) the frame is still pushed, just not placed.
      if (takenFrames.Append(size_t(counts.taken), counts.read - 1)) {
        takenPublished.store(counts.taken + 1, std::memory_order_release);
        SignalPush();
      }
      ++counts.taken;
      takenTicks.push_back(pushTick);
      return true;
    }
    ++counts.dropped;
    if (pacing != PushPacing::kFast) return true;
    // Fast mode never loses a frame: wait for the pending one, then push this one again.
    if (attempt >= kFastRetryLimit ||
        !deliveries->WaitUntilAtLeast(counts.taken, deliveryTimeoutMs)) {
      result = CaptureStatus::Failure(ExitCode::kCaptureFailed,
                                      "the filter kept its slot busy; frame " +
                                          std::to_string(counts.read) + " could not be pushed");
      return false;
    }
    if (Cancelled()) return false;
  }
}
