#include <gtest/gtest.h>

#include "pkg/e2ee/aead.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/sender_key.h"
#include "pkg/e2ee/signing_key.h"
#include "pkg/e2ee/test_vectors.h"

namespace kandro::e2ee {
namespace {

using testing::bytesOf;
using testing::hex;
using testing::unhex;

class MessageSeal : public ::testing::Test {
 protected:
  void SetUp() override {
    v_ = testing::loadVectors("message_vectors.json");
    const auto& c = v_.at("context");
    ctx_ = Context{c.at("From"), c.at("To"), c.at("MessageID"), c.at("Kind")};
    device_ = Bytes(unhex(v_.at("device").get<std::string>()));
    auto signer = SigningKeyFromSeed(unhex(v_.at("signer_seed").get<std::string>()));
    ASSERT_TRUE(signer.ok());
    signer_ = std::make_unique<SigningKey>(*signer);
    signerPublic_ = unhex(v_.at("signer_public").get<std::string>());
  }

  // A fresh key on the vector chain at iteration `next` (First at 0).
  SenderKey keyAt(uint32_t next) const {
    const ChainKey zero{Bytes(unhex(v_.at("chain0").get<std::string>())), 0};
    return SenderKey{Bytes(unhex(v_.at("key_id").get<std::string>())), zero, ChainAt(zero, next)};
  }

  // Seals `count` messages in order; returns the last.
  SealedMessage sealAt(SenderKey& owner, uint32_t iteration, bool sign, const Context& ctx) {
    owner.Next = ChainAt(owner.First, iteration);
    auto sealed =
        owner.Seal(device_, ctx, bytesOf("head"), bytesOf("body"), sign ? signer_.get() : nullptr);
    EXPECT_TRUE(sealed.ok()) << sealed.error().message();
    return *sealed;
  }

