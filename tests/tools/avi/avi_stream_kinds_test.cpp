/*
 * Checks the stream descriptions that AviStreamKinds builds for DV video, interleaved DV and PCM:
 * chunk ids, type codes, rates, sizes and format blocks. The expected values come from the
 * platform's own macros and structures, filled in by each test and compared byte for byte through
 * ExpectFormat. A field at the wrong offset therefore shows up just as a wrong value does.
 */
#include "tools/avi/avi_stream_kinds.h"

#include <gtest/gtest.h>

#include <cstring>

// clang-format off
#include "platform/platform.h"  // first: vfw.h needs it
#include <vfw.h>
// clang-format on

namespace {

// The format block's bytes against the platform's own structure of that kind.
template <class Struct>
void ExpectFormat(const std::vector<BYTE>& format, const Struct& expected, size_t bytes) {
  // A size mismatch leaves this helper before memcmp could read past the format; the calling test
  // goes on. bytes must not exceed sizeof(Struct).
  ASSERT_EQ(format.size(), bytes);
  EXPECT_EQ(memcmp(format.data(), &expected, bytes), 0);
}

TEST(AviStreamKinds, NamesChunksAfterTheStreamsPosition) {
  EXPECT_EQ(AviStreamKinds::ChunkId(0, "dc"), mmioFOURCC('0', '0', 'd', 'c'));
  // The position becomes two decimal digits in front of the suffix, so 12 and wb give '12wb'.
  EXPECT_EQ(AviStreamKinds::ChunkId(12, "wb"), mmioFOURCC('1', '2', 'w', 'b'));
  EXPECT_EQ(AviStreamKinds::FourCc("iavs"), mmioFOURCC('i', 'a', 'v', 's'));
  EXPECT_EQ(AviStreamKinds::DvVideo(DvVideoStandardNtsc).chunkId, mmioFOURCC('0', '0', 'd', 'c'));
  EXPECT_EQ(AviStreamKinds::Pcm(2, 2, 48000).chunkId, mmioFOURCC('0', '2', 'w', 'b'));
  EXPECT_EQ(AviStreamKinds::InterleavedDv(DvVideoStandardPal, DVINFO{}).chunkId,
            mmioFOURCC('0', '0', '_', '_'));
}

TEST(AviStreamKinds, DescribesDvVideoAsThePlatformStructuresDo) {
  const struct {
    DvVideoStandard standard;
    // rate / scale is frames per second: 30000 / 1001 is about 29.97 for NTSC, 25 / 1 for PAL.
    uint32_t scale, rate, frameBytes;
    LONG height;
  } cases[] = {{DvVideoStandardNtsc, 1001, 30000, 120000, 480},
               {DvVideoStandardPal, 1, 25, 144000, 576}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    const AviStreamInfo info = AviStreamKinds::DvVideo(c.standard);
    EXPECT_EQ(info.type, streamtypeVIDEO);
    EXPECT_EQ(info.handler, mmioFOURCC('d', 'v', 's', 'd'));
    EXPECT_EQ(info.scale, c.scale);
    EXPECT_EQ(info.rate, c.rate);
    // Size 0 means that a chunk counts as one frame, whatever its length in bytes.
    EXPECT_EQ(info.sampleSize, 0u);
    EXPECT_EQ(info.width, 720);
    EXPECT_EQ(info.height, c.height);
    // Zeroed first, so the fields not set below must be zero in the format block too.
    BITMAPINFOHEADER bitmap = {};
    bitmap.biSize = sizeof bitmap;
    bitmap.biWidth = 720;
    bitmap.biHeight = c.height;
    bitmap.biPlanes = 1;
    bitmap.biBitCount = 24;
    bitmap.biCompression = mmioFOURCC('d', 'v', 's', 'd');
    bitmap.biSizeImage = c.frameBytes;
    ExpectFormat(info.format, bitmap, sizeof bitmap);

    const AviStreamInfo interleaved = AviStreamKinds::InterleavedDv(c.standard, DVINFO{});
    EXPECT_EQ(interleaved.type, mmioFOURCC('i', 'a', 'v', 's'));
    EXPECT_EQ(interleaved.handler, mmioFOURCC('d', 'v', 's', 'd'));
    EXPECT_EQ(interleaved.scale, c.scale);
    EXPECT_EQ(interleaved.rate, c.rate);
  }
}

TEST(AviStreamKinds, CountsPcmInSampleBlocks) {
  const struct {
    WORD channels;
    DWORD rate;
    WORD bits;
  } cases[] = {{2, 48000, 16}, {1, 44100, 16}, {1, 32000, 8}, {4, 32000, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    const AviStreamInfo info = AviStreamKinds::Pcm(1, c.channels, c.rate, c.bits);
    // Bytes in one sample of all channels: 4 channels of 16 bits give 8, one channel of 8 bits
    // gives 1.
    const WORD blockAlign = WORD(c.channels * c.bits / 8);
    EXPECT_EQ(info.type, streamtypeAUDIO);
    EXPECT_EQ(info.scale, blockAlign);
    EXPECT_EQ(info.rate, c.rate * blockAlign);  // rate / scale: sample blocks per second
    EXPECT_EQ(info.sampleSize, blockAlign);
    WAVEFORMATEX wave = {};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = c.channels;
    wave.nSamplesPerSec = c.rate;
    wave.nAvgBytesPerSec = c.rate * blockAlign;
    wave.nBlockAlign = blockAlign;
    wave.wBitsPerSample = c.bits;
    // 18 bytes is the whole WAVEFORMATEX with its trailing cbSize, not the 16 bytes of the shorter
    // PCM form.
    ExpectFormat(info.format, wave, 18);  // with cbSize 0
  }
}

TEST(AviStreamKinds, StoresTheDvInfoAsGiven) {
  // The bytes set below all differ from one another, so swapped fields or reversed byte order
  // cannot go unnoticed.
  DVINFO info = {};
  info.dwDVAAuxSrc = 0x11223344;
  info.dwDVAAuxCtl = 0x55667788;
  info.dwDVAAuxSrc1 = 0x99AABBCC;
  info.dwDVAAuxCtl1 = 0xDDEEFF00;
  info.dwDVVAuxSrc = 0x01020304;
  info.dwDVVAuxCtl = 0x05060708;
  info.dwDVReserved[1] = 0x0A0B0C0D;
  // Six DWORDs and two reserved ones, 4 bytes each, make 32.
  ExpectFormat(AviStreamKinds::InterleavedDv(DvVideoStandardNtsc, info).format, info, 32);
}

}  // namespace
