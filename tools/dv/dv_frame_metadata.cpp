/*
 * Reads timecode, recording date and time, and the recording start flag from a frame's packs, and
 * formats them as text. Each kind of pack has a filter that DvPackReader applies while searching,
 * so a copy with impossible values is skipped. FromFrame therefore decodes only packs that have
 * passed, using the same digit masks as the filters. The text methods rely on the valid flags set
 * there.
 */
#include "tools/dv/dv_frame_metadata.h"

#include <cstdio>

#include "tools/dv/dv_pack_reader.h"

namespace {

constexpr BYTE kTimecodePackId = 0x13;
constexpr BYTE kVauxDatePackId = 0x62;
constexpr BYTE kVauxTimePackId = 0x63;
constexpr BYTE kAauxDatePackId = 0x52;
constexpr BYTE kAauxTimePackId = 0x53;
constexpr BYTE kVideoControlPackId = 0x61;
constexpr BYTE kControlAlwaysSet = 0x48;   // data byte 2 bits 6 and 3
constexpr BYTE kNotRecordingStart = 0x80;  // data byte 2 bit 7 (REC ST)

// A BCD number whose tens digit has the bits of `tensMask` (after the shift); -1 when a digit
// is not decimal.
int Bcd(BYTE value, BYTE tensMask) {
  // The mask drops flag bits that share the byte with the tens digit: 0x69 with mask 0x3 gives 29,
  // bit 6 being the drop-frame flag. A byte of 0xFF gives -1 because its units digit is 15, and -1
  // fails every range check below.
  const int units = value & 0x0F;
  const int tens = (value >> 4) & tensMask;
  return units > 9 || tens > 9 ? -1 : tens * 10 + units;
}

bool InRange(int value, int low, int high) { return value >= low && value <= high; }

// The frame limit is a template argument so that each instance takes just a pack, like the other
// filters given to Find.
template <int kFramesPerSecond>
bool IsTimecode(const BYTE* pack) {
  return InRange(Bcd(pack[1], 0x3), 0, kFramesPerSecond - 1) && InRange(Bcd(pack[2], 0x7), 0, 59) &&
         InRange(Bcd(pack[3], 0x7), 0, 59) && InRange(Bcd(pack[4], 0x3), 0, 23);
}

// Day and month start at 1, so a zero in either rejects the pack. The year needs only two decimal
// digits, as its century is settled later.
bool IsDate(const BYTE* pack) {
  return InRange(Bcd(pack[2], 0x3), 1, 31) && InRange(Bcd(pack[3], 0x1), 1, 12) &&
         Bcd(pack[4], 0xF) >= 0;
}

bool IsTime(const BYTE* pack) {
  return InRange(Bcd(pack[2], 0x7), 0, 59) && InRange(Bcd(pack[3], 0x7), 0, 59) &&
         InRange(Bcd(pack[4], 0x3), 0, 23);
}

bool IsVideoControl(const BYTE* pack) { return (pack[2] & kControlAlwaysSet) == kControlAlwaysSet; }

// The first acceptable pack of VAUX, then subcode, then AAUX.
const BYTE* FindRecordingPack(const DvPackReader& reader, BYTE vauxId, BYTE aauxId,
                              DvPackReader::Filter accept) {
  using Area = DvPackReader::Area;
  // Subcode shares the VAUX pack id, while AAUX has its own. The filter applies in every area, so
  // an area holding only damaged copies is passed over like one without the pack.
  const BYTE* pack = reader.Find(Area::kVaux, vauxId, accept);
  if (pack == nullptr) pack = reader.Find(Area::kSubcode, vauxId, accept);
  if (pack == nullptr) pack = reader.Find(Area::kAudio, aauxId, accept);
  return pack;
}

// Three numbers of at least two digits (the first of `firstDigits`) with separators between.
std::string Format(uint32_t a, int firstDigits, char separator1, uint32_t b, char separator2,
                   uint32_t c) {
  char text[24];
  // The `*` takes its width from firstDigits, which must come just before the first number: 4 pads
  // a year, 2 pads hours.
  std::snprintf(text, sizeof text, "%0*u%c%02u%c%02u", firstDigits, unsigned(a), separator1,
                unsigned(b), separator2, unsigned(c));
  return text;
}

}  // namespace

