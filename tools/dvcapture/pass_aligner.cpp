#include "tools/dvcapture/pass_aligner.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "tools/dv/dv_block_damage.h"
#include "tools/dv/dv_frame_metadata.h"

namespace {
// Copies of one frame may differ in this share of the video blocks clean in both (a bit error
// the deck did not flag); two frames differ wherever the picture moves.
constexpr uint32_t kDifferingShare = 50;  // one in fifty
// Fewer clean blocks in common than this tell nothing.
constexpr uint32_t kFewestCompared = 16;
}  // namespace

bool PassAligner::Key::operator<(const Key& other) const {
  if (recorded >= 0 && other.recorded >= 0 && recorded != other.recorded)
    return recorded < other.recorded;
  if (label >= 0 && other.label >= 0 && label != other.label) return label < other.label;
  return ordinal < other.ordinal;
}

PassAligner::Key PassAligner::KeyOf(const BYTE* frame, const DvFrameFormat& video) {
  const DvFrameMetadata metadata = DvFrameMetadata::FromFrame(frame, video);
  Key key;
  const DvFrameMetadata::Date& date = metadata.RecordingDate();
  const DvFrameMetadata::Time& time = metadata.RecordingTime();
  if (date.valid && time.valid) {
    // Digits side by side: order and equality are all that count.
    const int64_t day = (int64_t(date.year) * 13 + date.month) * 32 + date.day;
    key.recorded = ((day * 24 + time.hours) * 60 + time.minutes) * 60 + time.seconds;
  }
  const DvFrameMetadata::Timecode& timecode = metadata.GetTimecode();
  if (timecode.valid) {
    const int64_t labels = video.Standard() == DvVideoStandardPal ? 25 : 30;
    key.label =
        ((int64_t(timecode.hours) * 60 + timecode.minutes) * 60 + timecode.seconds) * labels +
        timecode.frames;
  }
  return key;
}

PassAligner::Picture PassAligner::ComparePictures(const BYTE* a, const BYTE* b,
                                                  const DvFrameFormat& video) {
  uint32_t compared = 0, differing = 0;
  const uint32_t blocks = video.Sequences() * DvFrameFormat::kBlocksPerSequence;
  for (uint32_t k = 0; k < blocks; ++k) {
    const uint32_t n = k % DvFrameFormat::kBlocksPerSequence;
    if (DvBlockDamage::ExpectedSection(n) != DvBlockDamage::kVideo) continue;
    const BYTE* x = a + size_t(k) * DvFrameFormat::kDifBlockBytes;
    const BYTE* y = b + size_t(k) * DvFrameFormat::kDifBlockBytes;
    if (DvBlockDamage::IsDamaged(x, n) || DvBlockDamage::IsDamaged(y, n)) continue;
    ++compared;
    if (std::memcmp(x, y, DvFrameFormat::kDifBlockBytes) != 0) ++differing;
  }
  if (compared < kFewestCompared) return Picture::kUnknown;
  return differing * kDifferingShare <= compared ? Picture::kSame : Picture::kDifferent;
}

PassAligner::PassAligner(const std::vector<DvFileReader*>& readers,
                         const std::vector<std::string>& names, size_t window)
    : passes(readers.size()),
      window(window),
      video(readers.front()->Format()),
      shared(readers.size()) {
  for (size_t p = 0; p < readers.size(); ++p) {
    passes[p].reader = readers[p];
    passes[p].name = p < names.size() ? names[p] : std::to_string(p);
  }
  group.reserve(readers.size());
}

CaptureStatus PassAligner::Fill(size_t p) {
  Pass& pass = passes[p];
  while (!pass.ended && pass.window.size() < window) {
    Frame frame;
    if (!spare.empty()) {
      frame = std::move(spare.back());
      spare.pop_back();
    }
    frame.bytes.resize(video.FrameBytes());
    CaptureStatus status = CaptureStatus::Ok();
    const HRESULT result = pass.reader->ReadFrame(frame.bytes.data(), &status);
    if (result == S_FALSE) {
      pass.ended = true;
      spare.push_back(std::move(frame));
      break;
    }
    if (result != S_OK) return status;
    frame.key = KeyOf(frame.bytes.data(), video);
    if (frame.key.Valid() && frame.key.SameClock(pass.lastKey))
      frame.key.ordinal = pass.lastKey.ordinal + 1;
    pass.lastKey = frame.key;
    pass.window.push_back(std::move(frame));
  }
  return CaptureStatus::Ok();
}

CaptureStatus PassAligner::Start() {
  for (size_t p = 0; p < passes.size(); ++p) {
    if (passes[p].reader->Format().Standard() != video.Standard()) {
      return CaptureStatus::Failure(
          ExitCode::kBadInput, passes[p].name + ": " + passes[p].reader->Format().Name() +
                                   ", not " + video.Name() + ": not a capture of the same tape");
    }
    const CaptureStatus status = Fill(p);
    if (!status.IsOk()) return status;
  }
  for (size_t p = 1; p < passes.size(); ++p) {
    if (FirstShared(p) < 0 && !SharesPicture(p)) {
      return CaptureStatus::Failure(
          ExitCode::kBadInput,
          passes[p].name + ": none of its first " + std::to_string(passes[p].window.size()) +
              " frames has the timecode or the picture of a frame near the start of " +
              passes[0].name + (passes.size() > 2 ? " or the other passes" : "") +
              ": not a capture of the same tape (or it starts too far away); nothing written");
    }
  }
  return CaptureStatus::Ok();
}

