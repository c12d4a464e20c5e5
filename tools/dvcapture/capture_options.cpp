/*
 * Turns the command line into a CaptureOptions, or into a usage error that says what is wrong. The
 * table kOptions is shared: Declare gives it to cxxopts and the help text, CheckNames tests the
 * arguments against it before cxxopts runs, and NumberValue takes its messages from it. Parse then
 * converts the values, and compares the paths with one another once they are known. It fills a
 * local `chosen` and copies it to the caller only on success. PacingFor and DurationFrames answer
 * later, when the input's kind and frame rate are known.
 */
#include "tools/dvcapture/capture_options.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cxxopts.hpp>

#include "tools/dvcapture/frame_writer.h"
#include "tools/dvcapture/output_format_descriptor.h"
#include "tools/dvcapture/output_names.h"

#ifndef MARROWTINE_VERSION
#error the build must define MARROWTINE_VERSION, the version of the project
#endif

namespace {

CaptureStatus UsageError(const std::string& reason) {
  return CaptureStatus::Failure(ExitCode::kUsage, reason + " (dvcapture --help for usage)");
}

// Makes two spellings of a path comparable: relative parts are resolved against the current
// directory. A path that cannot be resolved, the empty one included, comes back as it was given,
// so an unset path stays empty.
std::wstring FullPath(const std::wstring& path) {
  const DWORD length = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (length == 0) return path;
  // The first call's length counts the terminating null and the second call's does not, so the
  // string is cut to `written` afterwards.
  std::wstring full(length, L'\0');
  const DWORD written = GetFullPathNameW(path.c_str(), length, full.data(), nullptr);
  full.resize(written);
  return full;
}

// The options, once: cxxopts declares them from this table, and the command line is checked
// against it first, so that an unknown option or a missing value is named as the user wrote it.
struct OptionRow {    // one row of the table
  const char* names;  // "long" or "s,long"
  const char* help;
  const char* value;  // the value's name in the usage, null for a flag
  // Must not be null where `value` is not: CheckNames and NumberValue append it to their messages
  // without a test.
  const char* needs;  // what the value must be, for "--size needs a number"
};

// clang-format off
const OptionRow kOptions[] = {
    {"format", "raw (a DV stream, .dv), dv1 (type-1 AVI: one interleaved stream, the frames "
               "untouched) or dv2 (type-2 AVI: DV video and the tape's audio as PCM); default "
               "from OUTPUT: .dv raw, .avi dv2", "FORMAT", "raw, dv1 or dv2"},
    {"audio", "dv2 only: push this 16-bit PCM WAV file, through a second filter, as the AVI's "
              "audio instead of the tape's (up to the video's length)", "FILE", "a WAV file"},
    {"module", "load the filter from this Marrowtine.ax without registration (default: create "
               "it by CLSID from the registered module)", "PATH", "a path"},
    {"duration", "capture only this much of the input from its start: seconds (90, 12.5) or "
                 "HH:MM:SS; the capture is complete when it holds that much", "TIME",
     "a time (seconds or HH:MM:SS)"},
    {"autosplit", "a new file at each recording break: the recording time jumps, the timecode "
                  "is discontinuous or the audio format changes", nullptr, nullptr},
    {"autosplit-gap", "how far (in seconds, either way) the recording time may jump within one "
                      "recording (default 1)", "SECONDS", "a number"},
    {"size", "a new file before the current one would pass this size (0: no limit)", "MiB",
     "a number"},
    {"frames", "a new file after this many frames", "N", "a whole number"},
    {"split-duration", "a new file after this many seconds", "SECONDS", "a number"},
    {"timestamp", "split files are named by their first frame's recording date and time "
                  "(BASE-2005.08.01_09-05-00.avi; default BASE-001.avi, BASE-002.avi, ...)",
     nullptr, nullptr},
    {"timecode", "split files are named by their first frame's timecode (BASE-01-02-03-04.avi)",
     nullptr, nullptr},
    {"overwrite", "the capture may replace existing files of its names (default: an existing "
                  "file is kept and the new one gets a suffix, BASE-2.avi)", nullptr, nullptr},
    {"merge", "a further capture of the same tape (repeatable; a file, or - for one of them): "
              "every pass is read side by side, lined up by the tape's recording time and "
              "timecode, and each frame merged block by block from the clean copies", "FILE",
     "a DV file"},
    {"report", "also write the report as JSON to this file (not one of the capture's names)",
     "FILE.json", "a file"},
    {"subtitles", "beside each output file, NAME.srt: the recording date and time (or the "
                  "timecode) of its frames, a cue per second", nullptr, nullptr},
    {"tape-map", "write a map of the tape (recordings, damage, spots to capture again) as one "
                 "self-contained HTML page", "FILE.html", "a file"},
    {"fast", "push each frame as soon as the previous one has been delivered; never drops a "
             "frame (the default for a file)", nullptr, nullptr},
    {"realtime", "push the frames at the stream's rate, as a camcorder delivers them (the default "
                 "for standard input or a pipe, which is then followed through its stalls: late "
                 "frames are pushed as they come, never faster than the rate)", nullptr, nullptr},
    {"clock", "keep the graph's reference clock (default: run without one)", nullptr, nullptr},
    {"q,quiet", "no progress bar", nullptr, nullptr},
    {"version", "print the program's version", nullptr, nullptr},
    {"h,help", "this text", nullptr, nullptr},
};
// clang-format on

// The long name of an entry ("quiet" of "q,quiet").
std::string LongName(const OptionRow& option) {
  // An entry without a comma has only a long name, and the whole text is returned.
  const char* comma = std::strchr(option.names, ',');
  return comma != nullptr ? comma + 1 : option.names;
}

// Matches the exact name; a shortened one such as "dur" for "duration" is not found. Null when
// there is no such entry.
const OptionRow* FindLong(const std::string& name) {
  for (const OptionRow& option : kOptions) {
    if (LongName(option) == name) return &option;
  }
  return nullptr;
}

const OptionRow* FindShort(char letter) {
  for (const OptionRow& option : kOptions) {
    // The comma is required because only such entries have a short letter. Without that test, -s
    // would match the first letter of "size".
    if (std::strchr(option.names, ',') != nullptr && option.names[0] == letter) return &option;
  }
  return nullptr;
}

// Builds a fresh parser from kOptions at each call; Parse uses it for the arguments and Usage for
// the help text, so the two cannot drift apart.
cxxopts::Options Declare() {
  cxxopts::Options declared("dvcapture",
                            "Pushes the DV stream INPUT.dv (NTSC or PAL, told from the stream) "
                            "frame by frame through the Velmorant DV PushSource Filter in a "
                            "DirectShow graph and records what reaches the end of the graph.");
  declared.custom_help("[options]");
  declared.positional_help("INPUT.dv OUTPUT.avi|OUTPUT.dv");
  cxxopts::OptionAdder adder = declared.add_options();
  for (const OptionRow& option : kOptions) {
    if (option.value != nullptr) {
      // Values are declared as plain strings, even the numeric ones. They are converted later by
      // this file's own functions, whose errors use the wording of the table.
      adder(option.names, option.help, cxxopts::value<std::string>(), option.value);
    } else {
      adder(option.names, option.help);
    }
  }
  // Collects the arguments that belong to no option. It is not in kOptions, so CheckNames rejects
  // a literal --files as unknown. Parse checks that there are exactly two.
  adder("files", "INPUT and OUTPUT", cxxopts::value<std::vector<std::string>>());
  declared.parse_positional({"files"});
  return declared;
}

// Names an unknown option, or an option whose value is missing, as the user wrote it; Ok when
// every option is one of kOptions.
CaptureStatus CheckNames(const std::vector<std::string>& arguments) {
  // Starts at 1 because the first element is the program's name.
  for (size_t k = 1; k < arguments.size(); ++k) {
    const std::string& argument = arguments[k];
    if (argument == "--") break;  // the rest are files
    // A lone "-" is shorter than two characters and passes as a file name, which is how standard
    // input is given.
    if (argument.size() < 2 || argument[0] != '-') continue;
    if (argument[1] != '-') {
      // Short flags may be run together: in -qh both letters are looked up. No entry with a short
      // letter takes a value, so none is looked for here.
      for (size_t at = 1; at < argument.size(); ++at) {
        if (FindShort(argument[at]) == nullptr) {
          // A negative number is a value (of the option before it), not an option.
          if (at == 1 && std::isdigit(static_cast<unsigned char>(argument[at]))) break;
          return UsageError("unknown option -" + std::string(1, argument[at]));
        }
      }
      continue;
    }
    const size_t equals = argument.find('=');
    // The name ends before the equals sign: in "--size=700" `equals` is 6, so 4 characters from
    // position 2 give "size".
    const std::string name =
        argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionRow* option = FindLong(name);
    if (option == nullptr) return UsageError("unknown option --" + name);
    // With an equals sign the value is in the same argument, even when it is empty as in
    // "--module="; the empty case is left to the code that reads the option.
    if (option->value == nullptr || equals != std::string::npos) continue;
    if (k + 1 == arguments.size()) {
      return UsageError("--" + name + " needs " + option->needs);
    }
    // A following argument that begins with two dashes is taken for the next option, so "--report
    // --quiet" is an error here instead of a report named "--quiet". A single dash is let through,
    // which "--merge -" and negative numbers need.
    if (arguments[k + 1].rfind("--", 0) == 0) {
      return UsageError("--" + name + " needs " + option->needs + ", got '" + arguments[k + 1] +
                        "'");
    }
    // Skipping the value keeps it from being tested as an option itself: in "--size -5" the -5
    // reaches the range check in ChooseSplit.
    ++k;  // the value, whatever it looks like
  }
  return CaptureStatus::Ok();
}

// The option's value as a number (`whole`: an integer): all of the text. The error says what
// the option needs as its table entry does ("--size needs a number, got 'x'").
CaptureStatus NumberValue(const cxxopts::ParseResult& parsed, const char* name, bool whole,
                          double* real, int64_t* integer) {
  const std::string text = parsed[name].as<std::string>();
  char* end = nullptr;
  errno = 0;
  // strtoll and strtod skip leading white space, so it is refused here; trailing text is caught by
  // `end` not standing at the terminator.
  bool good = !text.empty() && !std::isspace(static_cast<unsigned char>(text[0]));
  if (whole) {
    const long long number = std::strtoll(text.c_str(), &end, 10);
    // Out-of-range text is clamped by strtoll and shows only in errno, which is why errno is
    // cleared above.
    good = good && *end == '\0' && errno != ERANGE;
    if (good) *integer = number;
  } else {
    const double number = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan" and returns infinity on overflow; isfinite turns them all
    // down.
    good = good && *end == '\0' && std::isfinite(number);
    if (good) *real = number;
  }
  if (good) return CaptureStatus::Ok();
  return UsageError(std::string("--") + name + " needs " + FindLong(name)->needs + ", got '" +
                    text + "'");
}

CaptureStatus NumberOption(const cxxopts::ParseResult& parsed, const char* name, double* value) {
  return NumberValue(parsed, name, false, value, nullptr);
}

CaptureStatus WholeNumberOption(const cxxopts::ParseResult& parsed, const char* name,
                                int64_t* value) {
  return NumberValue(parsed, name, true, nullptr, value);
}

// Converts in two calls, the first to measure and the second to fill. The size is passed
// explicitly, so the measured length has no terminator in it. If the conversion fails the result
// is empty, which Parse reports as a missing value for the options that need a path.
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

// The format named on the command line, or the output's extension's.
CaptureStatus ChooseFormat(const cxxopts::ParseResult& parsed, const std::wstring& output,
                           OutputFormat* format) {
  // The extension is checked even when --format is given, so an OUTPUT that ends in neither .avi
  // nor .dv fails in either case.
  const OutputFormatDescriptor* byExtension = OutputFormatDescriptor::ForOutput(output);
  if (byExtension == nullptr) {
    return UsageError("OUTPUT must end in .avi or .dv: " + Utf8(output));
  }
  if (parsed.count("format") == 0) {
    *format = byExtension->format;
    return CaptureStatus::Ok();
  }
  const std::string name = parsed["format"].as<std::string>();
  const OutputFormatDescriptor* named = OutputFormatDescriptor::Named(name);
  if (named == nullptr) return UsageError("--format must be raw, dv1 or dv2, not " + name);
  // An explicit format must agree with the extension: "--format raw tape.avi" is refused, while
  // "--format dv1 tape.avi" replaces the extension's default of dv2.
  if (!named->Fits(output)) {
    return UsageError(std::string("--format ") + name + " writes " +
                      (named->format == OutputFormat::kRaw
                           ? "a DV stream: OUTPUT must end in .dv"
                           : "an AVI file: OUTPUT must end in .avi"));
  }
  *format = named->format;
  return CaptureStatus::Ok();
}

// Fills the split rules, the naming and the overwrite flag. Fields whose option is absent keep the
// defaults they had in `chosen`. On an error `chosen` may be partly filled, which does no harm as
// Parse then drops it.
CaptureStatus ChooseSplit(const cxxopts::ParseResult& parsed, CaptureOptions* chosen) {
  SplitRules& split = chosen->split;
  split.atRecordingBreaks = parsed.count("autosplit") != 0;
  CaptureStatus status = CaptureStatus::Ok();
  if (parsed.count("autosplit-gap") != 0) {
    if (!(status = NumberOption(parsed, "autosplit-gap", &split.breakGapSeconds)).IsOk()) {
      return status;
    }
    // Recording times have whole seconds: within one recording they stray up to a second.
    if (!(split.breakGapSeconds >= 1.0)) {
      return UsageError("--autosplit-gap must be at least 1 (recording times have whole seconds)");
    }
  }
  if (parsed.count("size") != 0) {
    int64_t mebibytes = 0;
    if (!(status = WholeNumberOption(parsed, "size", &mebibytes)).IsOk()) return status;
    if (mebibytes < 0) return UsageError("--size must be 0 or more");
    // The bound keeps the shift below from overflowing: 2^40 MiB is 2^60 bytes, which still fits
    // in 64 bits. An ordinary 700 becomes 734,003,200 bytes.
    if (mebibytes > (int64_t(1) << 40)) return UsageError("--size is too large");
    split.maxBytes = uint64_t(mebibytes) << 20;
  }
  if (parsed.count("frames") != 0) {
    if (!(status = WholeNumberOption(parsed, "frames", &split.maxFrames)).IsOk()) return status;
    if (split.maxFrames < 0) return UsageError("--frames must be 0 or more");
  }
  if (parsed.count("split-duration") != 0) {
    if (!(status = NumberOption(parsed, "split-duration", &split.maxSeconds)).IsOk()) return status;
    if (!(split.maxSeconds >= 0.0)) return UsageError("--split-duration must be 0 or more");
  }
  const bool timestamp = parsed.count("timestamp") != 0, timecode = parsed.count("timecode") != 0;
  if (timestamp && timecode) return UsageError("--timestamp and --timecode exclude each other");
  // Set whether or not a split rule was given; with neither flag the files are numbered.
  chosen->naming = timestamp ? FileNaming::kTimestamp
                             : (timecode ? FileNaming::kTimecode : FileNaming::kSequence);
  chosen->overwrite = parsed.count("overwrite") != 0;
  return CaptureStatus::Ok();
}

// --report and --tape-map must not name a file the capture reads or writes: the page would
// replace it.
CaptureStatus CheckWrittenBeside(const CaptureOptions& chosen, const char* option,
                                 const std::wstring& path) {
  // An option that was not given has nothing to collide with.
  if (path.empty()) return CaptureStatus::Ok();
  const std::wstring full = FullPath(path);
  const std::string name = std::string(option) + " " + Utf8(path);
  // Holds references into `chosen`, so no path is copied; the table must not outlive this call.
  const struct {
    const std::wstring& path;
    const char* what;
  } inputs[] = {{chosen.input, "the INPUT"},
                {chosen.audioPath, "the --audio file"},
                {chosen.modulePath, "the --module file"}};
  for (const auto& input : inputs) {
    // Full paths are compared without regard to case, so tape.dv and .\TAPE.DV count as one file.
    // The audio and module paths may be unset, and those are passed over.
    if (!input.path.empty() && _wcsicmp(FullPath(input.path).c_str(), full.c_str()) == 0) {
      return UsageError(name + " names " + input.what);
    }
  }
  for (const std::wstring& pass : chosen.mergePaths) {
    if (_wcsicmp(FullPath(pass).c_str(), full.c_str()) == 0) {
      return UsageError(name + " names a --merge file");
    }
  }
  // Comparing with OUTPUT alone would not do, because splitting, suffixes and .part files give
  // names that are known only during the capture.
  if (OutputNames::CouldWrite(FullPath(chosen.output), full)) {
    return UsageError(name + " is a name the capture writes (OUTPUT, a split file, a suffixed " +
                      "name or a .part): it would replace the capture");
  }
  return CaptureStatus::Ok();
}

CaptureStatus CheckReportPaths(const CaptureOptions& chosen) {
  const CaptureStatus report = CheckWrittenBeside(chosen, "--report", chosen.reportPath);
  if (!report.IsOk()) return report;
  const CaptureStatus map = CheckWrittenBeside(chosen, "--tape-map", chosen.tapeMapPath);
  if (!map.IsOk()) return map;
  // An unset tape map needs no test of its own: its full path stays empty and cannot equal that of
  // a report that was given.
  if (!chosen.reportPath.empty() &&
      _wcsicmp(FullPath(chosen.reportPath).c_str(), FullPath(chosen.tapeMapPath).c_str()) == 0) {
    return UsageError("--report and --tape-map name the same file, " + Utf8(chosen.reportPath));
  }
  return CaptureStatus::Ok();
}

}  // namespace

