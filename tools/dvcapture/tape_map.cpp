/*
 * Gathers what the captured frames show about the tape and draws it as an HTML page. Add takes the
 * frames one by one, after the analysis has seen them, and updates three running summaries: the
 * recordings, the timeline bins, which Merge halves when they run out, and the spots of damage.
 * Json and Html only read these, so they belong after the last frame; ranges given to SetRecapture
 * show up in the page alone. Positions on the timeline are counted from the first index that Add
 * received.
 */
#include "tools/dvcapture/tape_map.h"

#include <algorithm>
#include <cstdio>

#include "tools/dv/dv_thumbnail.h"
#include "tools/dv/stream_time.h"
#include "tools/dvcapture/analysis_report.h"
#include "tools/dvcapture/png_image.h"

namespace {

// Works character by character, so the & of an entity just written is not escaped again. The
// single quote passes unchanged: attributes that take escaped text must stay in double quotes.
std::string Escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// `format` must consume exactly one double. Text beyond 31 characters is cut off.
std::string Number(double value, const char* format = "%.0f") {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// "0:01:02.5": the length of `frames`, to the tenth of a second.
std::string Duration(int64_t frames, const DvFrameFormat& video) {
  return stream_time::ClockText(video.StartTime(frames), 1, '.', 1);
}

// The timeline's width in SVG units; frame positions and lengths are scaled to it.
constexpr double kWidth = 1200.0;

const char kStyle[] =
    "body{font-family:sans-serif;margin:16px;color:#222}"
    "h1{font-size:20px}h2{font-size:16px;margin-top:24px}"
    "table{border-collapse:collapse}td,th{border:1px solid #ccc;padding:3px 8px;"
    "text-align:left;vertical-align:middle;font-size:13px}"
    ".recordings{display:flex;flex-wrap:wrap;gap:8px}"
    ".recording{border:1px solid #9ab;padding:6px;font-size:12px;background:#eef4f8}"
    ".recording img,td img{display:block;width:90px;image-rendering:pixelated}"
    ".legend span{display:inline-block;margin-right:14px;font-size:12px}"
    ".swatch{display:inline-block;width:12px;height:12px;margin-right:4px;vertical-align:-2px}";

}  // namespace

// Builds the text clause by clause and leaves out what did not occur, for example "3 frames, video
// concealed up to 12.5 % (1 whole), sound missing in 2 (CH1)".
std::string TapeMap::Spot::What() const {
  std::string text = std::to_string(damagedFrames) + (damagedFrames == 1 ? " frame" : " frames");
  if (worstConcealed > 0.0) {
    text += ", video concealed up to " + Number(100.0 * worstConcealed, "%.1f") + " %";
    if (fullyConcealedFrames != 0) {
      text += " (" + std::to_string(fullyConcealedFrames) + " whole)";
    }
  }
  if (audioErrorFrames != 0) {
    text += ", sound missing in " + std::to_string(audioErrorFrames) + " (";
    // Add sets a channel flag whenever it counts an audio error frame, so at least one is set here
    // and the last case really means CH2.
    text += audioChannel[0] && audioChannel[1] ? "CH1 and CH2" : (audioChannel[0] ? "CH1" : "CH2");
    text += ")";
  }
  if (unreadableBlocks != 0) text += ", " + std::to_string(unreadableBlocks) + " unreadable blocks";
  if (missingFrames != 0) text += ", " + std::to_string(missingFrames) + " frames missing before";
  return text;
}

// Overwrites the shared `rgb` buffer, which is why it is not const; the returned URL holds the
// picture as PNG.
std::string TapeMap::Thumbnail(const BYTE* frame) {
  DvThumbnail::Make(frame, video, &rgb);
  return PngImage::DataUrl(PngImage::Encode(rgb, DvThumbnail::kWidth, DvThumbnail::Height(video)));
}

// Joins neighbouring bins in place: bins 0 and 1 go to 0, bins 2 and 3 to 1. The target never lies
// beyond the pair being read, so no bin is overwritten before it is used. Counts are added, while
// `worst` keeps the larger share, so that a short bad stretch does not fade as the bins grow.
void TapeMap::Merge() {
  for (size_t k = 0; k < bins.size() / 2; ++k) {
    Bin merged = bins[2 * k];
    const Bin& next = bins[2 * k + 1];
    merged.frames += next.frames;
    merged.damaged += next.damaged;
    merged.audio += next.audio;
    merged.missing += next.missing;
    merged.unreadable += next.unreadable;
    merged.worst = std::max(merged.worst, next.worst);
    bins[k] = merged;
  }
  // A last bin without a neighbour moves down unchanged. Add merges at kMaxBins, an even count, so
  // there 2048 bins become 1024.
  const bool odd = bins.size() % 2 == 1;
  if (odd) bins[bins.size() / 2] = bins.back();
  bins.resize(bins.size() / 2 + (odd ? 1 : 0));
  // Must follow the merge: Add compares a bin's frame count with this to tell whether it is full.
  framesPerBin *= 2;
}

// Expects `analysis` to have taken this very frame already, since the metadata and the error entry
// are read from its end. The picture data itself is used only for thumbnails.
void TapeMap::Add(const BYTE* frame, int64_t index, const DvTapeAnalysis& analysis,
                  bool startsRecording, int64_t missingFrames) {
  // The origin of the timeline; a negative value means that no frame has come yet.
  if (firstIndex < 0) firstIndex = index;
  ++frames;
  // The last entry counts only if it carries this frame's index. Otherwise it belongs to an
  // earlier frame, whose damage would be charged to this one.
  const DvTapeAnalysis::Entry* entry =
      !analysis.Entries().empty() && analysis.Entries().back().frame == index
          ? &analysis.Entries().back()
          : nullptr;
  if (recordings.empty() || startsRecording) {
    Recording recording;
    recording.firstFrame = index;
    // Taken from the last frame rather than from `entry`, which is null when the analysis has no
    // entry for this frame.
    recording.first = analysis.LastFrame().Metadata();
    recording.thumbnail = Thumbnail(frame);
    recordings.push_back(std::move(recording));
  }
  ++recordings.back().frames;

  const bool damaged = entry != nullptr && (entry->HasError() || entry->unreadable != 0);
  // The share of the frame's video blocks, 135 in each sequence: with 12 sequences there are 1620,
  // so 162 concealed blocks give 0.1.
  const double share =
      entry == nullptr ? 0.0 : double(entry->concealed) / (135.0 * video.Sequences());
  const bool audio = entry != nullptr && (entry->audioErrors[0] != 0 || entry->audioErrors[1] != 0);

  // Every bin but the last holds exactly framesPerBin frames. When all 2048 are full, Merge leaves
  // 1024 that are full at the doubled size, so the second check still opens a new bin for this
  // frame. One frame per bin thus lasts for 2048 frames, two per bin for 4096.
  if (bins.empty() || bins.back().frames == framesPerBin) {
    if (bins.size() == kMaxBins) Merge();
    if (bins.empty() || bins.back().frames == framesPerBin) bins.emplace_back();
  }
  Bin& bin = bins.back();
  ++bin.frames;
  if (damaged) ++bin.damaged;
  if (audio) ++bin.audio;
  // A negative count is taken as no gap.
  bin.missing += missingFrames > 0 ? missingFrames : 0;
  if (entry != nullptr) bin.unreadable += entry->unreadable;
  bin.worst = std::max(bin.worst, share);

  // Frames missing before an undamaged frame are therefore marked on the timeline but open no
  // spot.
  if (!damaged) return;
  const double fps = video.FramesPerSecond();
  // Both limits are cut to whole frames. At 25 frames per second a frame joins when it is at most
  // 12 after the last damaged one and less than 250 after the first, so long continuous damage is
  // split into spots of 250 frames.
  const bool join = !spots.empty() && index - spots.back().lastFrame <= int64_t(fps / 2) &&
                    index - spots.back().firstFrame < int64_t(kSpotSeconds * fps);
  if (!join) {
    Spot spot;
    spot.firstFrame = index;
    // `entry` cannot be null from here on, because `damaged` requires it.
    spot.first = entry->metadata;
    // Tested before the push, so exactly the first 200 spots get a picture. This bounds the size
    // of the page for a badly damaged tape.
    if (spots.size() < kMaxSpotThumbnails) spot.thumbnail = Thumbnail(frame);
    spots.push_back(std::move(spot));
  }
  Spot& spot = spots.back();
  // From here a new spot and a joined one are treated alike; the undamaged frames between two
  // damaged ones are inside the range but not in damagedFrames.
  spot.lastFrame = index;
  ++spot.damagedFrames;
  if ((entry->flags & DvTapeAnalysis::kFullyConcealed) != 0) ++spot.fullyConcealedFrames;
  if (audio) ++spot.audioErrorFrames;
  spot.audioChannel[0] = spot.audioChannel[0] || entry->audioErrors[0] != 0;
  spot.audioChannel[1] = spot.audioChannel[1] || entry->audioErrors[1] != 0;
  spot.unreadableBlocks += entry->unreadable;
  if (missingFrames > 0) spot.missingFrames += missingFrames;
  spot.worstConcealed = std::max(spot.worstConcealed, share);
}

nlohmann::json TapeMap::Json() const {
  // Made an array explicitly: a default json value is null and would stay so when there are no
  // spots.
  nlohmann::json spotList = nlohmann::json::array();
  for (const Spot& spot : spots) {
    spotList.push_back({{"first_frame", spot.firstFrame},
                        {"last_frame", spot.lastFrame},
                        {"timecode", spot.first.TimecodeText()},
                        {"recorded", spot.first.RecordingText()},
                        {"what", spot.What()}});
  }
  return {{"spots", spotList}};
}

// Appends the page from top to bottom: totals, timeline, recordings, spots, then the ranges left
// by a merge. Outside text goes through Escape on its way in.
std::string TapeMap::Html(const std::string& title,
                          const std::vector<std::pair<std::string, std::string>>& totals) const {
  // At least 1, so that a map without frames does not divide by zero.
  const double total = double(std::max<int64_t>(frames, 1));
  // Scales an index to the timeline: with 3000 frames starting at index 100, frame 850 lands at
  // 1200 * 750 / 3000 = 300.00. As the divisor is the number of frames, marks stay in place only
  // if the indices run without gaps.
  const auto x = [&](int64_t frame) {
    return Number(kWidth * double(frame - firstIndex) / total, "%.2f");
  };
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width\"><title>Tape map: " +
      Escape(title) + "</title><style>" + kStyle + "</style></head><body>\n";
  page += "<h1>Tape map: " + Escape(title) + "</h1>\n<table class=\"totals\">";
  for (const auto& line : totals) {
    page += "<tr><th>" + Escape(line.first) + "</th><td>" + Escape(line.second) + "</td></tr>";
  }
  page += "</table>\n<h2>Timeline (" + Duration(frames, video) + ", " + std::to_string(frames) +
          " frames)</h2>\n";
  page +=
      "<div class=\"legend\"><span><i class=\"swatch\" style=\"background:#d22\"></i>video "
      "concealed (height: share of the frame)</span><span><i class=\"swatch\" "
      "style=\"background:#26c\"></i>sound missing</span><span><i class=\"swatch\" "
      "style=\"background:#000\"></i>frames missing</span><span><i class=\"swatch\" "
      "style=\"background:#90c\"></i>unreadable blocks</span>" +
      std::string(recapture.empty() ? ""
                                    : "<span><i class=\"swatch\" style=\"background:#f80\"></i>"
                                      "left for every pass of the merge</span>") +
      "</div>\n";
  page += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Number(kWidth) +
          "\" height=\"150\" viewBox=\"0 0 " + Number(kWidth) + " 150\">";
  page +=
      "<rect x=\"0\" y=\"0\" width=\"" + Number(kWidth) + "\" height=\"150\" fill=\"#f6f6f6\"/>";
  // Recordings take the strip from 0 to 40, in two alternating shades so that neighbours can be
  // told apart.
  for (size_t k = 0; k < recordings.size(); ++k) {
    const Recording& recording = recordings[k];
    const std::string left = x(recording.firstFrame);
    const std::string width = Number(kWidth * double(recording.frames) / total, "%.2f");
    page += "<g><rect x=\"" + left + "\" y=\"0\" width=\"" + width + "\" height=\"40\" fill=\"" +
            (k % 2 == 0 ? "#cfe0ee" : "#b8d0e4") + "\" stroke=\"#678\"/>";
    // Labels only where they fit; the list below names every recording.
    if (kWidth * double(recording.frames) / total >= 120.0) {
      page += "<text x=\"" + left + "\" dx=\"3\" y=\"16\" font-size=\"11\">" +
              Escape(recording.first.RecordingText()) + "</text>";
      page += "<text x=\"" + left + "\" dx=\"3\" y=\"32\" font-size=\"11\">" +
              Escape(recording.first.TimecodeText()) + " " + Duration(recording.frames, video) +
              "</text>";
    }
    page += "<title>recording " + std::to_string(k + 1) + ": " +
            Escape(recording.first.RecordingText()) + " " + Escape(recording.first.TimecodeText()) +
            "</title></g>";
  }
  int64_t start = firstIndex;
  // At least one unit wide, or marks on long tapes would become too thin to see: 100000 frames
  // need 64 per bin, which is only 0.77 units. Neighbouring marks may then overlap.
  const std::string binWidth = Number(std::max(1.0, kWidth * double(framesPerBin) / total), "%.2f");
  for (const Bin& bin : bins) {
    const std::string left = x(start);
    // Bars grow upwards from y = 110: a share of 0.5 gives a height of 30 and starts at 80. The
    // minimum of 2 keeps slight damage visible.
    if (bin.worst > 0.0) {
      const double height = std::max(2.0, 60.0 * bin.worst);
      page += "<rect x=\"" + left + "\" y=\"" + Number(110.0 - height, "%.1f") + "\" width=\"" +
              binWidth + "\" height=\"" + Number(height, "%.1f") + "\" fill=\"#d22\"/>";
    }
    if (bin.audio != 0) {
      page += "<rect x=\"" + left + "\" y=\"114\" width=\"" + binWidth +
              "\" height=\"10\" fill=\"#26c\"/>";
    }
    // A gap has no width of its own, as its frames are not on the timeline. It is drawn as a thin
    // line at the left edge of its bin, across the other marks.
    if (bin.missing != 0) {
      page += "<rect x=\"" + left + "\" y=\"44\" width=\"2\" height=\"104\" fill=\"#000\"/>";
    }
    if (bin.unreadable != 0) {
      page += "<rect x=\"" + left + "\" y=\"128\" width=\"" + binWidth +
              "\" height=\"10\" fill=\"#90c\"/>";
    }
    // Bins store no index, so positions follow from adding up their frame counts; skipping a bin
    // without this step would shift the marks after it.
    start += bin.frames;
  }
  for (const Recapture& range : recapture) {
    // lastFrame is part of the range, hence the 1: a range from 100 to 100 is one frame wide.
    const double width = kWidth * double(range.lastFrame - range.firstFrame + 1) / total;
    page += "<rect x=\"" + x(range.firstFrame) + "\" y=\"142\" width=\"" +
            Number(std::max(width, 2.0), "%.2f") + "\" height=\"8\" fill=\"#f80\"/>";
  }
  page += "</svg>\n<h2>Recordings (" + std::to_string(recordings.size()) +
          ")</h2>\n<div class=\"recordings\">";
  for (size_t k = 0; k < recordings.size(); ++k) {
    const Recording& recording = recordings[k];
    page += "<div class=\"recording\" data-recording=\"" + std::to_string(k + 1) +
            "\"><img alt=\"\" src=\"" + recording.thumbnail + "\">" +
            Escape(recording.first.RecordingText()) + "<br>" +
            Escape(recording.first.TimecodeText()) + "<br>frame " +
            std::to_string(recording.firstFrame) + ", " + Duration(recording.frames, video) +
            "</div>";
  }
  page +=
      "</div>\n<h2>Damaged spots to capture again (" + std::to_string(spots.size()) + ")</h2>\n";
  if (spots.size() > kMaxSpotThumbnails) {
    page += "<p>Thumbnails of the first " + std::to_string(kMaxSpotThumbnails) + " spots.</p>\n";
  }
  page +=
      "<table class=\"spots\"><tr><th>#</th><th>frames</th><th>timecode</th><th>recorded</th>"
      "<th>picture</th><th>what is wrong</th></tr>\n";
  // Spots are numbered from 1, the same in the attribute and in the first column.
  for (size_t k = 0; k < spots.size(); ++k) {
    const Spot& spot = spots[k];
    page += "<tr data-spot=\"" + std::to_string(k + 1) + "\"><td>" + std::to_string(k + 1) +
            "</td><td>" + std::to_string(spot.firstFrame) + "-" + std::to_string(spot.lastFrame) +
            "</td><td>" + Escape(spot.first.TimecodeText()) + "</td><td>" +
            Escape(spot.first.RecordingText()) + "</td><td>" +
            (spot.thumbnail.empty() ? "" : "<img alt=\"\" src=\"" + spot.thumbnail + "\">") +
            "</td><td>" + Escape(spot.What()) + "</td></tr>\n";
  }
  // The spots table is still open here. This branch closes it and opens its own, and the closing
  // tag before the script ends whichever of the two is open.
  if (!recapture.empty()) {
    page += "</table>\n<h2>Still to capture again after the merge (" +
            std::to_string(recapture.size()) +
            ")</h2>\n<table class=\"spots\"><tr><th>#</th><th>frames</th><th>timecode</th>"
            "<th>what is left</th></tr>\n";
    for (size_t k = 0; k < recapture.size(); ++k) {
      const Recapture& range = recapture[k];
      page += "<tr data-recapture=\"" + std::to_string(k + 1) + "\"><td>" + std::to_string(k + 1) +
              "</td><td>" + std::to_string(range.firstFrame) + "-" +
              std::to_string(range.lastFrame) + "</td><td>" + Escape(range.from) +
              (range.to.empty() || range.to == range.from ? "" : " - " + Escape(range.to)) +
              "</td><td>" + Escape(range.what) + "</td></tr>\n";
    }
  }
  // The one script: says in the page (and on the console) whether every thumbnail decoded.
  page +=
      "</table>\n<script>addEventListener('load',function(){var bad=0;"
      "for(var i=0;i<document.images.length;++i){var m=document.images[i];"
      "if(!m.complete||m.naturalWidth===0)++bad;}"
      "document.body.setAttribute('data-images',document.images.length-bad+'/'+"
      "document.images.length);if(bad)console.error(bad+' thumbnails did not decode');});"
      "</script>\n</body></html>\n";
  return page;
}
