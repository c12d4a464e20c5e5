// A COM client of the registered module. Runs only inside the registration script's own Wine
// prefix: it registers the built Marrowtine.ax with the platform's regsvr32 (of this process's
// bitness) and checks what the registry, the filter mapper and a filter graph then see.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dv_source/dv_push_source_control.h"
#include "framework/com_ptr.h"
#include "framework/media_type_record.h"
#include "framework/unique_resource.h"
#include "tests/module/built_module.h"
#include "tests/module/registry_tree.h"
#include "tests/support/pushed_sample.h"
#include "tests/support/test_media_types.h"

namespace {

// Path of the class key relative to HKEY_CLASSES_ROOT.
const std::wstring kClassKey = L"CLSID\\" + GuidWide(CLSID_DvPushSourceFilter);
// Where the filter mapper keeps its entries: the legacy filter category's instances.
const std::wstring kMapperEntry = L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\" +
                                  GuidWide(CLSID_DvPushSourceFilter);
// The exact merit expected of the registered filter; the mapper test probes it from both sides.
constexpr DWORD kMerit = 0x00200000;

// Converts performance counter ticks to milliseconds: at 10,000,000 ticks a second, a difference
// of 25,000 gives 2.5.
double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

// regsvr32's exit code (0 success, 3 cannot load, 4 no entry point, 5 failure HRESULT), or
// -1 when it could not be started or did not finish within a minute.
int RunRegsvr32(const std::wstring& options, const std::wstring& module,
                double* milliseconds = nullptr) {
  WCHAR system[MAX_PATH];
  GetSystemDirectoryW(system, MAX_PATH);
  // The module path is quoted because it may hold spaces, as the directories made by
  // CopyModuleInto do. The full path to regsvr32 leaves no room for another one found on the
  // search path.
  std::wstring commandLine =
      L"\"" + std::wstring(system) + L"\\regsvr32.exe\" " + options + L" \"" + module + L"\"";
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  LARGE_INTEGER started;
  QueryPerformanceCounter(&started);
  // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
  // constant.
  if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    return -1;
  }
  UniqueHandle processHandle(process.hProcess);
  UniqueHandle threadHandle(process.hThread);
  // A regsvr32 that hangs is ended after 60,000 ms, so it cannot block the whole run.
  if (WaitForSingleObject(processHandle.Get(), 60000) != WAIT_OBJECT_0) {
    TerminateProcess(processHandle.Get(), 1);
    return -1;
  }
  LARGE_INTEGER finished;
  QueryPerformanceCounter(&finished);
  // Covers starting and ending the process as well as the export's work. It is written only when
  // the process finished, so the caller's value stays on a -1 return.
  if (milliseconds != nullptr) *milliseconds = Milliseconds(started, finished);
  DWORD exitCode = 0;
  GetExitCodeProcess(processHandle.Get(), &exitCode);
  return static_cast<int>(exitCode);
}

// The name stays empty when the filter is not found or its entry has no readable name.
struct MapperMatch {
  bool found = false;
  std::wstring friendlyName;
};

