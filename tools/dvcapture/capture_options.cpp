#include "tools/dvcapture/capture_options.h"

#include "tools/dvcapture/frame_writer.h"

namespace {

CaptureStatus UsageError(const std::string& reason) {
  return CaptureStatus::Failure(ExitCode::kUsage, reason + " (dvcapture --help for usage)");
}

std::wstring FullPath(const std::wstring& path) {
  const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  full.resize(written);
  return full;
}

}  // namespace

CaptureStatus CaptureOptions::Parse(const std::vector<std::wstring>& arguments,
                                    CaptureOptions* options) {
  CaptureOptions parsed;
  std::vector<std::wstring> positional;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    if (argument == L"--help" || argument == L"-h" || argument == L"/?") {
      parsed.help = true;
    } else if (argument == L"--fast") {
      parsed.pacing = PushPacing::kFast;
    } else if (argument == L"--clock") {
      parsed.keepClock = true;
    } else if (argument == L"--quiet" || argument == L"-q") {
      parsed.quiet = true;
    } else if (argument == L"--module") {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        return UsageError("--module needs a path");
      }
      parsed.modulePath = arguments[++i];
    } else if (argument == L"--audio") {
      if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
        return UsageError("--audio needs a WAV file");
      }
      parsed.audioPath = arguments[++i];
    } else if (argument.size() > 1 && argument[0] == L'-' && argument != L"-") {
      return UsageError("unknown option " + Utf8(argument));
    } else {
      positional.push_back(argument);
    }
  }
  if (parsed.help) {
    *options = parsed;
    return CaptureStatus::Ok();
  }
  if (positional.size() != 2) return UsageError("expected INPUT.dv and OUTPUT");
  parsed.input = positional[0];
  parsed.output = positional[1];
  if (!FrameWriter::IsKnownExtension(parsed.output)) {
    return UsageError("OUTPUT must end in .avi or .dv: " + Utf8(parsed.output));
  }
  if (_wcsicmp(FullPath(parsed.input).c_str(), FullPath(parsed.output).c_str()) == 0) {
    return UsageError("OUTPUT must not be the INPUT file");
  }
  if (!parsed.audioPath.empty() && !FrameWriter::IsAviPath(parsed.output)) {
    return UsageError("--audio needs an .avi OUTPUT (a raw DV stream has no PCM track)");
  }
  *options = parsed;
  return CaptureStatus::Ok();
}

const char* CaptureOptions::Usage() {
  return "usage: dvcapture [options] INPUT.dv OUTPUT\n"
         "\n"
         "Pushes the DV stream INPUT.dv (NTSC or PAL, told from the stream) frame by frame\n"
         "through the Velmorant DV PushSource Filter in a DirectShow graph and records what\n"
         "reaches the end of the graph: an AVI file (dvsd video) when OUTPUT ends in .avi,\n"
         "a raw DV stream when it ends in .dv.\n"
         "\n"
         "options:\n"
         "  --module PATH  load the filter from this Marrowtine.ax without registration\n"
         "                 (default: create it by CLSID from the registered module)\n"
         "  --audio FILE   also push the 16-bit PCM audio of this WAV file, through a second\n"
         "                 filter, into the AVI's audio stream (up to the video's length)\n"
         "  --fast         push each frame as soon as the previous one has been delivered,\n"
         "                 instead of at the stream's real-time rate; never drops a frame\n"
         "  --clock        keep the graph's reference clock (default: run without one)\n"
         "  --quiet        no progress bar\n"
         "  --help         this text\n"
         "\n"
         "exit codes: 0 done, 1 bad command line, 2 input missing, empty or not DV,\n"
         "3 last input frame truncated (the whole frames before it are captured),\n"
         "4 output cannot be written, 6 filter, module or graph failure\n";
}
