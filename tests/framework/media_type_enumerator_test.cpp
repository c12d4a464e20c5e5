/*
 * Checks how a pin's media type enumerator walks the list the pin offers, and who owns what comes
 * out. A test gets an enumerator from a test pin and drives Next, Skip, Reset and Clone, which
 * read, move or copy one position in that list. Next writes newly allocated type blocks, which the
 * caller has to give to DeleteTypeBlock. Later tests change the pin or make the task allocator
 * fail under a live enumerator, to fix what the position and the output arguments hold afterwards.
 */
#include "framework/media_type_enumerator.h"

#include <gtest/gtest.h>

#include "framework/com_ptr.h"
#include "framework/filter_base.h"
#include "tests/support/fake_allocator.h"
#include "tests/support/task_memory_watch.h"
#include "tests/support/test_filter.h"
#include "tests/support/test_media_types.h"
#include "tests/support/test_pin.h"

namespace {

// A test pin whose offered list the test fills, and an enumerator from its EnumMediaTypes.
struct EnumeratorRig {
  MediaTypeRecord video;
  MediaTypeRecord audio;
  MediaTypeRecord interleaved;
  ComPtr<TestFilter> filter = TestFilter::Create();
  // The filter owns the pin, so nothing here deletes it. The member has to stay below filter,
  // because members are initialized in declaration order and this one needs filter.Get().
  TestPin* pin = new TestPin(filter.Get(), L"Output");

  EnumeratorRig() {
    FillDvVideoType(&video);
    FillPcmAudioType(&audio);
    FillInterleavedDvType(&interleaved);
  }
  ComPtr<IEnumMediaTypes> Enumerate() {
    ComPtr<IEnumMediaTypes> enumerator;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and so cannot be
    // used in a function that returns one.
    EXPECT_EQ(pin->EnumMediaTypes(enumerator.Put()), S_OK);
    return enumerator;
  }
};

// Frees the blocks a Next handed out.
struct TypeBlocks {
  AM_MEDIA_TYPE* blocks[5];
  TypeBlocks() {
    for (auto*& block : blocks) block = Sentinel();
  }
  ~TypeBlocks() {
    // A slot that Next set to null also gets here, which DeleteTypeBlock accepts. A slot still
    // holding the sentinel must be left out, as that address is no block.
    for (auto* block : blocks)
      if (block != Sentinel()) DeleteTypeBlock(block);
  }
  // A non-null address that is only compared, never read. It tells a slot Next left alone from one
  // it set to null.
  static AM_MEDIA_TYPE* Sentinel() { return reinterpret_cast<AM_MEDIA_TYPE*>(0x10); }
};

}  // namespace

