/*
 * Exercises how an output pin connects, agrees on an allocator, disconnects and delivers, by
 * driving a TestPin against a scripted downstream pin. Most tests build a Rig, script which types
 * each side takes or which call fails, call Connect or ReceiveConnection, and then read the peer's
 * call log, the layout requests the pin recorded and the reference counts. The counts serve as the
 * leak check: after a failed attempt or a full disconnect they must be back at their resting
 * values. Scripting has to come before the call under test, and connecting or disconnecting needs
 * a stopped filter. A parameterized suite covers the search for a type in two passes, one over the
 * peer's types and one over the pin's own.
 */
#include "framework/output_pin_base.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "framework/filter_base.h"
#include "framework/unique_resource.h"
#include "tests/support/fake_allocator.h"
#include "tests/support/fake_input_pin.h"
#include "tests/support/fake_media_sample.h"
#include "tests/support/task_memory_watch.h"
#include "tests/support/test_filter.h"
#include "tests/support/test_media_types.h"
#include "tests/support/test_pin.h"

using testing::ElementsAre;

namespace {

// Far above the sizes the peers ask for below (500 and 1000), so a check against it tells the
// pin's own choice from the peer's wish.
constexpr LONG kBufferSize = 0x40000;

// Three distinct complete types, named by a letter in the tables below.
struct Types {
  MediaTypeRecord video;        // 'V'
  MediaTypeRecord interleaved;  // 'I'
  MediaTypeRecord audio;        // 'A'
  Types() {
    FillDvVideoType(&video);
    FillInterleavedDvType(&interleaved);
    FillPcmAudioType(&audio);
  }
  const AM_MEDIA_TYPE& Of(char letter) const {
    return letter == 'V' ? video : letter == 'I' ? interleaved : audio;
  }
  // Turns a recorded list back into letters, so that an order of attempts can be compared as one
  // string: video followed by audio gives "VA". A type that matches none of the three becomes '?'
  // instead of being dropped, which makes the comparison fail visibly.
  std::string LettersOf(const MediaTypeList& list) const {
    std::string letters;
    for (int index = 0; index < list.Count(); ++index) {
      const AM_MEDIA_TYPE* type = &list.At(index);
      letters += SameType(type, &video)         ? 'V'
                 : SameType(type, &interleaved) ? 'I'
                 : SameType(type, &audio)       ? 'A'
                                                : '?';
    }
    return letters;
  }
};

// A test pin in a test filter and a fake downstream pin that offers its own (fake) allocator.
// The pin asks for one buffer of 0x40000 bytes. Everything is disconnected on the way out.
struct Rig {
  Types types;
  // Must stay declared before pin: members are initialized in declaration order, and the pin's
  // initializer uses the filter.
  ComPtr<TestFilter> filter = TestFilter::Create();
  // A raw pointer because the filter owns the pin and deletes it. References on the pin are
  // counted on the filter.
  TestPin* pin = new TestPin(filter.Get(), L"Output");
  ComPtr<FakeAllocator> peerAllocator = FakeAllocator::Create();
  ComPtr<FakeInputPin> peer = FakeInputPin::Create();

  Rig() {
    pin->SetBufferRequest(1, kBufferSize);
    // The peer keeps a reference of its own, which is why the allocator rests at two references
    // and not at one.
    peer->SetAllocator(peerAllocator.Get());
  }
  // The order matters. Disconnect is refused until the filter is stopped, and a failing decommit
  // would keep the connection, so both are put right first. Each end holds references on the other
  // and the pin's Disconnect does not call the peer, so both ends must let go, or the filter and
  // the peer would keep each other alive past the test.
  ~Rig() {
    filter->Stop();
    peerAllocator->SetDecommitResult(S_OK);
    pin->Disconnect();
    peer->Disconnect();
  }
  // The pin and the peer both take this type.
  void BothAccept(char letter) {
    // This covers acceptance only. Neither side lists the type in its enumeration, so a test that
    // connects without a complete type has to fill OfferedTypes as well.
    pin->AcceptedTypes().Add(types.Of(letter));
    peer->AcceptType(types.Of(letter));
  }
  // Compares with the resting counts. The filter's single reference is the rig's own; a peer still
  // holding the pin would make it 2, because pin references land on the filter. An IPin or
  // IMemInputPin reference kept by the pin would likewise lift the peer above 1. Call it only
  // while the test itself holds no extra references to these objects.
  void ExpectUnconnectedWithNothingHeld() {
    EXPECT_FALSE(pin->IsConnected());
    EXPECT_EQ(pin->PeerInput(), nullptr);
    EXPECT_EQ(pin->Allocator(), nullptr);
    EXPECT_EQ(peer->Connector(), nullptr);
    EXPECT_EQ(filter->References(), 1);
    EXPECT_EQ(peer->References(), 1);
    EXPECT_EQ(peerAllocator->References(), 2);  // ours and the peer's
  }
};

}  // namespace

// --- Identity and references ----------------------------------------------------------------

TEST(OutputPinBase, AnswersForItsOwnInterfacesOnly) {
  auto filter = TestFilter::Create();
  auto* pin = new TestPin(filter.Get(), L"Output");

  ComPtr<IPin> asPin;
  ComPtr<IQualityControl> asQuality;
  ComPtr<IUnknown> asUnknown;
  ASSERT_EQ(pin->AsPin()->QueryInterface(IID_IPin, asPin.PutVoid()), S_OK);
  ASSERT_EQ(pin->AsPin()->QueryInterface(IID_IQualityControl, asQuality.PutVoid()), S_OK);
  ASSERT_EQ(pin->AsPin()->QueryInterface(IID_IUnknown, asUnknown.PutVoid()), S_OK);
  EXPECT_EQ(asPin.Get(), pin->AsPin());
  // IQualityControl is a separate base with its own address, so the two pointers differ although
  // they belong to one object. The casts to void* let unrelated interface types be compared.
  EXPECT_NE(static_cast<void*>(asQuality.Get()), static_cast<void*>(asPin.Get()));
  // COM identity: asking for IUnknown must give the pin's own inner one, not the filter's, even
  // though the filter does the counting.
  EXPECT_EQ(asUnknown.Get(), pin->InnerIUnknown());

  // The filter's interfaces are among the refused ones: sharing the reference count does not make
  // the pin answer for the filter.
  for (const IID* refused : {&IID_IBaseFilter, &IID_IMemInputPin, &IID_IMediaFilter}) {
    // Starts as a non-null value, so the null check below proves that the refusal wrote to it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(pin->AsPin()->QueryInterface(*refused, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
  }
  // The second call asks for an unsupported interface with a null out pointer. E_POINTER instead
  // of E_NOINTERFACE shows that the pointer is checked first.
  EXPECT_EQ(pin->AsPin()->QueryInterface(IID_IPin, nullptr), E_POINTER);
  EXPECT_EQ(pin->AsPin()->QueryInterface(IID_IBaseFilter, nullptr), E_POINTER);
}

