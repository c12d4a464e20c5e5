#pragma once

#include <map>
#include <string>

#include "framework/com_object.h"
#include "tests/support/call_recorder.h"

// A stand-in for the platform's filter mapper, answering both IFilterMapper2 and IFilterMapper.
// Every call is recorded as one line, for example
//   "Mapper2.UnregisterFilter {21EEF074-61C2-4481-8552-30AD3EB38BBF}"
//   "Mapper1.RegisterPin {..} Output rendered=0 output=1 zero=0 many=0 connects={..} to=(null)"
// and answered with the result set for its name ("Mapper2.RegisterFilter", ...), S_OK by
// default. Lives on the test's stack; the reference count only shows that every reference
// handed out was given back. One thread at a time.
class RecordingFilterMapper
    : public OwnedComObject<RecordingFilterMapper, IFilterMapper2, IFilterMapper> {
 public:
  explicit RecordingFilterMapper(CallRecorder* recorder) : recorder(recorder) {}

  // method is the call's name as recorded, e.g. "Mapper1.RegisterPinType".
  void SetResult(const std::string& method, HRESULT result) { results[method] = result; }
  LONG References() const { return ReferenceCount(); }
  // What the last IFilterMapper2::RegisterFilter received.
  const REGFILTER2& LastFilter2() const { return lastFilter2; }

  static std::string GuidText(const GUID& guid);

  // IFilterMapper2
  HRESULT STDMETHODCALLTYPE CreateCategory(REFCLSID category, DWORD merit,
                                           LPCWSTR description) override;
  HRESULT STDMETHODCALLTYPE UnregisterFilter(const CLSID* category, const OLECHAR* instance,
                                             REFCLSID filter) override;
  HRESULT STDMETHODCALLTYPE RegisterFilter(REFCLSID filter, LPCWSTR name, IMoniker** moniker,
                                           const CLSID* category, const OLECHAR* instance,
                                           const REGFILTER2* description) override;
  HRESULT STDMETHODCALLTYPE
  EnumMatchingFilters(IEnumMoniker** enumerator, DWORD flags, WINBOOL exactMatch, DWORD merit,
                      WINBOOL inputNeeded, DWORD inputTypeCount, const GUID* inputTypes,
                      const REGPINMEDIUM* inputMedium, const CLSID* inputCategory, WINBOOL render,
                      WINBOOL outputNeeded, DWORD outputTypeCount, const GUID* outputTypes,
                      const REGPINMEDIUM* outputMedium, const CLSID* outputCategory) override;

  // IFilterMapper
  HRESULT STDMETHODCALLTYPE RegisterFilter(CLSID filter, LPCWSTR name, DWORD merit) override;
  HRESULT STDMETHODCALLTYPE RegisterFilterInstance(CLSID filter, LPCWSTR name,
                                                   CLSID* instance) override;
  HRESULT STDMETHODCALLTYPE RegisterPin(CLSID filter, LPCWSTR name, WINBOOL rendered,
                                        WINBOOL output, WINBOOL zero, WINBOOL many,
                                        CLSID connectsToFilter, LPCWSTR connectsToPin) override;
  HRESULT STDMETHODCALLTYPE RegisterPinType(CLSID filter, LPCWSTR pinName, CLSID majorType,
                                            CLSID subType) override;
  HRESULT STDMETHODCALLTYPE UnregisterFilter(CLSID filter) override;
  HRESULT STDMETHODCALLTYPE UnregisterFilterInstance(CLSID instance) override;
  HRESULT STDMETHODCALLTYPE UnregisterPin(CLSID filter, LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE EnumMatchingFilters(IEnumRegFilters** enumerator, DWORD merit,
                                                WINBOOL inputNeeded, CLSID inputMajor,
                                                CLSID inputSub, WINBOOL render,
                                                WINBOOL outputNeeded, CLSID outputMajor,
                                                CLSID outputSub) override;

 private:
  HRESULT Answer(const std::string& method, const std::string& details);

  CallRecorder* const recorder;
  std::map<std::string, HRESULT> results;
  REGFILTER2 lastFilter2 = {};
};
