/*
 * Turns each filter mapper call into one line of text for the shared recorder and answers it with
 * a scripted result. The registering and unregistering methods only format their arguments and
 * hand them to Answer, which records the line and looks up the result by method name. The Mapper1
 * and Mapper2 prefixes keep apart methods that both interfaces have, such as RegisterFilter. The
 * two enumeration methods bypass Answer and have a fixed result.
 */
#include "tests/support/recording_filter_mapper.h"

namespace {

// Keeps ASCII and writes one '?' for each other UTF-16 unit, so a surrogate pair gives two. A null
// pointer becomes "(null)", which sets it apart from an empty string.
std::string Narrow(const WCHAR* text) {
  if (text == nullptr) return "(null)";
  std::string result;
  for (; *text != L'\0'; ++text) result += *text < 0x80 ? static_cast<char>(*text) : '?';
  return result;
}

// The leading space lets flags be chained after a name. The value is printed as a number, not
// reduced to 0 or 1, so a flag of -1 shows as -1.
std::string Flag(const char* name, WINBOOL value) {
  return std::string(" ") + name + "=" + std::to_string(value);
}

}  // namespace

std::string RecordingFilterMapper::GuidText(const GUID& guid) {
  // A GUID in braces takes 38 characters (32 digits, 4 hyphens, 2 braces), plus the terminator.
  WCHAR text[39];
  StringFromGUID2(guid, text, 39);
  return Narrow(text);
}

// Records before looking up the result, so a call scripted to fail still leaves its line. The name
// must match the SetResult key exactly; a misspelt key has no effect and the call answers S_OK.
// The recorder is used without a null check, so it must be set and outlive the mapper.
HRESULT RecordingFilterMapper::Answer(const std::string& method, const std::string& details) {
  recorder->Record(method + " " + details);
  const auto found = results.find(method);
  return found == results.end() ? S_OK : found->second;
}

// Merit and description are not recorded, so calls that differ only in those give the same line.
HRESULT STDMETHODCALLTYPE RecordingFilterMapper::CreateCategory(REFCLSID category, DWORD, LPCWSTR) {
  return Answer("Mapper2.CreateCategory", GuidText(category));
}

HRESULT STDMETHODCALLTYPE RecordingFilterMapper::UnregisterFilter(const CLSID* category,
                                                                  const OLECHAR* instance,
                                                                  REFCLSID filter) {
  std::string details = GuidText(filter);
  if (category != nullptr) details += " category=" + GuidText(*category);
  if (instance != nullptr) details += " instance=" + Narrow(instance);
  return Answer("Mapper2.UnregisterFilter", details);
}

HRESULT STDMETHODCALLTYPE RecordingFilterMapper::RegisterFilter(REFCLSID filter, LPCWSTR name,
                                                                IMoniker** moniker,
                                                                const CLSID* category,
                                                                const OLECHAR* instance,
                                                                const REGFILTER2* description) {
  std::string details = GuidText(filter) + " " + Narrow(name);
  // Only the presence of the out-pointer is noted; *moniker stays as the caller set it.
  if (moniker != nullptr) details += " moniker";
  if (category != nullptr) details += " category=" + GuidText(*category);
  if (instance != nullptr) details += " instance=" + Narrow(instance);
  if (description != nullptr) {
    // A shallow copy: its pin array pointer still refers to the caller's memory, so read the pins
    // only while that lives. A call with a null description keeps the previous copy.
    lastFilter2 = *description;
    char merit[16];
    // Padded to eight digits, so 0x600000 reads "0x00600000"; that is 10 characters and a
    // terminator, within the 16 bytes.
    wsprintfA(merit, "0x%08lX", description->dwMerit);
    details += " version=" + std::to_string(description->dwVersion) + " merit=" + merit +
               " pins=" + std::to_string(description->cPins);
  }
  return Answer("Mapper2.RegisterFilter", details);
}

HRESULT STDMETHODCALLTYPE RecordingFilterMapper::EnumMatchingFilters(
    IEnumMoniker** enumerator, DWORD, WINBOOL, DWORD, WINBOOL, DWORD, const GUID*,
    const REGPINMEDIUM*, const CLSID*, WINBOOL, WINBOOL, DWORD, const GUID*, const REGPINMEDIUM*,
    const CLSID*) {
  if (enumerator != nullptr) *enumerator = nullptr;
  // Recorded directly, so a result set for this name is not used. The enumerator is nulled first,
  // so the caller is not left with a stale pointer.
  recorder->Record("Mapper2.EnumMatchingFilters");
  return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE RecordingFilterMapper::RegisterFilter(CLSID filter, LPCWSTR name,
                                                                DWORD merit) {
  char meritText[16];
  wsprintfA(meritText, "0x%08lX", merit);
  return Answer("Mapper1.RegisterFilter",
                GuidText(filter) + " " + Narrow(name) + " merit=" + meritText);
}

HRESULT STDMETHODCALLTYPE RecordingFilterMapper::RegisterFilterInstance(CLSID filter, LPCWSTR name,
                                                                        CLSID* instance) {
  // Written before the result is looked up, so the caller gets GUID_NULL even when the call is
  // scripted to fail.
  if (instance != nullptr) *instance = GUID_NULL;
  return Answer("Mapper1.RegisterFilterInstance", GuidText(filter) + " " + Narrow(name));
}

HRESULT STDMETHODCALLTYPE RecordingFilterMapper::RegisterPin(CLSID filter, LPCWSTR name,
                                                             WINBOOL rendered, WINBOOL output,
                                                             WINBOOL zero, WINBOOL many,
                                                             CLSID connectsToFilter,
                                                             LPCWSTR connectsToPin) {
  return Answer("Mapper1.RegisterPin",
                GuidText(filter) + " " + Narrow(name) + Flag("rendered", rendered) +
                    Flag("output", output) + Flag("zero", zero) + Flag("many", many) +
                    " connects=" + GuidText(connectsToFilter) + " to=" + Narrow(connectsToPin));
}

HRESULT STDMETHODCALLTYPE RecordingFilterMapper::RegisterPinType(CLSID filter, LPCWSTR pinName,
                                                                 CLSID majorType, CLSID subType) {
  return Answer("Mapper1.RegisterPinType", GuidText(filter) + " " + Narrow(pinName) + " " +
                                               GuidText(majorType) + " " + GuidText(subType));
}

HRESULT STDMETHODCALLTYPE RecordingFilterMapper::UnregisterFilter(CLSID filter) {
  return Answer("Mapper1.UnregisterFilter", GuidText(filter));
}

HRESULT STDMETHODCALLTYPE RecordingFilterMapper::UnregisterFilterInstance(CLSID instance) {
  return Answer("Mapper1.UnregisterFilterInstance", GuidText(instance));
}

HRESULT STDMETHODCALLTYPE RecordingFilterMapper::UnregisterPin(CLSID filter, LPCWSTR name) {
  return Answer("Mapper1.UnregisterPin", GuidText(filter) + " " + Narrow(name));
}

HRESULT STDMETHODCALLTYPE RecordingFilterMapper::EnumMatchingFilters(IEnumRegFilters** enumerator,
                                                                     DWORD, WINBOOL, CLSID, CLSID,
                                                                     WINBOOL, WINBOOL, CLSID,
                                                                     CLSID) {
  if (enumerator != nullptr) *enumerator = nullptr;
  recorder->Record("Mapper1.EnumMatchingFilters");
  return E_NOTIMPL;
}
