#include "tools/dvcapture/output_names.h"

#include <cwchar>

namespace {

std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

std::wstring TwoDigits(uint32_t value) {
  wchar_t text[8];
  std::swprintf(text, 8, L"%02u", value);
  return text;
}

}  // namespace

OutputNames::OutputNames(std::wstring outputPath, bool split, FileNaming naming, bool overwrite)
    : output(std::move(outputPath)), split(split), naming(naming), overwrite(overwrite) {
  const size_t slash = output.find_last_of(L"\\/");
  const size_t dot = output.find_last_of(L'.');
  const bool hasExtension =
      dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash);
  base = hasExtension ? output.substr(0, dot) : output;
  extension = hasExtension ? output.substr(dot) : std::wstring();
}

std::wstring OutputNames::TimestampPart(const DvFrameMetadata& first) {
  const DvFrameMetadata::Date& date = first.RecordingDate();
  const DvFrameMetadata::Time& time = first.RecordingTime();
  if (!date.valid || !time.valid) return std::wstring();
  wchar_t text[32];
  std::swprintf(text, 32, L"%04u.%02u.%02u_%02u-%02u-%02u", date.year, date.month, date.day,
                time.hours, time.minutes, time.seconds);
  return text;
}

std::wstring OutputNames::TimecodePart(const DvFrameMetadata& first) {
  const DvFrameMetadata::Timecode& timecode = first.GetTimecode();
  if (!timecode.valid) return std::wstring();
  return TwoDigits(timecode.hours) + L"-" + TwoDigits(timecode.minutes) + L"-" +
         TwoDigits(timecode.seconds) + L"-" + TwoDigits(timecode.frames);
}

std::wstring OutputNames::Next(const DvFrameMetadata& first) {
  ++sequence;
  if (!split) {
    given.insert(output);
    return output;
  }
  std::wstring part;
  if (naming == FileNaming::kTimestamp) part = TimestampPart(first);
  if (naming == FileNaming::kTimecode) part = TimecodePart(first);
  if (part.empty()) {
    wchar_t number[16];
    std::swprintf(number, 16, L"%03d", sequence);
    part = number;
  }
  const std::wstring name = Free(base + L"-" + part);
  given.insert(name);
  return name;
}

bool OutputNames::Taken(const std::wstring& path) const {
  if (given.count(path) != 0) return true;
  return !overwrite && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring OutputNames::Free(const std::wstring& stem) {
  std::wstring name = stem + extension;
  for (int suffix = 2; Taken(name); ++suffix) {
    name = stem + L"-" + Widen(std::to_string(suffix)) + extension;
  }
  return name;
}