const char* OutputFormatName(OutputFormat format) {
  return OutputFormatDescriptor::Of(format).name;
}

// An explicit --fast wins for any input. A stream is otherwise followed at its own pace, even
// under --realtime; a file gets what was asked for, or kFast when nothing was. So --realtime on a
// pipe gives kFollowSource, and on a file kRealTime.
PushPacing CaptureOptions::PacingFor(bool streamInput) const {
  if (pacing == PushPacing::kFast) return PushPacing::kFast;
  if (streamInput) return PushPacing::kFollowSource;
  return pacing.value_or(PushPacing::kFast);
}

// `options` is left untouched when an error is returned.
CaptureStatus CaptureOptions::Parse(const std::vector<std::wstring>& arguments,
                                    CaptureOptions* options) {
  std::vector<std::string> utf8 = {"dvcapture"};
  for (const std::wstring& argument : arguments) {
    // Windows' own spelling of help.
    utf8.push_back(argument == L"/?" ? std::string("--help") : Utf8(argument));
  }
  std::vector<char*> argv;
  // Done only after `utf8` is complete: adding to it could move the strings and leave these
  // pointers dangling.
  for (std::string& argument : utf8) argv.push_back(argument.data());

  // Comes before cxxopts, so that this function's wording is used for unknown names. It also means
  // that an unknown option is an error even beside --help.
  const CaptureStatus names = CheckNames(utf8);
  if (!names.IsOk()) return names;
  cxxopts::Options declared = Declare();
  CaptureOptions chosen;
  try {
    const cxxopts::ParseResult parsed = declared.parse(static_cast<int>(argv.size()), argv.data());
    // Answered before the files are counted, so that "dvcapture --help" works alone. With both
    // flags given, help wins.
    if (parsed.count("help") != 0 || parsed.count("version") != 0) {
      chosen.help = parsed.count("help") != 0;
      chosen.version = !chosen.help;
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
      // Occurrences come in command-line order, and mergePaths keeps it.
      if (argument.key() != "merge") continue;
      if (argument.value().empty()) return UsageError("--merge needs a DV file");
      chosen.mergePaths.push_back(Wide(argument.value()));
    }
    if (parsed.count("fast") != 0 && parsed.count("realtime") != 0) {
      return UsageError("--fast and --realtime exclude each other");
    }
    // With neither --fast nor --realtime `pacing` is not set here, which lets PacingFor choose by
    // the kind of input.
    if (parsed.count("fast") != 0) chosen.pacing = PushPacing::kFast;
    if (parsed.count("duration") != 0) {
      const std::string text = parsed["duration"].as<std::string>();
      if (!CaptureOptions::ParseTime(text, &chosen.durationSeconds)) {
        return UsageError("--duration needs a time (seconds or HH:MM:SS), got '" + text + "'");
      }
      // ParseTime accepts 0, but DurationFrames gives 0 when no duration is set, so a 0 from the
      // user could not be told from no limit.
      if (!(chosen.durationSeconds > 0.0)) return UsageError("--duration must be more than 0");
    }
    if (parsed.count("realtime") != 0) chosen.pacing = PushPacing::kRealTime;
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
    // Also reached when a value is read with as<>(), since those calls stand inside the try block.
    return UsageError(error.what());
  }
  if (_wcsicmp(FullPath(chosen.input).c_str(), FullPath(chosen.output).c_str()) == 0) {
    return UsageError("OUTPUT must not be the INPUT file");
  }
  // Standard input can be read through only once, so INPUT and the further passes share a single
  // "-" among them.
  int standardInputs = chosen.input == L"-" ? 1 : 0;
  for (const std::wstring& pass : chosen.mergePaths) {
    if (pass == L"-") ++standardInputs;
    if (_wcsicmp(FullPath(pass).c_str(), FullPath(chosen.output).c_str()) == 0)
      return UsageError("OUTPUT must not be a --merge file");
  }
  if (standardInputs > 1) return UsageError("only one of INPUT and the --merge files can be -");
  // Tests the format that ChooseFormat settled on, so an .avi OUTPUT without --format passes.
  if (!chosen.audioPath.empty() && chosen.format != OutputFormat::kDv2) {
    return UsageError(
        "--audio needs a dv2 AVI OUTPUT (a raw DV stream and a type-1 AVI carry "
        "the tape's audio inside the frames)");
  }
  // Last, because it compares the report paths with the input, output, audio, module and merge
  // paths, which must be filled in by now.
  const CaptureStatus report = CheckReportPaths(chosen);
  if (!report.IsOk()) return report;
  *options = chosen;
  return CaptureStatus::Ok();
}