// Asks the platform's IFilterMapper2 for filters with an output pin of majorType (any subtype)
// and at least minimumMerit, and reports whether the DV push source is among them.
MapperMatch FindInMapper(DWORD minimumMerit, const GUID& majorType, BOOL inputNeeded = FALSE) {
  // found also stays false when the mapper cannot be created or answers anything but S_OK.
  MapperMatch match;
  ComPtr<IFilterMapper2> mapper;
  if (FAILED(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IFilterMapper2, mapper.PutVoid()))) {
    return match;
  }
  // The mapper takes types as pairs of major type and subtype, so these two GUIDs are one pair and
  // the count passed below is 1. GUID_NULL as the subtype matches any.
  const GUID outputTypes[2] = {majorType, GUID_NULL};
  const GUID inputTypes[2] = {MEDIATYPE_Video, GUID_NULL};
  ComPtr<IEnumMoniker> monikers;
  if (mapper->EnumMatchingFilters(monikers.Put(), 0, FALSE, minimumMerit, inputNeeded,
                                  inputNeeded ? 1 : 0, inputNeeded ? inputTypes : nullptr, nullptr,
                                  nullptr, FALSE, TRUE, 1, outputTypes, nullptr, nullptr) != S_OK) {
    return match;
  }
  for (;;) {
    // A new pointer for each turn, so the previous moniker is released before the next one
    // arrives.
    ComPtr<IMoniker> moniker;
    if (monikers->Next(1, moniker.Put(), nullptr) != S_OK) break;
    ComPtr<IPropertyBag> properties;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, properties.PutVoid()))) {
      // An entry that cannot give its properties is skipped, so that a broken foreign filter does
      // not end the search.
      continue;
    }
    VARIANT classId;
    VariantInit(&classId);
    // Read fills a VARIANT whose type depends on what was stored, so the type is checked before
    // bstrVal is used. The GUIDs are compared as text, which needs the same spelling on both
    // sides, letter case included.
    if (SUCCEEDED(properties->Read(L"CLSID", &classId, nullptr)) && classId.vt == VT_BSTR &&
        GuidWide(CLSID_DvPushSourceFilter) == classId.bstrVal) {
      match.found = true;
      VARIANT name;
      VariantInit(&name);
      if (SUCCEEDED(properties->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR) {
        // Copies the text, because VariantClear frees the BSTR right after.
        match.friendlyName = name.bstrVal;
      }
      VariantClear(&name);
    }
    // Also reached when Read failed: VariantInit made the value empty, and clearing an empty one
    // does nothing.
    VariantClear(&classId);
  }
  return match;
}

// A directory of the test's own below the prefix's temporary folder, with a copy of the built
// module in it. The prefix is thrown away afterwards, loaded copies and all.
std::wstring CopyModuleInto(const std::wstring& directoryName) {
  WCHAR temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  std::wstring directory = temp;
  // CreateDirectoryW makes only the last level of a path, so the name is split at its backslashes
  // and made level by level. For "a\b" the first turn finds end = 1 and makes a, then start = 2
  // and the second turn makes b and stops.
  size_t start = 0;
  for (;;) {
    const size_t end = directoryName.find(L'\\', start);
    // GetTempPathW ends its path with a backslash, so only the later parts need one added. At the
    // last part end is npos, and substr cuts the oversized length down to what is left.
    directory +=
        (directory.back() == L'\\' ? L"" : L"\\") + directoryName.substr(start, end - start);
    // The result is ignored because the directory may exist from an earlier run. A real failure
    // shows up in the copy below.
    CreateDirectoryW(directory.c_str(), nullptr);
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  const std::wstring file = directory + L"\\Marrowtine.ax";
  // The marker returned on failure names no file, so registering it fails and the test reports it.
  // An existing copy is overwritten.
  if (!CopyFileW(BuiltModulePath().c_str(), file.c_str(), FALSE)) return L"<copy failed>";
  return file;
}

// Each test starts and ends unregistered. SetUp needs unregistering to succeed even when nothing
// is registered, and a failure there skips the test body.
class RegisteredModule : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, RunRegsvr32(L"/u /s", module)) << "could not start clean"; }
  // Uses whatever path the test left in module, which may be a copy. The exit code is ignored,
  // since some tests have unregistered already.
  void TearDown() override { RunRegsvr32(L"/u /s", module); }

  // Tests may point this at a copy of the module. Every test gets a new fixture, so the change
  // does not reach the next one.
  std::wstring module = BuiltModulePath();
};