bool PassAligner::SharesPicture(size_t p) const {
  for (const Frame& frame : passes[p].window) {
    for (size_t q = 0; q < passes.size(); ++q) {
      if (q == p) continue;
      for (const Frame& other : passes[q].window) {
        if (ComparePictures(frame.bytes.data(), other.bytes.data(), video) == Picture::kSame)
          return true;
      }
    }
  }
  return false;
}

int PassAligner::Find(size_t p, const Key& key) const {
  if (!key.Strong()) return -1;
  const std::deque<Frame>& frames = passes[p].window;
  for (size_t i = 0; i < frames.size(); ++i) {
    if (frames[i].key.Strong() && frames[i].key.SameClock(key)) return int(i);
  }
  return -1;
}

int PassAligner::FirstShared(size_t p) const {
  const std::deque<Frame>& frames = passes[p].window;
  for (size_t i = 0; i < frames.size(); ++i) {
    for (size_t q = 0; q < passes.size(); ++q) {
      if (q != p && Find(q, frames[i].key) >= 0) return int(i);
    }
  }
  return -1;
}

int PassAligner::FindPicture(size_t p, const BYTE* frame, int end, int referenceEnd) const {
  const std::deque<Frame>& frames = passes[p].window;
  Picture head = Picture::kDifferent;
  for (int i = 0; i < end && size_t(i) < frames.size(); ++i) {
    const Picture picture = ComparePictures(frame, frames[size_t(i)].bytes.data(), video);
    if (picture == Picture::kSame) return i;
    if (i == 0) head = picture;
  }
  // Too damaged to tell by the picture: the same place before the same next shared frame.
  return head == Picture::kUnknown && end == referenceEnd ? 0 : -1;
}

void PassAligner::Choose(std::vector<size_t>* chosen) const {
  chosen->clear();
  std::vector<int>& first = shared;
  for (size_t p = 0; p < passes.size(); ++p) first[p] = FirstShared(p);

  // The anchor: a frame whose timecode several passes share and that comes first in every pass
  // that holds it (nothing shared stands before it), the earliest of those by the tape's clock.
  int anchorPass = -1;
  for (size_t p = 0; p < passes.size(); ++p) {
    if (first[p] < 0) continue;
    const Key& key = passes[p].window[size_t(first[p])].key;
    bool firstEverywhere = true;
    for (size_t q = 0; q < passes.size() && firstEverywhere; ++q) {
      const int at = Find(q, key);
      firstEverywhere = at < 0 || at == first[q];
    }
    if (firstEverywhere &&
        (anchorPass < 0 || key < passes[size_t(anchorPass)].window[size_t(first[anchorPass])].key))
      anchorPass = int(p);
  }

  // The frame to yield: the first of the frames before the anchor in a pass that has some, else
  // the anchor; with no anchor, the earliest head by the clock (the first pass's when unkeyed).
  size_t reference = passes.size();
  if (anchorPass >= 0) {
    const Key anchor = passes[size_t(anchorPass)].window[size_t(first[anchorPass])].key;
    for (size_t q = 0; q < passes.size() && reference == passes.size(); ++q) {
      if (Find(q, anchor) > 0) reference = q;
    }
    if (reference == passes.size()) {
      for (size_t q = 0; q < passes.size(); ++q) {
        if (Find(q, anchor) == 0) chosen->push_back(q);
      }
      reference = chosen->front();
    }
  } else {
    for (size_t p = 0; p < passes.size(); ++p) {
      if (passes[p].window.empty()) continue;
      if (reference == passes.size() ||
          (passes[p].window.front().key.Valid() && passes[reference].window.front().key.Valid() &&
           passes[p].window.front().key < passes[reference].window.front().key))
        reference = p;
    }
    if (reference == passes.size()) return;  // every pass has ended
  }
  if (chosen->empty()) chosen->push_back(reference);

  // The other passes' copies of that frame among their frames not lined up by timecode (no
  // timecode, or one no other pass shows): found by their picture. A pass whose copy stands
  // behind frames of its own gives those first.
  for (size_t turn = 0; turn < passes.size(); ++turn) {
    const BYTE* frame = passes[reference].window.front().bytes.data();
    const int referenceEnd =
        first[reference] >= 0 ? first[reference] : int(passes[reference].window.size());
    size_t earlier = passes.size();
    for (size_t q = 0; q < passes.size() && earlier == passes.size(); ++q) {
      if (passes[q].window.empty() || std::find(chosen->begin(), chosen->end(), q) != chosen->end())
        continue;
      const int end = first[q] >= 0 ? first[q] : int(passes[q].window.size());
      const int at = FindPicture(q, frame, end, referenceEnd);
      if (at == 0) chosen->push_back(q);
      if (at > 0) earlier = q;
    }
    if (earlier == passes.size()) return;
    reference = earlier;
    chosen->assign(1, earlier);
  }
}

HRESULT PassAligner::Next(const BYTE** copies, CaptureStatus* status) {
  for (size_t p = 0; p < passes.size(); ++p) {
    Pass& pass = passes[p];
    if (!pass.current.bytes.empty()) {
      spare.push_back(std::move(pass.current));
      pass.current = Frame();
    }
    *status = Fill(p);
    if (!status->IsOk()) return E_FAIL;
    copies[p] = nullptr;
  }
  Choose(&group);
  if (group.empty()) return S_FALSE;
  for (size_t p : group) {
    Pass& pass = passes[p];
    pass.current = std::move(pass.window.front());
    pass.window.pop_front();
    copies[p] = pass.current.bytes.data();
  }
  return S_OK;
}
