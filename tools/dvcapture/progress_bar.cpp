/*
 * Turns frame counts and elapsed seconds into a line of text and writes it to a stdio stream.
 * Update decides whether a drawing is due and lets Format build the text, which uses no object
 * state. The caller supplies the elapsed time, so no clock is read here. Finish closes a line that
 * was redrawn in place.
 */
#include "tools/dvcapture/progress_bar.h"

#include <io.h>

#include <algorithm>

std::string ProgressBar::Format(int64_t done, int64_t total, double elapsedSeconds) {
  if (total <= 0) {
    // A stream from a pipe: its length is not known ahead.
    char text[64];
    const double rate = elapsedSeconds > 0.0 ? double(done) / elapsedSeconds : 0.0;
    std::snprintf(text, sizeof text, "%7lld frames %7.2f fps", static_cast<long long>(done), rate);
    return text;
  }
  const double fraction = total > 0 ? std::clamp(double(done) / double(total), 0.0, 1.0) : 1.0;
  // The small addition keeps rounding error from losing a cell; 45 of 90 frames fills 15 of 30.
  const int filled = static_cast<int>(fraction * kWidth + 1e-9);
  std::string line =
      "[" + std::string(size_t(filled), '#') + std::string(size_t(kWidth - filled), ' ') + "]";
  char text[96];
  const double rate = elapsedSeconds > 0.0 ? double(done) / elapsedSeconds : 0.0;
  std::snprintf(text, sizeof text, " %5lld/%lld frames %7.2f fps", static_cast<long long>(done),
                static_cast<long long>(total), rate);
  line += text;
  if (rate > 0.0 && done < total) {
    // Rounded to the nearest second: 2700 frames left at 30 fps are 90 seconds, shown as 1:30.
    const long long left = static_cast<long long>(double(total - done) / rate + 0.5);
    std::snprintf(text, sizeof text, "  %lld:%02lld left", left / 60, left % 60);
  } else if (done >= total) {
    // Padded to the width of "  0:01 left", because a carriage return does not erase the old text.
    std::snprintf(text, sizeof text, "  done     ");
  } else {
    std::snprintf(text, sizeof text, "  -:-- left");
  }
  return line + text;
}

bool ProgressBar::IsTerminal(std::FILE* out) {
  return out != nullptr && _isatty(_fileno(out)) != 0;
}

void ProgressBar::Update(int64_t done, int64_t total, double elapsedSeconds, int file) {
  if (out == nullptr) return;
  const bool finished = total > 0 && done >= total;
  if (done == lastDone && finished) return;  // the finished line stands
  const double interval = interactive ? 0.1 : 5.0;
  // A negative `lastDrawn` means nothing was drawn yet, so the first call gets through.
  if (!finished && lastDrawn >= 0.0 && elapsedSeconds - lastDrawn < interval) return;
  lastDrawn = elapsedSeconds;
  lastDone = done;
  std::string line = Format(done, total, elapsedSeconds);
  if (file > 1) line += "  file " + std::to_string(file);
  if (interactive) {
    // Left false for log lines, which already end in a newline, so Finish adds none.
    drawn = true;
    std::fprintf(out, "\r%s", line.c_str());
  } else {
    std::fprintf(out, "%s\n", line.c_str());
  }
  std::fflush(out);
}

void ProgressBar::Finish() {
  if (out == nullptr || !drawn) return;
  std::fputc('\n', out);
  std::fflush(out);
  drawn = false;
}
