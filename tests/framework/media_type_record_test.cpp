/*
 * Checks copying, comparing and releasing of AM_MEDIA_TYPE values, both plain ones and
 * MediaTypeRecord, which releases what it holds when destroyed. Build makes a type from a
 * TypeShape, a test runs a helper on it, and the result is read from the fields, from the
 * reference counts of a CountingOuterUnknown and from the task memory seen by TaskMemorySpy. The
 * comparison rules run as parameterized tables with one named case per situation. Declaration
 * order matters in these tests: records release into the spy and the attached objects, so those
 * have to be declared first and outlive them.
 */
#include "framework/media_type_record.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "framework/com_object.h"
#include "tests/support/counting_outer_unknown.h"

namespace {

// Sees the process's task-memory traffic while it lives (it is the COM malloc spy): counts the
// allocations, records the freed blocks, and can refuse allocations. Declare it before the
// types of a test, so that everything allocated under it is freed before it is revoked.
class TaskMemorySpy : public OwnedComObject<TaskMemorySpy, IMallocSpy> {
 public:
  // COM accepts one malloc spy per process at a time, so registration can fail. Tests assert
  // Registered() first, because without the hooks the counts would stay at zero and prove nothing.
  TaskMemorySpy() : registered(SUCCEEDED(CoRegisterMallocSpy(this))) {}
  ~TaskMemorySpy() override {
    // COM refuses to revoke a spy while blocks allocated under it are still out, and would then
    // keep calling an object that is gone.
    if (registered) CoRevokeMallocSpy();
  }

  bool Registered() const { return registered; }
  // Affects every task allocation in the process while it is on, so tests switch it on only after
  // their types are built.
  void RefuseAllocations(bool refuse) { refusing = refuse; }
  int Allocations() const { return allocations; }
  const std::vector<void*>& Freed() const { return freed; }
  // Compares addresses without reading them, so it may be asked about memory that is already gone.
  // An address stays on the list even if the allocator hands it out again later.
  bool WasFreed(const void* block) const {
    for (void* each : freed) {
      if (each == block) return true;
    }
    return false;
  }

  // A byte count of 0 makes the allocation fail.
  SIZE_T STDMETHODCALLTYPE PreAlloc(SIZE_T bytes) override {
    // Counted before the decision, so a refused request is included in Allocations().
    ++allocations;
    return refusing ? 0 : bytes;
  }
  // The block goes through unchanged, with no header in front. That is why the addresses seen in
  // PreFree equal the pointers the tests hold.
  void* STDMETHODCALLTYPE PostAlloc(void* block) override { return block; }
  void* STDMETHODCALLTYPE PreFree(void* block, BOOL) override {
    // Freeing null is legal and releases nothing, so it is not recorded. Tests can therefore take
    // an empty list as proof that no block was freed.
    if (block != nullptr) freed.push_back(block);
    return block;
  }
  void STDMETHODCALLTYPE PostFree(BOOL) override {}
  // Reallocations just pass through: they are neither counted nor refused, and the old address is
  // not recorded as freed.
  SIZE_T STDMETHODCALLTYPE PreRealloc(void* block, SIZE_T bytes, void** newBlock, BOOL) override {
    *newBlock = block;
    return bytes;
  }
  void* STDMETHODCALLTYPE PostRealloc(void* block, BOOL) override { return block; }
  void* STDMETHODCALLTYPE PreGetSize(void* block, BOOL) override { return block; }
  SIZE_T STDMETHODCALLTYPE PostGetSize(SIZE_T bytes, BOOL) override { return bytes; }
  void* STDMETHODCALLTYPE PreDidAlloc(void* block, BOOL) override { return block; }
  int STDMETHODCALLTYPE PostDidAlloc(void*, BOOL, int result) override { return result; }
  void STDMETHODCALLTYPE PreHeapMinimize() override {}
  void STDMETHODCALLTYPE PostHeapMinimize() override {}

