/*
 * Checks self-registration against a real but redirected registry and a filter mapper that records
 * its calls. The registry tests point HKEY_CLASSES_ROOT at a scratch key, let the code under test
 * write or delete there, and read the result back value by value. The mapper tests feed a setup
 * record to the older and the newer mapper interface and compare the exact list of calls. The
 * UpdateRegistrationAt tests join both halves: class keys are written before a mapper is created,
 * and removed only once the mapper step has succeeded. They share namespace-scope variables
 * through which CreateInjectedMapper learns what to hand out, so these must be set before each
 * use.
 */
#include "module/self_registration.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "dv_source/dv_push_source_control.h"
#include "dv_source/dv_push_source_filter.h"
#include "framework/unique_resource.h"
#include "module/factory_template.h"
#include "tests/module/built_module.h"
#include "tests/module/registry_tree.h"
#include "tests/support/call_recorder.h"
#include "tests/support/recording_filter_mapper.h"

namespace {

// Relative to HKEY_CLASSES_ROOT. GuidWide supplies the braces, as StringFromGUID2 writes them.
const std::wstring kClassKey = L"CLSID\\" + GuidWide(CLSID_DvPushSourceFilter);
const std::string kClassText = RecordingFilterMapper::GuidText(CLSID_DvPushSourceFilter);

// A fresh key of the test's own below HKCU, removed again at the end.
class ScratchKey {
 public:
  // The path is built in the initialiser list because the constructor body already needs it. A new
  // GUID each time keeps scratch keys of separate tests or parallel runs apart.
  ScratchKey() : path(L"Software\\Marrowtine tests\\" + GuidWide(NewGuid())) {
    RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    key.Put(), nullptr);
  }
  ~ScratchKey() {
    // The handle is closed first, so the tree is not deleted while this object still holds its top
    // key open. The shared parent "Marrowtine tests" stays.
    key.Reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, path.c_str());
  }
  HKEY Get() const { return key.Get(); }
  const std::wstring& Path() const { return path; }

 private:
  static GUID NewGuid() {
    GUID guid;
    CoCreateGuid(&guid);
    return guid;
  }
  std::wstring path;
  RegistryKey key;
};

// HKEY_CLASSES_ROOT of this process redirected to a scratch key, so registration can run for
// real without touching the prefix's classes. A volatile root refuses the persistent keys that
// registration creates (ERROR_CHILD_MUST_BE_VOLATILE), which stands for any registry failure.
class RedirectedClassesRoot {
 public:
  enum Kind { kWritable, kVolatile };
  // The local handle closes when the constructor ends, yet the redirection stays in force until
  // the destructor lifts it. Callers must check Active() before they register anything, because
  // without the override the writes would go to the real classes.
  explicit RedirectedClassesRoot(Kind kind = kWritable) {
    RegistryKey root;
    // The volatile choice applies to this sub-key alone. A volatile key may sit below the
    // persistent scratch key, but a persistent key below a volatile one is refused, and that
    // refusal is the failure the tests want.
    RegCreateKeyExW(scratch.Get(), L"Root", 0, nullptr,
                    kind == kVolatile ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE,
                    KEY_ALL_ACCESS, nullptr, root.Put(), nullptr);
    overridden = RegOverridePredefKey(HKEY_CLASSES_ROOT, root.Get()) == ERROR_SUCCESS;
  }
  // A destructor body runs before the members are destroyed, so the predefined key is back to
  // normal before the scratch member deletes the tree it pointed to.
  ~RedirectedClassesRoot() { RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr); }
  bool Active() const { return overridden; }

 private:
  ScratchKey scratch;
  bool overridden = false;
};

// The Win32 error 1021 (0x3FD) wrapped as an HRESULT, 0x800703FD: what registration has to return
// below a volatile key.
constexpr HRESULT kVolatileParent = HRESULT_FROM_WIN32(ERROR_CHILD_MUST_BE_VOLATILE);

// ---------------------------------------------------------------------------------------------

