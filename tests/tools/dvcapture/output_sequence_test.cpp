/*
 * Runs the output sequence against real files in a scratch directory: once cut short by an
 * exception, once with files already in the way. Both tests call Open and then WriteFrame, but
 * only the second goes on to Finish(true), after which the capture stands under its final name;
 * the first leaves the object to its destructor and looks for the .part file. Results are read
 * back from disk, raw DV as bytes and AVI through the platform's reader, so they don't rest on the
 * class's own account alone.
 */
#include "tools/dvcapture/output_sequence.h"

#include <gtest/gtest.h>
#include <vfw.h>  // the platform's own AVI reader

#include <stdexcept>

#include "tests/tools/support/scratch_directory.h"
#include "tests/tools/support/synthetic_dv_clip.h"

namespace {

DvFrameMetadata NoMetadata() {
  const std::vector<BYTE> frame(DvFrameFormat::kNtscFrameBytes, 0xFF);
  return DvFrameMetadata::FromFrame(frame.data(), DvFrameFormat::ForStandard(DvVideoStandardNtsc));
}

CaptureLayout Layout(OutputFormat format) {
  CaptureLayout layout;
  layout.format = format;
  layout.video = DvFrameFormat::ForStandard(DvVideoStandardNtsc);
  return layout;
}

// Video frames of an AVI file as the platform's AVIFile reads them; -1 when it cannot open it.
LONG AviVideoFrames(const std::wstring& path) {
  LONG frames = -1;
  AVIFileInit();
  {
    // The inner scope releases the stream and the file before AVIFileExit, which must come after
    // the last use of the library's interfaces.
    ComPtr<IAVIFile> file;
    ComPtr<IAVIStream> stream;
    if (SUCCEEDED(AVIFileOpenW(file.Put(), path.c_str(), OF_READ | OF_SHARE_DENY_WRITE, nullptr)) &&
        SUCCEEDED(AVIFileGetStream(file.Get(), stream.Put(), streamtypeVIDEO, 0))) {
      frames = AVIStreamLength(stream.Get());
    }
  }
  AVIFileExit();
  return frames;
}

// An exception on its way to main after frames were written: main's catch sits outside the
// files' owner, so the unwinding finishes the file for what it holds and keeps it as .part.
TEST(OutputSequence, AThrowAfterFramesKeepsThemInAFinishedTemporaryFile) {
  for (const OutputFormat format : {OutputFormat::kRaw, OutputFormat::kDv2}) {
    ScratchDirectory scratch;
    CaptureOptions options;
    options.format = format;
    options.output = scratch.File(format == OutputFormat::kRaw ? L"tape.dv" : L"tape.avi");
    const std::vector<BYTE> frame = SyntheticDvClip::Frame(DvVideoStandardNtsc, 0);
    const CaptureStatus status = Guarded("capture", [&] {
      OutputSequence output(options, Layout(format));
      CaptureStatus step = output.Open(NoMetadata());
      for (int k = 0; k < 3 && step.IsOk(); ++k) {
        step = output.WriteFrame(frame.data(), uint32_t(frame.size()));
      }
      // A failed step returns its own status, so the message check below fails with the real cause
      // instead of passing on the planned throw.
      if (!step.IsOk()) return step;
      throw std::runtime_error("a step failed");
    });
    EXPECT_EQ(status.Code(), ExitCode::kCaptureFailed);
    EXPECT_EQ(status.Message(), "capture: internal error: a step failed");
    EXPECT_FALSE(GetFileAttributesW(options.output.c_str()) != INVALID_FILE_ATTRIBUTES);
    const std::wstring part = options.output + L".part";
    if (format == OutputFormat::kRaw) {
      EXPECT_EQ(SyntheticDvClip::ReadBytes(part).size(), 3 * frame.size());
    } else {
      // A reader that opens the file and counts 3 frames shows that the AVI structure was
      // completed, which a byte count would not.
      EXPECT_EQ(AviVideoFrames(part), 3);
    }
    // The .part file is the only thing left, so the unwinding leaves no second temporary file
    // behind.
    EXPECT_EQ(scratch.EntryCount(), 1);
  }
}

// What the report learns of the files in the way: the name kept aside, the partial files
// stepped over.
TEST(OutputSequence, RecordsTheFilesItLeftAlone) {
  // The last case combines both rules: tape.dv exists, so the capture becomes tape-2.dv, and as
  // tape-2.dv.part exists too, that file is reported as left alone and must survive.
  const struct {
    std::vector<std::wstring> existing;
    std::wstring path;
    std::wstring movedAside;
    std::vector<std::wstring> leftAlone;
  } cases[] = {
      {{}, L"tape.dv", L"", {}},
      {{L"tape.dv"}, L"tape-2.dv", L"tape.dv", {}},
      {{L"tape.dv.part"}, L"tape.dv", L"", {L"tape.dv.part"}},
      {{L"tape.dv", L"tape-2.dv.part"}, L"tape-2.dv", L"tape.dv", {L"tape-2.dv.part"}},
  };
  for (const auto& c : cases) {
    ScratchDirectory scratch;
    for (const std::wstring& name : c.existing) {
      ASSERT_TRUE(SyntheticDvClip::WriteBytes(scratch.File(name), {9}));
    }
    CaptureOptions options;
    options.format = OutputFormat::kRaw;
    options.output = scratch.File(L"tape.dv");
    OutputSequence output(options, Layout(OutputFormat::kRaw));
    ASSERT_TRUE(output.Open(NoMetadata()).IsOk());
    // Three bytes are enough for a raw file, and they differ from the 9 in the existing files, so
    // an overwritten file shows.
    const BYTE bytes[] = {1, 2, 3};
    ASSERT_TRUE(output.WriteFrame(bytes, 3).IsOk());
    ASSERT_TRUE(output.Finish(true).IsOk());
    ASSERT_EQ(output.Files().size(), 1u);
    const OutputSequence::File& file = output.Files()[0];
    EXPECT_EQ(file.path, scratch.File(c.path));
    EXPECT_EQ(file.movedAside, c.movedAside.empty() ? L"" : scratch.File(c.movedAside));
    std::vector<std::wstring> leftAlone;
    for (const std::wstring& name : c.leftAlone) leftAlone.push_back(scratch.File(name));
    EXPECT_EQ(file.leftAlone, leftAlone);
    EXPECT_EQ(SyntheticDvClip::ReadBytes(scratch.File(c.path)), std::vector<BYTE>({1, 2, 3}));
    for (const std::wstring& name : c.existing) {
      EXPECT_EQ(SyntheticDvClip::ReadBytes(scratch.File(name)), std::vector<BYTE>({9}));
    }
  }
}

}  // namespace
