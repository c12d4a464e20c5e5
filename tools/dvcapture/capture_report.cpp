#include "tools/dvcapture/capture_report.h"

#include <cstdio>

namespace {

void Line(std::string* text, const char* name, const std::string& value) {
  char label[32];
  std::snprintf(label, sizeof label, "  %-15s ", name);
  *text += label + value + "\n";
}

std::string Number(int64_t value) { return std::to_string(value); }

}  // namespace

std::string CaptureReport::Format() const {
  std::string text = "dvcapture report\n";
  Line(&text, "input:", input + " (" + standard + ", " + Number(framesInFile) + " frames)");
  Line(&text, "output:", output + " (" + format + ")");
  Line(&text, "mode:", mode);
  Line(&text, "frames read:", Number(pushes.read));
  Line(&text, "pushed:", Number(pushes.pushed));
  Line(&text, "taken by slot:", Number(pushes.taken));
  Line(&text, "dropped:", Number(pushes.dropped));
  Line(&text, "refused:", Number(pushes.refused));
  char held[64];
  std::snprintf(held, sizeof held, "%lld (longest %.2f ms)", static_cast<long long>(pushes.held),
                pushes.longestHoldMs);
  Line(&text, "held back:", held);
  Line(&text, "delivered:", Number(delivered));
  Line(&text, "written:", Number(written));
  if (damagedFrames != 0) Line(&text, "damaged:", Number(damagedFrames) + " frames, kept as read");
  if (hasAudio) {
    Line(&text, "audio:", audioFormat + ", " + Number(audioSamples) + " samples written");
    Line(&text, "audio chunks:",
         "read " + Number(audioPushes.read) + ", pushed " + Number(audioPushes.pushed) +
             ", taken " + Number(audioPushes.taken) + ", dropped " + Number(audioPushes.dropped) +
             ", refused " + Number(audioPushes.refused) + ", held " + Number(audioPushes.held) +
             ", delivered " + Number(audioDelivered) + ", written " + Number(audioWritten));
  }
  if (!audioNote.empty()) Line(&text, "audio note:", audioNote);
  Line(&text, "file:", kept + (complete ? "" : " (incomplete: kept under its temporary name)"));
  char value[128];
  std::snprintf(value, sizeof value, "%.3f s", elapsedSeconds);
  Line(&text, "elapsed:", value);
  std::snprintf(value, sizeof value, "median %.2f  p99 %.2f  max %.2f (%zu frames)",
                latencyMs.Median(), latencyMs.Percentile99(), latencyMs.Maximum(),
                latencyMs.Count());
  Line(&text, "latency ms:", value);
  return text;
}

namespace {
bool AddUp(const PushCounts& pushes, int64_t delivered, int64_t written) {
  return pushes.pushed == pushes.taken + pushes.dropped + pushes.refused &&
         delivered == pushes.taken && written == delivered;
}
}  // namespace

bool CaptureReport::CountsAddUp() const {
  return AddUp(pushes, delivered, written) &&
         (!hasAudio || AddUp(audioPushes, audioDelivered, audioWritten));
}
