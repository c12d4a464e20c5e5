// The built Marrowtine.ax as a COM client meets it: loaded by path, its exports looked up, its
// version resource read back, and a filter created through its own class object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dv_source/dv_push_source_control.h"
#include "framework/com_ptr.h"
#include "tests/module/built_module.h"

namespace {

// Holds one reference on the loaded module for its own lifetime. Objects obtained from the module
// must be released before this is destroyed, because their code may be unmapped with it.
class LoadedModule {
 public:
  // A failed load leaves module null and is not reported here, so a test asserts Get() before it
  // uses an export.
  LoadedModule() : module(LoadLibraryW(BuiltModulePath().c_str())) {}
  ~LoadedModule() {
    if (module != nullptr) FreeLibrary(module);
  }
  HMODULE Get() const { return module; }
  // Gives null when the module has no export of that name. The caller must name the right
  // signature, as nothing checks it.
  template <class Function>
  Function Export(const char* name) const {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }

 private:
  HMODULE module;
};

using GetClassObjectFunction = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNowFunction = HRESULT(STDAPICALLTYPE*)();

TEST(MarrowtineModule, ExportsTheFiveEntryPointsByTheirPlainNames) {
  LoadedModule module;
  ASSERT_NE(nullptr, module.Get()) << "cannot load the built module";
  for (const char* name : {"DllMain", "DllGetClassObject", "DllCanUnloadNow", "DllRegisterServer",
                           "DllUnregisterServer"}) {
    EXPECT_NE(nullptr, module.Export<FARPROC>(name)) << name;
  }
  // The 32-bit build must not leave the decorated stdcall names behind instead.
  EXPECT_EQ(nullptr, module.Export<FARPROC>("DllGetClassObject@12"));
  // The number in a decorated stdcall name is the size of the arguments: three pointers of 4 bytes
  // make 12. Both spellings are tried, with and without the leading underscore.
  EXPECT_EQ(nullptr, module.Export<FARPROC>("_DllGetClassObject@12"));
}

// Reads a file's version block once and answers queries from it. Check Present() first, since the
// queries need a filled block. The pointer from Fixed() points into the block and is valid only as
// long as this object.
class VersionResource {
 public:
  explicit VersionResource(const std::wstring& file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    // Zero means that the file cannot be read or has no version resource; block then stays empty
    // and Present() answers false.
    if (size == 0) return;
    block.resize(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, block.data())) block.clear();
  }
  bool Present() const { return !block.empty(); }
  const VS_FIXEDFILEINFO* Fixed() {
    void* data = nullptr;
    UINT length = 0;
    // The path of a single backslash asks for the fixed, numeric part of the resource.
    if (!VerQueryValueW(block.data(), L"\\", &data, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
      return nullptr;
    }
    return static_cast<const VS_FIXEDFILEINFO*>(data);
  }
  // Looks in one language and code page block only. A string that is absent there comes back as a
  // visible marker, so a comparison fails with a readable value instead of reading through null.
  std::wstring String(const std::wstring& name) {
    void* data = nullptr;
    UINT length = 0;
    const std::wstring path = L"\\StringFileInfo\\040904B0\\" + name;
    if (!VerQueryValueW(block.data(), path.c_str(), &data, &length)) return L"<missing>";
    return static_cast<const WCHAR*>(data);
  }

 private:
  std::vector<BYTE> block;
};

// Both shipped binaries carry the project's one version, 1.00.0526 as a string and 1.0.0.526 as
// numbers, and their own names.
struct VersionCase {
  const char* name;
  std::wstring file;
  DWORD fileType;
  // Strings particular to this binary, checked in addition to the ones both share.
  std::vector<std::pair<const WCHAR*, const WCHAR*>> strings;
};

// Wine maps drive Z: to the Unix root by default, so /a/b becomes Z:\a\b. Each byte becomes one
// wide character, so the path has to be plain ASCII.
std::wstring WindowsPath(const char* unixPath) {
  std::wstring path = L"Z:";
  for (const char* c = unixPath; *c != '\0'; ++c) {
    path += *c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(*c));
  }
  return path;
}

