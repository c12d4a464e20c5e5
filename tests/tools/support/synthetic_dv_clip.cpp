/*
 * Builds DV frames block by block from a fixed layout and an arithmetic payload, and moves whole
 * byte vectors to and from files. Frame is the base: Frames and Write join its results for indices
 * from 0 on, and Write hands the joined bytes to WriteBytes. No state is kept, so the same
 * standard and index give the same bytes and a test can rebuild a frame to compare.
 */
#include "tests/tools/support/synthetic_dv_clip.h"

#include "framework/unique_resource.h"
#include "tools/dv/dv_frame_format.h"

namespace {
constexpr int kBlockBytes = 80;
constexpr int kBlocksPerSequence = 150;

// Section type and per-type block number of block `n` of a DIF sequence.
void BlockKind(int n, BYTE* section, BYTE* number) {
  if (n == 0) {
    *section = 0;
    *number = 0;
    return;
  }
  if (n < 3) {
    *section = 1;
    *number = BYTE(n - 1);
    return;
  }
  if (n < 6) {
    *section = 2;
    *number = BYTE(n - 3);
    return;
  }
  // Block 6 is audio 0 and block 7 video 0; block 22 has rest 16, so audio 1; block 149 has rest
  // 143, so video 8 * 15 + 15 - 1 = 134.
  const int rest = n - 6;  // nine groups of one audio block and fifteen video blocks
  if (rest % 16 == 0) {
    *section = 3;
    *number = BYTE(rest / 16);
    return;
  }
  *section = 4;
  *number = BYTE(rest / 16 * 15 + rest % 16 - 1);
}
}  // namespace

std::vector<BYTE> SyntheticDvClip::Frame(DvVideoStandard standard, int index) {
  const DvFrameFormat format = DvFrameFormat::ForStandard(standard);
  std::vector<BYTE> frame(format.FrameBytes());
  const int sequences = int(format.FrameBytes()) / (kBlockBytes * kBlocksPerSequence);
  for (int sequence = 0; sequence < sequences; ++sequence) {
    for (int n = 0; n < kBlocksPerSequence; ++n) {
      BYTE* block = frame.data() + (sequence * kBlocksPerSequence + n) * kBlockBytes;
      BYTE section = 0, number = 0;
      BlockKind(n, &section, &number);
      // The section type sits in the top three bits: a video block (4) gets 0x9F.
      block[0] = BYTE(section << 5 | 0x1F);
      block[1] = BYTE(sequence << 4 | 0x07);
      block[2] = number;
      // A payload byte moves on by 31 modulo 256 from one frame to the next; as 31 is odd, the
      // pattern repeats only after 256 frames.
      for (int i = 3; i < kBlockBytes; ++i) block[i] = BYTE(index * 31 + sequence * 7 + n + i);
      // Set after the fill, which would otherwise overwrite it. The two standards differ in the
      // top bit.
      if (section == 0) block[3] = standard == DvVideoStandardPal ? 0xBF : 0x3F;
    }
  }
  return frame;
}

bool SyntheticDvClip::Write(const std::wstring& path, DvVideoStandard standard, int frames,
                            uint32_t tailBytes) {
  std::vector<BYTE> bytes;
  for (int i = 0; i < frames; ++i) {
    const std::vector<BYTE> frame = Frame(standard, i);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
  // The tail comes from the frame after the last whole one, so tailBytes must not exceed one
  // frame.
  const std::vector<BYTE> tail = Frame(standard, frames);
  bytes.insert(bytes.end(), tail.begin(), tail.begin() + tailBytes);
  return WriteBytes(path, bytes);
}

bool SyntheticDvClip::WriteBytes(const std::wstring& path, const std::vector<BYTE>& bytes) {
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    return false;
  }
  DWORD written = 0;
  // With no bytes to write, creating the empty file is enough.
  return bytes.empty() ||
         (WriteFile(file.Get(), bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
          written == bytes.size());
}

std::vector<BYTE> SyntheticDvClip::ReadBytes(const std::wstring& path) {
  std::vector<BYTE> bytes;
  UniqueFileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    return bytes;
  }
  LARGE_INTEGER size = {};
  GetFileSizeEx(file.Get(), &size);
  bytes.resize(size_t(size.QuadPart));
  DWORD read = 0;
  if (!bytes.empty()) ReadFile(file.Get(), bytes.data(), DWORD(bytes.size()), &read, nullptr);
  bytes.resize(read);
  return bytes;
}

std::vector<BYTE> SyntheticDvClip::Frames(DvVideoStandard standard, int count) {
  std::vector<BYTE> bytes;
  for (int i = 0; i < count; ++i) {
    const std::vector<BYTE> frame = Frame(standard, i);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
  return bytes;
}