TEST(OutputPinBase, ReferencesOnAnyInterfaceCountOnTheFilter) {
  auto filter = TestFilter::Create();
  auto* pin = new TestPin(filter.Get(), L"Output");
  ASSERT_EQ(filter->References(), 1);

  // The filter's count goes 1, 2, 3, 4 through AddRef, QueryInterface and AddRef, while the pin's
  // own count stays at 0.
  pin->AsPin()->AddRef();
  EXPECT_EQ(filter->References(), 2);
  ComPtr<IQualityControl> quality;
  ASSERT_EQ(pin->AsPin()->QueryInterface(IID_IQualityControl, quality.PutVoid()), S_OK);
  EXPECT_EQ(filter->References(), 3);
  quality->AddRef();
  EXPECT_EQ(filter->References(), 4);
  EXPECT_EQ(pin->OwnReferences(), 0);

  // Release undoes the manual AddRef and Reset gives back the reference from QueryInterface, so
  // Release must come first, while the pointer is still set. The count falls from 4 to 3, 2 and
  // then 1.
  quality->Release();
  quality.Reset();
  pin->AsPin()->Release();
  EXPECT_EQ(filter->References(), 1);
  EXPECT_EQ(pin->OwnReferences(), 0);
}

TEST(OutputPinBase, PinLivesAsLongAsReferencesOnItKeepTheFilter) {
  // Only differences from this starting value are compared, so objects alive before the test do
  // not disturb it. The filter and the pin add 2.
  const LONG before = liveObjectCount;
  auto filter = TestFilter::Create();
  auto* pin = new TestPin(filter.Get(), L"Output");
  EXPECT_EQ(liveObjectCount, before + 2);

  ComPtr<IPin> kept(pin->AsPin());
  filter.Reset();
  EXPECT_EQ(liveObjectCount, before + 2);  // the pin's reference keeps the filter
  PIN_DIRECTION direction = PINDIR_INPUT;
  EXPECT_EQ(kept->QueryDirection(&direction), S_OK);
  EXPECT_EQ(direction, PINDIR_OUTPUT);
  // This is the last reference of all. Releasing it destroys the filter and with it the pin, so
  // the raw pin pointer must not be used afterwards.
  kept.Reset();
  EXPECT_EQ(liveObjectCount, before);
}

// --- Connect: refusals before anything is tried ---------------------------------------------

TEST(OutputPinBase, ConnectRefusesWithoutCallingThePeer) {
  Rig rig;
  rig.BothAccept('V');
  EXPECT_EQ(rig.pin->Connect(nullptr, nullptr), E_POINTER);

  // Paused already counts as not stopped. Both forms of the call, with and without a type, must be
  // refused before the peer is asked anything, hence the empty log.
  ASSERT_EQ(rig.filter->Pause(), S_OK);
  EXPECT_EQ(rig.pin->Connect(rig.peer->AsPin(), nullptr), VFW_E_NOT_STOPPED);
  EXPECT_EQ(rig.pin->Connect(rig.peer->AsPin(), &rig.types.video), VFW_E_NOT_STOPPED);
  EXPECT_TRUE(rig.peer->Calls().Calls().empty());
  ASSERT_EQ(rig.filter->Stop(), S_OK);

  ASSERT_EQ(rig.pin->Connect(rig.peer->AsPin(), &rig.types.video), S_OK);
  // A fresh peer has a log of its own, so the empty-log check is not disturbed by the calls of the
  // first connection.
  auto second = FakeInputPin::Create();
  second->AcceptType(rig.types.video);
  EXPECT_EQ(rig.pin->Connect(second->AsPin(), nullptr), VFW_E_ALREADY_CONNECTED);
  EXPECT_TRUE(second->Calls().Calls().empty());
}