 private:
  const bool registered;
  bool refusing = false;
  int allocations = 0;
  std::vector<void*> freed;  // the spy hooks run on the test's own thread only
};

// What a test type looks like; the format block holds size bytes of fill, except that the byte
// at changedByte (when not -1) is inverted.
struct TypeShape {
  GUID major;
  GUID sub;
  GUID format;
  // With 0 the type gets no format block at all, and fill and changedByte have no effect.
  ULONG size = 0;
  BYTE fill = 0x5A;
  // Has to be below size when set, since Build uses it as an index into the block.
  int changedByte = -1;
};

// Fills a type that owns nothing yet.
void Build(AM_MEDIA_TYPE* type, const TypeShape& shape) {
  // Overwrites the fields without releasing them. A record that already holds a block or an object
  // would leak it here.
  ResetType(type);
  type->majortype = shape.major;
  type->subtype = shape.sub;
  type->formattype = shape.format;
  if (shape.size == 0) return;
  type->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(shape.size));
  // A failure returns from Build only, and the test itself goes on. As cbFormat is set after this
  // check, the type then still says it has no block and can be destroyed normally.
  ASSERT_NE(type->pbFormat, nullptr);
  type->cbFormat = shape.size;
  std::memset(type->pbFormat, shape.fill, shape.size);
  // Inverting turns the default 0x5A into 0xA5, so the byte differs whatever the fill is.
  if (shape.changedByte >= 0) type->pbFormat[shape.changedByte] ^= 0xFF;
}

// The block is 88 bytes of 0x5A and not a filled-in video header, which is enough because the
// tests look at it as plain bytes.
const TypeShape kDvVideo{MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo, 88};

bool SameBytes(const AM_MEDIA_TYPE& type, const std::vector<BYTE>& bytes) {
  // The sizes are compared first so that memcmp cannot read past the shorter one. A type with a
  // null pbFormat gives false, even against an empty vector.
  return type.cbFormat == bytes.size() && type.pbFormat != nullptr &&
         std::memcmp(type.pbFormat, bytes.data(), bytes.size()) == 0;
}

// Takes a snapshot that stays valid after the type is cleared, so a copy can be checked when its
// source is gone.
std::vector<BYTE> FormatBytes(const AM_MEDIA_TYPE& type) {
  return std::vector<BYTE>(type.pbFormat, type.pbFormat + type.cbFormat);
}

}  // namespace

// --- Default values

TEST(MediaTypeRecord, DefaultValues) {
  MediaTypeRecord record;
  EXPECT_TRUE(IsEqualGUID(record.majortype, GUID_NULL));
  EXPECT_EQ(record.bFixedSizeSamples, TRUE);
  EXPECT_EQ(record.lSampleSize, 1u);
  // A null major type is enough to make a type partly specified, so a fresh record counts as such.
  EXPECT_TRUE(IsPartlySpecified(&record));
  EXPECT_TRUE(IsEqualGUID(record.subtype, GUID_NULL));
  EXPECT_TRUE(IsEqualGUID(record.formattype, GUID_NULL));
  EXPECT_EQ(record.bTemporalCompression, FALSE);
  EXPECT_EQ(record.pUnk, nullptr);
  EXPECT_EQ(record.cbFormat, 0u);
  EXPECT_EQ(record.pbFormat, nullptr);
}

// --- Copy and assignment

TEST(MediaTypeRecord, AssignmentCopiesEveryFieldIntoASeparateFormatBlock) {
  CountingOuterUnknown attached;
  AM_MEDIA_TYPE source;
  Build(&source, kDvVideo);
  source.bFixedSizeSamples = FALSE;
  source.bTemporalCompression = TRUE;
  source.lSampleSize = 120000;
  // The object starts with one reference, and storing the pointer without AddRef hands that one to
  // source. The count then goes 1, 2 after the copy, 1 after the source is cleared and 0 once the
  // record is destroyed.
  source.pUnk = &attached;  // the source's own reference
  const std::vector<BYTE> bytes = FormatBytes(source);
  {
    MediaTypeRecord record;
    EXPECT_EQ(AssignType(&record, &source), S_OK);
    EXPECT_TRUE(IsEqualGUID(record.majortype, MEDIATYPE_Video));
    EXPECT_TRUE(IsEqualGUID(record.subtype, MEDIASUBTYPE_dvsd));
    EXPECT_TRUE(IsEqualGUID(record.formattype, FORMAT_VideoInfo));
    EXPECT_EQ(record.bFixedSizeSamples, FALSE);
    EXPECT_EQ(record.bTemporalCompression, TRUE);
    EXPECT_EQ(record.lSampleSize, 120000u);
    EXPECT_EQ(record.pUnk, &attached);
    EXPECT_EQ(attached.References(), 2);
    EXPECT_NE(record.pbFormat, source.pbFormat);
    EXPECT_TRUE(SameBytes(record, bytes));

    // The source goes away; the record keeps its own block and its own reference.
    ClearType(&source);
    EXPECT_EQ(attached.References(), 1);
    EXPECT_TRUE(SameBytes(record, bytes));
  }
  EXPECT_EQ(attached.References(), 0);
  EXPECT_EQ(attached.AddRefCalls(), 1);
}

