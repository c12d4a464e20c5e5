#include "tools/dvcapture/frame_writer.h"

#include <gtest/gtest.h>

#include "tools/dvcapture/avi_frame_writer.h"
#include "tools/dvcapture/dv_frame_writer.h"

namespace {

enum class Kind { kAvi, kDv, kNone };

struct ExtensionCase {
  const wchar_t* path;
  Kind kind;
};

class FrameWriterExtensions : public testing::TestWithParam<ExtensionCase> {};

TEST_P(FrameWriterExtensions, ChoosesTheWriterByExtension) {
  const DvFrameFormat format = DvFrameFormat::ForStandard(DvVideoStandardNtsc);
  const std::unique_ptr<FrameWriter> writer = FrameWriter::ForPath(GetParam().path, format);
  switch (GetParam().kind) {
    case Kind::kAvi:
      EXPECT_NE(dynamic_cast<AviFrameWriter*>(writer.get()), nullptr);
      break;
    case Kind::kDv:
      EXPECT_NE(dynamic_cast<DvFrameWriter*>(writer.get()), nullptr);
      break;
    case Kind::kNone:
      EXPECT_EQ(writer, nullptr);
      break;
  }
  EXPECT_EQ(FrameWriter::IsKnownExtension(GetParam().path), GetParam().kind != Kind::kNone);
}

TEST(FrameWriter, AudioGoesOnlyIntoAnAvi) {
  const DvFrameFormat format = DvFrameFormat::ForStandard(DvVideoStandardNtsc);
  const WAVEFORMATEX wave = {WAVE_FORMAT_PCM, 2, 48000, 192000, 4, 16, 0};
  EXPECT_NE(dynamic_cast<AviFrameWriter*>(FrameWriter::ForPath(L"a.avi", format, &wave).get()),
            nullptr);
  EXPECT_EQ(FrameWriter::ForPath(L"a.dv", format, &wave), nullptr);
  EXPECT_TRUE(FrameWriter::IsAviPath(L"A.AVI"));
  EXPECT_FALSE(FrameWriter::IsAviPath(L"a.dv"));
}

INSTANTIATE_TEST_SUITE_P(, FrameWriterExtensions,
                         testing::Values(ExtensionCase{L"out.avi", Kind::kAvi},
                                         ExtensionCase{L"C:\\x\\OUT.AVI", Kind::kAvi},
                                         ExtensionCase{L"out.dv", Kind::kDv},
                                         ExtensionCase{L"out.Dv", Kind::kDv},
                                         ExtensionCase{L"out.mp4", Kind::kNone},
                                         ExtensionCase{L"out.avi.part", Kind::kNone},
                                         ExtensionCase{L"outavi", Kind::kNone},
                                         ExtensionCase{L".avi", Kind::kNone}));

}  // namespace
