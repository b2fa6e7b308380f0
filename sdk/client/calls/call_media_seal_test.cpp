// Sealing and opening call media: held units and their limits, clear media
// refused while a call is encrypted, the security state, and the end of a
// call's stream.
#include <gtest/gtest.h>

#include <array>

#include "sdk/client/calls/call_crypto.h"
#include "sdk/client/calls/call_crypto_fixture_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kOwn = 7;
constexpr uint32_t kPeer = 99;

std::vector<uint8_t> bytes(size_t n, uint8_t v = 1) { return std::vector<uint8_t>(n, v); }

struct CallMediaSeal : ::testing::Test {
  concurrency::ManualClock clock;
  CallCrypto cc{clock};
  PeerCallKey peer{"c", kPeer};
};

TEST_F(CallMediaSeal, SecurityGoesClearPendingEncryptedClear) {
  EXPECT_EQ(cc.security(), "clear");
  ASSERT_TRUE(cc.begin("c", "bob", kOwn).ok());
  EXPECT_EQ(cc.security(), "pending");
  // While the peer's key is missing every clear unit is refused, from any stream.
  EXPECT_TRUE(cc.refusesClear(12345));
  EXPECT_EQ(cc.takeKey("bob", peer.packet, peer.key), CallKeyTaken::Adopted);
  EXPECT_EQ(cc.security(), "encrypted");
  EXPECT_TRUE(cc.refusesClear(kPeer));
  EXPECT_FALSE(cc.refusesClear(12345));
  EXPECT_EQ(cc.securities(), (std::map<std::string, std::string>{{"c", "encrypted"}}));

  auto end = cc.endStream(kOwn);
  EXPECT_TRUE(end.found);
  EXPECT_EQ(end.refused, 1u);  // the clear unit on the peer's stream
  EXPECT_EQ(cc.security(), "clear");
  EXPECT_FALSE(cc.refusesClear(kPeer));
  EXPECT_TRUE(cc.securities().empty());
}

TEST_F(CallMediaSeal, AnEndedCallNeverSendsClearAudio) {
  auto clear = cc.seal(kOwn, false, e2ee::kAudioFrameType, 1, 1, bytes(160));
  ASSERT_TRUE(clear.ok());
  EXPECT_FALSE(clear->sealed);
  EXPECT_FALSE(cc.sealing(kOwn));

  ASSERT_TRUE(cc.begin("c", "bob", kOwn).ok());
  auto sealed = cc.seal(kOwn, false, e2ee::kAudioFrameType, 2, 2, bytes(160));
  ASSERT_TRUE(sealed.ok());
  EXPECT_TRUE(sealed->sealed);
  EXPECT_EQ(sealed->bytes.size(), 176u);
  EXPECT_NE(std::vector<uint8_t>(sealed->bytes.begin(), sealed->bytes.begin() + 160), bytes(160));

  EXPECT_EQ(cc.endStream(kOwn).sealed, 1u);
  EXPECT_TRUE(cc.sealing(kOwn));
  auto after = cc.seal(kOwn, false, e2ee::kAudioFrameType, 3, 3, bytes(160));
  ASSERT_FALSE(after.ok());
  EXPECT_TRUE(errors::is(after.error(), ErrCallNoStreamKey));
  EXPECT_EQ(after.error().message(), "client: encrypted call has no key for this stream");
}

