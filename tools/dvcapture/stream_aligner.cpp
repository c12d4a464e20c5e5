/*
 * Matches audio chunks to written video frames through the ordered queue `waiting`, which
 * VideoWritten fills and Place and Settle empty from the front.
 */
#include "tools/dvcapture/stream_aligner.h"

void StreamAligner::VideoWritten(int64_t frame) {
  waiting.push_back(frame);
  lastVideo = frame;
}

bool StreamAligner::CanPlace(int64_t frame, bool videoEnded) const {
  return videoEnded || frame <= lastVideo || frame < comingVideo;
}

// With 3, 4 and 5 waiting, placing 5 gives silence for 3 and 4, then a write for 5.
void StreamAligner::Place(int64_t frame, std::vector<Step>* steps) {
  // Chunks come in order, so a frame still waiting below this one lost its own.
  while (!waiting.empty() && waiting.front() < frame) {
    steps->push_back({Step::Kind::kSilence, waiting.front()});
    waiting.pop_front();
  }
  if (!waiting.empty() && waiting.front() == frame) {
    steps->push_back({Step::Kind::kWrite, frame});
    waiting.pop_front();
  } else {
    steps->push_back({Step::Kind::kDrop, frame});
  }
}

void StreamAligner::Settle(int64_t end, int64_t settled, std::vector<Step>* steps) {
  // Frames at or above `settled` stay queued, since their chunks may still arrive.
  while (!waiting.empty() && waiting.front() < end && waiting.front() < settled) {
    steps->push_back({Step::Kind::kSilence, waiting.front()});
    waiting.pop_front();
  }
}