TEST(MediaTypeRecord, RecordToRecordAssignmentLeavesTheSourceIntact) {
  MediaTypeRecord source;
  Build(&source, kDvVideo);
  const std::vector<BYTE> bytes = FormatBytes(source);
  BYTE* const sourceBlock = source.pbFormat;
  MediaTypeRecord record;
  record = source;
  EXPECT_TRUE(SameType(&record, &source));
  // Two records sharing one block would both free it when destroyed.
  EXPECT_NE(record.pbFormat, sourceBlock);
  EXPECT_EQ(source.pbFormat, sourceBlock);
  EXPECT_TRUE(SameBytes(source, bytes));
  EXPECT_TRUE(SameBytes(record, bytes));
}

TEST(MediaTypeRecord, AssignmentReleasesWhatTheRecordHeldBefore) {
  TaskMemorySpy spy;
  ASSERT_TRUE(spy.Registered());
  CountingOuterUnknown oldAttached;
  CountingOuterUnknown newAttached;
  MediaTypeRecord record;
  Build(&record, TypeShape{MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, 18});
  // The record takes over the object's only reference, so 0 after the assignment means it was
  // released exactly once.
  record.pUnk = &oldAttached;
  BYTE* const oldBlock = record.pbFormat;
  MediaTypeRecord source;
  Build(&source, kDvVideo);
  source.pUnk = &newAttached;
  // Unlike oldAttached, this object keeps its first reference and the source gets a second. The
  // record's copy makes the 3 expected below.
  newAttached.AddRef();

  EXPECT_EQ(AssignType(&record, &source), S_OK);
  EXPECT_TRUE(spy.WasFreed(oldBlock));
  EXPECT_EQ(oldAttached.References(), 0);
  EXPECT_EQ(newAttached.References(), 3);
  EXPECT_TRUE(SameType(&record, &source));
}

TEST(MediaTypeRecord, CopyTypeFillsAPlainTypeThatClearTypeReleases) {
  TaskMemorySpy spy;
  ASSERT_TRUE(spy.Registered());
  CountingOuterUnknown attached;
  MediaTypeRecord source;
  Build(&source, kDvVideo);
  source.pUnk = &attached;
  attached.AddRef();

  AM_MEDIA_TYPE copy;
  // Were CopyType to release the old contents first, as AssignType does, it would follow these
  // 0xCC pointers.
  std::memset(&copy, 0xCC, sizeof(copy));  // owns nothing; garbage is overwritten
  const int allocationsBefore = spy.Allocations();
  EXPECT_EQ(CopyType(&copy, &source), S_OK);
  // A single allocation: the format block is the only part of a type that needs memory of its own,
  // as the object is shared by reference.
  EXPECT_EQ(spy.Allocations(), allocationsBefore + 1);
  EXPECT_TRUE(SameType(&copy, &source));
  EXPECT_NE(copy.pbFormat, source.pbFormat);
  EXPECT_EQ(attached.References(), 3);

  // Saved beforehand because ClearType sets the field to null.
  BYTE* const copyBlock = copy.pbFormat;
  ClearType(&copy);
  EXPECT_TRUE(spy.WasFreed(copyBlock));
  EXPECT_EQ(copy.cbFormat, 0u);
  EXPECT_EQ(copy.pbFormat, nullptr);
  EXPECT_EQ(copy.pUnk, nullptr);
  EXPECT_EQ(attached.References(), 2);
  // The rest of the type stays for the caller to read.
  EXPECT_TRUE(IsEqualGUID(copy.majortype, MEDIATYPE_Video));
  EXPECT_TRUE(IsEqualGUID(copy.formattype, FORMAT_VideoInfo));
}

