/*
 * Builds an undamaged DV frame and rewrites chosen parts of it in place. CleanFrame lays down the
 * packs, and the setters for timecode, recording date and recording flags then look for packs by
 * id in the subcode, VAUX and audio areas. They change only packs that are already there, so a
 * frame without a given pack stays as it is. Video and audio errors are written straight into the
 * blocks, without going through packs.
 */
#include "tests/tools/support/dv_damage.h"

#include <cstring>
#include <initializer_list>

#include "tests/tools/support/dv_pack_writer.h"
#include "tests/tools/support/synthetic_dv_clip.h"
#include "tools/dv/dv_block_damage.h"
#include "tools/dv/dv_pack_reader.h"

namespace {

using Area = DvPackReader::Area;

// Two decimal digits, one in each half of the byte: 59 becomes 0x59. `value` must be below 100.
BYTE Bcd(uint32_t value) { return BYTE((value / 10) << 4 | value % 10); }
// The BCD number in the bits of `mask`, the other bits kept.
void Put(BYTE* byte, uint32_t value, BYTE mask) {
  *byte = BYTE((*byte & ~mask) | (Bcd(value) & mask));
}

// Calls `change` on every pack with id `id` in the three areas.
template <typename Change>
void EveryPack(BYTE* frame, const DvFrameFormat& video, BYTE id, Change change) {
  // A pack is matched by its first byte alone, which is why the slots of a synthetic frame must be
  // cleared before this is used: arbitrary bytes there could pass for an id.
  for (const Area area : {Area::kSubcode, Area::kVaux, Area::kAudio}) {
    for (uint32_t sequence = 0; sequence < video.Sequences(); ++sequence) {
      for (uint32_t slot = 0; slot < DvPackReader::SlotsPerSequence(area); ++slot) {
        BYTE* pack = frame + DvPackReader::SlotOffset(area, sequence, slot);
        if (pack[0] == id) change(pack);
      }
    }
  }
}

}  // namespace

std::vector<BYTE> DvDamage::CleanFrame(DvVideoStandard standard, bool audio) {
  const DvFrameFormat video = DvFrameFormat::ForStandard(standard);
  std::vector<BYTE> bytes = SyntheticDvClip::Frame(standard, 3);
  BYTE* frame = bytes.data();
  SetSta(frame, video, 0, kAll, kAll);
  for (uint32_t s = 0; s < video.Sequences(); ++s) {
    for (uint32_t j = 0; j < DvPackReader::kAudioBlocksPerSequence; ++j) {
      BYTE* data = frame + DvPackReader::AudioBlockOffset(s, j) + DvPackReader::kAudioDataStart;
      std::memset(data, 0, DvFrameFormat::kDifBlockBytes - DvPackReader::kAudioDataStart);
    }
  }
  // Has to come before the packs are written, as it empties their slots too.
  DvPackWriter::Clear(frame, video);
  const uint32_t all = video.Sequences();
  const BYTE pal = standard == DvVideoStandardPal ? 0x20 : 0x00;
  DvPackWriter::WriteAll(frame, Area::kSubcode, 0, all, 0, DvPackWriter::Make(0x13, 0, 0, 0, 0));
  // Bytes 2 to 4 are BCD in the order SetRecorded uses: day, month, year here, and seconds,
  // minutes, hours in the next pack.
  DvPackWriter::WriteAll(frame, Area::kVaux, 0, all, 0,
                         DvPackWriter::Make(0x62, 0xFF, 0x01, 0x08, 0x05));
  DvPackWriter::WriteAll(frame, Area::kVaux, 0, all, 1,
                         DvPackWriter::Make(0x63, 0xFF, 0x00, 0x05, 0x09));
  // Without audio the slots keep the empty packs from Clear, so SetAudioControl finds nothing to
  // change later.
  if (audio) {
    DvPackWriter::WriteAll(frame, Area::kAudio, 0, all, 0,
                           DvPackWriter::Make(0x50, 0x14, 0x00, pal, 0x00));
    DvPackWriter::WriteAll(frame, Area::kAudio, 0, all, 1,
                           DvPackWriter::Make(0x51, 0x1C, 0xCF, 0xF8, 0xFF));
  }
  return bytes;
}

// `count` runs on across sequences and does not restart in each. With kAll sequences and a count
// of 140, the 135 video blocks of sequence 0 are set and then 5 of sequence 1.
void DvDamage::SetSta(BYTE* frame, const DvFrameFormat& video, uint32_t code, int sequence,
                      int count) {
  int done = 0;
  for (uint32_t s = 0; s < video.Sequences(); ++s) {
    if (sequence != kAll && int(s) != sequence) continue;
    for (uint32_t n = 0; n < DvFrameFormat::kBlocksPerSequence; ++n) {
      if (DvBlockDamage::ExpectedSection(n) != DvBlockDamage::kVideo) continue;
      // Tested before the write, so a count of 0 changes nothing.
      if (count != kAll && done == count) return;
      BYTE* block = frame + DvPackReader::BlockOffset(s, n);
      // STA is the high half of the byte after the block ID; the low half belongs to the video
      // data and is kept. Code 7 turns 0x0A into 0x7A.
      block[3] = BYTE(code << 4 | (block[3] & 0x0F));
      ++done;
    }
  }
}