  nlohmann::json v_;
  Context ctx_;
  Bytes device_;
  std::unique_ptr<SigningKey> signer_;
  std::vector<uint8_t> signerPublic_;
};

TEST_F(MessageSeal, MatchesIndependentlySealedMessages) {
  SenderKey owner = keyAt(0);
  SenderKey receiver = keyAt(0);
  const auto head = bytesOf(v_.at("head").get<std::string>());
  const auto body = bytesOf(v_.at("body").get<std::string>());
  for (const auto& m : v_.at("messages")) {
    const bool sign = m.at("signed").get<bool>();
    SCOPED_TRACE(sign ? "signed" : "unsigned");
    auto sealed = owner.Seal(device_, ctx_, head, body, sign ? signer_.get() : nullptr);
    ASSERT_TRUE(sealed.ok()) << sealed.error().message();
    EXPECT_EQ(sealed->envelope.String(), m.at("envelope").get<std::string>());
    EXPECT_EQ(hex(*sealed->envelope.aad(ctx_)), m.at("aad").get<std::string>());
    EXPECT_EQ(hex(sealed->sealed), m.at("sealed").get<std::string>());

    auto env = ParseEnvelope(m.at("envelope").get<std::string>());
    ASSERT_TRUE(env.ok());
    auto opened =
        receiver.Open(*env, ctx_, unhex(m.at("sealed").get<std::string>()), signerPublic_, sign);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    EXPECT_EQ(opened->head, head);
    EXPECT_EQ(opened->body, body);
    EXPECT_EQ(receiver.Next.Iter, env->Iter + 1);
  }
  EXPECT_EQ(owner.Next.Iter, 2u);
}

// An owner and a receiver keep one cipher context across messages; a copy of
// the key starts without one. Every seal must equal a fresh copy's, and every
// message must open, also right after a failed open on the same context.
TEST_F(MessageSeal, KeptCipherContextsMatchFreshKeys) {
  SenderKey owner = keyAt(0);
  SenderKey receiver = keyAt(0);
  std::vector<SealedMessage> sent;
  for (uint32_t i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const std::vector<uint8_t> body(37 * i, static_cast<uint8_t>(i));
    SenderKey fresh = keyAt(i);
    auto kept = owner.Seal(device_, ctx_, bytesOf("h"), body, nullptr);
    auto once = fresh.Seal(device_, ctx_, bytesOf("h"), body, nullptr);
    ASSERT_TRUE(kept.ok() && once.ok());
    EXPECT_EQ(kept->sealed, once->sealed);
    sent.push_back(*kept);
  }
  // Newest first, then the others from First.
  for (size_t k = sent.size(); k-- > 0;) {
    SCOPED_TRACE(k);
    std::vector<uint8_t> tampered = sent[k].sealed;
    tampered[0] ^= 1;
    auto bad = receiver.Open(sent[k].envelope, ctx_, tampered, {}, false);
    EXPECT_TRUE(errors::is(bad.error(), ErrCannotDecrypt));
    auto opened = receiver.Open(sent[k].envelope, ctx_, sent[k].sealed, {}, false);
    ASSERT_TRUE(opened.ok()) << opened.error().message();
    EXPECT_EQ(opened->body, std::vector<uint8_t>(37 * k, static_cast<uint8_t>(k)));
  }
}

TEST_F(MessageSeal, FailedOpensLeaveTheReceiverUnchanged) {
  SenderKey owner = keyAt(0);
  const SealedMessage plain = sealAt(owner, 5, false, ctx_);
  const SealedMessage signedMsg = sealAt(owner, 6, true, ctx_);

  auto flip = [](std::vector<uint8_t> b, size_t i) {
    b[i] ^= 0x01;
    return b;
  };
  Context otherKind = ctx_;
  otherKind.Kind = "edit";
  Context otherId = ctx_;
  otherId.MessageID = "m-2";
  Envelope v2 = plain.envelope;
  v2.V = 2;
  Envelope otherIter = plain.envelope;
  otherIter.Iter = 7;

  struct Case {
    const char* name;
    Envelope env;
    Context ctx;
    std::vector<uint8_t> sealed;
    std::vector<uint8_t> pub;
    bool signedExpected;
    const Error* err;
  };
  const std::vector<Case> cases{
      {"other kind", plain.envelope, otherKind, plain.sealed, {}, false, &ErrCannotDecrypt},
      {"other message id", plain.envelope, otherId, plain.sealed, {}, false, &ErrCannotDecrypt},
      {"other iteration", otherIter, ctx_, plain.sealed, {}, false, &ErrCannotDecrypt},
      {"flipped ciphertext",
       plain.envelope,
       ctx_,
       flip(plain.sealed, 0),
       {},
       false,
       &ErrCannotDecrypt},
      {"version 2", v2, ctx_, plain.sealed, {}, false, &ErrUnknownVersion},
      {"unsigned, signature expected", plain.envelope, ctx_, plain.sealed, signerPublic_, true,
       &ErrBadSignature},
      {"signed, none expected", signedMsg.envelope, ctx_, signedMsg.sealed, signerPublic_, false,
       &ErrBadSignature},
      {"bad signature", signedMsg.envelope, ctx_,
       flip(signedMsg.sealed, signedMsg.sealed.size() - 1), signerPublic_, true, &ErrBadSignature},
      {"ciphertext under signature changed", signedMsg.envelope, ctx_, flip(signedMsg.sealed, 0),
       signerPublic_, true, &ErrBadSignature},
      {"shorter than a signature", signedMsg.envelope, ctx_, std::vector<uint8_t>(63, 0),
       signerPublic_, true, &ErrBadSignature},
      {"wrong signer", signedMsg.envelope, ctx_, signedMsg.sealed, std::vector<uint8_t>(32, 9),
       true, &ErrBadSignature},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SenderKey receiver = keyAt(3);
    auto r = receiver.Open(c.env, c.ctx, c.sealed, c.pub, c.signedExpected);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(errors::is(r.error(), *c.err)) << r.error().message();
    EXPECT_EQ(receiver.Next.Iter, 3u);
  }

  // The signed flag is checked before any key is looked up: on a copy whose
  // First is past the message the answer is still the signature error.
  SenderKey late = keyAt(9);
  late.First = late.Next;
  auto r = late.Open(plain.envelope, ctx_, plain.sealed, signerPublic_, true);
  EXPECT_TRUE(errors::is(r.error(), ErrBadSignature));
  r = late.Open(plain.envelope, ctx_, plain.sealed, {}, false);
  EXPECT_TRUE(errors::is(r.error(), ErrTooOld));
}

TEST_F(MessageSeal, SkipLimitDependsOnSigning) {
  SenderKey owner = keyAt(0);
  const SealedMessage plainFar = sealAt(owner, 2001, false, ctx_);
  const SealedMessage signedFar = sealAt(owner, 2001, true, ctx_);
  const SealedMessage plainEdge = sealAt(owner, 2000, false, ctx_);

  SenderKey receiver = keyAt(0);
  auto far = receiver.Open(plainFar.envelope, ctx_, plainFar.sealed, {}, false);
  EXPECT_TRUE(errors::is(far.error(), ErrTooFarAhead));
  EXPECT_EQ(receiver.Next.Iter, 0u);

  auto edge = receiver.Open(plainEdge.envelope, ctx_, plainEdge.sealed, {}, false);
  ASSERT_TRUE(edge.ok()) << edge.error().message();
  EXPECT_EQ(receiver.Next.Iter, 2001u);

  SenderKey groupReceiver = keyAt(0);
  auto group = groupReceiver.Open(signedFar.envelope, ctx_, signedFar.sealed, signerPublic_, true);
  ASSERT_TRUE(group.ok()) << group.error().message();
  EXPECT_EQ(groupReceiver.Next.Iter, 2002u);
}

TEST_F(MessageSeal, FailedSealLeavesTheOwnerUnchanged) {
  struct Case {
    const char* name;
    Context ctx;
    std::vector<uint8_t> head;
    Bytes device;
    const Error* err;
  };
  Context longFrom = ctx_;
  longFrom.From.assign(65536, 'a');
  const std::array<Case, 3> cases{{
      {"context text over the limit", longFrom, {}, device_, &ErrFieldTooLong},
      {"head over the limit", ctx_, std::vector<uint8_t>(65536, 1), device_, &ErrFieldTooLong},
      {"7-byte device", ctx_, {}, Bytes(std::vector<uint8_t>(7, 1)), &ErrMalformed},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SenderKey owner = keyAt(4);
    auto r = owner.Seal(c.device, c.ctx, c.head, bytesOf("b"), nullptr);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(errors::is(r.error(), *c.err)) << r.error().message();
    EXPECT_EQ(owner.Next.Iter, 4u);
  }
}

TEST_F(MessageSeal, OutOfOrderMessagesOpenFromFirst) {
  SenderKey owner = keyAt(0);
  std::vector<SealedMessage> sent;
  for (uint32_t i = 0; i < 4; ++i) sent.push_back(sealAt(owner, i, false, ctx_));
  SenderKey receiver = keyAt(0);
  for (size_t i : {3u, 1u, 0u, 2u, 3u}) {
    SCOPED_TRACE(i);
    auto r = receiver.Open(sent[i].envelope, ctx_, sent[i].sealed, {}, false);
    ASSERT_TRUE(r.ok()) << r.error().message();
    EXPECT_EQ(r->body, bytesOf("body"));
    EXPECT_EQ(receiver.Next.Iter, 4u);
  }
}

// Anyone who holds a chat's sender key can seal any plaintext under it; a
// padded body whose head length runs one byte past the marker must come back
// as an error and leave the receiver where it was.
TEST_F(MessageSeal, CraftedPaddingIsRefusedNotThrown) {
  SenderKey owner = keyAt(2);
  std::vector<uint8_t> padded = *pad({}, std::vector<uint8_t>(4, 1));
  padded[2] = 5;  // head would end at index 8; the marker is at 7
  const Envelope envelope{1, device_, owner.KeyID, 2, false};
  auto aad = envelope.aad(ctx_);
  ASSERT_TRUE(aad.ok());
  auto step = owner.advance();
  auto aead = newAEAD(step.messageKey.key.span());
  ASSERT_TRUE(aead.ok());
  ASSERT_TRUE(aead->sealInPlace(step.messageKey.nonce, padded, *aad).ok());

  SenderKey receiver = keyAt(2);
  Result<OpenedMessage> r = ErrMalformed;
  EXPECT_NO_THROW(r = receiver.Open(envelope, ctx_, padded, {}, false));
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(errors::is(r.error(), ErrMalformed)) << r.error().message();
  EXPECT_EQ(receiver.Next.Iter, 2u);
}

}  // namespace
}  // namespace kandro::e2ee
