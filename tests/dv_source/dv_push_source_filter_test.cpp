/*
 * Checks the filter from outside, as a COM client would use it, and from inside, through the pin
 * object behind it. Apart from the aggregation test, which needs an outer object, and the static
 * data test, which needs no filter, the tests build a NewFilter, make calls on its interfaces and
 * read the effect back from the pin or through another interface. The control interface and the
 * pin work on the same state: what a control call records must show at the pin, and a refused call
 * must leave it as it was. NewFilter's live-object check at its end also turns a reference that a
 * test forgets to release into a failure.
 */
#include "dv_source/dv_push_source_filter.h"

#include <gtest/gtest.h>

#include <climits>
#include <cwchar>
#include <string>

#include "dv_source/dv_push_source_pin.h"
#include "framework/com_ptr.h"
#include "framework/counted_object.h"
#include "tests/support/counting_outer_unknown.h"
#include "tests/support/fake_input_pin.h"
#include "tests/support/pushed_sample.h"
#include "tests/support/test_media_types.h"

namespace {

// A new filter, held through its IBaseFilter, and its control interface. Checks at the end
// that nothing of the module is left alive.
struct NewFilter {
  // Members are initialised in the order they are declared, and that order matters: the live count
  // has to be read before the filter exists, and created needs its start value before its address
  // is passed to the creation call.
  const LONG liveAtStart = liveObjectCount;
  HRESULT created = E_UNEXPECTED;
  InnerUnknown* inner = CreateDvPushSourceFilter(nullptr, &created);
  // Carries no reference. It is valid only while filter or control holds one on the object.
  DvPushSourceFilter* object = static_cast<DvPushSourceFilter*>(inner);
  ComPtr<IBaseFilter> filter;
  ComPtr<IDvPushSourceControl> control;