TEST_F(RegisteredModule, RegsvrWritesTheClassKeys) {
  double milliseconds = 0;
  // /s keeps regsvr32 from showing its message box, which would wait for a click that never comes.
  ASSERT_EQ(0, RunRegsvr32(L"/s", module, &milliseconds));
  std::printf("regsvr32 /s took %.1f ms\n", milliseconds);
  // A null value name reads the key's default value.
  EXPECT_EQ(L"Velmorant DV PushSource Filter", ReadString(HKEY_CLASSES_ROOT, kClassKey, nullptr));
  EXPECT_EQ(module, ReadString(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32", nullptr));
  EXPECT_EQ(L"Both",
            ReadString(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32", L"ThreadingModel"));
}

TEST_F(RegisteredModule, MapperFindsTheFilterWithItsMeritAndVideoOutputPin) {
  ASSERT_EQ(0, RunRegsvr32(L"/s", module));
  // A minimum merit of 0 shuts out no filter, so this asks only whether the entry exists and fits
  // the pin types.
  const MapperMatch anyMerit = FindInMapper(0, MEDIATYPE_Video);
  EXPECT_TRUE(anyMerit.found);
  EXPECT_EQ(L"Velmorant DV PushSource Filter", anyMerit.friendlyName);
  EXPECT_TRUE(FindInMapper(kMerit, MEDIATYPE_Video).found) << "merit is at least 0x00200000";
  // Found at 0x00200000 but not at 0x00200001, the merit can only be 0x00200000.
  EXPECT_FALSE(FindInMapper(kMerit + 1, MEDIATYPE_Video).found) << "merit is at most 0x00200000";
  EXPECT_FALSE(FindInMapper(0, MEDIATYPE_Audio).found) << "the one output pin carries video";
  EXPECT_FALSE(FindInMapper(0, MEDIATYPE_Video, TRUE).found) << "the filter has no input pin";
}

TEST_F(RegisteredModule, RegisteringTwiceEqualsOnce) {
  ASSERT_EQ(0, RunRegsvr32(L"/s", module));
  const RegistryTree classOnce = Snapshot(HKEY_CLASSES_ROOT, kClassKey);
  const RegistryTree mapperOnce = Snapshot(HKEY_CLASSES_ROOT, kMapperEntry);
  // Without these two checks, a pair of empty snapshots would compare equal and the test would
  // pass with nothing registered.
  ASSERT_FALSE(classOnce.empty());
  ASSERT_FALSE(mapperOnce.empty());
  ASSERT_EQ(0, RunRegsvr32(L"/s", module));
  EXPECT_EQ(classOnce, Snapshot(HKEY_CLASSES_ROOT, kClassKey));
  EXPECT_EQ(mapperOnce, Snapshot(HKEY_CLASSES_ROOT, kMapperEntry));
}

TEST_F(RegisteredModule, UnregisteringRemovesEverythingBelowTheClassKey) {
  ASSERT_EQ(0, RunRegsvr32(L"/s", module));
  // RegDeleteKeyW refuses a key that still has subkeys, so these nested keys, which registration
  // did not write, show that removal goes down the whole tree. One lies three levels deep, one
  // below a key of the module's own and one directly under the class.
  ASSERT_TRUE(CreateKeyWithValue(HKEY_CLASSES_ROOT, kClassKey + L"\\Foreign\\Deeper\\Deepest"));
  ASSERT_TRUE(CreateKeyWithValue(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32\\Extra"));
  ASSERT_TRUE(CreateKeyWithValue(HKEY_CLASSES_ROOT, kClassKey + L"\\Other"));
  double milliseconds = 0;
  EXPECT_EQ(0, RunRegsvr32(L"/u /s", module, &milliseconds));
  std::printf("regsvr32 /u /s took %.1f ms\n", milliseconds);
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kMapperEntry));
  EXPECT_FALSE(FindInMapper(0, MEDIATYPE_Video).found);
}

TEST_F(RegisteredModule, UnregisteringWhatIsNotRegisteredSucceeds) {
  EXPECT_EQ(0, RunRegsvr32(L"/u /s", module));  // SetUp already unregistered once
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
}

TEST_F(RegisteredModule, RegistersAPathOutsideTheAnsiCodePageExactly) {
  // Greek, Chinese and symbol characters together: a path that passed through a narrower character
  // set on its way to the registry would come back changed.
  module = CopyModuleInto(L"Marrowtine Ωμέγα 雪 ✓");
  ASSERT_EQ(0, RunRegsvr32(L"/s", module));
  EXPECT_EQ(module, ReadString(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32", nullptr));
  {
    // The block releases the filter before the class is unregistered.
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DvPushSourceFilter, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IBaseFilter, filter.PutVoid()));
    // The lookup uses the full path, so the original module, which has the same file name, does
    // not satisfy it.
    EXPECT_NE(nullptr, GetModuleHandleW(module.c_str())) << "COM loaded the copy by its path";
  }
  EXPECT_EQ(0, RunRegsvr32(L"/u /s", module));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
}

TEST_F(RegisteredModule, RefusesAPathLongerThanMaxPath) {
  // The parts add up to more than 260 even without the temporary folder: 20 + 1 + 120 + 1 + 120
  // characters of directories and 14 for the file name with its backslash make 276.
  module = CopyModuleInto(L"Marrowtine long path\\" + std::wstring(120, L'd') + L"\\" +
                          std::wstring(120, L'e'));
  // Also stops the test when the copy failed, since the marker returned then is far shorter.
  ASSERT_GT(module.size(), static_cast<size_t>(MAX_PATH));
  // Exit code 5 rather than 3 shows that the module was loaded and that its own export refused the
  // path.
  EXPECT_EQ(5, RunRegsvr32(L"/s", module)) << "the export reports a failure";
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey)) << "nothing written for a cut path";
  EXPECT_FALSE(FindInMapper(0, MEDIATYPE_Video).found);
}

// Calls the exports directly, without regsvr32, so the times printed leave out the start of a
// process.
TEST_F(RegisteredModule, ExportsRegisterInProcess) {
  HMODULE loaded = LoadLibraryW(module.c_str());
  ASSERT_NE(nullptr, loaded);
  using Entry = HRESULT(STDAPICALLTYPE*)();
  auto registerServer =
      reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(loaded, "DllRegisterServer")));
  auto unregisterServer = reinterpret_cast<Entry>(
      reinterpret_cast<void*>(GetProcAddress(loaded, "DllUnregisterServer")));
  ASSERT_NE(nullptr, registerServer);
  ASSERT_NE(nullptr, unregisterServer);
  LARGE_INTEGER started, registered, unregistered;
  QueryPerformanceCounter(&started);
  EXPECT_EQ(S_OK, registerServer());
  QueryPerformanceCounter(&registered);
  // The export takes no argument, so the module must have found its own path.
  EXPECT_EQ(module, ReadString(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32", nullptr));
  EXPECT_TRUE(FindInMapper(0, MEDIATYPE_Video).found);
  // Read only now, so that the registry and mapper lookups above are not counted as unregistering
  // time.
  QueryPerformanceCounter(&unregistered);
  EXPECT_EQ(S_OK, unregisterServer());
  LARGE_INTEGER finished;
  QueryPerformanceCounter(&finished);
  std::printf("DllRegisterServer took %.2f ms, DllUnregisterServer %.2f ms (in process)\n",
              Milliseconds(started, registered), Milliseconds(unregistered, finished));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
  // Both function pointers are dead from here on.
  FreeLibrary(loaded);
}

TEST_F(RegisteredModule, CreatedByClassItRunsInARealGraph) {
  ASSERT_EQ(0, RunRegsvr32(L"/s", module));
  ComPtr<IBaseFilter> source;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_DvPushSourceFilter, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IBaseFilter, source.PutVoid()));
  ComPtr<IDvPushSourceControl> control;
  ASSERT_EQ(S_OK, source->QueryInterface(IID_IDvPushSourceControl, control.PutVoid()));
  MediaTypeRecord type;
  FillDvVideoType(&type);
  // The output type is set before the pins are connected, and the check after Connect expects the
  // connection to carry its subtype.
  ASSERT_EQ(S_OK, control->SetOutputMediaType(&type));

  ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IGraphBuilder, graph.PutVoid()));
  ComPtr<IBaseFilter> renderer;
  ASSERT_EQ(S_OK, CoCreateInstance(kClsidNullRenderer, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IBaseFilter, renderer.PutVoid()));
  ASSERT_EQ(S_OK, graph->AddFilter(source.Get(), L"DV source"));
  ASSERT_EQ(S_OK, graph->AddFilter(renderer.Get(), L"Null renderer"));
  ComPtr<IPin> output;
  ASSERT_EQ(S_OK, source->FindPin(L"1", output.Put()));
  ComPtr<IEnumPins> rendererPins;
  ASSERT_EQ(S_OK, renderer->EnumPins(rendererPins.Put()));
  ComPtr<IPin> input;
  // Takes the renderer's first pin as its input.
  ASSERT_EQ(S_OK, rendererPins->Next(1, input.Put(), nullptr));
  ASSERT_EQ(S_OK, graph->Connect(output.Get(), input.Get()));
  MediaTypeRecord connected;
  ASSERT_EQ(S_OK, output->ConnectionMediaType(&connected));
  EXPECT_TRUE(IsEqualGUID(MEDIASUBTYPE_dvsd, connected.subtype));

  ComPtr<IMediaFilter> graphFilter;
  ASSERT_EQ(S_OK, graph.As(&graphFilter));
  // Without a clock the renderer does not wait for a sample's time stamp, so the run does not
  // depend on timing.
  ASSERT_EQ(S_OK, graphFilter->SetSyncSource(nullptr));
  ComPtr<IMediaControl> mediaControl;
  ASSERT_EQ(S_OK, graph.As(&mediaControl));
  // S_FALSE means that the change of state is still under way, which is normal here as no frame
  // has arrived yet.
  const HRESULT run = mediaControl->Run();
  EXPECT_TRUE(run == S_OK || run == S_FALSE) << std::hex << run;

  // The renderer completes its pause, and so the graph's run, with the first frame.
  PushSampleCallback push = nullptr;
  void* context = nullptr;
  // The context belongs to the callback and must be passed back with every push.
  ASSERT_EQ(S_OK, control->GetPushCallback(&push, &context));
  PushedSample frame;
  ASSERT_EQ(S_OK, frame.SetActualDataLength(120000));
  REFERENCE_TIME start = 0;
  // Times count in units of 100 ns, so 333333 is about 33.3 ms, one frame at 30 frames a second.
  REFERENCE_TIME stop = 333333;
  ASSERT_EQ(S_OK, frame.SetTime(&start, &stop));
  // The callback answers 1 for a frame it took, not an HRESULT.
  EXPECT_EQ(1, push(&frame, context));
  OAFilterState graphState = State_Stopped;
  // Waits up to 5,000 ms for the run to complete, which the frame just pushed makes possible.
  // Starting from State_Stopped, graphState cannot pass the next check unless it was written.
  EXPECT_EQ(S_OK, mediaControl->GetState(5000, &graphState));
  EXPECT_EQ(State_Running, graphState);
  FILTER_STATE state = State_Stopped;
  // A timeout of 0 is enough, because the graph has already reported that the change is complete.
  EXPECT_EQ(S_OK, source->GetState(0, &state));
  EXPECT_EQ(State_Running, state);
  // The graph is stopped first, so the source is not taken out while it is streaming.
  EXPECT_EQ(S_OK, mediaControl->Stop());
  EXPECT_EQ(S_OK, graph->RemoveFilter(source.Get()));
}

}  // namespace