DvFrameMetadata DvFrameMetadata::FromFrame(const BYTE* frame, const DvFrameFormat& video) {
  const bool pal = video.Standard() == DvVideoStandardPal;
  const DvPackReader reader(frame, video);
  DvFrameMetadata metadata;

  // The casts to unsigned below depend on the filter, which has ruled out -1 for these same bytes
  // and masks.
  if (const BYTE* pack = reader.Find(DvPackReader::Area::kSubcode, kTimecodePackId,
                                     pal ? IsTimecode<25> : IsTimecode<30>)) {
    Timecode& timecode = metadata.timecode;
    timecode.valid = true;
    timecode.frames = uint32_t(Bcd(pack[1], 0x3));
    timecode.seconds = uint32_t(Bcd(pack[2], 0x7));
    timecode.minutes = uint32_t(Bcd(pack[3], 0x7));
    timecode.hours = uint32_t(Bcd(pack[4], 0x3));
    timecode.dropFrame = !pal && (pack[1] & 0x40) != 0;
  }
  // Date and time are searched for separately, so one may come from VAUX and the other from
  // subcode, or just one may be found.
  if (const BYTE* pack = FindRecordingPack(reader, kVauxDatePackId, kAauxDatePackId, IsDate)) {
    Date& date = metadata.date;
    date.valid = true;
    date.day = uint32_t(Bcd(pack[2], 0x3));
    date.month = uint32_t(Bcd(pack[3], 0x1));
    const uint32_t year = uint32_t(Bcd(pack[4], 0xF));
    // The pack holds two digits of the year: 24 becomes 2024, 25 becomes 1925 and 99 becomes 1999.
    date.year = year < 25 ? 2000 + year : 1900 + year;
  }
  if (const BYTE* pack = FindRecordingPack(reader, kVauxTimePackId, kAauxTimePackId, IsTime)) {
    Time& time = metadata.time;
    time.valid = true;
    time.seconds = uint32_t(Bcd(pack[2], 0x7));
    time.minutes = uint32_t(Bcd(pack[3], 0x7));
    time.hours = uint32_t(Bcd(pack[4], 0x3));
  }
  if (const BYTE* pack =
          reader.Find(DvPackReader::Area::kVaux, kVideoControlPackId, IsVideoControl)) {
    metadata.control.valid = true;
    // The bit is inverted: 0 marks a start. Without an accepted pack the flag keeps its default of
    // false.
    metadata.control.recordingStart = (pack[2] & kNotRecordingStart) == 0;
  }
  return metadata;
}

std::string DvFrameMetadata::TimecodeText() const {
  if (!timecode.valid) return std::string();
  // Frames are at most 29 here, so two digits and a terminator are enough. They are built apart
  // from Format because their separator depends on dropFrame.
  const char frames[3] = {char('0' + timecode.frames / 10), char('0' + timecode.frames % 10), 0};
  return Format(timecode.hours, 2, ':', timecode.minutes, ':', timecode.seconds) +
         (timecode.dropFrame ? ';' : ':') + frames;
}

std::string DvFrameMetadata::DateText() const {
  return date.valid ? Format(date.year, 4, '-', date.month, '-', date.day) : std::string();
}

std::string DvFrameMetadata::TimeText() const {
  return time.valid ? Format(time.hours, 2, ':', time.minutes, ':', time.seconds) : std::string();
}

std::string DvFrameMetadata::RecordingText() const {
  // A time without a date gives an empty text, even when the time is valid.
  if (!date.valid) return std::string();
  return time.valid ? DateText() + " " + TimeText() : DateText();
}