  // Nothing here releases inner, so the two interfaces fetched below must hold the only
  // references. The destructor relies on that when it expects the object to be gone after two
  // resets.
  NewFilter() {
    EXPECT_EQ(S_OK, created);
    EXPECT_EQ(S_OK, inner->InnerQueryInterface(IID_IBaseFilter, filter.PutVoid()));
    EXPECT_EQ(S_OK, filter->QueryInterface(IID_IDvPushSourceControl, control.PutVoid()));
  }
  // The resets are explicit because members are destroyed only after the destructor's body.
  // Without them the count would be compared while the filter was still alive.
  ~NewFilter() {
    control.Reset();
    filter.Reset();
    EXPECT_EQ(liveAtStart, liveObjectCount);
  }
  DvPushSourcePin* Pin() const { return object->OutputPin(); }
  void Offered(MediaTypeRecord* offered) const { EXPECT_EQ(S_OK, Pin()->TypeAt(0, offered)); }
};

// The object's reference count as its IUnknown methods report it.
ULONG References(IUnknown* object) {
  // Release returns the count after the temporary reference has gone, so the result is the number
  // of references held before this call.
  object->AddRef();
  return object->Release();
}

TEST(DvPushSourceFilter, CreationGivesAFilterWithItsPinBothCountedAsLive) {
  const LONG before = liveObjectCount;
  {
    NewFilter rig;
    // Two means one filter and one pin. It is read before EnumPins, so that no other object of the
    // module can be in the count.
    EXPECT_EQ(before + 2, liveObjectCount);
    ASSERT_NE(nullptr, rig.Pin());
    CLSID classId = GUID_NULL;
    EXPECT_EQ(S_OK, rig.filter->GetClassID(&classId));
    EXPECT_TRUE(IsEqualCLSID(CLSID_DvPushSourceFilter, classId));
    ComPtr<IEnumPins> pins;
    ASSERT_EQ(S_OK, rig.filter->EnumPins(pins.Put()));
    ComPtr<IPin> pin;
    ULONG fetched = 0;
    EXPECT_EQ(S_OK, pins->Next(1, pin.Put(), &fetched));
    EXPECT_EQ(rig.Pin()->AsPin(), pin.Get());
    // With one pin handed out, the end of the enumeration must follow, which proves that the
    // filter has exactly one.
    EXPECT_EQ(S_FALSE, pins->Next(1, pin.Put(), &fetched));
  }
  EXPECT_EQ(before, liveObjectCount);
}

TEST(DvPushSourceFilter, AnswersItsInterfacesAndNoOthers) {
  NewFilter rig;
  const IID answered[] = {IID_IUnknown, IID_IBaseFilter,  IID_IMediaFilter,
                          IID_IPersist, IID_IAMovieSetup, IID_IDvPushSourceControl};
  const IID refused[] = {
      IID_IPin,      IID_IQualityControl, IID_IMemInputPin, IID_IClassFactory, IID_IReferenceClock,
      IID_IEnumPins, IID_IMediaSample,    GUID_NULL};
  // Both interfaces are asked, since a client may hold either one and must get the same answers
  // from it.
  IUnknown* const objects[] = {rig.filter.Get(), rig.control.Get()};
  // The rig already holds references of its own, so the baseline is measured and the checks below
  // count relative to it.
  const ULONG held = References(rig.filter.Get());

  for (IUnknown* asked : objects) {
    for (const IID& iid : answered) {
      // Declared inside the loop so that its reference is dropped after each pass. Otherwise held
      // + 1 would be right for the first interface only.
      ComPtr<IUnknown> got;
      EXPECT_EQ(S_OK, asked->QueryInterface(iid, got.PutVoid()));
      EXPECT_NE(nullptr, got.Get());
      EXPECT_EQ(held + 1, References(rig.filter.Get())) << "one reference per handed-out interface";
      EXPECT_EQ(E_POINTER, asked->QueryInterface(iid, nullptr));
    }
    for (const IID& iid : refused) {
      // Starts as a non-null pointer, so that the check below can tell a cleared result from one
      // that was never written.
      void* got = &rig;
      EXPECT_EQ(E_NOINTERFACE, asked->QueryInterface(iid, &got));
      EXPECT_EQ(nullptr, got);
    }
  }
  EXPECT_EQ(held, References(rig.filter.Get()));

  // Both ways lead to the same objects: one identity, one IBaseFilter, one control interface.
  ComPtr<IUnknown> identityFromFilter, identityFromControl;
  ComPtr<IBaseFilter> filterFromControl;
  ComPtr<IDvPushSourceControl> controlFromFilter;
  ASSERT_EQ(S_OK, rig.filter->QueryInterface(IID_IUnknown, identityFromFilter.PutVoid()));
  ASSERT_EQ(S_OK, rig.control->QueryInterface(IID_IUnknown, identityFromControl.PutVoid()));
  ASSERT_EQ(S_OK, rig.control->QueryInterface(IID_IBaseFilter, filterFromControl.PutVoid()));
  ASSERT_EQ(S_OK,
            rig.filter->QueryInterface(IID_IDvPushSourceControl, controlFromFilter.PutVoid()));
  // COM recognises an object by its IUnknown pointer, so asking for it through any interface has
  // to give the same address.
  EXPECT_EQ(identityFromFilter.Get(), identityFromControl.Get());
  EXPECT_EQ(rig.inner->AsUnknown(), identityFromFilter.Get());
  EXPECT_EQ(rig.filter.Get(), filterFromControl.Get());
  EXPECT_EQ(rig.control.Get(), controlFromFilter.Get());
}

TEST(DvPushSourceFilter, AggregatedItLeavesItsInterfacesToTheOuterObject) {
  const LONG before = liveObjectCount;
  // Starts with one reference of its own, which the counts below include. It is not one of the
  // module's live objects: the last check compares with before while outer still exists.
  CountingOuterUnknown outer;
  HRESULT created = E_UNEXPECTED;
  InnerUnknown* inner = CreateDvPushSourceFilter(&outer, &created);
  ASSERT_EQ(S_OK, created);
  inner->InnerAddRef();  // the outer object's hold on its inner object
  outer.DelegateTo(inner->AsUnknown());

  // The inner IUnknown still hands out the control interface; the reference goes to the outer.
  IDvPushSourceControl* control = nullptr;
  ASSERT_EQ(S_OK, inner->InnerQueryInterface(IID_IDvPushSourceControl,
                                             reinterpret_cast<void**>(&control)));
  // Two is the outer object's own reference plus the one for control. A single AddRef call shows
  // that the inner object added it there exactly once.
  EXPECT_EQ(2, outer.References());
  EXPECT_EQ(1, outer.AddRefCalls());

  // QueryInterface on the control interface is the outer object's.
  IBaseFilter* filter = nullptr;
  ASSERT_EQ(S_OK, control->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter)));
  // One recorded query also proves that the InnerQueryInterface call above was answered by the
  // inner object and did not pass through the outer one.
  ASSERT_EQ(1u, outer.QueriedIids().size());
  EXPECT_TRUE(IsEqualIID(IID_IBaseFilter, outer.QueriedIids()[0]));
  // The cast goes down to the filter class and then up to IBaseFilter, because the bases of one
  // object can lie at different addresses and inner itself need not equal filter.
  EXPECT_EQ(static_cast<IBaseFilter*>(static_cast<DvPushSourceFilter*>(inner)), filter);
  IUnknown* identity = nullptr;
  ASSERT_EQ(S_OK, control->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
  EXPECT_EQ(static_cast<IUnknown*>(&outer), identity);
  // One of its own, plus one each for control, filter and identity.
  EXPECT_EQ(4, outer.References());

  const LONG addRefsBefore = outer.AddRefCalls();
  control->AddRef();
  control->Release();
  EXPECT_EQ(addRefsBefore + 1, outer.AddRefCalls());

  // The three interfaces go back first, which brings the outer object to its own single reference.
  // Only then does InnerRelease give up the hold taken at the start, and its result of 0 means the
  // filter is destroyed.
  identity->Release();
  filter->Release();
  control->Release();
  EXPECT_EQ(1, outer.References());
  EXPECT_EQ(0u, inner->InnerRelease());
  EXPECT_EQ(before, liveObjectCount);
}

