// dvcapture: plays the partner component of a capture application, with a DV file standing in
// for the camcorder. See CaptureOptions::Usage.
#include <cstdio>
#include <cstdlib>
#include <exception>

// clang-format off
#include "framework/unique_resource.h"
#include "tools/dvcapture/capture_interrupt.h"
#include "tools/dvcapture/capture_options.h"
#include "tools/dvcapture/capture_session.h"
#include "tools/dvcapture/report_file.h"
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

// The capture itself. What escapes the session (out of memory, an internal error) unwinds it
// first: its files are finished for what they hold and kept under their temporary names, as for
// any early end (FrameWriter's destructor), and the program then fails with kCaptureFailed.
// `report` and `tapeMapHtml` are filled when the capture got as far as having a report.
CaptureStatus Capture(const CaptureOptions& options, CaptureInterrupt* interrupt,
                      CaptureReport* report, std::string* tapeMapHtml, bool* hasReport) {
  try {
    CaptureSession session(options, options.quiet ? nullptr : stderr, interrupt);
    const CaptureStatus status = session.Run();
    *hasReport = session.HasReport();
    if (*hasReport) {
      *report = session.Report();
      if (!options.tapeMapPath.empty()) *tapeMapHtml = session.TapeMapHtml();
    }
    return status;
  } catch (...) {
    *hasReport = false;
    CaptureStatus failure = CaptureStatus::FromCurrentException("capture");
    std::fprintf(stderr,
                 "dvcapture: the capture stopped on an internal error; the frames it had "
                 "written are kept under the .part name (none written: no file is left)\n");
    return failure;
  }
}

int Run() {
  CaptureOptions options;
  const CaptureStatus parsed = CaptureOptions::Parse(Arguments(), &options);
  if (!parsed.IsOk()) return Fail(parsed);
  if (options.help) {
    std::fputs(CaptureOptions::Usage().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::puts(CaptureOptions::VersionLine().c_str());
    return 0;
  }
  // A report that cannot be written is found before anything is captured.
  ReportFile reportFile;
  if (!options.reportPath.empty()) {
    const CaptureStatus created = reportFile.Create(options.reportPath);
    if (!created.IsOk()) return Fail(created);
  }

  // The graph objects and the filter are free-threaded; the main thread joins the MTA as a
  // graph-hosting application's control thread would.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  if (FAILED(com)) return Fail(CaptureStatus::FromHresult(ExitCode::kCaptureFailed, "COM", com));
  CaptureInterrupt interrupt;
  CaptureReport report;
  std::string tapeMapHtml;
  bool hasReport = false;
  CaptureStatus status = Capture(options, &interrupt, &report, &tapeMapHtml, &hasReport);
  if (hasReport) {
    std::fputs(report.Format().c_str(), stdout);
    std::fflush(stdout);
  } else {
    report.input = Utf8(options.input);
    report.output = Utf8(options.output);
    report.format = OutputFormatName(options.format);
    report.complete = false;
  }
  if (reportFile.IsOpen()) {
    report.exitCode = static_cast<int>(status.Code());
    report.error = status.Message();
    const CaptureStatus json = reportFile.Write(report.Json());
    if (!json.IsOk() && status.IsOk()) status = json;
  }
  if (!options.tapeMapPath.empty() && hasReport) {
    const CaptureStatus page = TextFile::Write("tape map", options.tapeMapPath, tapeMapHtml);
    if (!page.IsOk() && status.IsOk()) status = page;
  }
  const int exitCode = status.IsOk() ? 0 : Fail(status);
  if (hasReport) TellWhatIsKept(report);
  interrupt.Finished();
  CoUninitialize();
  return exitCode;
}

}  // namespace

int main() {
  // An exception that leaves main, or a call of std::terminate, would end the program with 3
  // under Wine, which here means "the last frame was cut short, the rest captured": it ends
  // with kCaptureFailed and the reason instead.
  std::set_terminate([] {
    std::fputs("dvcapture: error: internal error (the program cannot go on)\n", stderr);
    std::_Exit(static_cast<int>(ExitCode::kCaptureFailed));
  });
  try {
    return Run();
  } catch (...) {
    return Fail(CaptureStatus::FromCurrentException("dvcapture"));
  }
}