// `sequence` counts from the start of the frame, not of the channel's half. In NTSC, with 10
// sequences, channel 1 has 5 to 9, so sequence 2 with channel 1 touches nothing.
void DvDamage::SetAudioError(BYTE* frame, const DvFrameFormat& video, uint32_t channel,
                             int sequence, int blocks, bool twelveBit) {
  const uint32_t half = video.Sequences() / 2;
  for (uint32_t s = channel * half; s < (channel + 1) * half; ++s) {
    if (sequence != kAll && int(s) != sequence) continue;
    for (uint32_t j = 0; j < DvPackReader::kAudioBlocksPerSequence; ++j) {
      if (blocks != kAll && int(j) >= blocks) break;
      BYTE* data = frame + DvPackReader::AudioBlockOffset(s, j) + DvPackReader::kAudioDataStart;
      const uint32_t bytes = DvFrameFormat::kDifBlockBytes - DvPackReader::kAudioDataStart;
      // The 72 sample bytes of a block divide evenly by 2 and by 3, so the last step stays within
      // it. In 12-bit mode the bytes 80 80 00 hold two codes of 0x800.
      for (uint32_t k = 0; k < bytes; k += twelveBit ? 3 : 2) {
        data[k] = 0x80;
        data[k + 1] = twelveBit ? 0x80 : 0x00;
        if (twelveBit) data[k + 2] = 0x00;
      }
    }
  }
}

void DvDamage::RemoveSourcePack(BYTE* frame, const DvFrameFormat& video, uint32_t firstSequence,
                                uint32_t endSequence) {
  // An `endSequence` beyond the frame is cut off at its last sequence.
  for (uint32_t s = firstSequence; s < endSequence && s < video.Sequences(); ++s) {
    for (uint32_t j = 0; j < DvPackReader::kAudioBlocksPerSequence; ++j) {
      BYTE* pack = frame + DvPackReader::SlotOffset(Area::kAudio, s, j);
      if (pack[0] == 0x50) std::memset(pack, 0xFF, DvPackReader::kPackBytes);
    }
  }
}

void DvDamage::SetTimecode(BYTE* frame, const DvFrameFormat& video, uint32_t hours,
                           uint32_t minutes, uint32_t seconds, uint32_t frames) {
  EveryPack(frame, video, 0x13, [&](BYTE* pack) {
    // Put keeps the bits outside the mask, so flags that share a byte with the digits survive.
    Put(&pack[1], frames, 0x7F);  // the drop-frame flag (bit 6) cleared with the digits
    Put(&pack[2], seconds, 0x7F);
    Put(&pack[3], minutes, 0x7F);
    Put(&pack[4], hours, 0x3F);
  });
}

void DvDamage::SetRecorded(BYTE* frame, const DvFrameFormat& video, uint32_t year, uint32_t month,
                           uint32_t day, uint32_t hours, uint32_t minutes, uint32_t seconds) {
  // Byte 1 is left alone. The year fills its whole byte with its last two digits, so 2005 is
  // stored as 0x05.
  const auto date = [&](BYTE* pack) {
    Put(&pack[2], day, 0x3F);
    Put(&pack[3], month, 0x1F);
    pack[4] = Bcd(year % 100);
  };
  const auto time = [&](BYTE* pack) {
    Put(&pack[2], seconds, 0x7F);
    Put(&pack[3], minutes, 0x7F);
    Put(&pack[4], hours, 0x3F);
  };
  EveryPack(frame, video, 0x62, date);
  EveryPack(frame, video, 0x52, date);
  EveryPack(frame, video, 0x63, time);
  EveryPack(frame, video, 0x53, time);
}

// The ids are wiped as well, so a later SetRecorded finds no pack to fill.
void DvDamage::RemoveRecorded(BYTE* frame, const DvFrameFormat& video) {
  for (const BYTE id : {BYTE(0x62), BYTE(0x52), BYTE(0x63), BYTE(0x53)}) {
    EveryPack(frame, video, id,
              [](BYTE* pack) { std::memset(pack, 0xFF, DvPackReader::kPackBytes); });
  }
}

void DvDamage::SetAudioControl(BYTE* frame, const DvFrameFormat& video, bool recordingStart,
                               bool recordingEnd) {
  EveryPack(frame, video, 0x51, [&](BYTE* pack) {
    // Both flags are stored inverted: a set bit means no start or no end. CleanFrame's 0xCF
    // becomes 0x4F when only the start is flagged.
    pack[2] = BYTE((pack[2] & 0x3F) | (recordingStart ? 0 : 0x80) | (recordingEnd ? 0 : 0x40));
  });
}