TEST(DvPushSourceFilter, GetPushCallbackHandsOutTheEntryAndTheFilterAsContext) {
  NewFilter rig;
  NewFilter other;
  PushSampleCallback push = nullptr;
  // Set to an address the filter would not hand out, so that a refused call can be seen to leave
  // it untouched.
  void* context = &rig;
  EXPECT_EQ(E_POINTER, rig.control->GetPushCallback(nullptr, &context));
  EXPECT_EQ(&rig, context) << "stored although refused";

  // A missing context pointer is a partial success: the entry is still stored, and S_FALSE tells
  // the caller that the other half is missing.
  EXPECT_EQ(S_FALSE, rig.control->GetPushCallback(&push, nullptr));
  EXPECT_EQ(&PushSampleEntry, push);

  // Cleared so that the check after the next call cannot pass on the value stored by the previous
  // one.
  push = nullptr;
  const ULONG held = References(rig.filter.Get());
  EXPECT_EQ(S_OK, rig.control->GetPushCallback(&push, &context));
  EXPECT_EQ(&PushSampleEntry, push);
  // The context is the address of the inner IUnknown turned into a void pointer, so it has to be
  // compared with that and not with the IBaseFilter pointer. As it carries no reference, whoever
  // pushes must keep the filter alive in another way.
  EXPECT_EQ(static_cast<void*>(rig.inner->AsUnknown()), context);
  EXPECT_EQ(held, References(rig.filter.Get())) << "the context carries no reference";

  // Pushing with that context reaches this filter's pin and no other.
  PushedSample sample;
  sample.SetFrame(1000, 4, 0, 100);
  // The answer 1 means success. The filter was never started, so nothing takes the frame away and
  // the new-frame flag stays up to be looked at.
  EXPECT_EQ(1, push(&sample, context));
  EXPECT_TRUE(rig.Pin()->HasNewFrame());
  EXPECT_FALSE(other.Pin()->HasNewFrame());
}

