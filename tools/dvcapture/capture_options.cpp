#include "tools/dvcapture/capture_options.h"

#include <cxxopts.hpp>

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

cxxopts::Options Declare() {
  cxxopts::Options declared("dvcapture",
                            "Pushes the DV stream INPUT.dv (NTSC or PAL, told from the stream) "
                            "frame by frame through the Velmorant DV PushSource Filter in a "
                            "DirectShow graph and records what reaches the end of the graph.");
  declared.custom_help("[options]");
  declared.positional_help("INPUT.dv OUTPUT.avi|OUTPUT.dv");
  // clang-format off
  declared.add_options()
      ("format", "raw (a DV stream, .dv), dv1 (type-1 AVI: one interleaved stream, the frames "
                 "untouched) or dv2 (type-2 AVI: DV video and the tape's audio as PCM); "
                 "default from OUTPUT: .dv raw, .avi dv2",
       cxxopts::value<std::string>(), "FORMAT")
      ("audio", "dv2 only: push this 16-bit PCM WAV file, through a second filter, as the "
                "AVI's audio instead of the tape's (up to the video's length)",
       cxxopts::value<std::string>(), "FILE")
      ("module", "load the filter from this Marrowtine.ax without registration (default: "
                 "create it by CLSID from the registered module)",
       cxxopts::value<std::string>(), "PATH")
      ("autosplit", "a new file at each recording break: the recording time jumps, the "
                    "timecode is discontinuous or the audio format changes")
      ("autosplit-gap", "how far (in seconds, either way) the recording time may jump "
                        "within one recording (default 1)",
       cxxopts::value<double>(), "SECONDS")
      ("size", "a new file before the current one would pass this size (0: no limit)",
       cxxopts::value<uint64_t>(), "MiB")
      ("frames", "a new file after this many frames", cxxopts::value<int64_t>(), "N")
      ("duration", "a new file after this many seconds", cxxopts::value<double>(), "SECONDS")
      ("timestamp", "split files are named by their first frame's recording date and time "
                    "(BASE-2005.08.01_09-05-00.avi; default BASE-001.avi, BASE-002.avi, ...)")
      ("timecode", "split files are named by their first frame's timecode "
                   "(BASE-01-02-03-04.avi)")
      ("overwrite", "split files may replace existing files of the same name (default: a "
                    "sequence suffix is added)")
      ("merge", "a further capture of the same tape (repeatable; a file, or - for one of them): "
                "every pass is read side by side, lined up by the tape's recording time and "
                "timecode, and each frame merged block by block from the clean copies",
       cxxopts::value<std::string>(), "FILE")
      ("report", "also write the report as JSON to this file", cxxopts::value<std::string>(),
       "FILE.json")
      ("subtitles", "beside each output file, NAME.srt: the recording date and time (or the "
                    "timecode) of its frames, a cue per second")
      ("tape-map", "write a map of the tape (recordings, damage, spots to capture again) as one "
                   "self-contained HTML page", cxxopts::value<std::string>(), "FILE.html")
      ("fast", "push each frame as soon as the previous one has been delivered, instead of at "
               "the stream's real-time rate; never drops a frame")
      ("clock", "keep the graph's reference clock (default: run without one)")
      ("q,quiet", "no progress bar")
      ("h,help", "this text")
      ("files", "INPUT and OUTPUT", cxxopts::value<std::vector<std::string>>());
  // clang-format on
  declared.parse_positional({"files"});
  return declared;
}

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return std::wstring();
  const int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
  if (length > 0) {
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
  }
  return wide;
}

bool EndsWithNoCase(const std::wstring& text, const wchar_t* suffix) {
  const size_t length = wcslen(suffix);
  return text.size() > length && _wcsicmp(text.c_str() + text.size() - length, suffix) == 0;
}

// The format named on the command line, or the output's extension's.
CaptureStatus ChooseFormat(const cxxopts::ParseResult& parsed, const std::wstring& output,
                           OutputFormat* format) {
  const bool dv = EndsWithNoCase(output, L".dv"), avi = EndsWithNoCase(output, L".avi");
  if (!dv && !avi) return UsageError("OUTPUT must end in .avi or .dv: " + Utf8(output));
  if (parsed.count("format") == 0) {
    *format = dv ? OutputFormat::kRaw : OutputFormat::kDv2;
    return CaptureStatus::Ok();
  }
  const std::string name = parsed["format"].as<std::string>();
  if (name == "raw") {
    *format = OutputFormat::kRaw;
  } else if (name == "dv1") {
    *format = OutputFormat::kDv1;
  } else if (name == "dv2") {
    *format = OutputFormat::kDv2;
  } else {
    return UsageError("--format must be raw, dv1 or dv2, not " + name);
  }
  if ((*format == OutputFormat::kRaw) != dv) {
    return UsageError(
        std::string("--format ") + name + " writes " +
        (dv ? "an AVI file: OUTPUT must end in .avi" : "a DV stream: OUTPUT must end in .dv"));
  }
  return CaptureStatus::Ok();
}