TEST(MarrowtineModule, BinariesCarryTheVersionAndTheirNames) {
  const VersionCase cases[] = {
      {"Marrowtine.ax",
       BuiltModulePath(),
       VFT_DLL,
       {{L"InternalName", L"Marrowtine"},
        {L"OriginalFilename", L"Marrowtine.ax"},
        {L"FileDescription", L"Marrowtine"}}},
      {"dvcapture.exe",
       WindowsPath(MARROWTINE_DVCAPTURE_FILE),
       VFT_APP,
       {{L"InternalName", L"dvcapture"},
        {L"OriginalFilename", L"dvcapture.exe"},
        {L"FileDescription", L"DV capture through the Velmorant DV PushSource Filter"}}},
  };
  for (const VersionCase& binary : cases) {
    SCOPED_TRACE(binary.name);
    VersionResource version(binary.file);
    ASSERT_TRUE(version.Present());
    const VS_FIXEDFILEINFO* fixed = version.Fixed();
    ASSERT_NE(nullptr, fixed);
    EXPECT_EQ(VS_FFI_SIGNATURE, fixed->dwSignature);
    // Each of these fields packs two 16-bit numbers, the higher one first: 1 * 65536 + 0 is
    // 0x00010000, and 0 * 65536 + 526 is 526.
    EXPECT_EQ(0x00010000u, fixed->dwFileVersionMS);  // 1.0
    EXPECT_EQ(526u, fixed->dwFileVersionLS);         // 0.526
    EXPECT_EQ(0x00010000u, fixed->dwProductVersionMS);
    EXPECT_EQ(526u, fixed->dwProductVersionLS);
    EXPECT_EQ(binary.fileType, fixed->dwFileType);

    std::vector<std::pair<const WCHAR*, const WCHAR*>> strings = {
        {L"FileVersion", L"1.00.0526"},
        {L"ProductVersion", L"1.00.0526"},
        {L"ProductName", L"Marrowtine"},
        {L"CompanyName", L"Marrowtine"},
        {L"LegalCopyright", L"Copyright (c) 2026 Marrowtine developers"},
    };
    // The shared strings come first, then the binary's own, so one loop checks both sets.
    strings.insert(strings.end(), binary.strings.begin(), binary.strings.end());
    for (const auto& [name, expected] : strings) {
      EXPECT_EQ(std::wstring(expected), version.String(name))
          << std::string(name, name + wcslen(name));
    }
  }
}

TEST(MarrowtineModule, CreatesTheFilterThroughItsClassObject) {
  LoadedModule module;
  ASSERT_NE(nullptr, module.Get());
  auto getClassObject = module.Export<GetClassObjectFunction>("DllGetClassObject");
  auto canUnloadNow = module.Export<CanUnloadNowFunction>("DllCanUnloadNow");
  ASSERT_NE(nullptr, getClassObject);
  ASSERT_NE(nullptr, canUnloadNow);
  // Loading alone must not count as use: nothing has been created yet.
  EXPECT_EQ(S_OK, canUnloadNow());
  {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, getClassObject(CLSID_DvPushSourceFilter, IID_IClassFactory, factory.PutVoid()));
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IBaseFilter, filter.PutVoid()));
    // With the factory gone, only the filter can be what makes the next answer S_FALSE.
    factory.Reset();
    EXPECT_EQ(S_FALSE, canUnloadNow()) << "a live filter keeps the module";

    CLSID classId = GUID_NULL;
    EXPECT_EQ(S_OK, filter->GetClassID(&classId));
    EXPECT_TRUE(IsEqualCLSID(CLSID_DvPushSourceFilter, classId));
    ComPtr<IDvPushSourceControl> control;
    ASSERT_EQ(S_OK, filter->QueryInterface(IID_IDvPushSourceControl, control.PutVoid()));
    EXPECT_EQ(1, control->GetOutputEnabled());

    ComPtr<IPin> pin;
    ASSERT_EQ(S_OK, filter->FindPin(L"1", pin.Put()));
    PIN_INFO info = {};
    ASSERT_EQ(S_OK, pin->QueryPinInfo(&info));
    // QueryPinInfo hands out a counted reference to the filter. Kept, it would hold the filter
    // alive and the last check of this test would see S_FALSE.
    if (info.pFilter != nullptr) info.pFilter->Release();
    EXPECT_STREQ(L"Output", info.achName);
    EXPECT_EQ(PINDIR_OUTPUT, info.dir);
  }
  // The block above has released its pointers, while the module is still loaded, so the function
  // pointer can still be called.
  EXPECT_EQ(S_OK, canUnloadNow()) << "every object of the module is gone";
}

}  // namespace
