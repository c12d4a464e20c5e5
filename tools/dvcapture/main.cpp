// dvcapture: plays the partner component of a capture application, with a DV file standing in
// for the camcorder. See CaptureOptions::Usage.
#include <cstdio>

// clang-format off
#include "framework/unique_resource.h"
#include "tools/dvcapture/capture_interrupt.h"
#include "tools/dvcapture/capture_options.h"
#include "tools/dvcapture/capture_session.h"
#include "tools/dvcapture/text_file.h"

#include <shellapi.h>  // after the platform headers it builds on
// clang-format on

namespace {

std::vector<std::wstring> Arguments() {
  std::vector<std::wstring> arguments;
  int count = 0;
  wchar_t** list = CommandLineToArgvW(GetCommandLineW(), &count);
  if (list == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.emplace_back(list[i]);
  LocalFree(list);
  return arguments;
}

int Fail(const CaptureStatus& status) {
  std::fprintf(stderr, "dvcapture: error: %s\n", status.Message().c_str());
  return static_cast<int>(status.Code());
}

// What a capture that ended early left behind, so the user knows what they have.
void TellWhatIsKept(const CaptureReport& report) {
  if (report.complete) return;
  if (report.written == 0) {
    std::fprintf(stderr, "dvcapture: nothing was captured; no file is left\n");
    return;
  }
  std::string audio;
  if (report.hasAudio) audio = " and " + std::to_string(report.audioSamples) + " audio samples";
  std::fprintf(stderr, "dvcapture: the capture ended early: %s holds %lld of %lld frames%s\n",
               report.LastFile().c_str(), static_cast<long long>(report.written),
               static_cast<long long>(report.framesInFile), audio.c_str());
}

}  // namespace

int main() {
  CaptureOptions options;
  const CaptureStatus parsed = CaptureOptions::Parse(Arguments(), &options);
  if (!parsed.IsOk()) return Fail(parsed);
  if (options.help) {
    std::fputs(CaptureOptions::Usage().c_str(), stdout);
    return 0;
  }

  // The graph objects and the filter are free-threaded; the main thread joins the MTA as a
  // graph-hosting application's control thread would.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(com)) return Fail(CaptureStatus::FromHresult(ExitCode::kCaptureFailed, "COM", com));
  CaptureInterrupt interrupt;
  int exitCode = 0;
  {
    CaptureSession session(options, options.quiet ? nullptr : stderr, &interrupt);
    CaptureStatus status = session.Run();
    CaptureReport report = session.Report();
    if (session.HasReport()) {
      std::fputs(report.Format().c_str(), stdout);
      std::fflush(stdout);
    } else {
      report.input = Utf8(options.input);
      report.output = Utf8(options.output);
      report.format = OutputFormatName(options.format);
      report.complete = false;
    }
    if (!options.reportPath.empty()) {
      report.exitCode = static_cast<int>(status.Code());
      report.error = status.Message();
      const CaptureStatus json = TextFile::Write("report", options.reportPath, report.Json());
      if (!json.IsOk() && status.IsOk()) status = json;
    }
    if (!options.tapeMapPath.empty() && session.HasReport()) {
      const CaptureStatus page =
          TextFile::Write("tape map", options.tapeMapPath, session.TapeMapHtml());
      if (!page.IsOk() && status.IsOk()) status = page;
    }
    exitCode = status.IsOk() ? 0 : Fail(status);
    if (session.HasReport()) TellWhatIsKept(report);
  }
  interrupt.Finished();
  CoUninitialize();
  return exitCode;
}