CaptureStatus ChooseSplit(const cxxopts::ParseResult& parsed, CaptureOptions* chosen) {
  SplitRules& split = chosen->split;
  split.atRecordingBreaks = parsed.count("autosplit") != 0;
  if (parsed.count("autosplit-gap") != 0) {
    split.breakGapSeconds = parsed["autosplit-gap"].as<double>();
    // Recording times have whole seconds: within one recording they stray up to a second.
    if (!(split.breakGapSeconds >= 1.0)) {
      return UsageError("--autosplit-gap must be at least 1 (recording times have whole seconds)");
    }
  }
  if (parsed.count("size") != 0) {
    const uint64_t mebibytes = parsed["size"].as<uint64_t>();
    if (mebibytes > (uint64_t(1) << 40)) return UsageError("--size is too large");
    split.maxBytes = mebibytes << 20;
  }
  if (parsed.count("frames") != 0) {
    split.maxFrames = parsed["frames"].as<int64_t>();
    if (split.maxFrames < 0) return UsageError("--frames must be 0 or more");
  }
  if (parsed.count("duration") != 0) {
    split.maxSeconds = parsed["duration"].as<double>();
    if (!(split.maxSeconds >= 0.0)) return UsageError("--duration must be 0 or more");
  }
  const bool timestamp = parsed.count("timestamp") != 0, timecode = parsed.count("timecode") != 0;
  if (timestamp && timecode) return UsageError("--timestamp and --timecode exclude each other");
  chosen->naming = timestamp ? FileNaming::kTimestamp
                             : (timecode ? FileNaming::kTimecode : FileNaming::kSequence);
  chosen->overwrite = parsed.count("overwrite") != 0;
  return CaptureStatus::Ok();
}

}  // namespace

const char* OutputFormatName(OutputFormat format) {
  switch (format) {
    case OutputFormat::kRaw:
      return "raw";
    case OutputFormat::kDv1:
      return "dv1";
    case OutputFormat::kDv2:
      return "dv2";
  }
  return "?";
}

CaptureStatus CaptureOptions::Parse(const std::vector<std::wstring>& arguments,
                                    CaptureOptions* options) {
  std::vector<std::string> utf8 = {"dvcapture"};
  for (const std::wstring& argument : arguments) {
    // Windows' own spelling of help.
    utf8.push_back(argument == L"/?" ? std::string("--help") : Utf8(argument));
  }
  std::vector<char*> argv;
  for (std::string& argument : utf8) argv.push_back(argument.data());

  cxxopts::Options declared = Declare();
  CaptureOptions chosen;
  try {
    const cxxopts::ParseResult parsed = declared.parse(static_cast<int>(argv.size()), argv.data());
    if (parsed.count("help") != 0) {
      chosen.help = true;
      *options = chosen;
      return CaptureStatus::Ok();
    }
    const std::vector<std::string> files = parsed.count("files") != 0
                                               ? parsed["files"].as<std::vector<std::string>>()
                                               : std::vector<std::string>();
    if (files.size() != 2) return UsageError("expected INPUT.dv and OUTPUT");
    chosen.input = Wide(files[0]);
    chosen.output = Wide(files[1]);
    const CaptureStatus format = ChooseFormat(parsed, chosen.output, &chosen.format);
    if (!format.IsOk()) return format;
    if (parsed.count("module") != 0) {
      chosen.modulePath = Wide(parsed["module"].as<std::string>());
      if (chosen.modulePath.empty()) return UsageError("--module needs a path");
    }
    if (parsed.count("audio") != 0) {
      chosen.audioPath = Wide(parsed["audio"].as<std::string>());
      if (chosen.audioPath.empty()) return UsageError("--audio needs a WAV file");
    }
    // Each occurrence in turn (a list value would split paths at commas).
    for (const cxxopts::KeyValue& argument : parsed.arguments()) {
      if (argument.key() != "merge") continue;
      if (argument.value().empty()) return UsageError("--merge needs a DV file");
      chosen.mergePaths.push_back(Wide(argument.value()));
    }
    if (parsed.count("fast") != 0) chosen.pacing = PushPacing::kFast;
    const CaptureStatus split = ChooseSplit(parsed, &chosen);
    if (!split.IsOk()) return split;
    if (parsed.count("report") != 0) {
      chosen.reportPath = Wide(parsed["report"].as<std::string>());
      if (chosen.reportPath.empty()) return UsageError("--report needs a file");
    }
    if (parsed.count("tape-map") != 0) {
      chosen.tapeMapPath = Wide(parsed["tape-map"].as<std::string>());
      if (chosen.tapeMapPath.empty()) return UsageError("--tape-map needs a file");
    }
    chosen.subtitles = parsed.count("subtitles") != 0;
    chosen.keepClock = parsed.count("clock") != 0;
    chosen.quiet = parsed.count("quiet") != 0;
  } catch (const cxxopts::exceptions::exception& error) {
    return UsageError(error.what());
  }
  if (_wcsicmp(FullPath(chosen.input).c_str(), FullPath(chosen.output).c_str()) == 0) {
    return UsageError("OUTPUT must not be the INPUT file");
  }
  int standardInputs = chosen.input == L"-" ? 1 : 0;
  for (const std::wstring& pass : chosen.mergePaths) {
    if (pass == L"-") ++standardInputs;
    if (_wcsicmp(FullPath(pass).c_str(), FullPath(chosen.output).c_str()) == 0)
      return UsageError("OUTPUT must not be a --merge file");
  }
  if (standardInputs > 1) return UsageError("only one of INPUT and the --merge files can be -");
  if (!chosen.audioPath.empty() && chosen.format != OutputFormat::kDv2) {
    return UsageError(
        "--audio needs a dv2 AVI OUTPUT (a raw DV stream and a type-1 AVI carry "
        "the tape's audio inside the frames)");
  }
  *options = chosen;
  return CaptureStatus::Ok();
}

std::string CaptureOptions::Usage() {
  return Declare().help() +
         "\nexit codes: 0 done, 1 bad command line, 2 input missing, empty, not DV, or unreadable\n"
         "during the capture, 3 last input frame truncated (the whole frames before it are\n"
         "captured), 4 output cannot be written, 6 filter, module or graph failure,\n"
         "130 interrupted (Ctrl-C). A capture that ends early keeps what it holds as "
         "OUTPUT.part.\n";
}
