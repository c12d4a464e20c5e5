/*
 * Fills a DVINFO by searching one frame for six packs: the audio ones once in each half of the DIF
 * sequences, the video ones across all sequences.
 */
#include "tools/dv/dv_info_block.h"

#include "tools/dv/dv_audio_format.h"
#include "tools/dv/dv_pack_reader.h"

namespace {

constexpr BYTE kVideoSourcePackId = 0x60;
constexpr BYTE kVideoControlPackId = 0x61;

// Find gives null for a pack it cannot find, and DataDword reads through its pointer, so null has
// to be turned into kAbsentPack first.
DWORD DwordOf(const BYTE* pack) {
  return pack == nullptr ? DvInfoBlock::kAbsentPack : DvPackReader::DataDword(pack);
}

}  // namespace

DVINFO DvInfoBlock::FromFrame(const BYTE* frame, const DvFrameFormat& video) {
  using Area = DvPackReader::Area;
  const DvPackReader reader(frame, video);
  const uint32_t half = video.Sequences() / 2, all = video.Sequences();
  // Zeroing here is what leaves the reserved DWORDs 0.
  DVINFO info = {};
  info.dwDVAAuxSrc = DwordOf(reader.Find(Area::kAudio, DvAudioFormat::kSourcePackId, 0, half));
  info.dwDVAAuxCtl = DwordOf(reader.Find(Area::kAudio, DvAudioFormat::kControlPackId, 0, half));
  info.dwDVAAuxSrc1 = DwordOf(reader.Find(Area::kAudio, DvAudioFormat::kSourcePackId, half, all));
  info.dwDVAAuxCtl1 = DwordOf(reader.Find(Area::kAudio, DvAudioFormat::kControlPackId, half, all));
  info.dwDVVAuxSrc = DwordOf(reader.Find(Area::kVaux, kVideoSourcePackId));
  info.dwDVVAuxCtl = DwordOf(reader.Find(Area::kVaux, kVideoControlPackId));
  return info;
}