std::string CaptureOptions::Usage() {
  return Declare().help() +
         "\nexit codes: 0 done, 1 bad command line, 2 input missing, empty, not DV, or unreadable\n"
         "during the capture, 3 last input frame truncated (the whole frames before it are\n"
         "captured), 4 output or report cannot be written, 6 filter, module or graph failure\n"
         "or an internal error (out of memory),\n"
         "130 interrupted (Ctrl-C). A capture that ends early keeps what it holds as "
         "OUTPUT.part.\n"
         "An existing file is never replaced (unless --overwrite) and an earlier capture's .part\n"
         "is never touched: the new capture takes the next free name (tape-2.avi, "
         "tape.avi.2.part).\n";
}

// Returns 0 when no duration was set or the rate has no denominator. At 30000/1001 a duration of
// 10 s is 299.7 frames and gives 300, so the capture holds at least the time asked for.
int64_t CaptureOptions::DurationFrames(uint32_t rateNumerator, uint32_t rateDenominator) const {
  if (!(durationSeconds > 0.0) || rateDenominator == 0) return 0;
  // Whole frames, rounding up; the small margin keeps 2 s of 25/1 at 50 frames, not 51.
  const double frames = durationSeconds * rateNumerator / rateDenominator;
  return static_cast<int64_t>(std::ceil(frames - 1e-6));
}

