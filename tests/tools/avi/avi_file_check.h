#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/avi/avi_writer.h"

// A data chunk a test wrote; chunk k of the file carries AviFileCheck::Data(k, bytes).
struct ExpectedChunk {
  int stream = 0;
  uint32_t bytes = 0;
};

// What an AviWriter should have made: the streams, and the data chunks in file order.
struct ExpectedAvi {
  std::vector<AviStreamInfo> streams;
  std::vector<ExpectedChunk> chunks;
  uint64_t riffLimit = AviWriter::kDefaultRiffLimitBytes;
  uint32_t microSecondsPerFrame = 0;
};

// The whole structure check of an AVI 2.0 file, for tests: RIFF sizes within the limit, the
// headers' counts, lengths and formats, every data chunk (id, size, bytes, pad), every ix## entry
// pointing at its chunk's data, every indx entry at its ix## with the right size and duration,
// idx1 of the first RIFF.
class AviFileCheck {
 public:
  struct Report {
    std::string problems;  // one a line; empty when the file is exactly as expected
    int riffs = 0;
  };

  // The bytes of chunk number `chunk` of a test file: different for every chunk.
  static std::vector<BYTE> Data(size_t chunk, uint32_t bytes);
  static Report Check(const std::vector<BYTE>& file, const ExpectedAvi& expected);
  // Units of a chunk of `bytes` of that stream: 1 for video, sample blocks for PCM.
  static uint32_t Units(const AviStreamInfo& info, uint32_t bytes) {
    return info.sampleSize != 0 ? bytes / info.sampleSize : 1;
  }
  // The first video stream (or 0): the one whose frames avih and dmlh count.
  static int MainStream(const std::vector<AviStreamInfo>& streams);
};
