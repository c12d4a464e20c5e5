/*
 * Compares an AVI file held in memory with a description of what should have been written, and
 * collects the differences as lines of text. Check parses the file with RiffWalker, sorts the
 * chunks of the movi lists into data and ix## chunks, and then compares the data, the ix## chunks,
 * the headers with their super indexes, and idx1. Later passes use the lists and per-stream totals
 * gathered by earlier ones, so Check returns early when the RIFF layout, the data chunks or the
 * main headers are wrong.
 */
#include "tests/tools/avi/avi_file_check.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "tests/tools/avi/riff_walker.h"
#include "tools/avi/avi_stream_kinds.h"

namespace {

constexpr FOURCC FourCc(const char (&text)[5]) { return AviStreamKinds::FourCc(text); }

// A data chunk found in a 'movi' list.
struct Found {
  // Where the chunk's 8-byte header starts; its data begins at offset + 8.
  uint64_t offset;
  uint32_t size;
  FOURCC id;
  size_t riff;
};

// Stream number of an 'ix##' id, -1 for any other id.
int IndexStream(FOURCC id) {
  // The lowest byte of the id is its first character, so 'ix07' gives 7 and '00dc' is turned away
  // at its first letter.
  const char i = char(id), x = char(id >> 8), d1 = char(id >> 16), d2 = char(id >> 24);
  if (i != 'i' || x != 'x' || d1 < '0' || d1 > '9' || d2 < '0' || d2 > '9') return -1;
  return (d1 - '0') * 10 + (d2 - '0');
}

}  // namespace

std::vector<BYTE> AviFileCheck::Data(size_t chunk, uint32_t bytes) {
  std::vector<BYTE> data(bytes);
  // i * 11 alone repeats every 256 bytes; i >> 9 raises the pattern by one every 512, so data
  // shifted by 512 bytes does not match. Byte 600 of chunk 1 is 37 + 6600 + 1 = 6638, cut to 238.
  for (uint32_t i = 0; i < bytes; ++i) data[i] = BYTE(chunk * 37 + i * 11 + (i >> 9));
  return data;
}

int AviFileCheck::MainStream(const std::vector<AviStreamInfo>& streams) {
  for (size_t i = 0; i < streams.size(); ++i) {
    if (streams[i].type == FourCc("vids") || streams[i].type == FourCc("iavs")) return int(i);
  }
  // Without video, stream 0 stands in. Check uses the result as an index, so it needs at least one
  // expected stream.
  return 0;
}

