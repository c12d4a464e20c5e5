/*
 * Checks an IEnumPins enumerator that a scripted filter's EnumPins hands out, by walking it with
 * Next, Skip, Reset and Clone. The rig owns the filter and remembers its pins in creation order,
 * and the tests compare the pointers, result codes and counts that come back with that list.
 * References on pins are measured through the filter's own count, which rises by one for a pin
 * handed out and by one for a living enumerator. The later tests change the filter's pin list
 * version or hide a pin, to see when the enumerator refreshes, refuses or takes pins back.
 */
#include "framework/pin_enumerator.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "framework/com_ptr.h"
#include "framework/counted_object.h"
#include "tests/support/scripted_filter.h"
#include "tests/support/scripted_pin.h"

namespace {

// A non-null marker that is compared but not dereferenced. It tells a slot Next left alone from
// one that Next set to null.
IPin* const kUntouched = reinterpret_cast<IPin*>(0x1);

// A filter with unconnected scripted pins and an enumerator made by its EnumPins.
struct EnumeratorRig {
  // Declared before owner, because members are initialized in declaration order and owner is built
  // from this pointer. The raw pointer stays for the scripting calls that IBaseFilter does not
  // have.
  ScriptedFilter* filter = new ScriptedFilter();
  ComPtr<IBaseFilter> owner{filter->AsBaseFilter()};
  // Plain pointers without references of their own, in creation order, which is also the order the
  // tests expect from the enumerator.
  std::vector<IPin*> pins;

  explicit EnumeratorRig(int pinCount) {
    for (int index = 0; index < pinCount; ++index) AddPin();
  }

  IPin* AddPin() {
    // The size before the push is the new pin's index, so the first pin is "A" and a sixth would
    // be "A" again.
    const char* labels[] = {"A", "B", "C", "D", "E"};
    IPin* pin = (new ScriptedPin(filter, labels[pins.size() % 5], nullptr))->AsPin();
    pins.push_back(pin);
    return pin;
  }

  ComPtr<IEnumPins> Enumerate() {
    IEnumPins* enumerator = nullptr;
    EXPECT_EQ(owner->EnumPins(&enumerator), S_OK);
    return ComPtr<IEnumPins>::Attach(enumerator);  // created with one reference
  }
};

// Next for up to `wanted` pins (with a fetched count); returns what came, releasing each.
std::vector<IPin*> Fetch(IEnumPins* enumerator, ULONG wanted, HRESULT expected) {
  // One slot more than asked for: with wanted 2 there are three, so got[fetched] exists even after
  // a full batch and shows a write past the end.
  std::vector<IPin*> got(wanted + 1, kUntouched);
  ULONG fetched = 12345;
  EXPECT_EQ(enumerator->Next(wanted, got.data(), &fetched), expected);
  EXPECT_LE(fetched, wanted);
  EXPECT_EQ(got[fetched], kUntouched);  // nothing written past the fetched pins
  got.resize(fetched);
  // The references go back here, so the returned pointers serve for comparison, while the rig's
  // filter keeps the pins alive.
  for (IPin* pin : got) pin->Release();
  return got;
}

}  // namespace

// --- Next --------------------------------------------------------------------------------------

TEST(PinEnumerator, NextHandsOutEachPinOnceWithAReference) {
  EnumeratorRig rig(1);
  ComPtr<IEnumPins> enumerator = rig.Enumerate();
  // Taken after the enumerator exists, because the enumerator itself holds a reference on the
  // filter.
  const LONG references = rig.filter->References();

  IPin* got = kUntouched;
  // With a single pin wanted the fetched count may be null, since S_OK or S_FALSE already tells
  // whether it came.
  ASSERT_EQ(enumerator->Next(1, &got, nullptr), S_OK);
  EXPECT_EQ(got, rig.pins[0]);
  EXPECT_EQ(rig.filter->References(), references + 1);
  got->Release();

  got = kUntouched;
  EXPECT_EQ(enumerator->Next(1, &got, nullptr), S_FALSE);
  // At the end the slot is left as it was, not set to null, so a caller has to go by the result
  // code.
  EXPECT_EQ(got, kUntouched);
  EXPECT_EQ(rig.filter->References(), references);
}

