/*
 * Turns the codes of an audio source pack into a DvAudioFormat plus the frame's sample count.
 * FromFrame picks a pack from the frame with HasKnownCodes as its filter and hands it to
 * FromSourcePack, which decodes it. The rate code doubles as the index into kRates, which supplies
 * both the sampling rate and the range that the sample count is built on and checked against.
 */
#include "tools/dv/dv_audio_format.h"

#include "tools/dv/dv_pack_reader.h"

namespace {

constexpr BYTE kQuantisation16 = 0;
constexpr BYTE kQuantisation12 = 1;
constexpr BYTE kLayoutOnePair = 0;
constexpr BYTE kLayoutTwoPairs = 2;

struct RateRange {
  uint32_t samplesPerSecond;
  uint32_t ntscMin, ntscMax;
  uint32_t palMin, palMax;
};
// Indexed by the rate code.
constexpr RateRange kRates[] = {
    {48000, 1580, 1602, 1896, 1944},
    {44100, 1452, 1474, 1742, 1786},
    {32000, 1053, 1068, 1264, 1296},
};

bool IsPal(const DvFrameFormat& video) { return video.Standard() == DvVideoStandardPal; }

// Whether the rate, quantisation and layout codes name one of the formats.
bool HasKnownCodes(const BYTE* pack) {
  const BYTE rate = (pack[4] >> 3) & 0x07;
  const BYTE quantisation = pack[4] & 0x07;
  const BYTE layout = pack[3] & 0x1F;
  // Keeps the rate code inside kRates, which has entries for 0 to 2 while the three-bit field can
  // hold up to 7.
  if (rate > 2) return false;
  if (quantisation == kQuantisation16) return layout == kLayoutOnePair;
  // 12-bit: 32 kHz only.
  return quantisation == kQuantisation12 && rate == 2 &&
         (layout == kLayoutOnePair || layout == kLayoutTwoPairs);
}

}  // namespace

bool DvAudioFormat::Create(uint32_t samplesPerSecond, uint32_t bitsPerSample, bool unlocked,
                           DvAudioFormat* format) {
  for (BYTE code = 0; code < 3; ++code) {
    if (kRates[code].samplesPerSecond != samplesPerSecond) continue;
    // 16 bits go with every rate in the table, 12 bits with 32000 alone. A refusal leaves *format
    // as it was.
    if (bitsPerSample != 16 && !(bitsPerSample == 12 && code == k32000)) return false;
    format->rate = Rate(code);
    format->twelveBit = bitsPerSample == 12;
    format->unlocked = unlocked;
    return true;
  }
  return false;
}

bool DvAudioFormat::FromSourcePack(const BYTE* pack, const DvFrameFormat& video,
                                   DvAudioFormat* format, uint32_t* samplesInFrame) {
  // The codes are checked here too because a caller may pass a pack that did not come through
  // FromFrame's filter.
  if (pack[0] != kSourcePackId || DvPackReader::IsEmpty(pack) || !HasKnownCodes(pack)) {
    return false;
  }
  DvAudioFormat parsed;
  parsed.rate = Rate((pack[4] >> 3) & 0x07);
  parsed.twelveBit = (pack[4] & 0x07) == kQuantisation12;
  parsed.unlocked = (pack[1] & 0x80) != 0;
  // The pack stores the count as an excess over the minimum. For NTSC at 48 kHz an excess of 22
  // gives 1580 + 22 = 1602, the maximum; 23 is refused although the six bits reach 63. The outputs
  // are written after this check, so a failure leaves both untouched.
  const uint32_t samples = parsed.MinSamplesPerFrame(video) + (pack[1] & 0x3F);
  if (samples > parsed.MaxSamplesPerFrame(video)) return false;
  *format = parsed;
  *samplesInFrame = samples;
  return true;
}

bool DvAudioFormat::FromFrame(const BYTE* frame, const DvFrameFormat& video, DvAudioFormat* format,
                              uint32_t* samplesInFrame) {
  // A copy with unknown codes (a damaged block) is passed over for the next copy.
  const DvPackReader reader(frame, video);
  const uint32_t half = video.Sequences() / 2;
  // The filter looks at codes, not at the sample count: if the pack found here has a count out of
  // range, the frame fails without another copy being tried.
  const BYTE* pack = reader.Find(DvPackReader::Area::kAudio, kSourcePackId, 0, half, HasKnownCodes);
  if (pack == nullptr) {
    pack = reader.Find(DvPackReader::Area::kAudio, kSourcePackId, half, video.Sequences(),
                       HasKnownCodes);
  }
  return pack != nullptr && FromSourcePack(pack, video, format, samplesInFrame);
}

uint32_t DvAudioFormat::SamplesPerSecond() const { return kRates[rate].samplesPerSecond; }

uint32_t DvAudioFormat::MinSamplesPerFrame(const DvFrameFormat& video) const {
  return IsPal(video) ? kRates[rate].palMin : kRates[rate].ntscMin;
}

uint32_t DvAudioFormat::MaxSamplesPerFrame(const DvFrameFormat& video) const {
  return IsPal(video) ? kRates[rate].palMax : kRates[rate].ntscMax;
}

std::string DvAudioFormat::Name() const {
  return std::to_string(SamplesPerSecond()) + " Hz, " + std::to_string(BitsPerSample()) + "-bit, " +
         std::to_string(Channels()) + " channels";
}