TEST(DeleteKeyTree, RemovesTheKeyWithEverythingBelowIt) {
  ScratchKey scratch;
  // Missing parents are created on the way, so A and B exist without values and only C holds one.
  // Together with the sibling and D this gives branches at two levels, which a deletion that
  // follows a single chain would not clear.
  ASSERT_TRUE(CreateKeyWithValue(scratch.Get(), L"Doomed\\A\\B\\C"));
  ASSERT_TRUE(CreateKeyWithValue(scratch.Get(), L"Doomed\\A\\Sibling"));
  ASSERT_TRUE(CreateKeyWithValue(scratch.Get(), L"Doomed\\D"));
  // The control key: it shares the parent with the doomed key and must survive.
  ASSERT_TRUE(CreateKeyWithValue(scratch.Get(), L"Neighbour"));
  EXPECT_EQ(S_OK, DeleteKeyTree(scratch.Get(), L"Doomed"));
  EXPECT_FALSE(KeyExists(scratch.Get(), L"Doomed"));
  EXPECT_TRUE(KeyExists(scratch.Get(), L"Neighbour"));
}

// To the registry functions an empty sub-key name means the opened key itself, so accepting one
// would put everything below the parent at stake. Null is held to the same rule.
TEST(DeleteKeyTree, RefusesAnEmptyNameAndTouchesNothing) {
  ScratchKey scratch;
  ASSERT_TRUE(CreateKeyWithValue(scratch.Get(), L"Child\\Grandchild"));
  EXPECT_EQ(E_FAIL, DeleteKeyTree(scratch.Get(), L""));
  EXPECT_EQ(E_FAIL, DeleteKeyTree(scratch.Get(), nullptr));
  EXPECT_TRUE(KeyExists(scratch.Get(), L"Child\\Grandchild"));
}

// A missing key already is the wanted end state. The second path lacks its parents as well, which
// must make no difference.
TEST(DeleteKeyTree, SucceedsWhenTheKeyDoesNotExist) {
  ScratchKey scratch;
  EXPECT_EQ(S_OK, DeleteKeyTree(scratch.Get(), L"Never created"));
  EXPECT_EQ(S_OK, DeleteKeyTree(scratch.Get(), L"Never\\created\\either"));
}

// ---------------------------------------------------------------------------------------------