TEST(PinEnumerator, NextChecksItsArguments) {
  EnumeratorRig rig(1);
  ComPtr<IEnumPins> enumerator = rig.Enumerate();
  IPin* got[2] = {kUntouched, kUntouched};
  ULONG fetched = 77;

  // The null array is refused before the count is written, so fetched keeps its 77.
  EXPECT_EQ(enumerator->Next(1, nullptr, &fetched), E_POINTER);
  EXPECT_EQ(fetched, 77u);
  // For more than one pin the count is required, as a short batch could not be told from its
  // result code alone.
  EXPECT_EQ(enumerator->Next(2, got, nullptr), E_INVALIDARG);
  EXPECT_EQ(got[0], kUntouched);
  // Asking for nothing gives S_FALSE, not S_OK, but the count is still written as 0.
  EXPECT_EQ(enumerator->Next(0, got, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(got[0], kUntouched);

  // The refused calls moved nothing: the pin is still there, and a short batch says S_FALSE.
  EXPECT_EQ(Fetch(enumerator.Get(), 2, S_FALSE), std::vector<IPin*>{rig.pins[0]});
}

TEST(PinEnumerator, NextWalksInBatches) {
  EnumeratorRig rig(3);
  ComPtr<IEnumPins> enumerator = rig.Enumerate();
  const LONG references = rig.filter->References();
  // Three pins in batches of two: two with S_OK, then one with S_FALSE, then none with S_FALSE.
  // S_FALSE therefore means fewer than asked, not necessarily none.
  EXPECT_EQ(Fetch(enumerator.Get(), 2, S_OK), (std::vector<IPin*>{rig.pins[0], rig.pins[1]}));
  EXPECT_EQ(Fetch(enumerator.Get(), 2, S_FALSE), std::vector<IPin*>{rig.pins[2]});
  EXPECT_TRUE(Fetch(enumerator.Get(), 2, S_FALSE).empty());
  EXPECT_EQ(rig.filter->References(), references);
}

TEST(PinEnumerator, PinAddedLaterComesOnlyAfterReset) {
  EnumeratorRig rig(1);
  ComPtr<IEnumPins> enumerator = rig.Enumerate();
  IPin* added = rig.AddPin();  // the version does not change, so the count stays as taken

  EXPECT_EQ(Fetch(enumerator.Get(), 2, S_FALSE), std::vector<IPin*>{rig.pins[0]});
  // Reset takes the pin count again even though the version is the same: one pin was known before
  // it, two after.
  ASSERT_EQ(enumerator->Reset(), S_OK);
  EXPECT_EQ(Fetch(enumerator.Get(), 2, S_OK), (std::vector<IPin*>{rig.pins[0], added}));
}

// --- Skip and Reset --------------------------------------------------------------------------

TEST(PinEnumerator, SkipMovesOnlyWithinTheKnownPins) {
  struct Case {
    ULONG count;
    HRESULT expected;
    size_t pinsLeft;
  };
  // With one pin, skipping 1 lands exactly on the end and is still S_OK. Skipping 2 is refused and
  // moves nothing, so the pin can still be fetched. ULONG_MAX would read as -1 in a signed LONG,
  // so that row also catches a signed range check.
  const Case cases[] = {{0, S_OK, 1}, {1, S_OK, 0}, {2, S_FALSE, 1}, {ULONG_MAX, S_FALSE, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    // A new rig for each case, so each skip starts at the first position.
    EnumeratorRig rig(1);
    ComPtr<IEnumPins> enumerator = rig.Enumerate();
    EXPECT_EQ(enumerator->Skip(c.count), c.expected);
    EXPECT_EQ(Fetch(enumerator.Get(), 1, c.pinsLeft == 1 ? S_OK : S_FALSE).size(), c.pinsLeft);
  }
}

TEST(PinEnumerator, ResetHandsOutEveryPinAgainWithNewReferences) {
  EnumeratorRig rig(2);
  ComPtr<IEnumPins> enumerator = rig.Enumerate();
  const LONG references = rig.filter->References();
  IPin* got[2] = {};
  ULONG fetched = 0;
  ASSERT_EQ(enumerator->Next(2, got, &fetched), S_OK);
  // One reference for each pin handed out, two in all. They are held across the Reset to show that
  // it does not take them back.
  EXPECT_EQ(rig.filter->References(), references + 2);
  ASSERT_EQ(enumerator->Reset(), S_OK);

  IPin* again[2] = {};
  ASSERT_EQ(enumerator->Next(2, again, &fetched), S_OK);
  EXPECT_EQ(again[0], rig.pins[0]);
  EXPECT_EQ(again[1], rig.pins[1]);
  EXPECT_EQ(rig.filter->References(), references + 4);
  // Each pin came twice with its own reference, so four releases are needed to return to the
  // starting count.
  for (IPin* pin : {got[0], got[1], again[0], again[1]}) pin->Release();
  EXPECT_EQ(rig.filter->References(), references);
}

// --- Clone -----------------------------------------------------------------------------------

TEST(PinEnumerator, CloneContinuesFromTheSamePlaceIndependently) {
  EnumeratorRig rig(2);
  ComPtr<IEnumPins> enumerator = rig.Enumerate();
  EXPECT_EQ(Fetch(enumerator.Get(), 1, S_OK), std::vector<IPin*>{rig.pins[0]});

  EXPECT_EQ(enumerator->Clone(nullptr), E_POINTER);
  IEnumPins* raw = nullptr;
  ASSERT_EQ(enumerator->Clone(&raw), S_OK);
  ComPtr<IEnumPins> clone = ComPtr<IEnumPins>::Attach(raw);
  EXPECT_NE(clone.Get(), enumerator.Get());

  // The clone was taken after the first pin, so it has only the second left, one of two asked for.
  // Reading it to its end does not move the source, which gives the same pin on the next line.
  EXPECT_EQ(Fetch(clone.Get(), 2, S_FALSE), std::vector<IPin*>{rig.pins[1]});
  EXPECT_EQ(Fetch(enumerator.Get(), 2, S_FALSE), std::vector<IPin*>{rig.pins[1]});
}

TEST(PinEnumerator, CloneRemembersThePinsItsSourceHandedOut) {
  EnumeratorRig rig(2);
  ComPtr<IEnumPins> enumerator = rig.Enumerate();
  EXPECT_EQ(Fetch(enumerator.Get(), 1, S_OK), std::vector<IPin*>{rig.pins[0]});
  ComPtr<IEnumPins> clone;
  ASSERT_EQ(enumerator->Clone(clone.Put()), S_OK);

  // After a change of the pin set the clone starts over but skips what its source handed out.
  rig.filter->SetPinListVersion(2);
  // Starting over would give both pins; the first is skipped as already handed out, so one of two
  // comes, with S_FALSE.
  EXPECT_EQ(Fetch(clone.Get(), 2, S_FALSE), std::vector<IPin*>{rig.pins[1]});
}

// --- Changed pin set -------------------------------------------------------------------------

TEST(PinEnumerator, ChangedVersionRestartsNextAndRefusesSkipAndClone) {
  EnumeratorRig rig(2);
  ComPtr<IEnumPins> enumerator = rig.Enumerate();
  EXPECT_EQ(Fetch(enumerator.Get(), 1, S_OK), std::vector<IPin*>{rig.pins[0]});
  // The pins stay the same. A different version number alone is enough to put the enumerator out
  // of step.
  rig.filter->SetPinListVersion(2);

  // Even a skip of zero is refused, which makes Skip(0) a way to ask whether the enumerator is in
  // step without moving it.
  EXPECT_EQ(enumerator->Skip(0), VFW_E_ENUM_OUT_OF_SYNC);
  // Starts non-null to show that a refused Clone sets its output to null.
  IEnumPins* clone = reinterpret_cast<IEnumPins*>(1);
  EXPECT_EQ(enumerator->Clone(&clone), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(clone, nullptr);

  // Next refreshes: from the first position again, but the pin handed out before is skipped.
  EXPECT_EQ(Fetch(enumerator.Get(), 2, S_FALSE), std::vector<IPin*>{rig.pins[1]});
  // Refreshed now, so Skip and Clone work again.
  EXPECT_EQ(enumerator->Skip(0), S_OK);
}

TEST(PinEnumerator, ResetAfterVersionChangeForgetsHandedOutPins) {
  EnumeratorRig rig(2);
  ComPtr<IEnumPins> enumerator = rig.Enumerate();
  EXPECT_EQ(Fetch(enumerator.Get(), 2, S_OK).size(), 2u);
  rig.filter->SetPinListVersion(5);
  // Reset both takes over the new version and empties the record of pins already handed out. Skip
  // and Clone below need the first, the final fetch needs the second.
  ASSERT_EQ(enumerator->Reset(), S_OK);

  // Moves past the first pin without handing it out, so the clone made below starts at the second.
  EXPECT_EQ(enumerator->Skip(1), S_OK);
  ComPtr<IEnumPins> clone;
  ASSERT_EQ(enumerator->Clone(clone.Put()), S_OK);
  EXPECT_EQ(Fetch(clone.Get(), 2, S_FALSE), std::vector<IPin*>{rig.pins[1]});
  ASSERT_EQ(enumerator->Reset(), S_OK);
  EXPECT_EQ(Fetch(enumerator.Get(), 2, S_OK), (std::vector<IPin*>{rig.pins[0], rig.pins[1]}));
}

TEST(PinEnumerator, MissingPinTakesBackWhatTheCallHandedOut) {
  EnumeratorRig rig(3);
  ComPtr<IEnumPins> enumerator = rig.Enumerate();
  const LONG references = rig.filter->References();
  // The version stays as it was, so Next does not refresh. It hands out position 0, finds nothing
  // at position 1 and has to undo the whole call.
  rig.filter->HidePinAt(1);

  IPin* got[3] = {kUntouched, kUntouched, kUntouched};
  ULONG fetched = 99;
  EXPECT_EQ(enumerator->Next(3, got, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(got[0], nullptr);  // placed, then taken back
  EXPECT_EQ(got[1], kUntouched);
  // The reference on the first pin was given back when its slot was set to null.
  EXPECT_EQ(rig.filter->References(), references);

  // The first pin was not recorded either: after a refresh all three come.
  rig.filter->HidePinAt(-1);
  // The new version is what makes Next refresh and begin at the first position.
  rig.filter->SetPinListVersion(2);
  // Had the failed call recorded the first pin, only two would come here, with S_FALSE.
  EXPECT_EQ(Fetch(enumerator.Get(), 3, S_OK), rig.pins);
  EXPECT_EQ(rig.filter->References(), references);
}

TEST(PinEnumerator, MissingPinKeepsPinsHandedOutByEarlierCalls) {
  EnumeratorRig rig(3);
  ComPtr<IEnumPins> enumerator = rig.Enumerate();
  const LONG references = rig.filter->References();
  EXPECT_EQ(Fetch(enumerator.Get(), 1, S_OK), std::vector<IPin*>{rig.pins[0]});
  // The next call starts at position 1, gets that pin and then misses position 2, so only the pin
  // at position 1 is taken back.
  rig.filter->HidePinAt(2);
  ULONG fetched = 99;
  IPin* got[2] = {kUntouched, kUntouched};
  EXPECT_EQ(enumerator->Next(2, got, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(rig.filter->References(), references);

  rig.filter->HidePinAt(-1);
  rig.filter->SetPinListVersion(2);
  // After the refresh the pin of the earlier, successful call is still skipped. The other two
  // come, two of three asked for, hence S_FALSE.
  EXPECT_EQ(Fetch(enumerator.Get(), 3, S_FALSE), (std::vector<IPin*>{rig.pins[1], rig.pins[2]}));
}

// --- IUnknown and lifetime -------------------------------------------------------------------

TEST(PinEnumerator, QueryInterfaceAnswersIEnumPinsAndIUnknown) {
  EnumeratorRig rig(1);
  ComPtr<IEnumPins> enumerator = rig.Enumerate();
  void* asEnum = nullptr;
  void* asUnknown = nullptr;
  ASSERT_EQ(enumerator->QueryInterface(IID_IEnumPins, &asEnum), S_OK);
  ASSERT_EQ(enumerator->QueryInterface(IID_IUnknown, &asUnknown), S_OK);
  EXPECT_EQ(asEnum, enumerator.Get());
  // COM identity: the IUnknown pointer has to be the same for the same object, and here it is also
  // the IEnumPins pointer.
  EXPECT_EQ(asUnknown, asEnum);
  // Three references exist at this point: the one from creation and one for each query. The last
  // is left to the ComPtr.
  EXPECT_EQ(enumerator->Release(), 2u);  // the two queries each added one
  EXPECT_EQ(enumerator->Release(), 1u);

  // Starts non-null to show that a refused query clears its output.
  void* asPin = reinterpret_cast<void*>(1);
  EXPECT_EQ(enumerator->QueryInterface(IID_IPin, &asPin), E_NOINTERFACE);
  EXPECT_EQ(asPin, nullptr);
  EXPECT_EQ(enumerator->QueryInterface(IID_IEnumPins, nullptr), E_POINTER);
}

TEST(PinEnumerator, AddRefAndReleaseReturnTheNewCount) {
  EnumeratorRig rig(1);
  // Taken before the enumerator exists, unlike in the tests above, so the rise by one is the
  // enumerator's own hold on the filter.
  const LONG references = rig.filter->References();
  // A raw pointer, so that the test itself makes the final Release and can see it return 0.
  IEnumPins* enumerator = nullptr;
  ASSERT_EQ(rig.owner->EnumPins(&enumerator), S_OK);
  EXPECT_EQ(rig.filter->References(), references + 1);
  EXPECT_EQ(enumerator->AddRef(), 2u);
  EXPECT_EQ(enumerator->Release(), 1u);
  EXPECT_EQ(enumerator->Release(), 0u);
  EXPECT_EQ(rig.filter->References(), references);  // freed, and gave the filter back
}

TEST(PinEnumerator, EnumeratorKeepsItsFilterAlive) {
  const LONG before = liveObjectCount;
  ScriptedFilter* filter = new ScriptedFilter();
  ComPtr<IBaseFilter> owner(filter->AsBaseFilter());
  IPin* pin = (new ScriptedPin(filter, "A", nullptr))->AsPin();
  ComPtr<IEnumPins> enumerator;
  ASSERT_EQ(owner->EnumPins(enumerator.Put()), S_OK);
  EXPECT_EQ(liveObjectCount, before + 2);  // filter and pin; the enumerator does not count

  // From here only the enumerator's reference keeps the filter, and with it the pin, alive.
  owner.Reset();
  EXPECT_EQ(liveObjectCount, before + 2);
  IPin* got = nullptr;
  ASSERT_EQ(enumerator->Next(1, &got, nullptr), S_OK);
  EXPECT_EQ(got, pin);
  // A reference on a pin counts on the filter too, so it has to go before the enumerator does, or
  // the filter would outlive the last check.
  got->Release();

  enumerator.Reset();
  EXPECT_EQ(liveObjectCount, before);
}