TEST(OutputPinBase, ChecksThePeerBeforeAnyType) {
  struct Case {
    const char* name;
    PIN_DIRECTION direction;
    HRESULT queryDirectionResult;
    // Whether the peer answers QueryInterface for IMemInputPin, which the pin needs for delivering
    // samples.
    bool memInput;
    HRESULT expected;
  };
  // Each row spoils one property of the peer and leaves the others good, so the expected code can
  // come only from the check of that property.
  const Case cases[] = {
      {"another output pin", PINDIR_OUTPUT, S_OK, true, VFW_E_INVALID_DIRECTION},
      {"no IMemInputPin", PINDIR_INPUT, S_OK, false, E_NOINTERFACE},
      {"direction unknown", PINDIR_INPUT, E_UNEXPECTED, true, E_UNEXPECTED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // Both sides take the type, so a refusal cannot be blamed on it. That ReceiveConnection is
    // never reached shows the peer is checked first.
    rig.BothAccept('V');
    rig.peer->SetDirection(c.direction);
    rig.peer->SetQueryDirectionResult(c.queryDirectionResult);
    rig.peer->SetMemInputAvailable(c.memInput);

    EXPECT_EQ(rig.pin->Connect(rig.peer->AsPin(), &rig.types.video), c.expected);
    EXPECT_EQ(rig.peer->Calls().Count("ReceiveConnection"), 0);
    rig.ExpectUnconnectedWithNothingHeld();
  }
}

// --- Connect with a complete type -----------------------------------------------------------

TEST(OutputPinBase, CompleteTypeIsTriedAloneWithoutEnumerating) {
  // Both sides list the type, so an enumeration would leave a trace: EnumMediaTypes in the peer's
  // log, or a nonzero TypeAtCalls on the pin.
  Rig rig;
  rig.peer->OfferedTypes().Add(rig.types.video);
  rig.peer->AcceptType(rig.types.video);
  rig.pin->OfferedTypes().Add(rig.types.video);

  // The pin refuses the type: the refusal comes back as it is, nothing else is tried.
  EXPECT_EQ(rig.pin->Connect(rig.peer->AsPin(), &rig.types.video), VFW_E_TYPE_NOT_ACCEPTED);
  EXPECT_EQ(rig.peer->Calls().Count("EnumMediaTypes"), 0);
  EXPECT_EQ(rig.peer->Calls().Count("ReceiveConnection"), 0);
  EXPECT_EQ(rig.pin->TypeAtCalls(), 0);
  rig.ExpectUnconnectedWithNothingHeld();

  // The same rig is used again on purpose: a refused attempt must leave the pin able to connect.
  rig.pin->AcceptedTypes().Add(rig.types.video);
  EXPECT_EQ(rig.pin->Connect(rig.peer->AsPin(), &rig.types.video), S_OK);
  EXPECT_EQ(rig.peer->Calls().Count("EnumMediaTypes"), 0);
  EXPECT_EQ(rig.pin->TypeAtCalls(), 0);
  EXPECT_TRUE(SameType(&rig.pin->ConnectionType(), &rig.types.video));
  EXPECT_EQ(rig.pin->ConnectedPeer(), rig.peer->AsPin());
  EXPECT_EQ(rig.peer->Connector(), rig.pin->AsPin());
}

TEST(OutputPinBase, RefusalOfACompleteTypeKeepsItsSpecificCode) {
  Rig rig;
  // A specific code reaches the caller unchanged. General refusals, as in the two calls that
  // follow, are reported as VFW_E_TYPE_NOT_ACCEPTED.
  rig.pin->SetRefusal(E_ACCESSDENIED);
  EXPECT_EQ(rig.pin->Connect(rig.peer->AsPin(), &rig.types.video), E_ACCESSDENIED);
  // S_FALSE passes SUCCEEDED, so handing it on would look like a connection to the caller. It has
  // to become a failure code.
  rig.pin->SetRefusal(S_FALSE);
  EXPECT_EQ(rig.pin->Connect(rig.peer->AsPin(), &rig.types.video), VFW_E_TYPE_NOT_ACCEPTED);
  rig.pin->SetRefusal(E_INVALIDARG);
  EXPECT_EQ(rig.pin->Connect(rig.peer->AsPin(), &rig.types.video), VFW_E_TYPE_NOT_ACCEPTED);
  rig.ExpectUnconnectedWithNothingHeld();
}

// --- Connect by enumeration: the two passes -------------------------------------------------

namespace {

// One row of the negotiation table. The pin accepts all three types in every row, so which
// attempts fail is decided by peerAnswers alone.
struct NegotiationCase {
  const char* name;
  const char* peerOffers;  // letters of Types, in order
  const char* pinOffers;
  // What the peer's ReceiveConnection answers for each letter; others VFW_E_TYPE_NOT_ACCEPTED.
  std::vector<std::pair<char, HRESULT>> peerAnswers;
  // Swaps the passes: the pin's own types are then tried before the peer's.
  bool ownTypesFirst;
  // Makes the peer's EnumMediaTypes fail with E_NOTIMPL, so the pass over its types is skipped,
  // whatever peerOffers lists.
  bool peerCannotEnumerate;
  HRESULT expected;
  // Must not be empty in a row that expects success, because the test takes its last letter as the
  // type that was connected.
  const char* attempted;  // the types ReceiveConnection saw, in order
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NegotiationCase. Failure messages then show the row's name in place of its raw bytes.
void PrintTo(const NegotiationCase& c, std::ostream* out) { *out << c.name; }

class OutputPinBaseNegotiation : public testing::TestWithParam<NegotiationCase> {};

}  // namespace

TEST_P(OutputPinBaseNegotiation, TriesBothPassesAndReportsTheRightOutcome) {
  const NegotiationCase& c = GetParam();
  Rig rig;
  for (const char* letter = c.peerOffers; *letter != 0; ++letter)
    rig.peer->OfferedTypes().Add(rig.types.Of(*letter));
  for (const char* letter = c.pinOffers; *letter != 0; ++letter)
    rig.pin->OfferedTypes().Add(rig.types.Of(*letter));
  // With every type acceptable to the pin, each one it reaches goes on to ReceiveConnection, and
  // the peer's record shows the full order of attempts.
  for (char letter : {'V', 'I', 'A'}) rig.pin->AcceptedTypes().Add(rig.types.Of(letter));
  for (const auto& answer : c.peerAnswers)
    rig.peer->SetReceiveConnectionResult(rig.types.Of(answer.first), answer.second);
  rig.pin->SetOwnTypesFirst(c.ownTypesFirst);
  if (c.peerCannotEnumerate) rig.peer->SetEnumMediaTypesResult(E_NOTIMPL);

  EXPECT_EQ(rig.pin->Connect(rig.peer->AsPin(), nullptr), c.expected);
  EXPECT_EQ(rig.types.LettersOf(rig.peer->ReceiveConnectionTypes()), c.attempted);
  // On success the search stops at the type that worked, so the last attempted letter must be the
  // connection type. On failure every attempt must have been undone.
  if (SUCCEEDED(c.expected)) {
    const std::string attempted = c.attempted;
    EXPECT_TRUE(rig.pin->IsConnected());
    EXPECT_TRUE(SameType(&rig.pin->ConnectionType(), &rig.types.Of(attempted.back())));
  } else {
    rig.ExpectUnconnectedWithNothingHeld();
  }
}

// Within a pass the first specific failure is kept. E_FAIL, E_INVALIDARG and
// VFW_E_TYPE_NOT_ACCEPTED are plain refusals, and a pass with nothing else gives
// VFW_E_NO_ACCEPTABLE_TYPES. With E_FAIL, E_NOTIMPL, E_ACCESSDENIED for V, I, A the result is
// E_NOTIMPL. Between passes the later one to run wins, even with the vaguer code: E_NOTIMPL and
// then E_FAIL ends as VFW_E_NO_ACCEPTABLE_TYPES. A skipped pass changes nothing. The row names
// become test names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, OutputPinBaseNegotiation,
    testing::Values(
        NegotiationCase{
            "PeerTypesComeFirst", "V", "A", {{'V', S_OK}, {'A', S_OK}}, false, false, S_OK, "V"},
        NegotiationCase{"OwnTypesFirstWhenThePinSaysSo",
                        "V",
                        "A",
                        {{'V', S_OK}, {'A', S_OK}},
                        true,
                        false,
                        S_OK,
                        "A"},
        NegotiationCase{"OwnTypesAfterThePeersAreRefused",
                        "VI",
                        "A",
                        {{'V', E_FAIL}, {'I', VFW_E_TYPE_NOT_ACCEPTED}, {'A', S_OK}},
                        false,
                        false,
                        S_OK,
                        "VIA"},
        NegotiationCase{"PlainRefusalsOnlyGiveNoAcceptableTypes",
                        "VI",
                        "A",
                        {{'V', E_FAIL}, {'I', E_INVALIDARG}, {'A', VFW_E_TYPE_NOT_ACCEPTED}},
                        false,
                        false,
                        VFW_E_NO_ACCEPTABLE_TYPES,
                        "VIA"},
        NegotiationCase{"FirstSpecificFailureInAPassWins",
                        "",
                        "VIA",
                        {{'V', E_FAIL}, {'I', E_NOTIMPL}, {'A', E_ACCESSDENIED}},
                        false,
                        false,
                        E_NOTIMPL,
                        "VIA"},
        NegotiationCase{"LaterPassWins",
                        "V",
                        "A",
                        {{'V', E_NOTIMPL}, {'A', E_ACCESSDENIED}},
                        false,
                        false,
                        E_ACCESSDENIED,
                        "VA"},
        NegotiationCase{"LaterPassWithNoAcceptableTypeWins",
                        "V",
                        "A",
                        {{'V', E_NOTIMPL}, {'A', E_FAIL}},
                        false,
                        false,
                        VFW_E_NO_ACCEPTABLE_TYPES,
                        "VA"},
        NegotiationCase{"SkippedPassKeepsTheEarlierResult",
                        "V",
                        "I",
                        {{'I', E_NOTIMPL}},
                        true,
                        true,
                        E_NOTIMPL,
                        "I"},
        NegotiationCase{
            "NoTypesAnywhere", "", "", {}, false, false, VFW_E_NO_ACCEPTABLE_TYPES, ""}),
    [](const testing::TestParamInfo<NegotiationCase>& info) { return info.param.name; });

TEST(OutputPinBase, PeerTypeThatConnectsEndsTheNegotiation) {
  Rig rig;
  rig.peer->OfferedTypes().Add(rig.types.video);
  // Audio is offered and accepted by both sides, so a search that went on after video would show
  // up in the log.
  rig.peer->OfferedTypes().Add(rig.types.audio);
  rig.pin->OfferedTypes().Add(rig.types.audio);
  rig.BothAccept('V');
  rig.BothAccept('A');

  ASSERT_EQ(rig.pin->Connect(rig.peer->AsPin(), nullptr), S_OK);
  EXPECT_EQ(rig.pin->TypeAtCalls(), 0);  // the pin's own list was never opened
  // The exact order of one successful attempt. Only one type is fetched, and the direction and
  // IMemInputPin checks come after that fetch, because they belong to the attempt on a type and
  // not to the start of Connect.
  EXPECT_THAT(rig.peer->Calls().Calls(),
              ElementsAre("EnumMediaTypes", "Enum.Reset", "Enum.Next", "QueryDirection",
                          "QueryInterface(IMemInputPin)", "ReceiveConnection",
                          "GetAllocatorRequirements", "GetAllocator", "NotifyAllocator"));
}

TEST(OutputPinBase, PatternLetsOnlyMatchingTypesBeTried) {
  Rig rig;
  // Video comes last, and the peer would take the other two as well. Without the pattern the first
  // attempt would be audio.
  for (char letter : {'A', 'I', 'V'}) {
    rig.peer->OfferedTypes().Add(rig.types.Of(letter));
    rig.BothAccept(letter);
  }
  // Only the major type is set, so this counts as a pattern to filter the enumerated types with,
  // not as a complete type to be tried as it stands.
  MediaTypeRecord anyVideo;
  anyVideo.majortype = MEDIATYPE_Video;

  ASSERT_EQ(rig.pin->Connect(rig.peer->AsPin(), &anyVideo), S_OK);
  EXPECT_EQ(rig.types.LettersOf(rig.peer->ReceiveConnectionTypes()), "V");
  EXPECT_TRUE(SameType(&rig.pin->ConnectionType(), &rig.types.video));
}

TEST(OutputPinBase, PatternAppliesToTheOwnTypesToo) {
  Rig rig;
  // The peer lists nothing, so its pass ends without an attempt and the pin's own list has to
  // supply the type. Audio stands first there and must be passed over.
  rig.pin->OfferedTypes().Add(rig.types.audio);
  rig.pin->OfferedTypes().Add(rig.types.video);
  rig.BothAccept('A');
  rig.BothAccept('V');
  MediaTypeRecord anyVideo;
  anyVideo.majortype = MEDIATYPE_Video;

  ASSERT_EQ(rig.pin->Connect(rig.peer->AsPin(), &anyVideo), S_OK);
  EXPECT_EQ(rig.types.LettersOf(rig.peer->ReceiveConnectionTypes()), "V");
}

TEST(OutputPinBase, FreesEveryTypeBlockItTakesFromThePeer) {
  // Declared outside the blocks so that it outlives each Rig. Its watched count adds up over all
  // three of them, which is why the later expectations are sums.
  TaskMemoryWatch watch;
  // Without a registered watch, zero outstanding blocks would prove nothing, so the test stops
  // here.
  ASSERT_TRUE(watch.Registered());
  {
    // Connects on the second type; the first was refused.
    Rig rig;
    rig.peer->WatchTypeBlocks(&watch);
    for (char letter : {'V', 'I', 'A'}) rig.peer->OfferedTypes().Add(rig.types.Of(letter));
    rig.BothAccept('V');
    rig.BothAccept('I');
    // Overrides the peer's acceptance from BothAccept, so video gets as far as ReceiveConnection
    // and is refused there.
    rig.peer->SetReceiveConnectionResult(rig.types.video, E_FAIL);

    ASSERT_EQ(rig.pin->Connect(rig.peer->AsPin(), nullptr), S_OK);
    EXPECT_EQ(watch.WatchedCount(), 4);  // two types, each a block and a format block
    EXPECT_EQ(watch.OutstandingCount(), 0);
  }
  {
    // Passed over by the pattern, refused, and connected: every one is freed.
    Rig rig;
    rig.peer->WatchTypeBlocks(&watch);
    for (char letter : {'V', 'I', 'A'}) rig.peer->OfferedTypes().Add(rig.types.Of(letter));
    rig.BothAccept('A');
    MediaTypeRecord anyAudio;
    anyAudio.majortype = MEDIATYPE_Audio;

    ASSERT_EQ(rig.pin->Connect(rig.peer->AsPin(), &anyAudio), S_OK);
    EXPECT_EQ(watch.WatchedCount(), 4 + 6);
    EXPECT_EQ(watch.OutstandingCount(), 0);
  }
  {
    // Nothing connects in either pass: still nothing left behind.
    Rig rig;
    rig.peer->WatchTypeBlocks(&watch);
    for (char letter : {'V', 'I'}) rig.peer->OfferedTypes().Add(rig.types.Of(letter));
    // Gives one refusal of each kind: the pin takes video but the peer does not, and interleaved
    // is refused by the pin itself.
    rig.pin->AcceptedTypes().Add(rig.types.video);

    ASSERT_EQ(rig.pin->Connect(rig.peer->AsPin(), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
    EXPECT_EQ(watch.WatchedCount(), 4 + 6 + 4);
    EXPECT_EQ(watch.OutstandingCount(), 0);
  }
}

TEST(OutputPinBase, EnumeratorResetFailureEndsThatPass) {
  Rig rig;
  rig.peer->OfferedTypes().Add(rig.types.video);
  rig.BothAccept('V');
  rig.peer->SetEnumResetResult(E_UNEXPECTED);

  // Pass 0 fails at Reset with a specific failure; pass 1 has nothing and so it wins.
  EXPECT_EQ(rig.pin->Connect(rig.peer->AsPin(), nullptr), VFW_E_NO_ACCEPTABLE_TYPES);
  EXPECT_EQ(rig.peer->Calls().Count("Enum.Next"), 0);
  // The pin offers nothing, so the single call is the one that finds the end of its list. It also
  // proves that the second pass ran after the first had failed.
  EXPECT_EQ(rig.pin->TypeAtCalls(), 1);
  rig.ExpectUnconnectedWithNothingHeld();
}

// --- Undo of a failed attempt ---------------------------------------------------------------

TEST(OutputPinBase, FailedFinishConnectionDisconnectsThePeerAndTriesTheNextType) {
  Rig rig;
  rig.peer->OfferedTypes().Add(rig.types.video);
  rig.peer->OfferedTypes().Add(rig.types.audio);
  rig.BothAccept('V');
  rig.BothAccept('A');
  auto fallback = FakeAllocator::Create();
  rig.pin->SetDefaultAllocator(fallback.Get());
  // Both allocator choices of the first attempt fail.
  rig.pin->FailNextBufferLayout(E_OUTOFMEMORY);
  rig.pin->FailNextBufferLayout(VFW_E_SIZENOTSET);

  ASSERT_EQ(rig.pin->Connect(rig.peer->AsPin(), nullptr), S_OK);
  EXPECT_EQ(rig.types.LettersOf(rig.peer->ReceiveConnectionTypes()), "VA");
  const auto calls = rig.peer->Calls().Calls();
  const int disconnect = rig.peer->Calls().IndexOf("Disconnect");
  ASSERT_GE(disconnect, 0);
  EXPECT_EQ(rig.peer->Calls().Count("Disconnect"), 1);
  // Counts the entries after Disconnect: Enum.Next, QueryDirection, the IMemInputPin query,
  // ReceiveConnection, GetAllocatorRequirements, GetAllocator and NotifyAllocator make 7. The
  // enumeration goes on where it was, with no new EnumMediaTypes or Reset.
  EXPECT_EQ(calls.size() - 1 - static_cast<size_t>(disconnect), 7u)
      << "the second attempt (validate, receive, allocator) follows the undo";
  EXPECT_TRUE(SameType(&rig.pin->ConnectionType(), &rig.types.audio));
  EXPECT_EQ(rig.peer->Connector(), rig.pin->AsPin());
  // Each attempt begins again with the peer's allocator. The fallback used for the failed type is
  // not carried over.
  EXPECT_EQ(rig.pin->Allocator(), rig.peerAllocator.Get());
  EXPECT_EQ(fallback->References(), 1 + 1);  // ours and the pin's scripted default
}

TEST(OutputPinBase, FailedReceiveConnectionLeavesNothingHeld) {
  Rig rig;
  rig.BothAccept('V');
  rig.peer->SetReceiveConnectionResult(rig.types.video, E_ACCESSDENIED);

  EXPECT_EQ(rig.pin->Connect(rig.peer->AsPin(), &rig.types.video), E_ACCESSDENIED);
  EXPECT_EQ(rig.peer->Calls().Count("Disconnect"), 0);  // it never agreed, nothing to undo
  EXPECT_EQ(rig.peer->Calls().Count("GetAllocator"), 0);
  rig.ExpectUnconnectedWithNothingHeld();
}

// --- Allocator agreement ----------------------------------------------------------------------

TEST(OutputPinBase, UsesTheDownstreamAllocatorWhenItGivesWhatThePinAsks) {
  Rig rig;
  rig.BothAccept('V');
  // All four values differ from the pin's usual choice, so finding them in requestSeen proves that
  // the peer's requirements were handed to the pin as the starting request.
  rig.peer->SetAllocatorRequirements(ALLOCATOR_PROPERTIES{3, 1000, 16, 8});

  ASSERT_EQ(rig.pin->Connect(rig.peer->AsPin(), &rig.types.video), S_OK);
  // One layout call means that the first choice was enough and the fallback was never considered.
  ASSERT_EQ(rig.pin->LayoutCalls().size(), 1u);
  const auto& layout = rig.pin->LayoutCalls()[0];
  EXPECT_EQ(layout.allocator, rig.peerAllocator.Get());
  EXPECT_EQ(layout.requestSeen.cBuffers, 3);
  EXPECT_EQ(layout.requestSeen.cbBuffer, 1000);
  EXPECT_EQ(layout.requestSeen.cbAlign, 16);
  EXPECT_EQ(layout.requestSeen.cbPrefix, 8);
  EXPECT_EQ(rig.pin->DefaultAllocatorsCreated(), 0);
  EXPECT_EQ(rig.peer->Calls().Count("NotifyAllocator"), 1);
  EXPECT_EQ(rig.peer->NotifiedAllocator(), rig.peerAllocator.Get());
  EXPECT_EQ(rig.peer->NotifiedReadOnly(), FALSE);
  EXPECT_EQ(rig.pin->Allocator(), rig.peerAllocator.Get());
  // The peer's wish of 1000 bytes is only a starting point: the pin replaced it with its own size
  // before the allocator was set up.
  EXPECT_EQ(rig.peerAllocator->CurrentProperties().cbBuffer, kBufferSize);
  EXPECT_FALSE(rig.peerAllocator->Committed());  // committed only when the filter runs
}

TEST(OutputPinBase, RequestWithoutRequirementsHasAlignmentOne) {
  struct Case {
    const char* name;
    bool requirementsGiven;
  };
  for (const Case& c : {Case{"peer reports none", false}, Case{"peer reports zeros", true}}) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.BothAccept('V');
    rig.pin->SetBufferRequest(0, 0);  // pass the request on untouched
    // Distinguishes a peer that answers with zeros from one that gives no requirements. Both have
    // to lead to the same request.
    if (c.requirementsGiven) rig.peer->SetAllocatorRequirements(ALLOCATOR_PROPERTIES{});

    ASSERT_EQ(rig.pin->Connect(rig.peer->AsPin(), &rig.types.video), S_OK);
    ASSERT_EQ(rig.pin->LayoutCalls().size(), 1u);
    const ALLOCATOR_PROPERTIES seen = rig.pin->LayoutCalls()[0].requestSeen;
    EXPECT_EQ(seen.cBuffers, 0);
    EXPECT_EQ(seen.cbBuffer, 0);
    // An alignment of 0 is raised to 1, while the other members stay zero until the pin decides on
    // them.
    EXPECT_EQ(seen.cbAlign, 1);
    EXPECT_EQ(seen.cbPrefix, 0);
  }
}

TEST(OutputPinBase, FallsBackToAPlatformMemoryAllocatorWhenThePeerHasNone) {
  Rig rig;
  rig.BothAccept('V');
  rig.peer->SetAllocator(nullptr);  // GetAllocator: VFW_E_NO_ALLOCATOR

  ASSERT_EQ(rig.pin->Connect(rig.peer->AsPin(), &rig.types.video), S_OK);
  EXPECT_EQ(rig.pin->DefaultAllocatorsCreated(), 1);
  ASSERT_EQ(rig.pin->LayoutCalls().size(), 1u);
  IMemAllocator* platform = rig.pin->Allocator();
  ASSERT_NE(platform, nullptr);
  EXPECT_EQ(rig.pin->LayoutCalls()[0].allocator, platform);
  EXPECT_EQ(rig.peer->NotifiedAllocator(), platform);
  EXPECT_EQ(rig.peer->NotifiedReadOnly(), FALSE);
  ALLOCATOR_PROPERTIES granted = {};
  // Asks the allocator itself, since it is not a fake with recorded state. The answer shows that
  // the pin's request was really applied to it.
  ASSERT_EQ(platform->GetProperties(&granted), S_OK);
  EXPECT_EQ(granted.cBuffers, 1);
  EXPECT_EQ(granted.cbBuffer, kBufferSize);
}

TEST(OutputPinBase, FallbackReusesTheRequestTheFirstChoiceAdjusted) {
  Rig rig;
  rig.BothAccept('V');
  // The first layout call starts from 2 buffers of 500 bytes with alignment 4. The pin overwrites
  // count and size with 1 and 0x40000 but leaves the alignment, so the second call sees 1, 0x40000
  // and 4.
  rig.peer->SetAllocatorRequirements(ALLOCATOR_PROPERTIES{2, 500, 4, 0});
  rig.peerAllocator->FailNextSetProperties(E_OUTOFMEMORY);
  auto fallback = FakeAllocator::Create();
  rig.pin->SetDefaultAllocator(fallback.Get());

  ASSERT_EQ(rig.pin->Connect(rig.peer->AsPin(), &rig.types.video), S_OK);
  const auto& layouts = rig.pin->LayoutCalls();
  ASSERT_EQ(layouts.size(), 2u);
  EXPECT_EQ(layouts[0].allocator, rig.peerAllocator.Get());
  EXPECT_EQ(layouts[1].allocator, fallback.Get());
  // The same address shows that both choices share one request structure. It is not filled again
  // from the peer's requirements in between.
  EXPECT_EQ(layouts[1].requestAddress, layouts[0].requestAddress);
  // The pin wrote its choice into the request the first time; the second call sees it.
  EXPECT_EQ(layouts[1].requestSeen.cBuffers, 1);
  EXPECT_EQ(layouts[1].requestSeen.cbBuffer, kBufferSize);
  EXPECT_EQ(layouts[1].requestSeen.cbAlign, 4);
  EXPECT_EQ(rig.peer->Calls().Count("NotifyAllocator"), 1);
  EXPECT_EQ(rig.peer->NotifiedAllocator(), fallback.Get());
  EXPECT_EQ(rig.pin->Allocator(), fallback.Get());
  EXPECT_EQ(rig.peerAllocator->References(), 2);  // the first choice was given back
}

TEST(OutputPinBase, RefusedNotificationAlsoFallsBack) {
  Rig rig;
  rig.BothAccept('V');
  auto fallback = FakeAllocator::Create();
  rig.pin->SetDefaultAllocator(fallback.Get());
  // This answer holds for every call, not just the next one, so the fallback's announcement is
  // refused as well.
  rig.peer->SetNotifyAllocatorResult(E_FAIL);

  // The fallback is announced the same way and refused again: the attempt fails with that.
  EXPECT_EQ(rig.pin->Connect(rig.peer->AsPin(), &rig.types.video), E_FAIL);
  EXPECT_EQ(rig.peer->Calls().Count("NotifyAllocator"), 2);
  EXPECT_EQ(rig.pin->DefaultAllocatorsCreated(), 1);
  // The test's reference and the pin's scripted default remain. A third would mean that the failed
  // attempt had kept the fallback.
  EXPECT_EQ(fallback->References(), 2);
  rig.ExpectUnconnectedWithNothingHeld();
}

TEST(OutputPinBase, BothAllocatorChoicesFailingFailsTheConnection) {
  struct Case {
    const char* name;
    HRESULT createResult;    // of the pin's default allocator
    HRESULT fallbackLayout;  // SetProperties of the fallback
    HRESULT expected;
  };
  // The expected code is in both rows that of the second choice. The E_OUTOFMEMORY of the peer's
  // allocator, set below, must not come through. In the first row fallbackLayout plays no part, as
  // no fallback is created.
  const Case cases[] = {
      {"fallback cannot be created", REGDB_E_CLASSNOTREG, S_OK, REGDB_E_CLASSNOTREG},
      {"fallback refuses the layout", S_OK, VFW_E_BADALIGN, VFW_E_BADALIGN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.BothAccept('V');
    rig.peerAllocator->FailNextSetProperties(E_OUTOFMEMORY);
    auto fallback = FakeAllocator::Create();
    if (FAILED(c.fallbackLayout)) fallback->FailNextSetProperties(c.fallbackLayout);
    rig.pin->SetDefaultAllocator(fallback.Get(), c.createResult);

    EXPECT_EQ(rig.pin->Connect(rig.peer->AsPin(), &rig.types.video), c.expected);
    // The peer had already agreed in ReceiveConnection, so it must be told once that the
    // connection is off. NotifyAllocator is missing from the log because an allocator is announced
    // only after its layout succeeded.
    EXPECT_EQ(rig.peer->Calls().Count("Disconnect"), 1);
    EXPECT_EQ(rig.peer->Calls().Count("NotifyAllocator"), 0);
    EXPECT_EQ(fallback->References(), 2);
    rig.ExpectUnconnectedWithNothingHeld();
  }
}

// --- ReceiveConnection ------------------------------------------------------------------------

TEST(OutputPinBase, ReceiveConnectionChecksTheConnectingPin) {
  Rig rig;
  // Only the pin needs to accept here: the peer is the one connecting, so its own acceptance is
  // not asked for.
  rig.pin->AcceptedTypes().Add(rig.types.video);
  EXPECT_EQ(rig.pin->ReceiveConnection(nullptr, &rig.types.video), E_POINTER);
  EXPECT_EQ(rig.pin->ReceiveConnection(rig.peer->AsPin(), nullptr), E_POINTER);

  // Another output pin wants to connect to this one.
  auto* other = new TestPin(rig.filter.Get(), L"Other");
  EXPECT_EQ(rig.pin->ReceiveConnection(other->AsPin(), &rig.types.video), VFW_E_INVALID_DIRECTION);
  EXPECT_EQ(rig.pin->ReceiveConnection(rig.peer->AsPin(), &rig.types.audio),
            VFW_E_TYPE_NOT_ACCEPTED);
  rig.ExpectUnconnectedWithNothingHeld();

  // A pin of the other direction with a type the pin takes is connected, allocator agreed.
  ASSERT_EQ(rig.pin->ReceiveConnection(rig.peer->AsPin(), &rig.types.video), S_OK);
  EXPECT_EQ(rig.pin->ConnectedPeer(), rig.peer->AsPin());
  EXPECT_EQ(rig.pin->Allocator(), rig.peerAllocator.Get());
  EXPECT_EQ(rig.pin->ReceiveConnection(rig.peer->AsPin(), &rig.types.video),
            VFW_E_ALREADY_CONNECTED);
}

TEST(OutputPinBase, ReceiveConnectionIsRefusedWhileNotStopped) {
  Rig rig;
  rig.pin->AcceptedTypes().Add(rig.types.video);
  // Uses Run where the Connect test uses Pause, so both states other than stopped are covered.
  ASSERT_EQ(rig.filter->Run(0), S_OK);
  EXPECT_EQ(rig.pin->ReceiveConnection(rig.peer->AsPin(), &rig.types.video), VFW_E_NOT_STOPPED);
  EXPECT_TRUE(rig.peer->Calls().Calls().empty());
}

TEST(OutputPinBase, ReceiveConnectionWhoseAllocatorFailsIsUndone) {
  Rig rig;
  rig.pin->AcceptedTypes().Add(rig.types.video);
  // Makes both choices fail: the layout on the peer's allocator, then the creation of the default
  // one. The caller gets the second failure, E_OUTOFMEMORY, and not the first.
  rig.pin->FailNextBufferLayout(E_FAIL);
  rig.pin->SetDefaultAllocator(nullptr, E_OUTOFMEMORY);

  EXPECT_EQ(rig.pin->ReceiveConnection(rig.peer->AsPin(), &rig.types.video), E_OUTOFMEMORY);
  rig.ExpectUnconnectedWithNothingHeld();
}

// --- Disconnect -------------------------------------------------------------------------------

TEST(OutputPinBase, DisconnectGivesEverythingBack) {
  Rig rig;
  rig.BothAccept('V');
  ASSERT_EQ(rig.pin->Connect(rig.peer->AsPin(), &rig.types.video), S_OK);
  EXPECT_EQ(rig.filter->References(), 2);  // the peer holds the pin
  EXPECT_EQ(rig.peer->References(), 3);    // the pin holds its IPin and its IMemInputPin
  // Two at rest and two more while the connection stands. These are gone only after both ends have
  // disconnected.
  EXPECT_EQ(rig.peerAllocator->References(), 4);

  EXPECT_EQ(rig.pin->Disconnect(), S_OK);
  EXPECT_EQ(rig.peerAllocator->Calls().Count("Allocator.Decommit"), 1);
  EXPECT_EQ(rig.peer->Calls().Count("Disconnect"), 0);  // the graph tells the other pin itself
  // A non-null start value, so that the null below proves ConnectedTo clears the pointer when it
  // fails.
  IPin* connected = reinterpret_cast<IPin*>(1);
  EXPECT_EQ(rig.pin->ConnectedTo(&connected), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(connected, nullptr);
  EXPECT_EQ(rig.pin->Disconnect(), S_FALSE);

  // The pin's Disconnect leaves the peer holding its reference, so the resting counts can be
  // checked only after the peer has let go too.
  ASSERT_EQ(rig.peer->Disconnect(), S_OK);
  rig.ExpectUnconnectedWithNothingHeld();
}

TEST(OutputPinBase, DisconnectWhoseDecommitFailsKeepsTheConnection) {
  Rig rig;
  rig.BothAccept('V');
  ASSERT_EQ(rig.pin->Connect(rig.peer->AsPin(), &rig.types.video), S_OK);
  // The decommit comes before anything is released. When it fails, the pin must still hold the
  // peer, its input interface and the allocator, so that a later Disconnect can finish the job.
  rig.peerAllocator->SetDecommitResult(VFW_E_TIMEOUT);

  EXPECT_EQ(rig.pin->Disconnect(), VFW_E_TIMEOUT);
  EXPECT_TRUE(rig.pin->IsConnected());
  EXPECT_EQ(rig.pin->Allocator(), rig.peerAllocator.Get());
  EXPECT_EQ(rig.pin->PeerInput(), rig.peer->AsMemInputPin());

  rig.peerAllocator->SetDecommitResult(S_OK);
  EXPECT_EQ(rig.pin->Disconnect(), S_OK);
  EXPECT_FALSE(rig.pin->IsConnected());
}

TEST(OutputPinBase, DisconnectIsRefusedWhileNotStopped) {
  Rig rig;
  ASSERT_EQ(rig.filter->Pause(), S_OK);
  EXPECT_EQ(rig.pin->Disconnect(), VFW_E_NOT_STOPPED);  // even unconnected
  ASSERT_EQ(rig.filter->Stop(), S_OK);
  EXPECT_EQ(rig.pin->Disconnect(), S_FALSE);
}

// --- Connection queries -----------------------------------------------------------------------

TEST(OutputPinBase, ConnectionQueriesReportTheAgreedType) {
  Rig rig;
  rig.BothAccept('V');
  AM_MEDIA_TYPE reported;
  // Fills the structure with junk so that each default checked below must have been written by the
  // failing call. What comes back is an empty type that can be cleared without following a stray
  // pointer.
  std::memset(&reported, 0xAB, sizeof(reported));
  EXPECT_EQ(rig.pin->ConnectionMediaType(&reported), VFW_E_NOT_CONNECTED);
  EXPECT_TRUE(IsEqualGUID(reported.majortype, GUID_NULL));
  EXPECT_TRUE(IsEqualGUID(reported.formattype, GUID_NULL));
  EXPECT_EQ(reported.bFixedSizeSamples, TRUE);
  EXPECT_EQ(reported.lSampleSize, 1u);
  EXPECT_EQ(reported.cbFormat, 0u);
  EXPECT_EQ(reported.pbFormat, nullptr);
  EXPECT_EQ(rig.pin->ConnectionMediaType(nullptr), E_POINTER);
  EXPECT_EQ(rig.pin->ConnectedTo(nullptr), E_POINTER);

  ASSERT_EQ(rig.pin->Connect(rig.peer->AsPin(), &rig.types.video), S_OK);
  ASSERT_EQ(rig.pin->ConnectionMediaType(&reported), S_OK);
  EXPECT_TRUE(SameType(&reported, &rig.types.video));
  // The format block is a separate copy. The caller owns it and frees it with ClearType, while the
  // pin's own type stays intact.
  EXPECT_NE(reported.pbFormat, rig.pin->ConnectionType().pbFormat);
  ClearType(&reported);

  ComPtr<IPin> connected;
  ASSERT_EQ(rig.pin->ConnectedTo(connected.Put()), S_OK);
  EXPECT_EQ(connected.Get(), rig.peer->AsPin());
  // Three from the connection itself and one for the pointer that ConnectedTo has just handed out.
  EXPECT_EQ(rig.peer->References(), 4);
}

TEST(OutputPinBase, ConnectionMediaTypeWithoutMemoryForTheFormatStillReportsTheType) {
  Rig rig;
  rig.BothAccept('V');
  ASSERT_EQ(rig.pin->Connect(rig.peer->AsPin(), &rig.types.video), S_OK);
  // Created only after connecting, so that the scripted failure hits the copy made for the caller
  // and not one made during the connection.
  TaskMemoryWatch watch;
  ASSERT_TRUE(watch.Registered());
  watch.FailAllocations(rig.types.video.cbFormat, 1);

  AM_MEDIA_TYPE reported;
  ASSERT_EQ(rig.pin->ConnectionMediaType(&reported), S_OK);
  EXPECT_TRUE(IsEqualGUID(reported.majortype, MEDIATYPE_Video));
  EXPECT_TRUE(IsEqualGUID(reported.subtype, MEDIASUBTYPE_dvsd));
  // The size must go to zero together with the pointer. A nonzero size beside a null block would
  // make the caller read memory that is not there.
  EXPECT_EQ(reported.cbFormat, 0u);
  EXPECT_EQ(reported.pbFormat, nullptr);
  EXPECT_EQ(reported.pUnk, nullptr);
}

TEST(OutputPinBase, QueryAcceptMapsTheAnswerOfAcceptsType) {
  struct Case {
    HRESULT accepts;
    HRESULT expected;
  };
  // Every failure and S_FALSE turn into S_FALSE, the polite no of QueryAccept. Another success
  // code, such as 2, comes through unchanged.
  const Case cases[] = {{E_FAIL, S_FALSE},
                        {VFW_E_TYPE_NOT_ACCEPTED, S_FALSE},
                        {E_OUTOFMEMORY, S_FALSE},
                        {S_FALSE, S_FALSE},
                        {static_cast<HRESULT>(2), static_cast<HRESULT>(2)}};
  Rig rig;
  rig.pin->AcceptedTypes().Add(rig.types.video);
  EXPECT_EQ(rig.pin->QueryAccept(&rig.types.video), S_OK);
  EXPECT_EQ(rig.pin->QueryAccept(nullptr), E_POINTER);
  for (const Case& c : cases) {
    // Audio is not among the accepted types, so the scripted code is what the pin's type check
    // answers.
    rig.pin->SetRefusal(c.accepts);
    EXPECT_EQ(rig.pin->QueryAccept(&rig.types.audio), c.expected) << std::hex << c.accepts;
  }
}

TEST(OutputPinBase, QueryPinInfoNamesThePinAndItsFilter) {
  auto filter = TestFilter::Create();
  // PIN_INFO has room for 128 characters. A name of 200 must therefore be cut to 127, which leaves
  // space for the terminator.
  const std::wstring longName(200, L'x');
  auto* named = new TestPin(filter.Get(), longName.c_str());
  auto* unnamed = new TestPin(filter.Get(), nullptr);

  PIN_INFO info = {};
  ASSERT_EQ(named->QueryPinInfo(&info), S_OK);
  EXPECT_EQ(std::wstring(info.achName), longName.substr(0, 127));
  EXPECT_EQ(info.dir, PINDIR_OUTPUT);
  EXPECT_EQ(info.pFilter, filter->AsBaseFilter());
  // The filter in PIN_INFO comes with a reference that the caller has to release, as is done after
  // each successful call here.
  EXPECT_EQ(filter->References(), 2);
  info.pFilter->Release();

  ASSERT_EQ(unnamed->QueryPinInfo(&info), S_OK);
  // The structure still holds the long name from the call before, so an empty first character
  // proves that a pin without a name overwrites it.
  EXPECT_EQ(info.achName[0], L'\0');
  info.pFilter->Release();
  EXPECT_EQ(named->QueryPinInfo(nullptr), E_POINTER);

  PIN_DIRECTION direction = PINDIR_INPUT;
  EXPECT_EQ(named->QueryDirection(&direction), S_OK);
  EXPECT_EQ(direction, PINDIR_OUTPUT);
  EXPECT_EQ(named->QueryDirection(nullptr), E_POINTER);
}

TEST(OutputPinBase, QueryIdIsTheOneBasedPositionInTaskMemory) {
  // Enough pins for four-digit ids, whose text no longer fits the customary eight bytes.
  auto filter = TestFilter::Create();
  std::vector<TestPin*> pins;
  // The filter lists pins in the order they were created, so the pin at index 998 has the id "999"
  // and the one at index 1000 has "1001".
  for (int index = 0; index < 1001; ++index) pins.push_back(new TestPin(filter.Get(), L"P"));
  ComPtr<IMalloc> taskAllocator;
  ASSERT_EQ(CoGetMalloc(1, taskAllocator.Put()), S_OK);

  struct Case {
    int position;
    const wchar_t* id;
  };
  for (const Case& c : {Case{0, L"1"}, Case{8, L"9"}, Case{98, L"99"}, Case{998, L"999"},
                        Case{999, L"1000"}, Case{1000, L"1001"}}) {
    TaskMemory<WCHAR> id;
    ASSERT_EQ(pins[static_cast<size_t>(c.position)]->QueryId(id.Put()), S_OK);
    ASSERT_TRUE(id);
    EXPECT_EQ(std::wstring(id.Get()), c.id);
    // Includes the terminator. With two-byte characters "999" needs 4 * 2 = 8 bytes and just fits,
    // while "1000" needs 10 and must get a larger block.
    const SIZE_T needed = (std::wcslen(c.id) + 1) * sizeof(WCHAR);
    const SIZE_T size = taskAllocator->GetSize(id.Get());
    EXPECT_GE(size, needed) << "id " << c.position + 1;
    // Short ids are expected to take exactly eight bytes, however few they use. For longer ones
    // only the lower bound is checked.
    if (needed <= 8) {
      EXPECT_EQ(size, 8u) << "id " << c.position + 1;
    }
  }
  EXPECT_EQ(pins[0]->QueryId(nullptr), E_POINTER);

  TaskMemoryWatch watch;
  ASSERT_TRUE(watch.Registered());
  // Eight bytes is the block size that the loop above found for the id "1", so this makes the next
  // QueryId on the first pin run out of memory.
  watch.FailAllocations(8, 1);
  LPWSTR id = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(pins[0]->QueryId(&id), E_OUTOFMEMORY);
  EXPECT_EQ(id, nullptr);
}

TEST(OutputPinBase, QueryIdOfAPinItsFilterDoesNotListIsNotFound) {
  auto filter = TestFilter::Create();
  auto* pin = new TestPin(filter.Get(), L"Output");
  ASSERT_EQ(filter->DetachPin(pin), S_OK);
  LPWSTR id = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(pin->QueryId(&id), VFW_E_NOT_FOUND);
  // The pointer is left untouched here, unlike after a failed allocation, where it is set to null.
  EXPECT_EQ(id, reinterpret_cast<LPWSTR>(1));
  delete pin;  // no longer the filter's to delete
}

TEST(OutputPinBase, MethodsOfTheReceivingSideGiveFixedAnswers) {
  Rig rig;
  rig.BothAccept('V');
  ASSERT_EQ(rig.pin->Connect(rig.peer->AsPin(), &rig.types.video), S_OK);
  // Drops the calls made while connecting, so the empty log at the end speaks only for the calls
  // below. NewSegment in particular answers S_OK without passing anything on.
  rig.peer->Calls().Clear();

  EXPECT_EQ(rig.pin->EndOfStream(), E_UNEXPECTED);
  EXPECT_EQ(rig.pin->BeginFlush(), E_UNEXPECTED);
  EXPECT_EQ(rig.pin->EndFlush(), E_UNEXPECTED);
  // An arbitrary value that must survive, as QueryInternalConnections returns without touching the
  // count.
  ULONG count = 5;
  EXPECT_EQ(rig.pin->QueryInternalConnections(nullptr, &count), E_NOTIMPL);
  EXPECT_EQ(count, 5u);
  EXPECT_EQ(rig.pin->NewSegment(10, 20, 2.0), S_OK);
  EXPECT_EQ(rig.pin->Notify(nullptr, Quality{}), E_NOTIMPL);
  EXPECT_EQ(rig.pin->SetSink(nullptr), S_OK);
  EXPECT_TRUE(rig.peer->Calls().Calls().empty());
}

// --- Delivery -----------------------------------------------------------------------------------

TEST(OutputPinBase, DeliveryNeedsAConnection) {
  // No Rig here: the pin has no peer and no allocator. The code tells which was needed: sending
  // reports VFW_E_NOT_CONNECTED, committing and decommitting VFW_E_NO_ALLOCATOR, and acquiring a
  // sample E_NOINTERFACE.
  auto filter = TestFilter::Create();
  auto* pin = new TestPin(filter.Get(), L"Output");
  IMediaSample* sample = nullptr;
  EXPECT_EQ(pin->AcquireSample(&sample, nullptr, nullptr, 0), E_NOINTERFACE);
  auto fake = FakeMediaSample::Create(16);
  EXPECT_EQ(pin->SendSample(fake.Get()), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(pin->CommitAllocator(), VFW_E_NO_ALLOCATOR);
  EXPECT_EQ(pin->DecommitAllocator(), VFW_E_NO_ALLOCATOR);
  EXPECT_EQ(pin->SendEndOfStream(), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(pin->SendBeginFlush(), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(pin->SendEndFlush(), VFW_E_NOT_CONNECTED);
  EXPECT_EQ(pin->SendNewSegment(0, 1, 1.0), VFW_E_NOT_CONNECTED);
}

TEST(OutputPinBase, FilterStatesCommitTheAllocatorAndSamplesFlowDownstream) {
  Rig rig;
  rig.BothAccept('V');
  ASSERT_EQ(rig.pin->Connect(rig.peer->AsPin(), &rig.types.video), S_OK);

  // Pausing activates the pin, which commits the allocator. Samples can be acquired only after
  // that.
  ASSERT_EQ(rig.filter->Pause(), S_OK);
  EXPECT_EQ(rig.pin->ActivateCalls(), 1);
  EXPECT_TRUE(rig.peerAllocator->Committed());

  ComPtr<IMediaSample> sample;
  ASSERT_EQ(rig.pin->AcquireSample(sample.Put(), nullptr, nullptr, 0), S_OK);
  EXPECT_EQ(sample->GetSize(), kBufferSize);
  // S_FALSE is how a downstream pin asks for no more samples. It has to reach the caller as it is,
  // and not as S_OK.
  rig.peer->SetReceiveResult(S_FALSE);
  EXPECT_EQ(rig.pin->SendSample(sample.Get()), S_FALSE);
  EXPECT_EQ(rig.peer->ReceivedCount(), 1);

  // The Send methods pass the call on to the peer, unlike NewSegment and EndOfStream on the pin
  // itself, which belong to the receiving side.
  EXPECT_EQ(rig.pin->SendNewSegment(100, 200, 0.5), S_OK);
  const auto segment = rig.peer->LastSegment();
  EXPECT_EQ(segment.start, 100);
  EXPECT_EQ(segment.stop, 200);
  EXPECT_EQ(segment.rate, 0.5);
  EXPECT_EQ(rig.pin->SendEndOfStream(), S_OK);
  EXPECT_EQ(rig.pin->SendBeginFlush(), S_OK);
  EXPECT_EQ(rig.pin->SendEndFlush(), S_OK);
  EXPECT_EQ(rig.peer->Calls().Count("EndOfStream"), 1);
  EXPECT_EQ(rig.peer->Calls().Count("BeginFlush"), 1);
  EXPECT_EQ(rig.peer->Calls().Count("EndFlush"), 1);

  // The sample is still held at this point, and yet stopping deactivates the pin and decommits the
  // allocator.
  ASSERT_EQ(rig.filter->Stop(), S_OK);
  EXPECT_EQ(rig.pin->DeactivateCalls(), 1);
  EXPECT_FALSE(rig.peerAllocator->Committed());
  // Given back before the pointer is filled again. The call that follows must fail with
  // VFW_E_NOT_COMMITTED because of the stop, and not wait for a buffer.
  sample.Reset();
  EXPECT_EQ(rig.pin->AcquireSample(sample.Put(), nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
}