TEST(MediaTypeRecord, SelfAssignmentNeitherFreesNorCopies) {
  TaskMemorySpy spy;
  ASSERT_TRUE(spy.Registered());
  CountingOuterUnknown attached;
  MediaTypeRecord record;
  Build(&record, kDvVideo);
  record.pUnk = &attached;
  attached.AddRef();
  BYTE* const block = record.pbFormat;
  const std::vector<BYTE> bytes = FormatBytes(record);
  const int allocationsBefore = spy.Allocations();

  // Releasing the old contents before copying would free the very block that is about to be read,
  // so the same address on both sides has to be noticed first.
  EXPECT_EQ(AssignType(&record, &record), S_OK);
  MediaTypeRecord& alias = record;
  // Going through a reference gives the operator its own address as the source.
  record = alias;

  EXPECT_EQ(record.pbFormat, block);
  EXPECT_TRUE(SameBytes(record, bytes));
  EXPECT_EQ(record.pUnk, &attached);
  EXPECT_EQ(attached.References(), 2);
  // This one call is the test's own AddRef above, so the two assignments added none.
  EXPECT_EQ(attached.AddRefCalls(), 1);
  EXPECT_EQ(attached.ReleaseCalls(), 0);
  EXPECT_EQ(spy.Allocations(), allocationsBefore);
  EXPECT_TRUE(spy.Freed().empty());
}

TEST(MediaTypeRecord, TypeWithoutFormatBlockNeverTouchesPbFormat) {
  TaskMemorySpy spy;
  ASSERT_TRUE(spy.Registered());
  // Vector memory does not come from the task allocator, so passing it to CoTaskMemFree would be
  // an error. It is filled with a known value to reveal any write.
  std::vector<BYTE> guard(16, 0xEE);
  AM_MEDIA_TYPE source;
  Build(&source, TypeShape{MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo});
  source.pbFormat = guard.data();  // carried, but owned by nobody
  AM_MEDIA_TYPE other;
  Build(&other, TypeShape{MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo});
  std::vector<BYTE> otherGuard(16, 0x11);
  // The two guards hold different bytes, 0xEE and 0x11. If a comparison read them in spite of
  // cbFormat being 0, the types would come out different.
  other.pbFormat = otherGuard.data();

  MediaTypeRecord record;
  EXPECT_EQ(AssignType(&record, &source), S_OK);
  EXPECT_EQ(record.cbFormat, 0u);
  // Zero in absolute terms works here because Build does not allocate for a shape of size 0 and
  // the vectors do not use task memory.
  EXPECT_EQ(spy.Allocations(), 0);
  EXPECT_TRUE(SameType(&record, &other));
  EXPECT_TRUE(SameType(&source, &other));
  EXPECT_TRUE(MatchesPattern(&source, &other));
  ClearType(&source);
  ClearType(&record);
  // cbFormat decides whether there is a block to free; a non-null pbFormat alone is not enough.
  EXPECT_TRUE(spy.Freed().empty());
  EXPECT_EQ(guard, std::vector<BYTE>(16, 0xEE));
  EXPECT_EQ(otherGuard, std::vector<BYTE>(16, 0x11));
}

TEST(MediaTypeRecord, FailedFormatAllocationLeavesATypeWithoutBlockOrAttachedObject) {
  CountingOuterUnknown attached;
  CountingOuterUnknown previous;
  MediaTypeRecord source;
  // Built outside the inner scope, before the spy exists, so that its own block can be allocated
  // and does not count as outstanding when the spy is revoked.
  Build(&source, kDvVideo);
  source.lSampleSize = 120000;
  source.pUnk = &attached;
  attached.AddRef();
  {
    TaskMemorySpy spy;
    ASSERT_TRUE(spy.Registered());
    MediaTypeRecord record;
    record.pUnk = &previous;
    previous.AddRef();
    spy.RefuseAllocations(true);

    EXPECT_EQ(AssignType(&record, &source), E_OUTOFMEMORY);
    // The plain fields are copied even though the call fails. A caller must go by the result,
    // because the record now looks like a valid type with no format.
    EXPECT_TRUE(IsEqualGUID(record.majortype, MEDIATYPE_Video));
    EXPECT_TRUE(IsEqualGUID(record.formattype, FORMAT_VideoInfo));
    EXPECT_EQ(record.lSampleSize, 120000u);
    EXPECT_EQ(record.cbFormat, 0u);
    EXPECT_EQ(record.pbFormat, nullptr);
    EXPECT_EQ(record.pUnk, nullptr);
    EXPECT_EQ(attached.References(), 2);  // no reference taken for the failed copy
    EXPECT_EQ(previous.References(), 1);  // the record's old reference was given back

    AM_MEDIA_TYPE plain;
    ResetType(&plain);
    // The same rule for a plain target: with length, block and object all empty, the ClearType
    // below has nothing to release.
    EXPECT_EQ(CopyType(&plain, &source), E_OUTOFMEMORY);
    EXPECT_EQ(plain.cbFormat, 0u);
    EXPECT_EQ(plain.pbFormat, nullptr);
    EXPECT_EQ(plain.pUnk, nullptr);
    ClearType(&plain);

    // The operator form goes on with the stripped type.
    record = source;
    // Assignment by operator gives no result code, so the missing format block is the only sign of
    // the failure.
    EXPECT_EQ(record.cbFormat, 0u);
    EXPECT_FALSE(SameType(&record, &source));
    spy.RefuseAllocations(false);
  }
  // Still the test's reference and the source's: destroying the stripped record released nothing
  // it had not taken.
  EXPECT_EQ(attached.References(), 2);
}

