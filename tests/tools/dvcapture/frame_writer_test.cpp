/*
 * Checks by the dynamic type of the result that the factory answers raw output with DvFrameWriter
 * and both DV AVI formats with AviFrameWriter.
 */
#include "tools/dvcapture/frame_writer.h"

#include <gtest/gtest.h>

#include "tools/dvcapture/avi_frame_writer.h"
#include "tools/dvcapture/dv_frame_writer.h"

namespace {

TEST(FrameWriter, ChoosesTheWriterByFormat) {
  CaptureLayout layout;
  for (OutputFormat format : {OutputFormat::kRaw, OutputFormat::kDv1, OutputFormat::kDv2}) {
    layout.format = format;
    const std::unique_ptr<FrameWriter> writer = FrameWriter::Create(L"out", layout);
    if (format == OutputFormat::kRaw) {
      // A null writer fails here too, since dynamic_cast of null gives null.
      EXPECT_NE(dynamic_cast<DvFrameWriter*>(writer.get()), nullptr);
    } else {
      EXPECT_NE(dynamic_cast<AviFrameWriter*>(writer.get()), nullptr) << OutputFormatName(format);
    }
  }
}

}  // namespace