AviFileCheck::Report AviFileCheck::Check(const std::vector<BYTE>& file,
                                         const ExpectedAvi& expected) {
  Report report;
  std::string& problems = report.problems;
  const auto problem = [&problems](const std::string& text) { problems += text + "\n"; };
  // Both sides are widened to 64 bits, so a 32-bit field is held against the full expected count
  // and not a truncated one.
  const auto expect = [&problem](uint64_t got, uint64_t want, const std::string& what) {
    if (got != want) {
      problem(what + " is " + std::to_string(got) + ", expected " + std::to_string(want));
    }
  };

  const RiffWalker walker(file);
  if (!walker.Ok()) {
    problem(walker.Error());
    return report;
  }
  const std::vector<RiffChunk>& riffs = walker.Riffs();
  report.riffs = int(riffs.size());
  const size_t streamCount = expected.streams.size();

  // The RIFFs and their 'movi' lists: data chunks first, then the ix## chunks.
  std::vector<Found> data;
  std::vector<std::map<int, const RiffChunk*>> indexes(riffs.size());
  std::vector<const RiffChunk*> movis(riffs.size(), nullptr);
  for (size_t r = 0; r < riffs.size(); ++r) {
    const RiffChunk& riff = riffs[r];
    const std::string name = "RIFF " + std::to_string(r);
    expect(riff.type, r == 0 ? FourCc("AVI ") : FourCc("AVIX"), name + " type");
    // The size field leaves out the RIFF's own 8-byte header. The sum is taken in 64 bits so that
    // a size near 4 GiB cannot wrap to a small one.
    if (8 + uint64_t(riff.size) > expected.riffLimit) {
      problem(name + " has " + std::to_string(8 + uint64_t(riff.size)) + " bytes, over the limit");
    }
    std::vector<FOURCC> ids;
    for (const RiffChunk& child : riff.children) ids.push_back(child.id);
    // Only ids and their order are compared here. The two LISTs of the first RIFF are told apart
    // by their list type, movi just below and hdrl in the header pass.
    const std::vector<FOURCC> want =
        r == 0 ? std::vector<FOURCC>{FourCc("LIST"), FourCc("LIST"), FourCc("idx1")}
               : std::vector<FOURCC>{FourCc("LIST")};
    if (ids != want) problem(name + " does not hold the expected chunks");
    movis[r] = riff.Child(FourCc("LIST"), FourCc("movi"));
    if (movis[r] == nullptr) {
      problem(name + " has no movi list");
      continue;
    }
    // A one-way switch: once an ix## chunk has been seen, a data chunk after it in the same movi
    // list is out of order.
    bool inIndexes = false;
    for (const RiffChunk& chunk : movis[r]->children) {
      const int stream = IndexStream(chunk.id);
      if (stream >= 0) {
        inIndexes = true;
        if (indexes[r].count(stream) != 0) problem(name + " has two ix## of a stream");
        indexes[r][stream] = &chunk;
        continue;
      }
      if (inIndexes) problem(name + ": data chunk after the ix## chunks");
      data.push_back(Found{chunk.offset, chunk.size, chunk.id, r});
    }
  }
  // From here on each RIFF has its movi list, and the first one its idx1, which the code below
  // uses without null checks.
  if (!problems.empty()) return report;

  // Every data chunk as written.
  expect(data.size(), expected.chunks.size(), "data chunks");
  // Per-stream totals for the header checks: chunks in the whole file, units, chunks in the first
  // RIFF, and the largest chunk in bytes.
  std::vector<int64_t> chunks(streamCount), units(streamCount), firstRiffChunks(streamCount);
  std::vector<uint32_t> largest(streamCount);
  // The shorter list bounds the loop; a difference in length has been reported already.
  for (size_t k = 0; k < std::min(data.size(), expected.chunks.size()); ++k) {
    const ExpectedChunk& want = expected.chunks[k];
    // The stream number is used as an index unchecked, so a test must name one of its expected
    // streams.
    const AviStreamInfo& info = expected.streams[want.stream];
    const std::string name = "chunk " + std::to_string(k);
    expect(data[k].id, info.chunkId, name + " id");
    expect(data[k].size, want.bytes, name + " size");
    // The size test comes first because memcmp reads want.bytes bytes, which could run past the
    // end of a shorter chunk.
    if (data[k].size == want.bytes &&
        memcmp(file.data() + data[k].offset + 8, Data(k, want.bytes).data(), want.bytes) != 0) {
      problem(name + " holds other bytes");
    }
    ++chunks[want.stream];
    units[want.stream] += Units(info, want.bytes);
    if (data[k].riff == 0) ++firstRiffChunks[want.stream];
    largest[want.stream] = std::max(largest[want.stream], want.bytes);
  }
  // Past this point data[k] and expected.chunks[k] describe the same chunk, which the duration
  // sums of the super index rely on.
  if (!problems.empty()) return report;

  // Each RIFF's ix## of each stream that has chunks in it.
  for (size_t r = 0; r < riffs.size(); ++r) {
    for (size_t s = 0; s < streamCount; ++s) {
      // The stream's chunks in this RIFF. They keep file order, so entry j of the ix## must
      // describe own[j].
      std::vector<const Found*> own;
      for (const Found& found : data) {
        if (found.riff == r && found.id == expected.streams[s].chunkId) own.push_back(&found);
      }
      const std::string name = "RIFF " + std::to_string(r) + " ix" + std::to_string(s);
      const auto at = indexes[r].find(int(s));
      if (own.empty() || at == indexes[r].end()) {
        // A stream without chunks in a RIFF must have no ix## there, and one with chunks must have
        // it; only a disagreement between the two is a problem.
        if (own.empty() != (at == indexes[r].end())) problem(name + " missing or unexpected");
        continue;
      }
      const uint64_t ix = at->second->Data();
      // 24 bytes of header and 8 for each entry: three chunks make 48.
      expect(at->second->size, 24 + 8 * own.size(), name + " size");
      expect(walker.U16(ix), 2, name + " longs per entry");
      expect(walker.U8(ix + 2), 0, name + " sub-type");
      expect(walker.U8(ix + 3), 1, name + " type");
      expect(walker.U32(ix + 4), own.size(), name + " entries");
      expect(walker.U32(ix + 8), expected.streams[s].chunkId, name + " chunk id");
      const uint64_t base = walker.U64(ix + 12);
      for (size_t j = 0; j < own.size() && at->second->size >= 24 + 8 * own.size(); ++j) {
        const uint64_t entry = ix + 24 + 8 * j;
        // An entry is a 32-bit distance from the 64-bit base and points at the data, past the
        // chunk header. With base 1000 and entry 512 the chunk itself starts at 1504.
        expect(base + walker.U32(entry), own[j]->offset + 8, name + " entry " + std::to_string(j));
        expect(walker.U32(entry + 4), own[j]->size, name + " entry size " + std::to_string(j));
      }
    }
  }

  // The header.
  const RiffChunk* hdrl = riffs[0].Child(FourCc("LIST"), FourCc("hdrl"));
  const RiffChunk* avih = hdrl ? hdrl->Child(FourCc("avih")) : nullptr;
  const RiffChunk* odml = hdrl ? hdrl->Child(FourCc("LIST"), FourCc("odml")) : nullptr;
  const RiffChunk* dmlh = odml ? odml->Child(FourCc("dmlh")) : nullptr;
  if (avih == nullptr || dmlh == nullptr || avih->size != 56) {
    problem("no hdrl list with avih (56 bytes) and odml/dmlh");
    return report;
  }
  const int main = MainStream(expected.streams);
  const AviStreamInfo& mainSpec = expected.streams[main];
  const uint64_t h = avih->Data();
  expect(walker.U32(h), expected.microSecondsPerFrame, "avih microseconds per frame");
  if (walker.U32(h + 4) == 0 && !data.empty()) problem("avih max bytes per second is 0");
  expect(walker.U32(h + 12), 0x910, "avih flags");
  // avih counts the main stream's chunks in the first RIFF only, dmlh those of the whole file.
  // With 100 frames in the first RIFF and 40 in the second, avih says 100 and dmlh 140.
  expect(walker.U32(h + 16), firstRiffChunks[main], "avih total frames");
  expect(walker.U32(h + 24), streamCount, "avih streams");
  if (walker.U32(h + 28) < *std::max_element(largest.begin(), largest.end())) {
    problem("avih suggested buffer size below the largest chunk");
  }
  expect(walker.U32(h + 32), uint32_t(mainSpec.width), "avih width");
  expect(walker.U32(h + 36), uint32_t(mainSpec.height), "avih height");
  expect(dmlh->size, 248, "dmlh size");
  expect(walker.U32(dmlh->Data()), chunks[main], "dmlh total frames");

  for (size_t s = 0; s < streamCount; ++s) {
    const AviStreamInfo& info = expected.streams[s];
    const std::string name = "stream " + std::to_string(s);
    // The strl lists carry no stream number that is read here, so they are matched by position:
    // the list at position s must describe stream s.
    const RiffChunk* strl = hdrl->Child(FourCc("LIST"), FourCc("strl"), int(s));
    const RiffChunk* strh = strl ? strl->Child(FourCc("strh")) : nullptr;
    const RiffChunk* strf = strl ? strl->Child(FourCc("strf")) : nullptr;
    const RiffChunk* indx = strl ? strl->Child(FourCc("indx")) : nullptr;
    if (strh == nullptr || strf == nullptr || indx == nullptr || strh->size != 56) {
      problem(name + ": no strl list with strh (56 bytes), strf and indx");
      continue;
    }
    const uint64_t sh = strh->Data();
    expect(walker.U32(sh), info.type, name + " strh type");
    expect(walker.U32(sh + 4), info.handler, name + " strh handler");
    expect(walker.U32(sh + 20), info.scale, name + " strh scale");
    expect(walker.U32(sh + 24), info.rate, name + " strh rate");
    // The length is in units, not bytes: three video chunks count 3, while a 19200-byte PCM chunk
    // of 4-byte blocks adds 4800.
    expect(walker.U32(sh + 32), units[s], name + " strh length");
    if (walker.U32(sh + 36) < largest[s]) problem(name + " strh suggested buffer too small");
    expect(walker.U32(sh + 40), 0xFFFFFFFFu, name + " strh quality");
    expect(walker.U32(sh + 44), info.sampleSize, name + " strh sample size");
    expect(walker.U16(sh + 52), uint16_t(info.width), name + " strh frame right");
    expect(walker.U16(sh + 54), uint16_t(info.height), name + " strh frame bottom");
    const std::vector<BYTE> format(file.begin() + strf->Data(),
                                   file.begin() + strf->Data() + strf->size);
    if (format != info.format) problem(name + " strf differs from the info's format");

    // The super index: one entry per RIFF with chunks of the stream, in file order.
    const uint64_t ix = indx->Data();
    // The table has a fixed size with room for kMaxRiffs entries, however many are used; the
    // unused ones must be zero.
    expect(indx->size, 24 + 16 * AviWriter::kMaxRiffs, name + " indx size");
    expect(walker.U16(ix), 4, name + " indx longs per entry");
    expect(walker.U8(ix + 2), 0, name + " indx sub-type");
    expect(walker.U8(ix + 3), 0, name + " indx type");
    expect(walker.U32(ix + 8), info.chunkId, name + " indx chunk id");
    std::vector<std::pair<const RiffChunk*, uint64_t>> used;  // ix## chunk, its duration
    for (size_t r = 0; r < riffs.size(); ++r) {
      const auto at = indexes[r].find(int(s));
      // RIFFs without an ix## for this stream take no entry, so entry numbers can differ from RIFF
      // numbers. With chunks in RIFFs 0 and 2 only, entry 1 describes RIFF 2.
      if (at == indexes[r].end()) continue;
      uint64_t duration = 0;
      for (size_t k = 0; k < data.size(); ++k) {
        if (data[k].riff == r && expected.chunks[k].stream == int(s)) {
          duration += Units(info, expected.chunks[k].bytes);
        }
      }
      used.emplace_back(at->second, duration);
    }
    expect(walker.U32(ix + 4), used.size(), name + " indx entries");
    for (size_t e = 0; e < size_t(AviWriter::kMaxRiffs); ++e) {
      const uint64_t entry = ix + 24 + 16 * e;
      const std::string which = name + " indx entry " + std::to_string(e);
      if (e >= used.size()) {
        if (walker.U64(entry) != 0 || walker.U64(entry + 8) != 0) problem(which + " not empty");
        continue;
      }
      // Unlike ix## entries, this offset points at the header of the ix## chunk, and the size
      // below includes those 8 bytes: a 48-byte ix## is entered as 56.
      expect(walker.U64(entry), used[e].first->offset, which + " offset");
      expect(walker.U32(entry + 8), 8 + uint64_t(used[e].first->size), which + " size");
      expect(walker.U32(entry + 12), used[e].second, which + " duration");
    }
  }

  // idx1: the first RIFF's chunks, offsets from its 'movi' fourcc.
  const RiffChunk* idx1 = riffs[0].Child(FourCc("idx1"));
  size_t firstCount = 0;
  for (const Found& found : data) firstCount += found.riff == 0 ? 1 : 0;
  expect(idx1->size, 16 * firstCount, "idx1 size");
  // The list's id and size take 8 bytes before the 'movi' fourcc. For a list at 2040 the fourcc is
  // at 2048, and a first chunk at 2052 gets offset 4.
  const uint64_t moviFourCc = movis[0]->offset + 8;
  // data was gathered RIFF by RIFF, so its first firstCount elements are exactly those of the
  // first RIFF.
  for (size_t k = 0; k < firstCount && idx1->size == 16 * firstCount; ++k) {
    const uint64_t entry = idx1->Data() + 16 * k;
    const std::string which = "idx1 entry " + std::to_string(k);
    expect(walker.U32(entry), data[k].id, which + " id");
    expect(walker.U32(entry + 4), 0x10, which + " flags");
    expect(walker.U32(entry + 8), data[k].offset - moviFourCc, which + " offset");
    expect(walker.U32(entry + 12), data[k].size, which + " size");
  }
  return report;
}