// --- Exact comparison

namespace {

struct SameTypeCase {
  const char* name;
  // Receives the copy after its format block has been duplicated, so a case may alter format bytes
  // without touching the original.
  std::function<void(AM_MEDIA_TYPE*)> change;  // applied to a copy of a DV video type
  bool same;
};

// GoogleTest finds this through the parameter's namespace and prints the name in failure messages.
// Without it the struct would be shown as raw bytes.
void PrintTo(const SameTypeCase& c, std::ostream* os) { *os << c.name; }

// At namespace scope because the case functions capture nothing and run long after the table is
// set up. The case stores its address without taking a reference.
CountingOuterUnknown sameTypeAttached;

}  // namespace

class MediaTypeRecordSameType : public testing::TestWithParam<SameTypeCase> {};

TEST_P(MediaTypeRecordSameType, ComparesGuidsAndFormatBytesOnly) {
  MediaTypeRecord type;
  Build(&type, kDvVideo);
  MediaTypeRecord other;
  other = type;
  GetParam().change(&other);
  EXPECT_EQ(SameType(&type, &other), GetParam().same);
  // Both orders are tried, since equality must not depend on which type comes first.
  EXPECT_EQ(SameType(&other, &type), GetParam().same);
  // pUnk set by a case is not the record's to release.
  other.pUnk = nullptr;
}

// ShorterFormat lowers cbFormat from 88 to 87 and leaves the bytes alone, so only the length
// differs. LastFormatByte changes byte 87, which a comparison stopping one byte early would miss.
// The names become part of the test names, so they have to be unique and contain only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MediaTypeRecordSameType,
    testing::Values(
        SameTypeCase{"Identical", [](AM_MEDIA_TYPE*) {}, true},
        SameTypeCase{"SampleSize", [](AM_MEDIA_TYPE* t) { t->lSampleSize = 4242; }, true},
        SameTypeCase{"FixedSize", [](AM_MEDIA_TYPE* t) { t->bFixedSizeSamples = FALSE; }, true},
        SameTypeCase{"Temporal", [](AM_MEDIA_TYPE* t) { t->bTemporalCompression = TRUE; }, true},
        SameTypeCase{"AttachedObject", [](AM_MEDIA_TYPE* t) { t->pUnk = &sameTypeAttached; }, true},
        SameTypeCase{"MajorType", [](AM_MEDIA_TYPE* t) { t->majortype = MEDIATYPE_Audio; }, false},
        SameTypeCase{"Subtype", [](AM_MEDIA_TYPE* t) { t->subtype = MEDIASUBTYPE_RGB24; }, false},
        SameTypeCase{"SubtypeNull", [](AM_MEDIA_TYPE* t) { t->subtype = GUID_NULL; }, false},
        SameTypeCase{"FormatType", [](AM_MEDIA_TYPE* t) { t->formattype = FORMAT_DvInfo; }, false},
        SameTypeCase{"ShorterFormat", [](AM_MEDIA_TYPE* t) { t->cbFormat -= 1; }, false},
        SameTypeCase{"FirstFormatByte", [](AM_MEDIA_TYPE* t) { t->pbFormat[0] ^= 1; }, false},
        SameTypeCase{"LastFormatByte",
                     [](AM_MEDIA_TYPE* t) { t->pbFormat[t->cbFormat - 1] ^= 0x80; }, false}),
    [](const testing::TestParamInfo<SameTypeCase>& info) { return std::string(info.param.name); });