TEST(DvPushSourceFilter, SetVideoStandardRecordsTheFrameDurationOfNtscOrPal) {
  struct StandardCase {
    LONG standard;
    HRESULT expected;
    REFERENCE_TIME duration;  // recorded afterwards
  };
  // The cases run in order on one filter, so a refused value must show the duration of the case
  // before it: 2 comes after NTSC and leaves 333333, while -1 comes after PAL and leaves 400000.
  // The unit is 100 ns, which makes 400000 a frame of 40 ms.
  const StandardCase cases[] = {
      {DvVideoStandardPal, S_OK, 400000}, {DvVideoStandardNtsc, S_OK, 333333},
      {2, E_INVALIDARG, 333333},          {DvVideoStandardPal, S_OK, 400000},
      {-1, E_INVALIDARG, 400000},         {LONG_MAX, E_INVALIDARG, 400000},
  };
  NewFilter rig;
  // A new pin starts with the NTSC duration, so the first case uses PAL to make a change visible.
  EXPECT_EQ(333333, rig.Pin()->FrameDuration());
  for (const StandardCase& item : cases) {
    EXPECT_EQ(item.expected, rig.control->SetVideoStandard(item.standard)) << item.standard;
    EXPECT_EQ(item.duration, rig.Pin()->FrameDuration()) << item.standard;
  }
  EXPECT_FALSE(rig.Pin()->HasNewFrame()) << "a standard is only recorded";
}

TEST(DvPushSourceFilter, OutputSwitchIsStoredAsGivenAndReportedBack) {
  NewFilter rig;
  EXPECT_EQ(1, rig.control->GetOutputEnabled());
  EXPECT_EQ(S_OK, rig.control->SetOutputEnabled(0));
  EXPECT_EQ(0, rig.control->GetOutputEnabled());
  // Storing the value already set answers S_FALSE, so a caller can tell that nothing changed.
  EXPECT_EQ(S_FALSE, rig.control->SetOutputEnabled(0));
  // Any non-zero value counts as on, but 5 must come back as 5 and not be turned into 1.
  EXPECT_EQ(S_OK, rig.control->SetOutputEnabled(5));
  EXPECT_EQ(5, rig.control->GetOutputEnabled());
  EXPECT_EQ(5, rig.Pin()->IsOutputEnabled());
}

struct OfferedTypeCase {
  const char* name;
  const GUID* major;
  const GUID* subtype;
  const GUID* format;
  ULONG formatBytes;
  HRESULT expected;
};

// The rows with 0 and 3 format bytes show that the block's size is not judged. Except for the row
// of nulls, each refused row has two of the three GUIDs right and one wrong, so a check that left
// out one GUID would be noticed.
TEST(DvPushSourceFilter, SetOutputMediaTypeAcceptsTheThreeTriplesOnly) {
  const OfferedTypeCase cases[] = {
      {"DV video", &MEDIATYPE_Video, &MEDIASUBTYPE_dvsd, &FORMAT_VideoInfo, 88, S_OK},
      {"DV video without block", &MEDIATYPE_Video, &MEDIASUBTYPE_dvsd, &FORMAT_VideoInfo, 0, S_OK},
      {"interleaved DV", &MEDIATYPE_Interleaved, &MEDIASUBTYPE_dvsd, &FORMAT_DvInfo, 32, S_OK},
      {"PCM", &MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &FORMAT_WaveFormatEx, 18, S_OK},
      {"PCM with odd block", &MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &FORMAT_WaveFormatEx, 3, S_OK},
      {"video with DV info", &MEDIATYPE_Video, &MEDIASUBTYPE_dvsd, &FORMAT_DvInfo, 32, E_FAIL},
      {"interleaved with video info", &MEDIATYPE_Interleaved, &MEDIASUBTYPE_dvsd, &FORMAT_VideoInfo,
       88, E_FAIL},
      {"audio with video info", &MEDIATYPE_Audio, &MEDIASUBTYPE_PCM, &FORMAT_VideoInfo, 88, E_FAIL},
      {"audio of dvsd", &MEDIATYPE_Audio, &MEDIASUBTYPE_dvsd, &FORMAT_WaveFormatEx, 18, E_FAIL},
      {"video of PCM", &MEDIATYPE_Video, &MEDIASUBTYPE_PCM, &FORMAT_VideoInfo, 88, E_FAIL},
      {"interleaved PCM", &MEDIATYPE_Interleaved, &MEDIASUBTYPE_PCM, &FORMAT_DvInfo, 32, E_FAIL},
      {"stream of dvsd", &MEDIATYPE_Stream, &MEDIASUBTYPE_dvsd, &FORMAT_VideoInfo, 88, E_FAIL},
      {"video, no format type", &MEDIATYPE_Video, &MEDIASUBTYPE_dvsd, &GUID_NULL, 0, E_FAIL},
      {"all null", &GUID_NULL, &GUID_NULL, &GUID_NULL, 0, E_FAIL},
  };
  NewFilter rig;
  for (const OfferedTypeCase& item : cases) {
    // A known type first, so that a refusal can be seen to leave it alone.
    MediaTypeRecord before;
    FillPcmAudioType(&before);
    // The sizes 777 and 4321 tell the two types apart even in the PCM rows, where the offered type
    // has the same three GUIDs as this one.
    before.lSampleSize = 777;
    ASSERT_EQ(S_OK, rig.control->SetOutputMediaType(&before));

    MediaTypeRecord type;
    FillType(&type, *item.major, *item.subtype, *item.format, item.formatBytes, 0x5C);
    type.bFixedSizeSamples = FALSE;
    type.bTemporalCompression = TRUE;
    type.lSampleSize = 4321;
    EXPECT_EQ(item.expected, rig.control->SetOutputMediaType(&type)) << item.name;
    MediaTypeRecord offered;
    rig.Offered(&offered);
    const MediaTypeRecord& wanted = item.expected == S_OK ? type : before;
    EXPECT_TRUE(SameType(&wanted, &offered)) << item.name;
    EXPECT_EQ(wanted.lSampleSize, offered.lSampleSize) << item.name;
    EXPECT_EQ(wanted.bFixedSizeSamples, offered.bFixedSizeSamples) << item.name;
    EXPECT_EQ(wanted.bTemporalCompression, offered.bTemporalCompression) << item.name;
  }
  EXPECT_EQ(E_POINTER, rig.control->SetOutputMediaType(nullptr));
}