TEST(WriteClassKeys, WritesTheClassAndServerKeysOfEachEntry) {
  RedirectedClassesRoot root;
  ASSERT_TRUE(root.Active());
  // A path that no ANSI code page holds: the wide calls keep it exact.
  const std::wstring path = L"C:\\Program Files\\Мэрроу 雪\\Marrowtine.ax";
  ASSERT_EQ(S_OK, WriteClassKeys(path.c_str()));
  // A null value name reads the default value of the key. ReadString also checks the stored size,
  // so a value written without its terminator fails these comparisons too.
  EXPECT_EQ(L"Velmorant DV PushSource Filter", ReadString(HKEY_CLASSES_ROOT, kClassKey, nullptr));
  EXPECT_EQ(path, ReadString(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32", nullptr));
  EXPECT_EQ(L"Both",
            ReadString(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32", L"ThreadingModel"));

  // The reads above would not notice anything surplus. Snapshot makes one entry for each key and
  // one for each value, so three keys and three values give 6, and a stray key or value would
  // change the count.
  const RegistryTree tree = Snapshot(HKEY_CLASSES_ROOT, L"CLSID");
  EXPECT_EQ(6u, tree.size()) << "CLSID, the class key, its server key and three values";
}

TEST(WriteClassKeys, WritingAgainOverwritesInPlace) {
  RedirectedClassesRoot root;
  ASSERT_TRUE(root.Active());
  ASSERT_EQ(S_OK, WriteClassKeys(L"C:\\first\\Marrowtine.ax"));
  // The snapshots compare types and raw bytes as well as names, so a second run may neither add an
  // entry nor store an existing one differently.
  const RegistryTree once = Snapshot(HKEY_CLASSES_ROOT, L"CLSID");
  ASSERT_EQ(S_OK, WriteClassKeys(L"C:\\first\\Marrowtine.ax"));
  EXPECT_EQ(once, Snapshot(HKEY_CLASSES_ROOT, L"CLSID"));

  ASSERT_EQ(S_OK, WriteClassKeys(L"D:\\moved\\Marrowtine.ax"));
  EXPECT_EQ(L"D:\\moved\\Marrowtine.ax",
            ReadString(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32", nullptr));
}

TEST(WriteClassKeys, ReportsTheRegistryError) {
  // The classes root is volatile itself, so the very first persistent key is refused and no part
  // of the class key comes into being.
  RedirectedClassesRoot root(RedirectedClassesRoot::kVolatile);
  ASSERT_TRUE(root.Active());
  EXPECT_EQ(kVolatileParent, WriteClassKeys(L"C:\\Marrowtine.ax"));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
}

TEST(WriteClassKeys, StopsAtTheServerKeyAndKeepsWhatWasWritten) {
  RedirectedClassesRoot root;
  ASSERT_TRUE(root.Active());
  // An existing volatile class key: it opens, its value is written, its sub-key cannot be.
  RegistryKey classKey;
  // Creating a key that already exists opens it and disregards the options asked for. That is how
  // WriteClassKeys gets past this key, and why the failure comes one step later than in the test
  // above.
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyExW(HKEY_CLASSES_ROOT, kClassKey.c_str(), 0, nullptr, REG_OPTION_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, classKey.Put(), nullptr));
  EXPECT_EQ(kVolatileParent, WriteClassKeys(L"C:\\Marrowtine.ax"));
  EXPECT_EQ(L"Velmorant DV PushSource Filter", ReadString(HKEY_CLASSES_ROOT, kClassKey, nullptr));
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32"));
}

TEST(RemoveClassKeys, RemovesSubKeysOthersAddedAtAnyDepth) {
  RedirectedClassesRoot root;
  ASSERT_TRUE(root.Active());
  ASSERT_EQ(S_OK, WriteClassKeys(L"C:\\Marrowtine.ax"));
  // Foreign keys are placed both beside the server key and below it, since a key that still has
  // sub-keys cannot be removed by a plain deletion.
  ASSERT_TRUE(CreateKeyWithValue(HKEY_CLASSES_ROOT, kClassKey + L"\\Foreign\\Deeper\\Deepest"));
  ASSERT_TRUE(CreateKeyWithValue(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32\\Extra"));
  // Another class under the same CLSID parent, to show that the removal stops at the class's own
  // key.
  ASSERT_TRUE(
      CreateKeyWithValue(HKEY_CLASSES_ROOT, L"CLSID\\{00000000-1111-2222-3333-444444444444}"));
  EXPECT_EQ(S_OK, RemoveClassKeys());
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
  EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID\\{00000000-1111-2222-3333-444444444444}"));
  EXPECT_EQ(S_OK, RemoveClassKeys());  // nothing left to remove
}

// ---------------------------------------------------------------------------------------------

// A setup record with two pins, the second with two media types, for the call order.
// {0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}
constexpr CLSID kRecordClass = {
    0x0F1E2D3C, 0x4B5A, 0x6978, {0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}};
// {11111111-2222-3333-4444-555555555555}
constexpr CLSID kPeerFilter = {
    0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
const REGPINTYPES kInputTypes[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM}};
const REGPINTYPES kOutputTypes[] = {{&MEDIATYPE_Video, &MEDIASUBTYPE_dvsd},
                                    {&MEDIATYPE_Interleaved, &GUID_NULL}};
// The names are writable arrays because the structure's name field is a pointer to non-const
// characters, which a string literal does not convert to.
WCHAR inName[] = L"In";
WCHAR outName[] = L"Out";
// The four flags alternate and are reversed between the pins (1, 0, 1, 0 against 0, 1, 0, 1), so
// swapping two neighbouring flags on the way to the mapper shows up in the recorded text.
const REGFILTERPINS kPins[] = {
    {inName, TRUE, FALSE, TRUE, FALSE, &kPeerFilter, L"Peer out", 1, kInputTypes},
    {outName, FALSE, TRUE, FALSE, TRUE, &GUID_NULL, nullptr, 2, kOutputTypes},
};
const FilterSetupRecord kRecord = {&kRecordClass, L"Recorded filter", 0x00600000, 2, kPins};

// The texts from here on must match the recorder's format character for character. They are built
// from the same GUID formatter that the recording mapper offers.
const std::string kRec = RecordingFilterMapper::GuidText(kRecordClass);
const std::string kUnregister1 = "Mapper1.UnregisterFilter " + kRec;
const std::string kRegisterFilter1 =
    "Mapper1.RegisterFilter " + kRec + " Recorded filter merit=0x00600000";
// The first row of kPins as a call: TRUE, FALSE, TRUE, FALSE becomes rendered=1 output=0 zero=1
// many=0, followed by the peer filter and the peer pin.
const std::string kPinIn = "Mapper1.RegisterPin " + kRec +
                           " In rendered=1 output=0 zero=1 many=0 connects=" +
                           RecordingFilterMapper::GuidText(kPeerFilter) + " to=Peer out";
const std::string kTypeIn = "Mapper1.RegisterPinType " + kRec + " In " +
                            RecordingFilterMapper::GuidText(MEDIATYPE_Audio) + " " +
                            RecordingFilterMapper::GuidText(MEDIASUBTYPE_PCM);
// The second pin names no peer pin; its null pointer is recorded as "(null)".
const std::string kPinOut = "Mapper1.RegisterPin " + kRec +
                            " Out rendered=0 output=1 zero=0 many=1 connects=" +
                            RecordingFilterMapper::GuidText(GUID_NULL) + " to=(null)";
const std::string kTypeOut1 = "Mapper1.RegisterPinType " + kRec + " Out " +
                              RecordingFilterMapper::GuidText(MEDIATYPE_Video) + " " +
                              RecordingFilterMapper::GuidText(MEDIASUBTYPE_dvsd);
const std::string kTypeOut2 = "Mapper1.RegisterPinType " + kRec + " Out " +
                              RecordingFilterMapper::GuidText(MEDIATYPE_Interleaved) + " " +
                              RecordingFilterMapper::GuidText(GUID_NULL);

constexpr HRESULT kNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);  // 0x80070002

// One row of the mapper tables. The name also becomes part of the test's name, so it has to be
// unique within its table and made of letters and digits.
struct MapperCase {
  const char* name;
  bool registering;
  const char* failingCall;  // gets `failure`; null: every call succeeds
  HRESULT failure;
  HRESULT expected;
  // The complete sequence in order, with the failing call included: a call is recorded even when
  // it returns a failure.
  std::vector<std::string> calls;
};

// Failure messages name the case rather than dump its bytes.
void PrintTo(const MapperCase& c, std::ostream* os) { *os << c.name; }

class RegisterWithMapper1Case : public testing::TestWithParam<MapperCase> {};

TEST_P(RegisterWithMapper1Case, RegistersFilterThenEachPinThenItsTypes) {
  const MapperCase& c = GetParam();
  CallRecorder recorder;
  RecordingFilterMapper mapper(&recorder);
  if (c.failingCall != nullptr) mapper.SetResult(c.failingCall, c.failure);
  EXPECT_EQ(c.expected, RegisterWithMapper1(&kRecord, &mapper, c.registering));
  EXPECT_EQ(c.calls, recorder.Calls());
  // The mapper is a local object that no reference keeps alive, so each reference taken during
  // registration has to be given back by now.
  EXPECT_EQ(0, mapper.References());
}

// Each pin is followed directly by its own types, before the next pin. Objects at namespace scope
// are initialised from top to bottom, so this list must stay below the strings it copies.
const std::vector<std::string> kAllCalls1 = {kUnregister1, kRegisterFilter1, kPinIn,   kTypeIn,
                                             kPinOut,      kTypeOut1,        kTypeOut2};

// A failing unregistration is ignored when a registration follows, but is the result when
// unregistering is all that was asked. A failure in a later step cuts the list short: with
// RegisterPinType failing, the first type of the first pin is the fourth and last of the seven
// calls.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterWithMapper1Case,
    testing::Values(
        MapperCase{"Registering", true, nullptr, S_OK, S_OK, kAllCalls1},
        MapperCase{"UnregisterFailureIgnoredWhenRegistering", true, "Mapper1.UnregisterFilter",
                   E_FAIL, S_OK, kAllCalls1},
        MapperCase{"FilterFails",
                   true,
                   "Mapper1.RegisterFilter",
                   E_ACCESSDENIED,
                   E_ACCESSDENIED,
                   {kUnregister1, kRegisterFilter1}},
        MapperCase{"PinFails",
                   true,
                   "Mapper1.RegisterPin",
                   E_FAIL,
                   E_FAIL,
                   {kUnregister1, kRegisterFilter1, kPinIn}},
        MapperCase{"PinTypeFails",
                   true,
                   "Mapper1.RegisterPinType",
                   E_OUTOFMEMORY,
                   E_OUTOFMEMORY,
                   {kUnregister1, kRegisterFilter1, kPinIn, kTypeIn}},
        // The first negative result ends the steps; only then is "not found" taken as success.
        MapperCase{"NotFoundEndsTheStepsAsSuccess",
                   true,
                   "Mapper1.RegisterPinType",
                   kNotFound,
                   S_OK,
                   {kUnregister1, kRegisterFilter1, kPinIn, kTypeIn}},
        MapperCase{"Unregistering", false, nullptr, S_OK, S_OK, {kUnregister1}},
        MapperCase{"UnregisteringUnknownFilter",
                   false,
                   "Mapper1.UnregisterFilter",
                   kNotFound,
                   S_OK,
                   {kUnregister1}},
        MapperCase{"UnregisteringFails",
                   false,
                   "Mapper1.UnregisterFilter",
                   E_ACCESSDENIED,
                   E_ACCESSDENIED,
                   {kUnregister1}}),
    [](const testing::TestParamInfo<MapperCase>& info) { return std::string(info.param.name); });

const std::string kUnregister2 = "Mapper2.UnregisterFilter " + kRec;
// The newer interface takes the whole record in one call, so the pins appear as a count here and
// not as calls of their own.
const std::string kRegister2 =
    "Mapper2.RegisterFilter " + kRec + " Recorded filter version=1 merit=0x00600000 pins=2";

class RegisterWithMapper2Case : public testing::TestWithParam<MapperCase> {};

TEST_P(RegisterWithMapper2Case, UnregistersThenRegistersTheWholeRecord) {
  const MapperCase& c = GetParam();
  CallRecorder recorder;
  RecordingFilterMapper mapper(&recorder);
  if (c.failingCall != nullptr) mapper.SetResult(c.failingCall, c.failure);
  EXPECT_EQ(c.expected, RegisterWithMapper2(&kRecord, &mapper, c.registering));
  EXPECT_EQ(c.calls, recorder.Calls());
  // Without registering, no filter description reaches the mapper, so there is nothing to compare.
  // The check does hold for the failing registrations, as the description is passed before the
  // result is known.
  if (c.registering) {
    EXPECT_EQ(kPins, mapper.LastFilter2().rgPins);  // the record's own array
  }
  EXPECT_EQ(0, mapper.References());
}

// The same rules as for the older mapper with just two steps. "Not found" counts as success even
// when it comes from RegisterFilter.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterWithMapper2Case,
    testing::Values(
        MapperCase{"Registering", true, nullptr, S_OK, S_OK, {kUnregister2, kRegister2}},
        MapperCase{"UnregisterFailureIgnoredWhenRegistering",
                   true,
                   "Mapper2.UnregisterFilter",
                   E_FAIL,
                   S_OK,
                   {kUnregister2, kRegister2}},
        MapperCase{"RegisterFails",
                   true,
                   "Mapper2.RegisterFilter",
                   E_FAIL,
                   E_FAIL,
                   {kUnregister2, kRegister2}},
        MapperCase{"RegisterNotFoundIsSuccess",
                   true,
                   "Mapper2.RegisterFilter",
                   kNotFound,
                   S_OK,
                   {kUnregister2, kRegister2}},
        MapperCase{"Unregistering", false, nullptr, S_OK, S_OK, {kUnregister2}},
        MapperCase{"UnregisteringUnknownFilter",
                   false,
                   "Mapper2.UnregisterFilter",
                   kNotFound,
                   S_OK,
                   {kUnregister2}},
        MapperCase{"UnregisteringFails",
                   false,
                   "Mapper2.UnregisterFilter",
                   E_ACCESSDENIED,
                   E_ACCESSDENIED,
                   {kUnregister2}}),
    [](const testing::TestParamInfo<MapperCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------

// What the injected mapper creation hands out: the newer mapper, only the older one, or none.
enum class Available { Newer, OlderOnly, None };
// Not owned. Whoever sets it must clear it before the mapper goes out of scope.
RecordingFilterMapper* injectedMapper = nullptr;
Available available = Available::Newer;
// Counts attempts, including those that fail, so 0 means that creation was not even tried.
int mapperCreations = 0;

// Stands in for CreateFilterMapper and fills at most one of the two pointers; which one is filled
// tells the caller which interface to use.
HRESULT CreateInjectedMapper(ComPtr<IFilterMapper2>* mapper2, ComPtr<IFilterMapper>* mapper1) {
  ++mapperCreations;
  // A code of its own, so that a test which forgot to set the mapper is not mistaken for the case
  // without any mapper.
  if (injectedMapper == nullptr) return E_UNEXPECTED;
  switch (available) {
    case Available::Newer:
      *mapper2 = ComPtr<IFilterMapper2>(injectedMapper);
      return S_OK;
    case Available::OlderOnly:
      *mapper1 = ComPtr<IFilterMapper>(injectedMapper);
      return S_OK;
    case Available::None:
      break;
  }
  return REGDB_E_CLASSNOTREG;
}

// Runs UpdateRegistrationAt with both the registry and the mapper replaced. Each test gets a new
// redirected root and a new recorder, while the namespace-scope variables have to be reset by
// hand.
class UpdateRegistrationAtTest : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so nothing is registered when the
    // redirection did not take hold.
    ASSERT_TRUE(root.Active());
    injectedMapper = &mapper;
    available = Available::Newer;
    mapperCreations = 0;
  }
  void TearDown() override {
    EXPECT_EQ(0, mapper.References()) << "the mapper was not released";
    injectedMapper = nullptr;
  }
  HRESULT Update(bool registering) {
    return UpdateRegistrationAt(kModulePath, registering, CreateInjectedMapper);
  }
  // Looks at the server path, the class key's deeper part. ReadString's bracketed error texts
  // cannot equal this path, so a missing key simply gives false.
  bool ClassKeyWritten() {
    return ReadString(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32", nullptr) == kModulePath;
  }

  // Used as text only; the tests put no file there.
  static constexpr const WCHAR* kModulePath = L"C:\\filters\\Marrowtine.ax";
  RedirectedClassesRoot root;
  // Must stay above the mapper, which takes the recorder's address when it is constructed.
  CallRecorder recorder;
  RecordingFilterMapper mapper{&recorder};
};

TEST_F(UpdateRegistrationAtTest, RegistersClassKeysAndTheFilterWithTheNewerMapper) {
  EXPECT_EQ(S_OK, Update(true));
  EXPECT_TRUE(ClassKeyWritten());
  const std::vector<std::string> expected = {
      "Mapper2.UnregisterFilter " + kClassText,
      "Mapper2.RegisterFilter " + kClassText +
          " Velmorant DV PushSource Filter version=1 merit=0x00200000 pins=1"};
  EXPECT_EQ(expected, recorder.Calls());
  // Same address, not merely equal content: the pins handed over are those of the filter's own
  // setup record.
  EXPECT_EQ(dvPushSourceSetupRecord.pinRecords, mapper.LastFilter2().rgPins);
}

// The record that the newer mapper takes in one call arrives here as separate calls for the
// filter, its single pin and that pin's media type.
TEST_F(UpdateRegistrationAtTest, FallsBackToTheOlderMapper) {
  available = Available::OlderOnly;
  EXPECT_EQ(S_OK, Update(true));
  EXPECT_TRUE(ClassKeyWritten());
  const std::vector<std::string> expected = {
      "Mapper1.UnregisterFilter " + kClassText,
      "Mapper1.RegisterFilter " + kClassText + " Velmorant DV PushSource Filter merit=0x00200000",
      "Mapper1.RegisterPin " + kClassText + " Output rendered=0 output=1 zero=0 many=0 connects=" +
          RecordingFilterMapper::GuidText(GUID_NULL) + " to=(null)",
      "Mapper1.RegisterPinType " + kClassText + " Output " +
          RecordingFilterMapper::GuidText(MEDIATYPE_Video) + " " +
          RecordingFilterMapper::GuidText(GUID_NULL)};
  EXPECT_EQ(expected, recorder.Calls());
}

// The class keys are written before the mapper is asked, and a failure there does not roll them
// back.
TEST_F(UpdateRegistrationAtTest, FailingMapperStepKeepsTheClassKeysAndReportsTheFailure) {
  mapper.SetResult("Mapper2.RegisterFilter", E_ACCESSDENIED);
  EXPECT_EQ(E_ACCESSDENIED, Update(true));
  EXPECT_TRUE(ClassKeyWritten());
}

TEST_F(UpdateRegistrationAtTest, NoMapperAtAllIsTheResultBothWays) {
  available = Available::None;
  EXPECT_EQ(REGDB_E_CLASSNOTREG, Update(true));
  EXPECT_TRUE(ClassKeyWritten());
  // The class keys written by the first call are still there. Unregistering deals with the mapper
  // first, so it ends before it reaches them.
  EXPECT_EQ(REGDB_E_CLASSNOTREG, Update(false));
  EXPECT_TRUE(ClassKeyWritten()) << "a failed unregistration keeps the class keys";
}

TEST_F(UpdateRegistrationAtTest, UnregisteringRemovesMapperEntryThenClassKeys) {
  ASSERT_EQ(S_OK, Update(true));
  // Drops the calls made by the registration, so that the comparison below sees the unregistration
  // alone.
  recorder.Clear();
  // A filter the mapper does not know must not stop the class keys from being removed. The setting
  // stays for the second Update(false), which then finds nothing in either place.
  mapper.SetResult("Mapper2.UnregisterFilter", kNotFound);
  EXPECT_EQ(S_OK, Update(false));
  EXPECT_EQ(std::vector<std::string>{"Mapper2.UnregisterFilter " + kClassText}, recorder.Calls());
  EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
  EXPECT_EQ(S_OK, Update(false)) << "nothing registered";
}

TEST_F(UpdateRegistrationAtTest, FailedUnregistrationKeepsTheClassKeys) {
  ASSERT_EQ(S_OK, Update(true));
  mapper.SetResult("Mapper2.UnregisterFilter", E_ACCESSDENIED);
  EXPECT_EQ(E_ACCESSDENIED, Update(false));
  EXPECT_TRUE(ClassKeyWritten());
}

TEST(UpdateRegistrationAt, ClassKeyFailureLeavesTheMapperAlone) {
  RedirectedClassesRoot root(RedirectedClassesRoot::kVolatile);
  ASSERT_TRUE(root.Active());
  // The counter outlives single tests, so earlier ones may have raised it.
  mapperCreations = 0;
  EXPECT_EQ(kVolatileParent,
            UpdateRegistrationAt(L"C:\\Marrowtine.ax", true, CreateInjectedMapper));
  EXPECT_EQ(0, mapperCreations);
}

// Runs on a thread of its own because COM initialisation is counted per thread, and a new thread
// starts with none. The parameter points to the HRESULT that receives the outcome.
DWORD WINAPI UpdateWithoutApartment(void* parameter) {
  auto* afterwards = static_cast<HRESULT*>(parameter);
  CallRecorder recorder;
  RecordingFilterMapper mapper(&recorder);
  injectedMapper = &mapper;
  available = Available::Newer;
  // The result is left aside, since this test is about the state of the thread afterwards.
  UpdateRegistrationAt(L"C:\\Marrowtine.ax", true, CreateInjectedMapper);
  injectedMapper = nullptr;
  // S_OK, not S_FALSE: registration left no apartment behind on this thread.
  *afterwards = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // A successful CoInitializeEx, S_FALSE included, needs its own CoUninitialize.
  if (SUCCEEDED(*afterwards)) CoUninitialize();
  return 0;
}

TEST(UpdateRegistrationAt, UndoesItsOwnComInitialisation) {
  RedirectedClassesRoot root;
  ASSERT_TRUE(root.Active());
  // Starts as a failure, so the final check cannot pass unless the thread has stored its result.
  HRESULT afterwards = E_UNEXPECTED;
  UniqueHandle thread(CreateThread(nullptr, 0, UpdateWithoutApartment, &afterwards, 0, nullptr));
  ASSERT_TRUE(thread);
  // Waiting for the thread's end also makes it certain that the result has been written before it
  // is read, and that the shared variables are not used by two threads at once.
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.Get(), 10000));
  EXPECT_EQ(S_OK, afterwards);
}

// ---------------------------------------------------------------------------------------------

TEST(CreateFilterMapper, CreatesThePlatformsNewerMapper) {
  ComPtr<IFilterMapper2> mapper2;
  ComPtr<IFilterMapper> mapper1;
  EXPECT_EQ(S_OK, CreateFilterMapper(&mapper2, &mapper1));
  EXPECT_TRUE(mapper2);
  // The older interface is a fallback, so its pointer stays empty when the newer one could be
  // created.
  EXPECT_FALSE(mapper1);
}

// A copy of the built module at a path of exactly `length` characters, loaded.
class ModuleCopy {
 public:
  // Failures are not reported here. Tests check the length of File() and that Module() is not null
  // before they rely on the copy.
  explicit ModuleCopy(size_t length) {
    WCHAR temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    // Two levels, so that no single name grows past what a file system allows.
    parent = std::wstring(temp) + L"Marrowtine path " + std::to_wstring(GetCurrentProcessId());
    // GetTempPathW ends its result with a backslash, hence none before the first name. The process
    // id in that name keeps parallel runs apart.
    directory = parent + L"\\" + std::wstring(120, L'd');
    CreateDirectoryW(parent.c_str(), nullptr);
    CreateDirectoryW(directory.c_str(), nullptr);
    // Everything but the padding: the directory, a backslash and the four characters of "M.ax".
    // With a directory of 160 characters that is 165, so a length of 259 takes 94 times "x". If
    // the fixed part is already longer than the wanted length, there is no padding and the path
    // comes out too long.
    const size_t fixed = directory.size() + 1 + std::wstring(L"M.ax").size();
    file = directory + L"\\M" + std::wstring(length > fixed ? length - fixed : 0, L'x') + L".ax";
    if (CopyFileW(BuiltModulePath().c_str(), file.c_str(), FALSE)) {
      module = LoadLibraryW(file.c_str());
    }
  }
  ~ModuleCopy() {
    // The order matters: a loaded module's file cannot be deleted, and a directory can be removed
    // only when it is empty, so the inner one goes before its parent.
    if (module != nullptr) FreeLibrary(module);
    DeleteFileW(file.c_str());
    RemoveDirectoryW(directory.c_str());
    RemoveDirectoryW(parent.c_str());
  }
  HMODULE Module() const { return module; }
  const std::wstring& File() const { return file; }

 private:
  std::wstring parent;
  std::wstring directory;
  std::wstring file;
  HMODULE module = nullptr;
};

TEST(ModuleFilePath, GivesTheFullPathThatFits) {
  WCHAR path[MAX_PATH];
  // A null module stands for the running executable, as it does for GetModuleFileNameW.
  ASSERT_EQ(S_OK, ModuleFilePath(nullptr, path));
  WCHAR expected[MAX_PATH];
  GetModuleFileNameW(nullptr, expected, MAX_PATH);
  EXPECT_STREQ(expected, path);

  // MAX_PATH is 260, so 259 characters and the terminator fill the buffer exactly.
  ModuleCopy longest(MAX_PATH - 1);  // the terminator takes the last place
  ASSERT_EQ(MAX_PATH - 1, longest.File().size());
  ASSERT_NE(nullptr, longest.Module());
  ASSERT_EQ(S_OK, ModuleFilePath(longest.Module(), path));
  EXPECT_EQ(longest.File(), std::wstring(path));
}

// GetModuleFileNameW cuts a path that does not fit its buffer, and a cut path would register a
// file that is not the module.
TEST(ModuleFilePath, RefusesAPathThatWouldBeCut) {
  // 260 is the first length that leaves no room for the terminator; 300 is well past it. Each copy
  // is removed at the end of its round, so the next one can use the same directories.
  for (size_t length : {size_t{MAX_PATH}, size_t{MAX_PATH + 40}}) {
    ModuleCopy copy(length);
    ASSERT_EQ(length, copy.File().size());
    ASSERT_NE(nullptr, copy.Module()) << "Wine loads modules from long paths";
    WCHAR path[MAX_PATH];
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE), ModuleFilePath(copy.Module(), path))
        << length;
  }
}

}  // namespace