// --- Pattern comparison

namespace {

struct PatternCase {
  const char* name;
  TypeShape type;
  TypeShape pattern;
  // The expected result for this order of arguments only; swapping type and pattern can change it.
  bool matches;
};

void PrintTo(const PatternCase& c, std::ostream* os) { *os << c.name; }

// No GUIDs and no format block: as a pattern it accepts anything, while as a type it only
// satisfies patterns that ask for nothing.
const TypeShape kAnything{GUID_NULL, GUID_NULL, GUID_NULL};
const TypeShape kPcmAudio{MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, 18};
const TypeShape kInterleavedDv{MEDIATYPE_Interleaved, MEDIASUBTYPE_dvsd, FORMAT_DvInfo, 32};

}  // namespace

class MediaTypeRecordMatchesPattern : public testing::TestWithParam<PatternCase> {};

// The rule works in one direction. A null GUID in the pattern accepts any value, but a null GUID
// in the type is an ordinary value that fails against a pattern naming a real one.
TEST_P(MediaTypeRecordMatchesPattern, TreatsNullGuidsInThePatternAsWildcards) {
  MediaTypeRecord type;
  Build(&type, GetParam().type);
  MediaTypeRecord pattern;
  Build(&pattern, GetParam().pattern);
  EXPECT_EQ(MatchesPattern(&type, &pattern), GetParam().matches);
}

// NullFormatTypeSkipsTheFormat gives the pattern 4 bytes of 0x01 against 88 bytes of 0x5A and
// still matches, so a null format type switches off the byte comparison too. With a format type
// given, length and bytes both count: 72 against 88 equal bytes fails, and so does a single 0xA5
// at byte 87. WildcardGuidsWithFormatBytes shows that null major and subtype GUIDs do not switch
// that comparison off.
INSTANTIATE_TEST_SUITE_P(
    Cases, MediaTypeRecordMatchesPattern,
    testing::Values(
        PatternCase{"AnythingMatchesVideo", kDvVideo, kAnything, true},
        PatternCase{"AnythingMatchesAudio", kPcmAudio, kAnything, true},
        PatternCase{"AnythingMatchesDefault", kAnything, kAnything, true},
        PatternCase{"VideoMatchesDvVideo", kDvVideo, {MEDIATYPE_Video, GUID_NULL, GUID_NULL}, true},
        PatternCase{"VideoMatchesOtherVideo",
                    {MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 88},
                    {MEDIATYPE_Video, GUID_NULL, GUID_NULL},
                    true},
        PatternCase{"VideoRefusesAudio", kPcmAudio, {MEDIATYPE_Video, GUID_NULL, GUID_NULL}, false},
        PatternCase{"SubtypeOnlyMatchesAnyMajor",
                    kInterleavedDv,
                    {GUID_NULL, MEDIASUBTYPE_dvsd, GUID_NULL},
                    true},
        PatternCase{"SubtypeRefusesOtherSubtype",
                    {MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, 88},
                    {MEDIATYPE_Video, MEDIASUBTYPE_dvsd, GUID_NULL},
                    false},
        PatternCase{"NullMajorInTypeIsNoWildcard",
                    {GUID_NULL, MEDIASUBTYPE_dvsd, GUID_NULL},
                    {MEDIATYPE_Video, GUID_NULL, GUID_NULL},
                    false},
        PatternCase{"NullSubtypeInTypeIsNoWildcard",
                    {MEDIATYPE_Video, GUID_NULL, GUID_NULL},
                    {MEDIATYPE_Video, MEDIASUBTYPE_dvsd, GUID_NULL},
                    false},
        PatternCase{"NullFormatTypeSkipsTheFormat",
                    kDvVideo,
                    {MEDIATYPE_Video, MEDIASUBTYPE_dvsd, GUID_NULL, 4, 0x01},
                    true},
        PatternCase{"FullPatternMatchesEqualBytes", kDvVideo, kDvVideo, true},
        PatternCase{"OtherFormatType",
                    kDvVideo,
                    {MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_DvInfo, 88},
                    false},
        PatternCase{"OtherFormatSize",
                    kDvVideo,
                    {MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo, 72},
                    false},
        PatternCase{"OneFormatByteDiffers",
                    kDvVideo,
                    {MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo, 88, 0x5A, 87},
                    false},
        PatternCase{"WildcardGuidsWithFormatBytes",
                    kDvVideo,
                    {GUID_NULL, GUID_NULL, FORMAT_VideoInfo, 88},
                    true},
        PatternCase{"BothWithoutFormatBlock",
                    {MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_None},
                    {MEDIATYPE_Video, GUID_NULL, FORMAT_None},
                    true}),
    [](const testing::TestParamInfo<PatternCase>& info) { return std::string(info.param.name); });