TEST(DvPushSourceFilter, SetOutputMediaTypeWhileConnectedLeavesTheConnectionAlone) {
  NewFilter rig;
  MediaTypeRecord video;
  FillDvVideoType(&video);
  ASSERT_EQ(S_OK, rig.control->SetOutputMediaType(&video));
  ComPtr<FakeInputPin> downstream = FakeInputPin::Create();
  downstream->AcceptType(video);
  // No type is requested, so the pin has to propose the one it offers, here the video type set
  // above.
  ASSERT_EQ(S_OK, rig.Pin()->Connect(downstream->AsPin(), nullptr));

  MediaTypeRecord audio;
  FillPcmAudioType(&audio);
  // The offered type and the connection's type are kept apart: after this call the pin offers
  // audio while the connection still carries video.
  EXPECT_EQ(S_OK, rig.control->SetOutputMediaType(&audio));
  AM_MEDIA_TYPE connected{};
  ASSERT_EQ(S_OK, rig.Pin()->ConnectionMediaType(&connected));
  EXPECT_TRUE(SameType(&video, &connected));
  ClearType(&connected);
  MediaTypeRecord offered;
  rig.Offered(&offered);
  EXPECT_TRUE(SameType(&audio, &offered));

  EXPECT_EQ(S_OK, rig.Pin()->Disconnect());
  downstream->Disconnect();
}

// A live source has nothing to cue: paused, it says so with VFW_S_CANT_CUE, so that a graph
// does not wait for its first sample; every other answer is FilterBase's.
TEST(DvPushSourceFilter, GetStateAnswersCantCueOnlyWhilePaused) {
  NewFilter rig;
  // The lambdas capture nothing, so they convert to plain function pointers and the table can hold
  // the calls themselves.
  struct Step {
    const char* name;
    HRESULT (*change)(IBaseFilter*);
    FILTER_STATE state;
    HRESULT answer;
  };
  const Step steps[] = {
      {"new", [](IBaseFilter*) { return S_OK; }, State_Stopped, S_OK},
      {"paused", [](IBaseFilter* f) { return f->Pause(); }, State_Paused, VFW_S_CANT_CUE},
      {"running", [](IBaseFilter* f) { return f->Run(0); }, State_Running, S_OK},
      {"paused from running", [](IBaseFilter* f) { return f->Pause(); }, State_Paused,
       VFW_S_CANT_CUE},
      {"stopped", [](IBaseFilter* f) { return f->Stop(); }, State_Stopped, S_OK},
      {"run from stopped", [](IBaseFilter* f) { return f->Run(0); }, State_Running, S_OK},
      {"stopped again", [](IBaseFilter* f) { return f->Stop(); }, State_Stopped, S_OK},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_EQ(S_OK, step.change(rig.filter.Get()));
    // All three time-outs must give the same answer. With INFINITE, a GetState that waited for a
    // sample would never return, as none is pushed here.
    for (DWORD timeout : {0ul, 100ul, static_cast<DWORD>(INFINITE)}) {
      // No valid state has this value, so it shows that GetState writes the state even when it
      // answers VFW_S_CANT_CUE.
      FILTER_STATE state = static_cast<FILTER_STATE>(-1);
      EXPECT_EQ(step.answer, rig.filter->GetState(timeout, &state));
      EXPECT_EQ(step.state, state);
    }
  }
  // Asked once stopped and once paused, because the special answer for the paused state must not
  // hide the null pointer error.
  EXPECT_EQ(E_POINTER, rig.filter->GetState(0, nullptr));
  ASSERT_EQ(S_OK, rig.filter->Pause());
  EXPECT_EQ(E_POINTER, rig.filter->GetState(0, nullptr));
  EXPECT_EQ(S_OK, rig.filter->Stop());
}