// The macro has to be a string literal, as it is appended to a std::string.
std::string CaptureOptions::VersionLine() { return std::string("dvcapture ") + MARROWTINE_VERSION; }

// Reads a plain number of seconds, or hours, minutes and seconds when there is a colon: "12.5"
// gives 12.5 and "01:02:03" gives 3723. `seconds` is written only on success.
bool CaptureOptions::ParseTime(const std::string& text, double* seconds) {
  // Requiring a digit first turns away signs, leading spaces, ".5" and words such as "inf", which
  // strtod would take.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
  if (text.find(':') == std::string::npos) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(value)) return false;
    *seconds = value;
    return true;
  }
  // HH:MM:SS, minutes and seconds below 60.
  unsigned hours = 0, minutes = 0, wholeSeconds = 0;
  // Catches anything after the seconds: "01:02:03x" fills a fourth field, so sscanf returns 4 and
  // the text is refused.
  char tail = 0;
  // The colon must stand third from the end, so the seconds take two characters: "1:02:03" passes
  // and "1:02:3" does not. The length is tested first, which keeps the index from running below
  // zero.
  if (std::sscanf(text.c_str(), "%u:%2u:%2u%c", &hours, &minutes, &wholeSeconds, &tail) != 3 ||
      minutes >= 60 || wholeSeconds >= 60 || text.size() < 5 || text[text.size() - 3] != ':') {
    return false;
  }
  *seconds = double(hours) * 3600.0 + double(minutes) * 60.0 + double(wholeSeconds);
  return true;
}
