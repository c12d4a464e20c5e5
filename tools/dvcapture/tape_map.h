#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tools/dv/dv_frame_format.h"
#include "tools/dv/dv_frame_metadata.h"
#include "tools/dv/dv_tape_analysis.h"

// The tape map of --tape-map: one self-contained HTML page (inline SVG and CSS, the thumbnails
// as data: PNGs, nothing from the network) that shows the tape as a timeline: the recordings as
// bands labelled with their date/time, timecode and length, each with its first frame's
// thumbnail; every damaged stretch marked by how much of its frames is concealed and whether its
// sound is missing; missing frames (timecode gaps) and unreadable blocks; the damaged spots to
// capture again (timecode, recorded time, thumbnail, what is wrong); and the analysis totals.
//
// It stays quick to open however long the tape: the timeline is kept in at most kMaxBins bins
// (two neighbours merge when the tape outgrows them), so its marks never outnumber them; a spot
// is a run of damaged frames with less than half a second between them and lasts at most
// kSpotSeconds; only the first kMaxSpotThumbnails spots get a thumbnail.
//
// Each recording's element carries data-recording="N" and each spot's data-spot="N" (from 1).
//
// Not thread-safe: the capture's main thread feeds it the frames it writes, after the analysis.
class TapeMap {
 public:
  static constexpr size_t kMaxBins = 2048;
  static constexpr size_t kMaxSpotThumbnails = 200;
  static constexpr double kSpotSeconds = 10.0;

  struct Recording {
    int64_t firstFrame = 0, frames = 0;
    DvFrameMetadata first;
    std::string thumbnail;  // data: URL
  };
  struct Spot {
    int64_t firstFrame = 0, lastFrame = 0;
    DvFrameMetadata first;
    int64_t damagedFrames = 0, fullyConcealedFrames = 0, audioErrorFrames = 0;
    int64_t unreadableBlocks = 0, missingFrames = 0;
    double worstConcealed = 0.0;  // the largest share of a frame's video blocks concealed
    bool audioChannel[2] = {false, false};
    std::string thumbnail;  // data: URL, or empty past the first kMaxSpotThumbnails
    std::string What() const;
  };

  // A stretch that a merge of several passes could not mend (damage left in every pass, frames
  // missing from all of them): marked on the timeline and listed, each with data-recapture="N".
  struct Recapture {
    int64_t firstFrame = 0, lastFrame = 0;
    std::string from, to;  // timecodes ("" when none)
    std::string what;
  };

  explicit TapeMap(const DvFrameFormat& video) : video(video) {}

  // With --merge, once the frames are all in: the stretches to capture again.
  void SetRecapture(std::vector<Recapture> ranges) { recapture = std::move(ranges); }

  // Frame `index`, just added to `analysis`. `startsRecording`: a recording begins here (the
  // first frame always begins one); `missingFrames`: frames the timecode says are missing before
  // it.
  void Add(const BYTE* frame, int64_t index, const DvTapeAnalysis& analysis, bool startsRecording,
           int64_t missingFrames);

  const std::vector<Recording>& Recordings() const { return recordings; }
  const std::vector<Spot>& Spots() const { return spots; }
  // {"spots": [...]} for the JSON report (whose "recordings" are the same as the map's).
  nlohmann::json Json() const;
  // The page. `title` names the tape; `totals` are the text report's analysis lines.
  std::string Html(const std::string& title,
                   const std::vector<std::pair<std::string, std::string>>& totals) const;

 private:
  struct Bin {
    int64_t frames = 0, damaged = 0, audio = 0, missing = 0, unreadable = 0;
    double worst = 0.0;
  };
  void Merge();
  std::string Thumbnail(const BYTE* frame);

  DvFrameFormat video;
  std::vector<Recording> recordings;
  std::vector<Spot> spots;
  std::vector<Recapture> recapture;
  std::vector<Bin> bins;
  int64_t framesPerBin = 1;
  int64_t frames = 0;
  int64_t firstIndex = -1;
  std::vector<BYTE> rgb;  // reused for each thumbnail
};
