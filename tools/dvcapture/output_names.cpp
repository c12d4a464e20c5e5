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
  if (!split) return Give(base, Free(base));
  std::wstring part;
  if (naming == FileNaming::kTimestamp) part = TimestampPart(first);
  if (naming == FileNaming::kTimecode) part = TimecodePart(first);
  if (part.empty()) {
    wchar_t number[16];
    std::swprintf(number, 16, L"%03d", sequence);
    part = number;
  }
  const std::wstring stem = base + L"-" + part;
  return Give(stem, Free(stem));
}

std::wstring OutputNames::Give(const std::wstring& stem, const std::wstring& name) {
  given.insert(name);
  stemOf[name] = stem;
  return name;
}

std::wstring OutputNames::Another(const std::wstring& taken) {
  const auto found = stemOf.find(taken);
  const std::wstring stem = found != stemOf.end() ? found->second : base;
  // The taken name stays in `given`, so Free steps over it even when overwriting is allowed.
  return Give(stem, Free(stem));
}

std::wstring OutputNames::Wanted(const std::wstring& name) const {
  const auto found = stemOf.find(name);
  return found != stemOf.end() ? found->second + extension : name;
}

bool OutputNames::Taken(const std::wstring& path) const {
  if (given.count(path) != 0) return true;
  if (overwrite) return false;
  // A directory of the name is no file to keep but a mistake to report: the name is given and
  // creating the file there fails.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::wstring OutputNames::Free(const std::wstring& stem, int suffix) {
  std::wstring name = stem + extension;
  for (; Taken(name); ++suffix) {
    name = stem + L"-" + Widen(std::to_string(suffix)) + extension;
  }
  return name;
}

namespace {

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Skips "-TOKEN" parts at `at`: a dash and a run of digits, dots and underscores that starts
// with a digit (sequence numbers, suffixes, and the pieces of dates and timecodes).
size_t SkipNameParts(const std::wstring& text, size_t at) {
  while (at + 1 < text.size() && text[at] == L'-' && IsDigit(text[at + 1])) {
    at += 2;
    while (at < text.size() && (IsDigit(text[at]) || text[at] == L'.' || text[at] == L'_')) {
      // A dot that begins the extension ends the part.
      if (text[at] == L'.' && (at + 1 >= text.size() || !IsDigit(text[at + 1]))) break;
      ++at;
    }
  }
  return at;
}

bool EqualNoCase(const std::wstring& a, size_t at, const std::wstring& b) {
  return a.size() >= at + b.size() && _wcsnicmp(a.c_str() + at, b.c_str(), b.size()) == 0;
}

}  // namespace

bool OutputNames::CouldWrite(const std::wstring& outputPath, const std::wstring& path) {
  const OutputNames names(outputPath, true, FileNaming::kSequence, true);
  if (!EqualNoCase(path, 0, names.base)) return false;
  const size_t at = SkipNameParts(path, names.base.size());
  if (!EqualNoCase(path, at, names.extension)) return false;
  size_t rest = at + names.extension.size();
  if (rest == path.size()) return true;
  // A temporary name: .part, or .N.part.
  if (path[rest] == L'.' && rest + 1 < path.size() && IsDigit(path[rest + 1])) {
    ++rest;
    while (rest < path.size() && IsDigit(path[rest])) ++rest;
  }
  const std::wstring part = L".part";
  return EqualNoCase(path, rest, part) && rest + part.size() == path.size();
}
