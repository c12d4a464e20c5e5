/*
 * Feeds argument lists to CaptureOptions::Parse and checks the options it fills in or the usage
 * error it returns. Accepted lines show the defaults, the values derived from other arguments
 * (format from the output's extension, pacing from the kind of input, frame counts from a
 * duration) and the path rules. Refused lines are held in tables that pair the arguments with a
 * piece of the expected message, and a failed parse must leave the caller's object as it was.
 */
#include "tools/dvcapture/capture_options.h"

#include <gtest/gtest.h>

namespace {

TEST(CaptureOptions, DefaultsToPacingByTheInputWithoutClockThroughCom) {
  CaptureOptions options;
  ASSERT_TRUE(CaptureOptions::Parse({L"in.dv", L"out.avi"}, &options).IsOk());
  EXPECT_EQ(options.input, L"in.dv");
  EXPECT_EQ(options.output, L"out.avi");
  EXPECT_TRUE(options.modulePath.empty());
  // Empty means that no pacing option was given, which differs from choosing one; PacingFor
  // settles it later, when the kind of input is known.
  EXPECT_FALSE(options.pacing.has_value());
  EXPECT_FALSE(options.keepClock);
  EXPECT_FALSE(options.quiet);
  EXPECT_FALSE(options.help);
}

// Options stand before, between and after the two file names here; the files are told apart by
// their order alone, input first.
TEST(CaptureOptions, TakesEveryOptionInAnyPosition) {
  CaptureOptions options;
  ASSERT_TRUE(CaptureOptions::Parse({L"--fast", L"in.dv", L"--module", L"C:\\m\\Marrowtine.ax",
                                     L"out.dv", L"--clock", L"--quiet"},
                                    &options)
                  .IsOk());
  EXPECT_EQ(options.input, L"in.dv");
  EXPECT_EQ(options.output, L"out.dv");
  EXPECT_EQ(options.modulePath, L"C:\\m\\Marrowtine.ax");
  EXPECT_EQ(options.pacing, PushPacing::kFast);
  EXPECT_TRUE(options.keepClock);
  EXPECT_TRUE(options.quiet);
}

// A file is converted as fast as delivery allows unless it is to play a live feed; a stream is a
// live feed, followed through its stalls, unless --fast asks for the push-after-delivery mode.
TEST(CaptureOptions, PacingFollowsTheOptionAndTheKindOfInput) {
  // Each row gives one option and the pacing it must lead to for a file and for a stream.
  // --realtime makes no difference to a stream, which follows its source anyway.
  const struct {
    const wchar_t* option;  // null: none
    PushPacing file;
    PushPacing stream;
  } cases[] = {
      {nullptr, PushPacing::kFast, PushPacing::kFollowSource},
      {L"--fast", PushPacing::kFast, PushPacing::kFast},
      {L"--realtime", PushPacing::kRealTime, PushPacing::kFollowSource},
  };
  for (const auto& c : cases) {
    std::vector<std::wstring> arguments = {L"in.dv", L"out.avi"};
    // Goes in front of the file names; the row without an option parses them alone.
    if (c.option != nullptr) arguments.insert(arguments.begin(), c.option);
    CaptureOptions options;
    ASSERT_TRUE(CaptureOptions::Parse(arguments, &options).IsOk());
    const std::string what = c.option != nullptr ? Utf8(c.option) : "no option";
    // The argument of PacingFor says whether the input is a stream.
    EXPECT_EQ(options.PacingFor(false), c.file) << what;
    EXPECT_EQ(options.PacingFor(true), c.stream) << what;
  }
}

TEST(CaptureOptions, TakesAnAudioFileForAnAviOutput) {
  // An .avi output defaults to dv2, the one format that accepts a separate audio file.
  CaptureOptions options;
  ASSERT_TRUE(
      CaptureOptions::Parse({L"--audio", L"sound.wav", L"in.dv", L"out.avi"}, &options).IsOk());
  EXPECT_EQ(options.audioPath, L"sound.wav");
  EXPECT_EQ(options.input, L"in.dv");
}

// The usual demand for an input and an output is lifted when help is requested.
TEST(CaptureOptions, HelpNeedsNoFiles) {
  CaptureOptions options;
  ASSERT_TRUE(CaptureOptions::Parse({L"--help"}, &options).IsOk());
  EXPECT_TRUE(options.help);
  const std::string usage = CaptureOptions::Usage();
  // The usage text must mention each of these; the last entry is no option but the passage on exit
  // codes.
  for (const char* option : {"--format", "--module", "--audio", "--fast", "--realtime", "--clock",
                             "--quiet", "--help", "exit codes"}) {
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  }
}

TEST(CaptureOptions, FormatComesFromTheOutputUnlessNamed) {
  // The extension decides without regard to case (OUT.AVI is an AVI). A value may follow its
  // option as the next argument or after an equals sign.
  const struct {
    std::vector<std::wstring> arguments;
    OutputFormat format;
  } cases[] = {
      {{L"in.dv", L"out.avi"}, OutputFormat::kDv2},
      {{L"in.dv", L"OUT.AVI"}, OutputFormat::kDv2},
      {{L"in.dv", L"out.dv"}, OutputFormat::kRaw},
      {{L"--format", L"dv1", L"in.dv", L"out.avi"}, OutputFormat::kDv1},
      {{L"--format=dv2", L"in.dv", L"out.avi"}, OutputFormat::kDv2},
      {{L"--format", L"raw", L"in.dv", L"out.dv"}, OutputFormat::kRaw},
  };
  for (const auto& c : cases) {
    CaptureOptions options;
    const CaptureStatus status = CaptureOptions::Parse(c.arguments, &options);
    ASSERT_TRUE(status.IsOk()) << status.Message();
    EXPECT_EQ(options.format, c.format) << Utf8(c.arguments.back());
  }
}

TEST(CaptureOptions, SplitRulesAndNaming) {
  CaptureOptions options;
  ASSERT_TRUE(
      CaptureOptions::Parse({L"--autosplit", L"--autosplit-gap", L"3", L"--size", L"2000",
                             L"--frames", L"900", L"--split-duration", L"60.5", L"--timecode",
                             L"--overwrite", L"--report", L"r.json", L"in.dv", L"out.avi"},
                            &options)
          .IsOk());
  EXPECT_TRUE(options.split.atRecordingBreaks);
  // The values that can be fractions are doubles; 3 and 60.5 are exact in binary, so comparing for
  // equality is sound.
  EXPECT_EQ(options.split.breakGapSeconds, 3.0);
  // --size is given in units of 2^20 bytes: 2000 becomes 2097152000.
  EXPECT_EQ(options.split.maxBytes, 2000ull << 20);
  EXPECT_EQ(options.split.maxFrames, 900);
  EXPECT_EQ(options.split.maxSeconds, 60.5);
  EXPECT_EQ(options.naming, FileNaming::kTimecode);
  EXPECT_TRUE(options.overwrite);
  EXPECT_EQ(options.reportPath, L"r.json");
  // Reports whether any splitting rule is in force; the plain command line below has none and must
  // say no.
  EXPECT_TRUE(options.split.Splits());
  CaptureOptions plain;
  ASSERT_TRUE(CaptureOptions::Parse({L"in.dv", L"out.avi"}, &plain).IsOk());
  EXPECT_FALSE(plain.split.Splits());
  EXPECT_EQ(plain.naming, FileNaming::kSequence);
}

// --duration ends the capture after that much of the input; it is no split.
TEST(CaptureOptions, DurationIsHowMuchOfTheInputToCapture) {
  // Frame counts round up, so a partly covered frame is still captured. At 30000/1001 frames per
  // second, 2 s is 59.94 and gives 60, and an hour is 107892.1 and gives 107893. At 25 per second,
  // 1.5 s is 37.5 and gives 38. Even 0.01 s gives one frame.
  const struct {
    const wchar_t* time;
    double seconds;
    int64_t ntscFrames;
    int64_t palFrames;
  } cases[] = {
      {L"2", 2.0, 60, 50},        {L"1.5", 1.5, 45, 38},
      {L"00:00:03", 3.0, 90, 75}, {L"1:00:00", 3600.0, 107893, 90000},
      {L"0.01", 0.01, 1, 1},
  };
  for (const auto& c : cases) {
    CaptureOptions options;
    const CaptureStatus status =
        CaptureOptions::Parse({L"--duration", c.time, L"in.dv", L"out.avi"}, &options);
    ASSERT_TRUE(status.IsOk()) << status.Message();
    EXPECT_EQ(options.durationSeconds, c.seconds) << Utf8(c.time);
    // A duration must not switch on splitting, or the capture would go on into another file.
    EXPECT_FALSE(options.split.Splits()) << Utf8(c.time);
    EXPECT_EQ(options.DurationFrames(30000, 1001), c.ntscFrames) << Utf8(c.time);
    EXPECT_EQ(options.DurationFrames(25, 1), c.palFrames) << Utf8(c.time);
  }
  CaptureOptions whole;
  ASSERT_TRUE(CaptureOptions::Parse({L"in.dv", L"out.avi"}, &whole).IsOk());
  // Without --duration the count is 0, which stands for no limit and not for an empty capture.
  EXPECT_EQ(whole.DurationFrames(25, 1), 0);
}

// Like --help, this works without file names, but it must not set the help flag as well.
TEST(CaptureOptions, VersionNeedsNoFilesAndNamesTheProgram) {
  CaptureOptions options;
  ASSERT_TRUE(CaptureOptions::Parse({L"--version"}, &options).IsOk());
  EXPECT_TRUE(options.version);
  EXPECT_FALSE(options.help);
  EXPECT_EQ(CaptureOptions::VersionLine(), std::string("dvcapture ") + MARROWTINE_VERSION);
  EXPECT_GT(std::string(MARROWTINE_VERSION).size(), 0u);
}

// Each --merge takes one path, and a comma belongs to the name instead of separating two. The
// passes keep their order although the input a.dv stands among them, and "-" is accepted as a
// pass.
TEST(CaptureOptions, MergePassesInTheirOrderCommasAndAll) {
  CaptureOptions options;
  ASSERT_TRUE(
      CaptureOptions::Parse(
          {L"--merge", L"b,1.dv", L"a.dv", L"--merge=-", L"--merge", L"c.dv", L"out.avi"}, &options)
          .IsOk());
  EXPECT_EQ(options.mergePaths, (std::vector<std::wstring>{L"b,1.dv", L"-", L"c.dv"}));
}

// The JSON report must not replace anything the capture reads or writes; other names are fine.
TEST(CaptureOptions, TheReportMayNameNoFileOfTheCapture) {
  // Refused names include ones the capture might write under other circumstances: s-002.avi is
  // rejected even with no split rule given, and so are the .part names, numbered and dated ones
  // included. Comparison ignores case and resolves a leading ".\". A longer name such as
  // o.avi.json, or the same name in another directory, is accepted.
  const struct {
    std::vector<std::wstring> arguments;
    const char* refusal;  // null: accepted
  } cases[] = {
      {{L"--report", L"o.avi", L"in.dv", L"o.avi"}, "a name the capture writes"},
      {{L"--report", L"O.DV", L"in.dv", L"o.dv"}, "a name the capture writes"},
      {{L"--report", L"s-002.avi", L"--frames", L"10", L"in.dv", L"s.avi"},
       "a name the capture writes"},
      {{L"--report", L"s-002.avi", L"in.dv", L"s.avi"}, "a name the capture writes"},
      {{L"--report", L"o.avi.part", L"in.dv", L"o.avi"}, "a name the capture writes"},
      {{L"--report", L"o-2005.08.01_09-05-00.avi.2.part", L"in.dv", L"o.avi"},
       "a name the capture writes"},
      {{L"--report", L".\\in.dv", L"in.dv", L"o.avi"}, "names the INPUT"},
      {{L"--report", L"a.wav", L"--audio", L"a.wav", L"in.dv", L"o.avi"}, "the --audio file"},
      {{L"--report", L"m.ax", L"--module", L"m.ax", L"in.dv", L"o.avi"}, "the --module file"},
      {{L"--report", L"b.dv", L"--merge", L"b.dv", L"in.dv", L"o.avi"}, "a --merge file"},
      {{L"--tape-map", L"o-001.avi", L"--frames", L"9", L"in.dv", L"o.avi"},
       "a name the capture writes"},
      {{L"--tape-map", L"in.dv", L"in.dv", L"o.avi"}, "names the INPUT"},
      {{L"--report", L"r.x", L"--tape-map", L"r.x", L"in.dv", L"o.avi"}, "the same file"},
      {{L"--report", L"o.json", L"--tape-map", L"o.html", L"in.dv", L"o.avi"}, nullptr},
      {{L"--report", L"o.json", L"in.dv", L"o.avi"}, nullptr},
      {{L"--report", L"o.avi.json", L"in.dv", L"o.avi"}, nullptr},
      {{L"--report", L"other\\o.avi", L"in.dv", L"o.avi"}, nullptr},
  };
  for (const auto& c : cases) {
    CaptureOptions options;
    const CaptureStatus status = CaptureOptions::Parse(c.arguments, &options);
    // Accepted rows end here; the checks below are for refusals only.
    if (c.refusal == nullptr) {
      EXPECT_TRUE(status.IsOk()) << status.Message();
      continue;
    }
    EXPECT_EQ(status.Code(), ExitCode::kUsage) << Utf8(c.arguments[1]);
    EXPECT_NE(status.Message().find(c.refusal), std::string::npos) << status.Message();
    // Each row has the disputed path as its second argument, and the message has to quote it so
    // the user knows which name to change.
    EXPECT_NE(status.Message().find(Utf8(c.arguments[1])), std::string::npos) << status.Message();
  }
}

TEST(CaptureOptions, PathsOutsideTheAnsiCodePageSurvive) {
  CaptureOptions options;
  // Cyrillic, a CJK character, a symbol and a character beyond the 16-bit range, which takes a
  // surrogate pair in a Windows wide string. A detour through a narrow code page would lose some
  // of them.
  const std::wstring input = L"C:\\Кассета\\雪 ✓ \U0001F39E.dv";
  const std::wstring output = L"D:\\Запись 1.avi";
  ASSERT_TRUE(CaptureOptions::Parse({input, output, L"--module", L"C:\\Ω\\Marrowtine.ax"}, &options)
                  .IsOk());
  EXPECT_EQ(options.input, input);
  EXPECT_EQ(options.output, output);
  EXPECT_EQ(options.modulePath, L"C:\\Ω\\Marrowtine.ax");
}

// The name becomes part of the test's name, so it may hold only letters, digits and underscores
// and must be unique within the table. The message is a fragment to be found in the error, not the
// whole text.
struct BadCommandLine {
  const char* name;
  std::vector<std::wstring> arguments;
  const char* message;
};

class CaptureOptionsBadCommandLines : public testing::TestWithParam<BadCommandLine> {};

TEST_P(CaptureOptionsBadCommandLines, AreUsageErrors) {
  CaptureOptions options;
  // A marker to show that Parse leaves its output alone on failure, even if it had already
  // understood some arguments.
  options.input = L"untouched";
  const CaptureStatus status = CaptureOptions::Parse(GetParam().arguments, &options);
  EXPECT_EQ(status.Code(), ExitCode::kUsage);
  EXPECT_NE(status.Message().find(GetParam().message), std::string::npos) << status.Message();
  EXPECT_EQ(options.input, L"untouched");
}

// The rows cover missing and surplus files, unknown options, malformed or out-of-range values,
// options that exclude each other, and paths or formats that clash. Some pin down finer rules. In
// -qx the complaint is about x, so short options are taken letter by letter. --size swallows the
// following --fast as its value and then rejects it. A duration allows no 61 minutes and no
// fraction in the HH:MM:SS form. Standard input, "-", can serve only one of the input and the
// merge passes. CLIP.DV and clip.dv count as the same file.
INSTANTIATE_TEST_SUITE_P(
    , CaptureOptionsBadCommandLines,
    testing::Values(
        BadCommandLine{"NoArguments", {}, "expected INPUT.dv and OUTPUT"},
        BadCommandLine{"OnlyInput", {L"in.dv"}, "expected INPUT.dv and OUTPUT"},
        BadCommandLine{"ThreeFiles", {L"a.dv", L"b.avi", L"c.avi"}, "expected INPUT.dv"},
        BadCommandLine{"UnknownOption",
                       {L"--frobnicate", L"in.dv", L"out.avi"},
                       "unknown option --frobnicate"},
        BadCommandLine{
            "UnknownOptionWithValue", {L"in.dv", L"--slow=2", L"out.avi"}, "unknown option --slow"},
        BadCommandLine{"UnknownShortOption", {L"-qx", L"in.dv", L"out.avi"}, "unknown option -x"},
        BadCommandLine{
            "ModuleWithoutPath", {L"in.dv", L"out.avi", L"--module"}, "--module needs a path"},
        BadCommandLine{"SizeNotANumber",
                       {L"--size", L"x", L"in.dv", L"out.avi"},
                       "--size needs a number, got 'x'"},
        BadCommandLine{"SizeWithOptionForValue",
                       {L"in.dv", L"out.avi", L"--size", L"--fast"},
                       "--size needs a number, got '--fast'"},
        BadCommandLine{"FramesFraction",
                       {L"--frames=2.5", L"in.dv", L"out.avi"},
                       "--frames needs a whole number, got '2.5'"},
        BadCommandLine{"SplitDurationText",
                       {L"--split-duration", L"1m", L"in.dv", L"out.avi"},
                       "--split-duration needs a number, got '1m'"},
        BadCommandLine{"GapText",
                       {L"--autosplit-gap", L"", L"in.dv", L"out.avi"},
                       "--autosplit-gap needs a number, got ''"},
        BadCommandLine{"DurationText",
                       {L"--duration", L"soon", L"in.dv", L"out.avi"},
                       "--duration needs a time (seconds or HH:MM:SS), got 'soon'"},
        BadCommandLine{"DurationMinutesTooMany",
                       {L"--duration", L"00:61:00", L"in.dv", L"o.avi"},
                       "got '00:61:00'"},
        BadCommandLine{"DurationFrameField",
                       {L"--duration", L"00:00:01.5", L"in.dv", L"o.avi"},
                       "got '00:00:01.5'"},
        BadCommandLine{"DurationZero", {L"--duration", L"0", L"in.dv", L"o.avi"}, "more than 0"},
        BadCommandLine{
            "DurationMissing", {L"in.dv", L"o.avi", L"--duration"}, "--duration needs a time"},
        BadCommandLine{"ModuleEmpty", {L"in.dv", L"out.avi", L"--module", L""}, "--module needs"},
        BadCommandLine{"UnknownFormat",
                       {L"--format", L"dv3", L"in.dv", L"out.avi"},
                       "must be raw, dv1 or dv2"},
        BadCommandLine{
            "GapBelowASecond", {L"--autosplit-gap", L"0.5", L"in.dv", L"out.avi"}, "at least 1"},
        BadCommandLine{"TimestampAndTimecode",
                       {L"--timestamp", L"--timecode", L"in.dv", L"o.avi"},
                       "exclude each other"},
        BadCommandLine{"FastAndRealTime",
                       {L"--fast", L"--realtime", L"in.dv", L"o.avi"},
                       "exclude each other"},
        BadCommandLine{"NegativeFrames", {L"--frames", L"-5", L"in.dv", L"out.avi"}, "0 or more"},
        BadCommandLine{"RawIntoAvi", {L"--format", L"raw", L"in.dv", L"out.avi"}, "end in .dv"},
        BadCommandLine{"Dv1IntoDv", {L"--format", L"dv1", L"in.dv", L"out.dv"}, "end in .avi"},
        BadCommandLine{"OtherExtension", {L"in.dv", L"out.mkv"}, "must end in .avi or .dv"},
        BadCommandLine{"OutputIsInput", {L"clip.dv", L".\\CLIP.DV"}, "must not be the INPUT"},
        BadCommandLine{"MergeEmpty", {L"--merge", L"", L"in.dv", L"out.dv"}, "--merge needs"},
        BadCommandLine{"TwoStandardInputs",
                       {L"--merge", L"-", L"-", L"out.dv"},
                       "only one of INPUT and the --merge files"},
        BadCommandLine{"OutputIsAPass",
                       {L"--merge", L"pass.dv", L"in.dv", L".\\PASS.DV"},
                       "must not be a --merge file"},
        BadCommandLine{"AudioWithoutFile", {L"in.dv", L"out.avi", L"--audio"}, "audio"},
        BadCommandLine{"AudioIntoRawDv",
                       {L"--audio", L"a.wav", L"in.dv", L"out.dv"},
                       "--audio needs a dv2 AVI OUTPUT"},
        BadCommandLine{"AudioIntoType1",
                       {L"--audio", L"a.wav", L"--format", L"dv1", L"in.dv", L"out.avi"},
                       "--audio needs a dv2 AVI OUTPUT"}),
    [](const testing::TestParamInfo<BadCommandLine>& info) {
      // Names each case after its row, so a failure points straight to the command line.
      return std::string(info.param.name);
    });

}  // namespace

namespace {

// Both features are off unless asked for. --subtitles takes no value, so in.dv after it is still
// the input.
TEST(CaptureOptions, TapeMapAndSubtitles) {
  CaptureOptions options;
  ASSERT_TRUE(CaptureOptions::Parse(
                  {L"--tape-map", L"map.html", L"--subtitles", L"in.dv", L"out.avi"}, &options)
                  .IsOk());
  EXPECT_EQ(options.tapeMapPath, L"map.html");
  EXPECT_TRUE(options.subtitles);
  CaptureOptions plain;
  ASSERT_TRUE(CaptureOptions::Parse({L"in.dv", L"out.avi"}, &plain).IsOk());
  EXPECT_TRUE(plain.tapeMapPath.empty());
  EXPECT_FALSE(plain.subtitles);
  // An empty path counts as a missing one and is a usage error, not a way to switch the map off.
  EXPECT_EQ(CaptureOptions::Parse({L"--tape-map", L"", L"in.dv", L"out.avi"}, &plain).Code(),
            ExitCode::kUsage);
}

}  // namespace
