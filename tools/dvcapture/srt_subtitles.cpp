/*
 * Collects cues per output file while frames are written, then prints them as SRT text. Add
 * extends the last cue or starts a new one, storing frame numbers only. Srt turns those into times
 * through Time, so it can be called at any point for the cues so far.
 */
#include "tools/dvcapture/srt_subtitles.h"

#include "tools/dv/stream_time.h"

void SrtSubtitles::Add(const DvFrameMetadata& metadata, size_t file) {
  if (files.size() <= file) files.resize(file + 1);
  File& current = files[file];
  // Counts frames without a cue too, otherwise later cues would move forward in time.
  const int64_t frame = current.frames++;
  std::string key, text;
  if (metadata.RecordingDate().valid) {
    // The timecode stays out of the key, as it changes with every frame and would start a cue each
    // time.
    key = text = metadata.RecordingText();
    if (metadata.GetTimecode().valid) text += "\n" + metadata.TimecodeText();
  } else if (metadata.GetTimecode().valid) {
    text = metadata.TimecodeText();
    key = text.substr(0, 8);  // hours, minutes, seconds
  }
  if (key.empty()) return;
  // The cue must also end right here: if frames 0 to 9 and 11 share a key but 10 has none, the
  // cues are 0-10 and 11-12, ends exclusive.
  if (!current.cues.empty() && current.cues.back().key == key &&
      current.cues.back().endFrame == frame) {
    current.cues.back().endFrame = frame + 1;
    return;
  }
  current.cues.push_back(Cue{frame, frame + 1, key, text});
}

std::string SrtSubtitles::Time(int64_t frame) const {
  // Rounded down, so that a cue starts at or before its first frame and ends at or before the
  // next cue's first frame: a player at a frame's time shows that frame's cue.
  return stream_time::ClockText(video.StartTime(frame), 2, ',', 3);
}

std::string SrtSubtitles::Srt(size_t file) const {
  std::string srt;
  if (file >= files.size()) return srt;
  size_t number = 0;
  for (const Cue& cue : files[file].cues) {
    srt += std::to_string(++number) + "\r\n" + Time(cue.firstFrame) + " --> " + Time(cue.endFrame) +
           "\r\n";
    for (const char c : cue.text) srt += c == '\n' ? std::string("\r\n") : std::string(1, c);
    srt += "\r\n\r\n";
  }
  return srt;
}

std::wstring SrtSubtitles::PathFor(const std::wstring& output) {
  std::wstring base = output;
  const std::wstring part = L".part";
  if (base.size() > part.size() &&
      base.compare(base.size() - part.size(), part.size(), part) == 0) {
    base.resize(base.size() - part.size());
  }
  const size_t dot = base.find_last_of(L'.');
  const size_t slash = base.find_last_of(L"/\\");
  // A dot in a folder name is no extension: "a.b\tape" becomes "a.b\tape.srt".
  if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) base.resize(dot);
  return base + L".srt";
}