// A unit's nonce is its stream and sequence: each sequence seals at most one
// unit of a kind under the call's key. One that repeats the last, goes back
// or wraps is refused; the next one in order still seals, and the refused
// ones count as nothing sealed.
TEST_F(CallMediaSeal, ASequenceThatDoesNotMoveForwardIsRefused) {
  struct Case {
    const char* name;
    uint32_t first, again, next;
  };
  const std::array cases{
      Case{"the same sequence again", 5, 5, 6},
      Case{"an earlier sequence", 5, 4, 6},
      Case{"sequence 0 twice", 0, 0, 1},
      Case{"a sequence that wrapped", 0xFFFFFFFE, 0, 0xFFFFFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallCrypto fresh(clock);
    auto begun = fresh.begin("c", "bob", kOwn);
    ASSERT_TRUE(begun.ok());
    for (bool video : {false, true}) {
      SCOPED_TRACE(video ? "video" : "audio");
      const uint16_t ftype = video ? e2ee::kVideoFrameType : e2ee::kAudioFrameType;
      ASSERT_TRUE(fresh.seal(kOwn, video, ftype, c.first, 1, bytes(40, 1)).ok());
      auto repeated = fresh.seal(kOwn, video, ftype, c.again, 2, bytes(40, 2));
      ASSERT_FALSE(repeated.ok());
      EXPECT_TRUE(errors::is(repeated.error(), ErrCallSeqRepeats));
      EXPECT_EQ(repeated.error().message(),
                "client: call media sequence would repeat under this call key");
      auto next = fresh.seal(kOwn, video, ftype, c.next, 3, bytes(40, 3));
      ASSERT_TRUE(next.ok());
      EXPECT_TRUE(next->sealed);
      // The unit opens under its own sequence only.
      auto cipher = e2ee::NewCallCipher(begun->key.span(), kOwn);
      std::vector<uint8_t> plain;
      EXPECT_TRUE(cipher->Open(plain, video, ftype, c.next, 3, next->bytes).ok());
      EXPECT_EQ(plain, bytes(40, 3));
    }
    EXPECT_EQ(fresh.endStream(kOwn).sealed, 4u);
  }
}

TEST_F(CallMediaSeal, ASequenceThatWrapsStopsSealingThatKind) {
  ASSERT_TRUE(cc.begin("c", "bob", kOwn).ok());
  ASSERT_TRUE(cc.seal(kOwn, false, e2ee::kAudioFrameType, 0xFFFFFFFF, 1, bytes(4)).ok());
  auto wrapped = cc.seal(kOwn, false, e2ee::kAudioFrameType, 0, 2, bytes(4));
  ASSERT_FALSE(wrapped.ok());
  EXPECT_TRUE(errors::is(wrapped.error(), ErrCallSeqRepeats));
  // Video keeps its own sequence.
  EXPECT_TRUE(cc.seal(kOwn, true, e2ee::kVideoFrameType, 0, 2, bytes(4)).ok());
}

TEST_F(CallMediaSeal, OwnUnitsOpenOnlyWithTheirCallsKeyAndStream) {
  auto begun = cc.begin("c", "bob", kOwn);
  ASSERT_TRUE(begun.ok());
  auto sealed = cc.seal(kOwn, false, e2ee::kAudioFrameType, 5, 4800, bytes(160, 3));
  ASSERT_TRUE(sealed.ok());
  auto open = [&](const e2ee::SecretBytes& key, uint32_t stream) {
    auto cipher = e2ee::NewCallCipher(key.span(), stream);
    std::vector<uint8_t> plain;
    return cipher->Open(plain, false, e2ee::kAudioFrameType, 5, 4800, sealed->bytes).ok();
  };
  EXPECT_TRUE(open(begun->key, kOwn));
  EXPECT_FALSE(open(begun->key, kOwn + 1));
  EXPECT_FALSE(open(peer.key, kOwn));
}

TEST_F(CallMediaSeal, HeldUnitsAreReleasedByTheNextUnitOfTheirStream) {
  const auto t0 = clock.now();
  ASSERT_TRUE(cc.begin("c", "bob", kOwn).ok());
  cc.expectSealed(kPeer);
  EXPECT_TRUE(cc.open(peer.unit(1, bytes(10, 1), t0)).empty());
  EXPECT_TRUE(cc.open(peer.unit(2, bytes(20, 2), t0 + 100ms, true)).empty());
  EXPECT_EQ(cc.waitingUnits(), 2u);
  ASSERT_EQ(cc.takeKey("bob", peer.packet, peer.key), CallKeyTaken::Adopted);
  EXPECT_EQ(cc.waitingUnits(), 2u);  // adoption alone releases nothing

  auto out = cc.open(peer.unit(3, bytes(30, 3), t0 + 1000ms));
  ASSERT_EQ(out.size(), 3u);
  // Each unit keeps its kind: the held video unit goes to the video path.
  EXPECT_EQ(out[0].data, bytes(10, 1));
  EXPECT_FALSE(out[0].video);
  EXPECT_EQ(out[1].data, bytes(20, 2));
  EXPECT_TRUE(out[1].video);
  EXPECT_EQ(out[2].data, bytes(30, 3));
  EXPECT_EQ(cc.waitingBytes(), 0u);
  EXPECT_EQ(cc.endStream(kOwn).opened, 3u);
}

TEST_F(CallMediaSeal, AHeldUnitExpiresAfterOneSecond) {
  const struct {
    const char* name;
    concurrency::Duration gap;
    size_t delivered;
    uint64_t expired;
  } cases[] = {{"exactly 1 s", 1000ms, 2, 0}, {"1.2 s", 1200ms, 1, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallCrypto fresh(clock);
    const auto t0 = clock.now();
    ASSERT_TRUE(fresh.begin("c", "bob", kOwn).ok());
    EXPECT_TRUE(fresh.open(peer.unit(1, bytes(10), t0)).empty());
    ASSERT_EQ(fresh.takeKey("bob", peer.packet, peer.key), CallKeyTaken::Adopted);
    EXPECT_EQ(fresh.open(peer.unit(2, bytes(10), t0 + c.gap)).size(), c.delivered);
    EXPECT_EQ(fresh.endStream(kOwn).expired, c.expired);
  }
}

TEST_F(CallMediaSeal, HoldingIsBoundedInBytes) {
  const auto t0 = clock.now();
  ASSERT_TRUE(cc.begin("c", "bob", kOwn).ok());
  for (uint32_t i = 1; i <= 3; ++i) (void)cc.open(peer.unit(i, bytes(100000 - 16), t0));
  EXPECT_EQ(cc.waitingUnits(), 2u);
  EXPECT_EQ(cc.unkeyedCount(), 1u);
  // A unit too large to hold evicts every held one and is dropped as well.
  (void)cc.open(peer.unit(4, bytes(300000), t0));
  EXPECT_EQ(cc.waitingUnits(), 0u);
  EXPECT_EQ(cc.waitingBytes(), 0u);
  EXPECT_EQ(cc.unkeyedCount(), 4u);
  // Ending the call charges the count to it.
  EXPECT_EQ(cc.endStream(kOwn).unkeyed, 4u);
  EXPECT_EQ(cc.unkeyedCount(), 0u);
}

TEST_F(CallMediaSeal, ABrokenUnitIsRefusedAndTheRestStillOpen) {
  ASSERT_TRUE(cc.begin("c", "bob", kOwn).ok());
  ASSERT_EQ(cc.takeKey("bob", peer.packet, peer.key), CallKeyTaken::Adopted);
  auto bad = peer.unit(1, bytes(50), clock.now());
  bad.data[0] ^= 1;
  EXPECT_TRUE(cc.open(bad).empty());
  auto wrongKind = peer.unit(2, bytes(50), clock.now());
  wrongKind.ftype = e2ee::kVideoFrameType;
  EXPECT_TRUE(cc.open(wrongKind).empty());
  EXPECT_EQ(cc.open(peer.unit(3, bytes(50), clock.now())).size(), 1u);
  auto end = cc.endStream(kOwn);
  EXPECT_EQ(end.refused, 2u);
  EXPECT_EQ(end.opened, 1u);
}

// Each sequence of a peer stream reaches the app once per kind: a copy of an
// opened unit, or another unit under an opened sequence, is refused; late
// units inside the window still play; a unit that does not authenticate
// takes no sequence.
TEST_F(CallMediaSeal, EachSequenceOpensOnce) {
  constexpr uint32_t kTop = 0xFFFFFFFF;
  struct Step {
    uint32_t seq;
    uint8_t content = 1;
    bool delivered = true;
    bool video = false;
    bool forged = false;  // the tag is broken
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases{
      {"an exact copy of an opened unit",
       {{1, 'a'}, {2, 'b'}, {1, 'a', false}, {2, 'b', false}, {3, 'c'}}},
      {"an opened sequence with new content",
       {{5, 'a'}, {5, 'z', false}, {4, 'z'}, {4, 'y', false}}},
      {"late units inside the window play", {{10}, {8}, {9}, {7}, {10, 1, false}}},
      {"a unit below the window", {{200}, {72, 1, false}, {73}}},
      {"the sequence wraps from 2^32-1 to 0",
       {{kTop - 1}, {kTop}, {0}, {1}, {kTop, 1, false}, {0, 1, false}}},
      {"a forged unit takes no sequence",
       {{1},
        {2, 1, false, false, true},
        {2},
        {1000000, 1, false, false, true},
        {3},
        {1000000},
        {4, 1, false}}},
      {"audio and video are apart",
       {{1, 1, true, false}, {1, 1, true, true}, {1, 1, false, false}, {1, 1, false, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CallCrypto fresh(clock);
    ASSERT_TRUE(fresh.begin("c", "bob", kOwn).ok());
    ASSERT_EQ(fresh.takeKey("bob", peer.packet, peer.key), CallKeyTaken::Adopted);
    uint64_t opened = 0, refused = 0;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& st = c.steps[i];
      SCOPED_TRACE(i);
      MediaUnit u = peer.unit(st.seq, bytes(20, st.content), clock.now(), st.video);
      if (st.forged) u.data.back() ^= 1;
      auto out = fresh.open(std::move(u));
      ASSERT_EQ(out.size(), st.delivered ? 1u : 0u);
      if (st.delivered) {
        EXPECT_EQ(out[0].data, bytes(20, st.content));
        EXPECT_EQ(out[0].video, st.video);
      }
      ++(st.delivered ? opened : refused);
    }
    auto end = fresh.endStream(kOwn);
    EXPECT_EQ(end.opened, opened);
    EXPECT_EQ(end.refused, refused);
  }
}

// What was opened belongs to the peer's key: the same key brought again
// keeps it, a new key for the stream starts afresh, and a new call begins
// with nothing opened.
TEST_F(CallMediaSeal, OpenedSequencesGoWithThePeersKey) {
  ASSERT_TRUE(cc.begin("c", "bob", kOwn).ok());
  ASSERT_EQ(cc.takeKey("bob", peer.packet, peer.key), CallKeyTaken::Adopted);
  const auto first = peer.unit(1, bytes(20, 1), clock.now());
  ASSERT_EQ(cc.open(first).size(), 1u);

  ASSERT_EQ(cc.takeKey("bob", peer.packet, peer.key), CallKeyTaken::Adopted);
  EXPECT_TRUE(cc.open(first).empty());
  EXPECT_EQ(cc.open(peer.unit(2, bytes(20, 2), clock.now())).size(), 1u);

  PeerCallKey renewed("c", kPeer);
  ASSERT_EQ(cc.takeKey("bob", renewed.packet, renewed.key), CallKeyTaken::Adopted);
  EXPECT_TRUE(cc.open(first).empty());  // the old key no longer opens
  EXPECT_EQ(cc.open(renewed.unit(1, bytes(20, 3), clock.now())).size(), 1u);
  EXPECT_TRUE(cc.open(renewed.unit(1, bytes(20, 3), clock.now())).empty());

  (void)cc.endStream(kOwn);
  ASSERT_TRUE(cc.begin("c", "bob", kOwn + 1).ok());
  ASSERT_EQ(cc.takeKey("bob", renewed.packet, renewed.key), CallKeyTaken::Adopted);
  EXPECT_EQ(cc.open(renewed.unit(1, bytes(20, 3), clock.now())).size(), 1u);
}

TEST_F(CallMediaSeal, AUnitHeldTwiceBeforeItsKeyIsReleasedOnce) {
  ASSERT_TRUE(cc.begin("c", "bob", kOwn).ok());
  const auto u = peer.unit(1, bytes(20, 1), clock.now());
  EXPECT_TRUE(cc.open(u).empty());
  EXPECT_TRUE(cc.open(u).empty());
  ASSERT_EQ(cc.takeKey("bob", peer.packet, peer.key), CallKeyTaken::Adopted);
  auto out = cc.open(peer.unit(2, bytes(20, 2), clock.now()));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].seq, 1u);
  EXPECT_EQ(out[1].seq, 2u);
  auto end = cc.endStream(kOwn);
  EXPECT_EQ(end.opened, 2u);
  EXPECT_EQ(end.refused, 1u);
}

TEST_F(CallMediaSeal, EndingTheLastCallDropsEveryUnitWithoutACall) {
  EXPECT_EQ(cc.endStream(kOwn).found, false);
  ASSERT_TRUE(cc.begin("c", "bob", kOwn).ok());
  PeerCallKey stranger("x", 1234);
  (void)cc.open(stranger.unit(1, bytes(10), clock.now()));
  (void)cc.open(peer.unit(1, bytes(10), clock.now()));
  ASSERT_EQ(cc.waitingUnits(), 2u);
  auto end = cc.endStream(kOwn);
  EXPECT_EQ(end.unkeyed, 2u);
  EXPECT_EQ(cc.waitingUnits(), 0u);
  EXPECT_FALSE(cc.expectsSealed(kPeer));
}

}  // namespace
}  // namespace kandro::client