TEST(DvPushSourceFilter, PinIsOutputWithIdOne) {
  NewFilter rig;
  IPin* pin = rig.Pin()->AsPin();
  PIN_INFO info{};
  ASSERT_EQ(S_OK, pin->QueryPinInfo(&info));
  EXPECT_STREQ(L"Output", info.achName);
  EXPECT_EQ(PINDIR_OUTPUT, info.dir);
  EXPECT_EQ(rig.filter.Get(), info.pFilter);
  // QueryPinInfo hands out a reference with the filter pointer. If it were kept, the rig's
  // live-object check would fail.
  if (info.pFilter != nullptr) info.pFilter->Release();

  LPWSTR id = nullptr;
  ASSERT_EQ(S_OK, pin->QueryId(&id));
  EXPECT_STREQ(L"1", id);
  CoTaskMemFree(id);

  ComPtr<IPin> found;
  // FindPin goes by the id, not by the name: the pin is called Output but is found as 1.
  EXPECT_EQ(S_OK, rig.filter->FindPin(L"1", found.Put()));
  EXPECT_EQ(pin, found.Get());
}

TEST(DvPushSourceFilter, StaticDataDescribesAnOutputOnlyVideoSourceNeverPickedAutomatically) {
  EXPECT_STREQ(L"Velmorant DV PushSource Filter", dvPushSourceDisplayName);
  EXPECT_STREQ(L"Output", dvPushSourcePinName);
  const FilterSetupRecord& setup = dvPushSourceSetupRecord;
  ASSERT_NE(nullptr, setup.classId);
  EXPECT_TRUE(IsEqualCLSID(CLSID_DvPushSourceFilter, *setup.classId));
  // Pointers are compared here, not text, so a second copy of the same string would fail.
  EXPECT_EQ(dvPushSourceDisplayName, setup.displayName);
  // This merit keeps the filter out of automatic graph building, so an application has to add it
  // by itself.
  EXPECT_EQ(static_cast<DWORD>(MERIT_DO_NOT_USE), setup.merit);
  ASSERT_EQ(1u, setup.pinRecordCount);
  const REGFILTERPINS& pin = setup.pinRecords[0];
  EXPECT_EQ(dvPushSourcePinName, pin.strName) << "one string shared by the pin and its record";
  EXPECT_FALSE(pin.bRendered);
  EXPECT_TRUE(pin.bOutput);
  EXPECT_FALSE(pin.bZero);
  EXPECT_FALSE(pin.bMany);
  ASSERT_NE(nullptr, pin.clsConnectsToFilter);
  EXPECT_TRUE(IsEqualGUID(GUID_NULL, *pin.clsConnectsToFilter));
  EXPECT_EQ(nullptr, pin.strConnectsToPin);
  ASSERT_EQ(1u, pin.nMediaTypes);
  // The registration names video only, with the subtype left open, although SetOutputMediaType
  // also takes interleaved DV and PCM audio.
  EXPECT_TRUE(IsEqualGUID(MEDIATYPE_Video, *pin.lpMediaType[0].clsMajorType));
  EXPECT_TRUE(IsEqualGUID(GUID_NULL, *pin.lpMediaType[0].clsMinorType));
}

}  // namespace