TEST(MediaTypeEnumerator, NextHandsOutTheOnlyTypeOnceThenReportsTheEnd) {
  EnumeratorRig rig;
  rig.pin->OfferedTypes().Add(rig.video);
  auto enumerator = rig.Enumerate();

  TypeBlocks got;
  // Starts at a value that Next cannot report for a request of one, so a count that was not
  // written shows up.
  ULONG fetched = 7;
  ASSERT_EQ(enumerator->Next(1, got.blocks, &fetched), S_OK);
  EXPECT_EQ(fetched, 1u);
  EXPECT_TRUE(SameType(got.blocks[0], &rig.video));
  // Checked on its own because SameType does not look at the sample size.
  EXPECT_EQ(got.blocks[0]->lSampleSize, rig.video.lSampleSize);
  // Different addresses show that the format was copied, so freeing the block cannot damage the
  // pin's list.
  EXPECT_NE(got.blocks[0]->pbFormat, rig.pin->OfferedTypes().At(0).pbFormat);

  fetched = 7;
  // Writes to the second slot, since reusing the first would lose the only pointer to the block it
  // holds.
  EXPECT_EQ(enumerator->Next(1, got.blocks + 1, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(got.blocks[1], TypeBlocks::Sentinel());
}

TEST(MediaTypeEnumerator, NextForMoreThanThereAreFillsOnlyWhatExists) {
  EnumeratorRig rig;
  rig.pin->OfferedTypes().Add(rig.video);
  auto enumerator = rig.Enumerate();

  TypeBlocks got;
  ULONG fetched = 0;
  // S_FALSE does not mean that nothing was delivered: the one block counted in fetched belongs to
  // the caller and has to be freed.
  EXPECT_EQ(enumerator->Next(5, got.blocks, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_TRUE(SameType(got.blocks[0], &rig.video));
  for (int index = 1; index < 5; ++index) EXPECT_EQ(got.blocks[index], TypeBlocks::Sentinel());
}

TEST(MediaTypeEnumerator, NextWalksALongerListInOrder) {
  EnumeratorRig rig;
  rig.pin->OfferedTypes().Add(rig.video);
  rig.pin->OfferedTypes().Add(rig.audio);
  rig.pin->OfferedTypes().Add(rig.interleaved);
  auto enumerator = rig.Enumerate();

  TypeBlocks got;
  ULONG fetched = 0;
  ASSERT_EQ(enumerator->Next(2, got.blocks, &fetched), S_OK);
  EXPECT_EQ(fetched, 2u);
  EXPECT_TRUE(SameType(got.blocks[0], &rig.video));
  EXPECT_TRUE(SameType(got.blocks[1], &rig.audio));
  // The first call left the position at 2 of 3, so this request for two finds one type and returns
  // S_FALSE with a count of 1.
  ASSERT_EQ(enumerator->Next(2, got.blocks + 2, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_TRUE(SameType(got.blocks[2], &rig.interleaved));
}

TEST(MediaTypeEnumerator, NextChecksItsArguments) {
  EnumeratorRig rig;
  rig.pin->OfferedTypes().Add(rig.video);
  rig.pin->OfferedTypes().Add(rig.audio);
  auto enumerator = rig.Enumerate();
  TypeBlocks got;

  EXPECT_EQ(enumerator->Next(1, nullptr, nullptr), E_POINTER);
  // Without a count the caller could not tell how many of several slots were filled, so a null
  // count is accepted only for a request of one.
  EXPECT_EQ(enumerator->Next(2, got.blocks, nullptr), E_INVALIDARG);
  EXPECT_EQ(got.blocks[0], TypeBlocks::Sentinel());
  ULONG fetched = 9;
  EXPECT_EQ(enumerator->Next(0, got.blocks, &fetched), S_OK);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(enumerator->Next(1, got.blocks, nullptr), S_OK);  // one without a count is fine
  // Getting the first type here also shows that the two refused calls and the request for zero did
  // not move the position.
  EXPECT_TRUE(SameType(got.blocks[0], &rig.video));
}

TEST(MediaTypeEnumerator, HandedOutBlocksOwnTheirPartsAndThePinKeepsItsOwn) {
  EnumeratorRig rig;
  // An attached object shows that its reference moves into the block instead of being copied.
  auto attached = FakeAllocator::Create();
  MediaTypeRecord withObject;
  withObject = rig.video;
  withObject.pUnk = attached.Get();
  // withObject releases its pUnk when destroyed, so it needs a reference besides the one attached
  // holds.
  attached->AddRef();
  rig.pin->OfferedTypes().Add(withObject);
  // Taken after Add, so that references held by the list are already included and the later
  // difference is due to the handed-out block alone.
  const LONG baseline = attached->References();
  auto enumerator = rig.Enumerate();

  AM_MEDIA_TYPE* block = nullptr;
  ASSERT_EQ(enumerator->Next(1, &block, nullptr), S_OK);
  EXPECT_EQ(block->pUnk, attached.Get());
  EXPECT_EQ(attached->References(), baseline + 1);
  DeleteTypeBlock(block);
  EXPECT_EQ(attached->References(), baseline);

  // The pin's own type is untouched: the same type comes out again in a new block.
  ASSERT_EQ(enumerator->Reset(), S_OK);
  ASSERT_EQ(enumerator->Next(1, &block, nullptr), S_OK);
  EXPECT_TRUE(SameType(block, &rig.video));
  EXPECT_TRUE(SameType(&rig.pin->OfferedTypes().At(0), &rig.video));
  DeleteTypeBlock(block);
}

TEST(MediaTypeEnumerator, SkipMovesOnAndTellsWhetherATypeWasThere) {
  EnumeratorRig rig;
  rig.pin->OfferedTypes().Add(rig.video);
  auto enumerator = rig.Enumerate();

  // Landing exactly on the end still counts as success: with one type, skipping one from position
  // 0 gives S_OK, and only the next skip finds nothing.
  EXPECT_EQ(enumerator->Skip(1), S_OK);
  EXPECT_EQ(enumerator->Skip(1), S_FALSE);
  AM_MEDIA_TYPE* block = TypeBlocks::Sentinel();
  ULONG fetched = 3;
  EXPECT_EQ(enumerator->Next(1, &block, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);

  ASSERT_EQ(enumerator->Reset(), S_OK);
  EXPECT_EQ(enumerator->Skip(0), S_OK);
  EXPECT_EQ(enumerator->Skip(2), S_FALSE);
  ASSERT_EQ(enumerator->Reset(), S_OK);
  // Added to position 0 in signed 32-bit arithmetic this count would give -1, which a plain
  // comparison with the list's length would take for a place before the end.
  EXPECT_EQ(enumerator->Skip(0xFFFFFFFFu), S_FALSE);  // no overflow into a valid position
}

TEST(MediaTypeEnumerator, ResetAfterTheEndStartsOver) {
  EnumeratorRig rig;
  rig.pin->OfferedTypes().Add(rig.video);
  auto enumerator = rig.Enumerate();
  TypeBlocks got;
  ASSERT_EQ(enumerator->Next(1, got.blocks, nullptr), S_OK);
  ASSERT_EQ(enumerator->Next(1, got.blocks + 1, nullptr), S_FALSE);

  EXPECT_EQ(enumerator->Reset(), S_OK);
  // The slot can be used again without a leak, because the call that returned S_FALSE left the
  // sentinel in it.
  ASSERT_EQ(enumerator->Next(1, got.blocks + 1, nullptr), S_OK);
  EXPECT_TRUE(SameType(got.blocks[1], &rig.video));
}

TEST(MediaTypeEnumerator, CloneContinuesFromTheSamePositionOnItsOwn) {
  EnumeratorRig rig;
  rig.pin->OfferedTypes().Add(rig.video);
  rig.pin->OfferedTypes().Add(rig.audio);
  auto enumerator = rig.Enumerate();
  TypeBlocks got;
  ASSERT_EQ(enumerator->Next(1, got.blocks, nullptr), S_OK);

  ComPtr<IEnumMediaTypes> clone;
  ASSERT_EQ(enumerator->Clone(clone.Put()), S_OK);
  EXPECT_EQ(enumerator->Clone(nullptr), E_POINTER);
  // The dot calls the smart pointer's Reset, which drops the reference. With an arrow it would be
  // the enumerator's Reset, which rewinds.
  enumerator.Reset();  // the clone holds its own reference on the pin

  // The original had handed out one of two types, so the clone starts at position 1 and delivers
  // the audio type first.
  ASSERT_EQ(clone->Next(1, got.blocks + 1, nullptr), S_OK);
  EXPECT_TRUE(SameType(got.blocks[1], &rig.audio));
  EXPECT_EQ(clone->Next(1, got.blocks + 2, nullptr), S_FALSE);
}

TEST(MediaTypeEnumerator, QueryInterfaceAnswersForItselfOnly) {
  EnumeratorRig rig;
  auto enumerator = rig.Enumerate();
  ComPtr<IEnumMediaTypes> asEnumerator;
  ComPtr<IUnknown> asUnknown;
  ASSERT_EQ(enumerator->QueryInterface(IID_IEnumMediaTypes, asEnumerator.PutVoid()), S_OK);
  ASSERT_EQ(enumerator->QueryInterface(IID_IUnknown, asUnknown.PutVoid()), S_OK);
  // COM identity requires one IUnknown address per object, whichever interface it is asked
  // through.
  EXPECT_EQ(static_cast<void*>(asEnumerator.Get()), static_cast<void*>(asUnknown.Get()));
  EXPECT_EQ(asEnumerator.Get(), enumerator.Get());

  // Starts non-null, so that the check below proves the failed query cleared it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(enumerator->QueryInterface(IID_IEnumPins, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(enumerator->QueryInterface(IID_IEnumMediaTypes, nullptr), E_POINTER);
  EXPECT_EQ(rig.pin->EnumMediaTypes(nullptr), E_POINTER);
}

TEST(MediaTypeEnumerator, KeepsThePinsFilterAliveWithoutCountingItself) {
  // Compared as a difference, so objects that are alive outside this test do not matter.
  const LONG before = liveObjectCount;
  auto filter = TestFilter::Create();
  auto* pin = new TestPin(filter.Get(), L"Output");
  ComPtr<IEnumMediaTypes> enumerator;
  ASSERT_EQ(pin->EnumMediaTypes(enumerator.Put()), S_OK);
  // One reference is the local pointer's and one the enumerator's; the clone adds a third.
  EXPECT_EQ(filter->References(), 2);
  ComPtr<IEnumMediaTypes> clone;
  ASSERT_EQ(enumerator->Clone(clone.Put()), S_OK);
  EXPECT_EQ(filter->References(), 3);
  EXPECT_EQ(liveObjectCount, before + 2);  // the filter and its pin; enumerators do not count

  filter.Reset();
  enumerator.Reset();
  EXPECT_EQ(liveObjectCount, before + 2);  // the clone still holds the filter
  EXPECT_EQ(clone->Reset(), S_OK);
  // Dropping the last reference destroys the filter and its pin together, which takes both off the
  // count.
  clone.Reset();
  EXPECT_EQ(liveObjectCount, before);
}

TEST(MediaTypeEnumerator, ChangedTypeListPutsItOutOfSyncUntilReset) {
  EnumeratorRig rig;
  rig.pin->OfferedTypes().Add(rig.video);
  auto enumerator = rig.Enumerate();
  // Has to come after Enumerate, since the enumerator compares the pin's version with the one it
  // took over earlier.
  rig.pin->SetTypeListVersion(2);

  AM_MEDIA_TYPE* block = TypeBlocks::Sentinel();
  ULONG fetched = 9;
  EXPECT_EQ(enumerator->Next(1, &block, &fetched), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(fetched, 9u);
  EXPECT_EQ(block, TypeBlocks::Sentinel());
  EXPECT_EQ(enumerator->Skip(1), VFW_E_ENUM_OUT_OF_SYNC);
  // Skipping nothing succeeds even out of sync, unlike Skip(1) just above.
  EXPECT_EQ(enumerator->Skip(0), S_OK);
  IEnumMediaTypes* clone = reinterpret_cast<IEnumMediaTypes*>(1);
  EXPECT_EQ(enumerator->Clone(&clone), VFW_E_ENUM_OUT_OF_SYNC);
  EXPECT_EQ(clone, nullptr);
  // The version is checked before the pin is asked for a type, so a stale enumerator never gets as
  // far as TypeAt.
  EXPECT_EQ(rig.pin->TypeAtCalls(), 0);

  EXPECT_EQ(enumerator->Reset(), S_OK);
  ASSERT_EQ(enumerator->Next(1, &block, &fetched), S_OK);  // from the start again
  EXPECT_TRUE(SameType(block, &rig.video));
  DeleteTypeBlock(block);
}

TEST(MediaTypeEnumerator, FailingTypeAtEndsTheWalkQuietly) {
  EnumeratorRig rig;
  rig.pin->OfferedTypes().Add(rig.video);
  auto enumerator = rig.Enumerate();
  rig.pin->SetTypeAtFailure(E_UNEXPECTED);

  AM_MEDIA_TYPE* block = TypeBlocks::Sentinel();
  ULONG fetched = 9;
  EXPECT_EQ(enumerator->Next(1, &block, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(block, TypeBlocks::Sentinel());

  // The position moved past the failed one: after the failure clears, only Reset finds it.
  rig.pin->SetTypeAtFailure(S_OK);
  EXPECT_EQ(enumerator->Next(1, &block, &fetched), S_FALSE);
  ASSERT_EQ(enumerator->Reset(), S_OK);
  rig.pin->SetTypeAtFailure(E_UNEXPECTED);
  // Skip depends on the pin being able to supply the type as well: one type is listed, yet with
  // TypeAt failing it reports that none was there.
  EXPECT_EQ(enumerator->Skip(1), S_FALSE);
  rig.pin->SetTypeAtFailure(S_OK);
  ASSERT_EQ(enumerator->Reset(), S_OK);
  ASSERT_EQ(enumerator->Next(1, &block, &fetched), S_OK);
  DeleteTypeBlock(block);
}

TEST(MediaTypeEnumerator, NextStopsAtABlockThatCannotBeAllocated) {
  EnumeratorRig rig;
  // Types whose format blocks differ in size from a type block on both targets.
  rig.pin->OfferedTypes().Add(rig.audio);
  rig.pin->OfferedTypes().Add(rig.interleaved);
  auto enumerator = rig.Enumerate();
  // Declared before got, so the blocks are freed while the watch still exists.
  TaskMemoryWatch watch;
  ASSERT_TRUE(watch.Registered());
  watch.FailAllocations(sizeof(AM_MEDIA_TYPE), 1);

  TypeBlocks got;
  ULONG fetched = 9;
  EXPECT_EQ(enumerator->Next(2, got.blocks, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 0u);
  // The slot being worked on is set to null and the one after it stays untouched, which shows that
  // Next gave up at the first failure.
  EXPECT_EQ(got.blocks[0], nullptr);
  EXPECT_EQ(got.blocks[1], TypeBlocks::Sentinel());

  // The type that could not be handed out is passed over.
  ASSERT_EQ(enumerator->Next(1, got.blocks + 1, &fetched), S_OK);
  EXPECT_TRUE(SameType(got.blocks[1], &rig.interleaved));
}