TEST(MediaTypeRecord, MatchesPatternIgnoresFlagsSampleSizeAndAttachedObject) {
  CountingOuterUnknown attached;
  MediaTypeRecord type;
  Build(&type, kDvVideo);
  MediaTypeRecord pattern;
  Build(&pattern, kDvVideo);
  pattern.bFixedSizeSamples = FALSE;
  pattern.bTemporalCompression = TRUE;
  pattern.lSampleSize = 7;
  pattern.pUnk = &attached;
  // The pattern's destructor will release one reference, so one is added to keep the test's own.
  attached.AddRef();
  EXPECT_TRUE(MatchesPattern(&type, &pattern));
  EXPECT_EQ(attached.AddRefCalls(), 1);  // compared, not copied
}

// --- Partly specified types

namespace {

struct PartlySpecifiedCase {
  const char* name;
  TypeShape type;
  bool partly;
};

void PrintTo(const PartlySpecifiedCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

class MediaTypeRecordIsPartlySpecified : public testing::TestWithParam<PartlySpecifiedCase> {};

// Either GUID being null is enough. A null subtype alone leaves a type fully specified.
TEST_P(MediaTypeRecordIsPartlySpecified, LooksAtMajorAndFormatTypeOnly) {
  MediaTypeRecord type;
  Build(&type, GetParam().type);
  EXPECT_EQ(IsPartlySpecified(&type), GetParam().partly);
}

// NullSubtypeOnly has no format block either and is still expected to be complete, so the format
// type is what counts and not the presence of format bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, MediaTypeRecordIsPartlySpecified,
    testing::Values(PartlySpecifiedCase{"AllNull", kAnything, true},
                    PartlySpecifiedCase{"Complete", kDvVideo, false},
                    PartlySpecifiedCase{
                        "NullSubtypeOnly", {MEDIATYPE_Video, GUID_NULL, FORMAT_VideoInfo}, false},
                    PartlySpecifiedCase{
                        "NullFormatType", {MEDIATYPE_Video, MEDIASUBTYPE_dvsd, GUID_NULL}, true},
                    PartlySpecifiedCase{
                        "NullMajorType", {GUID_NULL, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo}, true},
                    PartlySpecifiedCase{
                        "MajorTypeOnly", {MEDIATYPE_Video, GUID_NULL, GUID_NULL}, true}),
    [](const testing::TestParamInfo<PartlySpecifiedCase>& info) {
      return std::string(info.param.name);
    });

// --- Disposal of type blocks handed out by others

TEST(MediaTypeRecord, DeleteTypeBlockOfNullDoesNothing) {
  TaskMemorySpy spy;
  ASSERT_TRUE(spy.Registered());
  DeleteTypeBlock(nullptr);
  EXPECT_TRUE(spy.Freed().empty());
}

TEST(MediaTypeRecord, DeleteTypeBlockFreesTheFormatTheReferenceAndTheBlock) {
  TaskMemorySpy spy;
  ASSERT_TRUE(spy.Registered());
  CountingOuterUnknown attached;
  // The struct itself has to come from the task allocator, because DeleteTypeBlock frees it along
  // with its contents. A local variable or a record must not be passed to it.
  auto* block = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
  ASSERT_NE(block, nullptr);
  // The memory is uninitialized here, which suits Build because it overwrites the fields without
  // releasing anything.
  Build(block, kDvVideo);
  block->pUnk = &attached;
  // Kept because block may no longer be read after the call, while the address alone can still be
  // looked up in the spy.
  BYTE* const format = block->pbFormat;

  DeleteTypeBlock(block);
  EXPECT_TRUE(spy.WasFreed(format));
  EXPECT_TRUE(spy.WasFreed(block));
  // Exactly the format block and the struct, so neither was freed twice and nothing else was freed
  // with them.
  EXPECT_EQ(spy.Freed().size(), 2u);
  EXPECT_EQ(attached.References(), 0);
}
